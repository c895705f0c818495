// The validator's orchestration: each identifier's audio half through the lifecycle checks and
// its scenarios, its graphical half through rounds of steps, each in a child process, and the
// first fault shrunk to the smallest case that still shows it.

#include "host/validator.h"

#include <algorithm>
#include <sstream>

#include "host/allocation_watch.h"
#include "host/host_error.h"
#include "validator/child_process.h"
#include "validator/gui_run.h"
#include "validator/gui_script.h"
#include "validator/lifecycle.h"
#include "validator/scenario.h"
#include "validator/scenario_run.h"
#include "validator/shrink.h"

// Present when the executable runs under LeakSanitizer.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

namespace host {

using namespace validator;

namespace {

// Writes one line per pin, for parsePinMap to read back: "b 3 1 0" is bound pin 3 with direction 1
// and data type 0, "h 1 0" an entry of the host's list. Only these numbers cross over to the other
// process.
std::string serialise(const PinMap& pins) {
    std::string text;
    for (const auto& [id, pin] : pins.bound) {
        text += "b " + std::to_string(id) + " " + std::to_string(pin.direction) + " " +
                std::to_string(pin.dataType) + "\n";
    }
    for (const PinDescription& pin : pins.hostList) {
        text += "h " + std::to_string(pin.direction) + " " + std::to_string(pin.dataType) + "\n";
    }
    return text;
}

// The inverse of serialise, which must change together with it. Host list entries keep their
// order, and empty text gives an empty map.
PinMap parsePinMap(const std::string& text) {
    PinMap pins;
    std::istringstream in(text);
    std::string tag;
    while (in >> tag) {
        // Value-initialised, so whatever the text does not carry is zero.
        PinDescription pin{};
        if (tag == "b") {
            int32_t id = 0;
            in >> id >> pin.direction >> pin.dataType;
            pins.bound[id] = pin;
        } else {
            in >> pin.direction >> pin.dataType;
            pins.hostList.push_back(pin);
        }
    }
    return pins;
}

// At the end of an isolated run under LeakSanitizer: reports a leak as the run's fault.
bool reportedLeak(const RunReporter& reporter, bool isolate) {
    // A weak function that is not linked in has a null address, so that test must come before the
    // call. The isolate test also comes first, which keeps the check out of the caller's own
    // process.
    if (__lsan_do_recoverable_leak_check == nullptr || !isolate ||
        __lsan_do_recoverable_leak_check() == 0) {
        return false;
    }
    // Index -1 ties the leak to no scenario, so nothing is shrunk for it.
    reporter.failed(-1, Fault{FaultKind::memoryLeak, "LeakSanitizer's report is above"});
    return true;
}

// Probes pins in a child when isolated, so that a module failing meanwhile is reported, not fatal.
PinProbe makeProbe(const ModuleLibrary& library, const std::wstring& identifier, bool isolate) {
    // The library is captured by reference and must outlive the probe; the identifier is copied.
    return [&library, identifier, isolate](float rate, int32_t blockSize,
                                           const std::vector<PinDescription>& extra) {
        if (!isolate) return probeDirectly(library, identifier, rate, blockSize, extra);
        // Only text comes back from the child, hence the way through serialise and parsePinMap.
        return parsePinMap(askChild(
            [&] { return serialise(probeDirectly(library, identifier, rate, blockSize, extra)); },
            "the module fails while its pins are listed"));
    };
}

// The scenario of that index, the long one included.
Scenario scenarioOf(const ValidatorOptions& options, const std::wstring& identifier, int32_t index,
                    const PinProbe& probe) {
    // The long scenario has its own generator. Seed, identifier and index fix the result, which
    // lets shrinkScenario rebuild a failing scenario from its index alone.
    if (index == kLongScenario) {
        return generateLongScenario(options.seed, identifier, index, options.longSamples, probe);
    }
    return generateScenario(options.seed, identifier, index, probe);
}

// A sample budget for shrinking: a long scenario gets fewer attempts.
int32_t shrinkBudget(int64_t length) {
    // The number of attempts falls as the length grows: 1,000,000 samples give 200, 48,000 samples
    // are held at 400 and 100,000,000 are raised to 8. The inner max keeps a length of 0 from
    // dividing by zero.
    return static_cast<int32_t>(
        std::clamp<int64_t>(200'000'000 / std::max<int64_t>(length, 1), 8, 400));
}

void noteCrashReport(std::ostream* progress) {
    if (progress != nullptr) {
        *progress << "the smallest reproduction, run again for its report:\n";
    }
}

}  // namespace

std::optional<Fault> runScenario(const ModuleLibrary& library, const std::wstring& identifier,
                                 const Scenario& scenario, SharedMemoryPool& sharedMemory,
                                 const AllowanceLookup& allowances) {
    std::unique_ptr<ScenarioRun> run;
    try {
        // Only the construction needs the handler here, as run() turns a HostError from a block
        // into a fault itself. The run ends within this call, so its reference to the scenario
        // stays valid.
        run = std::make_unique<ScenarioRun>(library, identifier, scenario, sharedMemory,
                                            allowances(identifier));
    } catch (const HostError& e) {
        return Fault{FaultKind::createFailed, e.what()};
    }
    return run->run();
}

Validator::Validator(const ModuleLibrary& library, ValidatorOptions options)
    : library_(library), options_(std::move(options)) {}

ValidationResult Validator::validate(const std::wstring& identifier) {
    ValidationResult result;
    result.identifier = identifier;
    // Kept apart from the two kinds, so an identifier registered with neither of them is not
    // reported as unknown.
    bool known = false;
    bool audio = false;
    bool graphical = false;
    // Does not stop at the first match: several entries of one name add up their kinds.
    for (const auto& entry : library_.identifiers()) {
        if (entry.name != identifier) continue;
        known = true;
        for (int32_t kind : entry.partKinds) {
            if (kind == mp::kPartAudio) audio = true;
            if (kind == mp::kPartGui) graphical = true;
        }
    }
    if (!known) {
        result.passed = false;
        result.fault = {FaultKind::unknownIdentifier,
                        "the module file registers no such identifier"};
        return result;
    }
    if (audio) {
        validateAudio(identifier, result);
        // A fault in the audio half ends the validation, so the graphical half cannot overwrite it
        // in the result.
        if (!result.passed) return result;
    }
    if (graphical) validateGraphical(identifier, audio, result);
    return result;
}

// Runs the lifecycle checks, the scenarios and the optional long one in a single reported run,
// then turns the report into the result and has a failing scenario shrunk.
void Validator::validateAudio(const std::wstring& identifier, ValidationResult& result) {
    if (!allocations::available()) {
        result.notes.push_back(
            "allocations not counted: this executable lacks the counting allocator");
    }
    const uint64_t seed = options_.seed;
    // The time budget in samples, counted at 48 kHz whatever rate a scenario uses: 10 seconds are
    // 480,000 samples.
    const int64_t budget = static_cast<int64_t>(options_.seconds * 48000.0);
    const ModuleLibrary& library = library_;
    const AllowanceLookup& allowances = options_.allowances;
    const bool isolate = options_.isolate;
    const int64_t longSamples = options_.longSamples;

    // The body tells its outcome through the reporter and does not write to result, because an
    // isolated body runs in a child whose memory is not the parent's.
    const RunReport report = runReported(
        [&](const RunReporter& reporter) {
            SharedMemoryPool pool;
            // Each index is announced before its work begins, so that after a crash the last one
            // announced names the culprit. Index 0 stands for the lifecycle checks.
            reporter.started(0);
            if (auto fault = checkLifecycle(library, identifier, seed, pool)) {
                reporter.failed(0, *fault);
                return;
            }
            // Probes directly: under isolation this body is already in a child, so a crash while
            // probing is caught along with the rest.
            const PinProbe probe = makeProbe(library, identifier, false);
            int64_t samples = 0;
            int32_t index = 1;
            // kAlwaysRunScenarios is 1 + 1 + 11 = 13, so scenarios 1 to 12 run whatever the
            // budget. From 13 on the loop continues only while fewer samples than the budget have
            // been run.
            for (; index < kAlwaysRunScenarios || samples < budget; ++index) {
                reporter.started(index);
                Scenario scenario;
                try {
                    scenario = generateScenario(seed, identifier, index, probe);
                } catch (const HostError& e) {
                    reporter.failed(index, Fault{FaultKind::createFailed, e.what()});
                    return;
                }
                if (auto fault = runScenario(library, identifier, scenario, pool, allowances)) {
                    reporter.failed(index, *fault);
                    return;
                }
                samples += scenario.length;
            }
            if (longSamples > 0) {
                reporter.started(kLongScenario);
                const Scenario scenario = scenarioOf(options_, identifier, kLongScenario, probe);
                if (auto fault = runScenario(library, identifier, scenario, pool, allowances)) {
                    reporter.failed(kLongScenario, *fault);
                    return;
                }
                samples += scenario.length;
                // Keeps index equal to the number of units run: a loop that ended at 13 stands for
                // the lifecycle checks and 12 scenarios, and the long one makes 14.
                ++index;
            }
            // Placed after the last scenario, when the instances of all runs are gone, and before
            // finished, so a leaking run is not reported as complete.
            if (reportedLeak(reporter, isolate)) return;
            reporter.finished(index, samples);
        },
        isolate);

    result.scenarios = report.units;
    result.samples = report.amount;
    int32_t faultIndex = -1;
    if (report.fault) {
        faultIndex = report.fault->first;
        result.fault = report.fault->second;
        result.passed = false;
    } else if (report.crashed) {
        // A crashed run leaves no fault to read, so the last index it announced is blamed.
        faultIndex = report.lastStarted;
        result.fault = {FaultKind::crash, "the run " + report.crash};
        result.passed = false;
    }
    result.scenarioIndex = faultIndex;
    // Index 0 is the lifecycle checks and -1 belongs to no scenario; neither can be shrunk.
    if (result.passed || faultIndex < 1) return;
    shrinkScenario(identifier, result);
}

// The failing scenario cut down to the smallest one that fails the same way.
void Validator::shrinkScenario(const std::wstring& identifier, ValidationResult& result) {
    const ModuleLibrary& library = library_;
    const AllowanceLookup& allowances = options_.allowances;
    const bool isolate = options_.isolate;
    // Unlike the probe in validateAudio, this one is used in the calling process and so needs the
    // child when isolated.
    const PinProbe probe = makeProbe(library, identifier, isolate);
    Scenario scenario;
    try {
        // The scenario was not sent back with the fault; it is generated again from its index. If
        // that fails, the fault found before stays in the result and only the reproduction says
        // why there is none.
        scenario = scenarioOf(options_, identifier, result.scenarioIndex, probe);
    } catch (const HostError& e) {
        result.reproduction = std::string("(not shrunk: ") + e.what() + ")\n";
        return;
    }
    const bool crashed = result.fault.kind == FaultKind::crash;
    // Runs one candidate from scratch with its own pool. Under isolation it does so in a child, so
    // a candidate that crashes does not end the shrinking.
    auto attempt = [&](const Scenario& candidate) -> std::optional<Fault> {
        auto run = [&] {
            SharedMemoryPool pool;
            return runScenario(library, identifier, candidate, pool, allowances);
        };
        return isolate ? checkInChild(run, "the run") : run();
    };
    // The number of attempts follows from the full length and is shared by all the steps below.
    Shrinker<Scenario> shrinker(attempt, result.fault.kind, shrinkBudget(scenario.length));
    Fault fault = result.fault;
    // Nothing after the block that showed the fault matters.
    auto cutAfter = [&](Scenario& s, Fault& f) {
        // A negative time names no block, so there is no point to cut at.
        if (f.time < 0) return;
        // The time may be the start of a block, so the larger of the two block sizes is added to
        // take in all of it. A fault at 4800 with sizes 512 and 128 gives an end of 5312.
        const int64_t end = f.time + std::max(s.blockSize, s.cutBlockSize);
        if (end >= s.length) return;
        Scenario candidate = s;
        candidate.length = end;
        std::erase_if(candidate.events, [&](const ScenarioEvent& e) { return e.time >= end; });
        // The shorter case replaces the old one only if it still fails the same way; otherwise
        // both s and f stay as they were.
        if (shrinker.keeps(candidate, f)) s = std::move(candidate);
    };
    auto eventsOf = [](Scenario& s) -> std::vector<ScenarioEvent>& { return s.events; };
    // Cutting first makes all later attempts cheaper, since each runs fewer samples.
    cutAfter(scenario, fault);
    // A crash tells no block: halve the run while it still fails.
    while (fault.time < 0 && scenario.length > 1 && shrinker.budget() > 0) {
        Scenario candidate = scenario;
        // 96,000 samples become 48,000, then 24,000. The first half that no longer fails ends the
        // loop, and the last failing length is kept.
        candidate.length = scenario.length / 2;
        std::erase_if(candidate.events,
                      [&](const ScenarioEvent& e) { return e.time >= candidate.length; });
        if (!shrinker.keeps(candidate, fault)) break;
        scenario = std::move(candidate);
    }
    // Tries ever smaller runs of events: 20 events are removed in runs of 10, then 5, 2 and 1,
    // with the size of the first runs taken from the count at the start.
    shrinker.removeSteps(scenario, fault, eventsOf, cutAfter);
    // Tries one simplification on a copy. The change returns false when there was nothing to
    // simplify, and then no attempt is spent and the copy is dropped.
    auto tryWithout = [&](auto change) {
        Scenario candidate = scenario;
        if (!change(candidate)) return;
        if (shrinker.keeps(candidate, fault)) scenario = std::move(candidate);
    };
    tryWithout([](Scenario& s) { return !std::exchange(s.blockLengths, {}).empty(); });
    tryWithout([](Scenario& s) { return !std::exchange(s.extraPins, {}).empty(); });
    // Stops at two copies, not one, because a difference between instances needs a pair. For a
    // scenario with one copy this returns false and the 2 is discarded with the candidate.
    tryWithout([](Scenario& s) { return std::exchange(s.copies, 2) > 2; });
    tryWithout([](Scenario& s) { return std::exchange(s.cutBlockSize, 0) > 0; });
    tryWithout([](Scenario& s) { return std::exchange(s.sleepless, false); });
    // Worth repeating, because dropping the cut session can lower the larger block size: from 512
    // to 128, the end moves 384 samples closer to the fault.
    cutAfter(scenario, fault);
    // After a crash the first fault is kept; otherwise the fault of the smallest case replaces it,
    // so that detail and reproduction belong together.
    if (!crashed) result.fault = fault;
    result.reproduction = describeScenario(scenario);
    // Done only with isolation, as the crash would otherwise end the calling process. The outcome
    // is not looked at.
    if (crashed && isolate) {
        // Once more where its report can be seen.
        noteCrashReport(options_.progress);
        runInChild(
            [&](int) {
                SharedMemoryPool pool;
                runScenario(library, identifier, scenario, pool, allowances);
            },
            false);
    }
}

void Validator::validateGraphical(const std::wstring& identifier, bool audio,
                                  ValidationResult& result) {
    const uint64_t seed = options_.seed;
    const ModuleLibrary& library = library_;
    const ModuleAllowances allowances = options_.allowances(identifier);
    const bool isolate = options_.isolate;
    // Round 0 takes every layout in turn; the others are random, a few more per second of budget.
    const int32_t rounds = 2 + static_cast<int32_t>(std::min(options_.seconds, 100.0) * 4.0);

    const RunReport report = runReported(
        [&](const RunReporter& reporter) {
            GuiPins pins;
            // Announces the stage before any round. A crash while the pins are listed is then
            // reported under -1, for which there is no script to shrink.
            reporter.started(-1);
            try {
                pins = probeGuiDirectly(library, identifier);
            } catch (const HostError& e) {
                reporter.failed(-1, Fault{FaultKind::guiCreateFailed, e.what()});
                return;
            }
            const PinProbe probe = makeProbe(library, identifier, false);
            int64_t steps = 0;
            // The count grows with the seconds up to a cap: 10 seconds give 2 + 40 = 42 rounds,
            // and 100 seconds or more give 402.
            for (int32_t round = 0; round < rounds; ++round) {
                reporter.started(round);
                std::vector<GuiStep> script;
                try {
                    // Seed and round number are all that changes hands later: shrinkGuiScript
                    // passes them in again to rebuild the failing script.
                    script = generateGuiScript(seed, identifier, round, pins, audio, probe);
                } catch (const HostError& e) {
                    reporter.failed(round, Fault{FaultKind::createFailed, e.what()});
                    return;
                }
                if (auto fault = runGuiScript(library, identifier, allowances, script)) {
                    reporter.failed(round, *fault);
                    return;
                }
                steps += static_cast<int64_t>(script.size());
            }
            if (reportedLeak(reporter, isolate)) return;
            reporter.finished(rounds, steps);
        },
        isolate);

    int32_t faultRound = -1;
    if (report.fault || report.crashed) {
        faultRound = report.fault ? report.fault->first : report.lastStarted;
        result.fault = report.fault
                           ? report.fault->second
                           : Fault{FaultKind::crash, "the graphical half's run " + report.crash};
        result.passed = false;
        result.graphicalFault = true;
    } else {
        result.guiRounds = report.units;
        result.guiSteps = report.amount;
    }
    // Holds a round here, not a scenario; format tells the two apart by graphicalFault.
    result.scenarioIndex = faultRound;
    if (result.passed || faultRound < 0) {
        // In this half a fault's time counts steps, while format prints a time of 0 or more as a
        // sample position, so it is cleared before returning.
        result.fault.time = -1;
        return;
    }
    shrinkGuiScript(identifier, audio, result);
}

// The failing round cut down to the fewest steps that fail the same way.
void Validator::shrinkGuiScript(const std::wstring& identifier, bool audio,
                                ValidationResult& result) {
    const uint64_t seed = options_.seed;
    const ModuleLibrary& library = library_;
    const ModuleAllowances allowances = options_.allowances(identifier);
    const bool isolate = options_.isolate;
    const PinProbe probe = makeProbe(library, identifier, isolate);
    GuiPins pins;
    try {
        // As with the audio pins, an isolated probe hands its findings over as text and they are
        // parsed here.
        pins = isolate ? parseGuiPins(askChild(
                             [&] { return serialise(probeGuiDirectly(library, identifier)); },
                             "the graphical half fails while it is created"))
                       : probeGuiDirectly(library, identifier);
    } catch (const HostError& e) {
        result.reproduction = std::string("(not shrunk: ") + e.what() + ")\n";
        result.fault.time = -1;
        return;
    }
    std::vector<GuiStep> script =
        generateGuiScript(seed, identifier, result.scenarioIndex, pins, audio, probe);
    const bool crashed = result.fault.kind == FaultKind::crash;
    auto attempt = [&](const std::vector<GuiStep>& candidate) -> std::optional<Fault> {
        auto run = [&] { return runGuiScript(library, identifier, allowances, candidate); };
        return isolate ? checkInChild(run, "the graphical half's run") : run();
    };
    // A fixed number of attempts, since a script has no length in samples to derive one from.
    Shrinker<std::vector<GuiStep>> shrinker(attempt, result.fault.kind, 300);
    Fault fault = result.fault;
    // Nothing after the step that showed the fault matters.
    auto cutAfter = [&](std::vector<GuiStep>& steps, Fault& f) {
        // The time is the index of the failing step, so that step must stay: a fault at step 7
        // keeps steps 0 to 7, and a script of just those 8 is left alone.
        if (f.time < 0 || f.time + 1 >= static_cast<int64_t>(steps.size())) return;
        std::vector<GuiStep> candidate(steps.begin(), steps.begin() + f.time + 1);
        if (shrinker.keeps(candidate, f)) steps = std::move(candidate);
    };
    cutAfter(script, fault);
    // The case is itself the list of steps, so the accessor hands back its argument.
    shrinker.removeSteps(
        script, fault, [](std::vector<GuiStep>& steps) -> std::vector<GuiStep>& { return steps; },
        cutAfter);
    if (!crashed) result.fault = fault;
    // The step number counts in the shrunk script, the one shown as the reproduction. It goes into
    // the text because the time is cleared next.
    if (fault.time >= 0 && fault.time < static_cast<int64_t>(script.size())) {
        result.fault.detail += " (at step " + std::to_string(fault.time) + ")";
    }
    result.fault.time = -1;
    result.reproduction = describeGuiScript(script, pins.draws);
    if (crashed && isolate) {
        noteCrashReport(options_.progress);
        runInChild([&](int) { runGuiScript(library, identifier, allowances, script); }, false);
    }
}

// A pass takes one line, with the notes appended. A fault gives the place, the detail, the
// reproduction if there is one, and the command that repeats the run.
std::string Validator::format(const ValidationResult& result) const {
    const uint64_t seed = options_.seed;
    std::ostringstream out;
    const std::string name = narrow(result.identifier);
    if (result.passed) {
        out << name << ": ok (" << result.scenarios << " scenarios, " << result.samples
            << " samples";
        if (result.guiRounds > 0) {
            out << "; graphical half: " << result.guiRounds << " rounds, " << result.guiSteps
                << " steps";
        }
        out << ")";
        for (const std::string& note : result.notes) out << "; " << note;
        out << "\n";
        return out.str();
    }
    out << name << ": FAULT, seed " << seed;
    // Tested first because the index means something else in each half: 0 is the first round here,
    // but the lifecycle checks in the audio half. An index of -1 prints no place at all.
    if (result.graphicalFault) {
        out << ", graphical half";
        if (result.scenarioIndex >= 0) out << ", round " << result.scenarioIndex;
    } else if (result.scenarioIndex == 0) {
        out << ", lifecycle checks";
    } else if (result.scenarioIndex == kLongScenario) {
        out << ", the long scenario";
    } else if (result.scenarioIndex > 0) {
        out << ", scenario " << result.scenarioIndex;
    }
    out << ": " << faultName(result.fault.kind) << "\n  " << result.fault.detail << "\n";
    if (result.fault.time >= 0)
        out << "  in the block starting at sample " << result.fault.time << "\n";
    if (!result.reproduction.empty()) {
        // No line end is added, as the reproduction text brings its own.
        out << "  smallest reproduction found:\n  " << result.reproduction;
    }
    // The seconds are repeated along with the seed because they decide how many scenarios and
    // rounds are run, and so whether the failing one is reached.
    out << "  run again: vkhost validate " << name << " --seed " << seed << " --seconds "
        << options_.seconds << (options_.longSamples > 0 ? " --long" : "") << "\n";
    return out.str();
}

}  // namespace host
