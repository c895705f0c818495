/*
 * Plays a list of steps against one graphical half and returns the first fault, or nothing when
 * both the script and the teardown pass. run owns the view and turns a HostError into a fault;
 * runSteps creates and starts the half, then alternates apply with draw, and an audio step goes
 * through runAudio. step_ is shared by all of them and stamps the faults found along the way. The
 * half lives inside runSteps and the view outside it, because leaks can be counted only once the
 * half is gone.
 */
#include "validator/gui_run.h"

#include <memory>

#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "host/host_error.h"
#include "validator/scenario_run.h"

namespace host::validator {

namespace {

// Reads the count through a matched pair of calls: releaseReference answers with what is left, so
// the count ends where it began. Callers expect 1, the host's own reference.
int32_t referencesOf(mp::IMpUnknown* object) {
    object->addReference();
    return object->releaseReference();
}

// One graphical half through a script, with a view to draw into; Fault.time is the step at
// which the fault showed (-1 while starting, the step count once the half is gone).
class GuiRun {
public:
    GuiRun(const ModuleLibrary& library, const std::wstring& identifier,
           const ModuleAllowances& allowances)
        : library_(library), identifier_(identifier), allowances_(allowances) {}

    std::optional<Fault> run(const std::vector<GuiStep>& steps) {
        // Declared outside the try block so that it outlives the half, even when an exception
        // unwinds runSteps.
        CairoDrawing view(kViewWidth, kViewHeight);
        std::optional<Fault> fault;
        try {
            fault = runSteps(view, steps);
        } catch (const HostError& e) {
            // step_ still names the step that threw, or -1 when creation, start or the first draw
            // did.
            fault = Fault{FaultKind::exception, e.what(), step_};
        }
        if (fault) return fault;
        // One past the last index: a script of 3 steps has steps 0 to 2 and reports teardown
        // faults at 3.
        const auto end = static_cast<int64_t>(steps.size());
        if (view.liveObjects() != 0) {
            return Fault{FaultKind::drawingObjectsNotReleased,
                         std::to_string(view.liveObjects()) +
                             " drawing object(s) still alive after the half was destroyed",
                         end};
        }
        if (referencesOf(view.factory()) != 1) {
            return Fault{FaultKind::drawingReferenceKept,
                         "the drawing factory holds " +
                             std::to_string(referencesOf(view.factory()) - 1) +
                             " reference(s) of the destroyed half",
                         end};
        }
        return std::nullopt;
    }

private:
    std::optional<Fault> runSteps(CairoDrawing& view, const std::vector<GuiStep>& steps) {
        step_ = -1;
        auto gui = GuiInstance::create(library_, identifier_, view.factory());
        const GuiDescription description = guiDescription(identifier_);
        gui->start(kGuiRects[0], description.initialValues);
        if (auto fault = draw(*gui, view)) return fault;
        for (const GuiStep& step : steps) {
            // Advanced before apply, so the first step and the draw that follows it both report 0.
            ++step_;
            if (auto fault = apply(step, *gui, view, description)) return fault;
            if (auto fault = draw(*gui, view)) return fault;
        }
        return std::nullopt;
    }

    std::optional<Fault> apply(const GuiStep& step, GuiInstance& gui, CairoDrawing& view,
                               const GuiDescription& description) {
        switch (step.kind) {
            case GuiStep::Kind::place:
                if (gui.draws()) gui.placeInRect(step.rect);
                break;
            case GuiStep::Kind::set:
                gui.setPin(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::store:
                gui.storePin(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::signal:
                gui.signalPin(step.pinId);
                break;
            case GuiStep::Kind::message:
                gui.deliverMessage(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::audio:
                return runAudio(step.audio, gui, view, description);
        }
        return std::nullopt;
    }

    // The audio half's values and messages reach the graphical half block by block, and each
    // that asks for a redraw gets one.
    std::optional<Fault> runAudio(const Scenario& scenario, GuiInstance& gui, CairoDrawing& view,
                                  const GuiDescription& description) {
        // Declared before run so that it is destroyed after the ScenarioRun that was given it.
        SharedMemoryPool pool;
        std::unique_ptr<ScenarioRun> run;
        try {
            run = std::make_unique<ScenarioRun>(library_, identifier_, scenario, pool, allowances_);
        } catch (const HostError& e) {
            // Caught here so that a failed creation is told apart as createFailed; a HostError
            // leaving run->run ends in the catch of run as an exception fault.
            return Fault{FaultKind::createFailed, std::string("audio half: ") + e.what(), step_};
        }
        bool drawingFault = false;
        std::optional<Fault> fault = run->run([&](HostedInstance& audio) -> std::optional<Fault> {
            for (const Delivery& delivery : audio.deliveries()) {
                // Forwarding comes first in the condition, so a half that does not draw still gets
                // its values and messages.
                if (forwardToGui(delivery, description, gui) && gui.draws() &&
                    gui.redrawRequested()) {
                    if (auto drawFault = draw(gui, view)) {
                        drawingFault = true;
                        return drawFault;
                    }
                }
            }
            return std::nullopt;
        });
        if (!fault) return std::nullopt;
        // A fault of the audio half carries a sample position in time, which is moved into the
        // text before time is overwritten: one at sample 512 during step 7 ends with 512 in the
        // detail and 7 in time. A drawing fault already carries step_ and keeps its text.
        if (!drawingFault) {
            fault->detail = "audio half: " + fault->detail;
            fault->detail +=
                " (in the block starting at sample " + std::to_string(fault->time) + ")";
        }
        fault->time = step_;
        return fault;
    }

    std::optional<Fault> draw(GuiInstance& gui, CairoDrawing& view) {
        if (!gui.draws()) return std::nullopt;
        view.clearView();
        const int32_t code = gui.draw(view.drawingHost());
        if (code != mp::kOk) {
            return Fault{FaultKind::drawFailed, "it answered " + std::to_string(code), step_};
        }
        // The half may take references during the draw but must have given them back by the time
        // it returns.
        if (referencesOf(view.drawingHost()) != 1) {
            return Fault{FaultKind::drawingReferenceKept,
                         "the drawing context handed to drawDisplay is still referenced after "
                         "the draw",
                         step_};
        }
        // Between draws 16 live objects pass and 17 fail; after destruction, run accepts none.
        if (view.liveObjects() > kKeptDrawingObjects) {
            return Fault{
                FaultKind::drawingObjectsNotReleased,
                std::to_string(view.liveObjects()) + " drawing objects alive between draws", step_};
        }
        return std::nullopt;
    }

    const ModuleLibrary& library_;
    const std::wstring& identifier_;
    const ModuleAllowances& allowances_;
    int64_t step_ = -1;
};

// Removes steps while the same check still fails, then everything after the failing step.

}  // namespace

std::optional<Fault> runGuiScript(const ModuleLibrary& library, const std::wstring& identifier,
                                  const ModuleAllowances& allowances,
                                  const std::vector<GuiStep>& steps) {
    return GuiRun(library, identifier, allowances).run(steps);
}

}  // namespace host::validator
