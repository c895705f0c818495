#pragma once

// Drives one drawing half of the module file through the host with a small view: every draw must
// answer kOk and keep no drawing object it was handed, and once the half is gone no object it made
// may be left.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/module_file.h"
#include "fuzz/target.h"
#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "host/host_error.h"
#include "sdk/unknown.h"

namespace fuzz {

class GuiDrive {
public:
    static constexpr int32_t kViewWidth = 64;
    static constexpr int32_t kViewHeight = 48;

    GuiDrive(const std::wstring& identifier, const mp_gui::Rect& rect)
        : view_(kViewWidth, kViewHeight) {
        gui_ = host::GuiInstance::create(moduleFile(), identifier, view_.factory());
        gui_->start(rect, host::guiDescription(identifier).initialValues);
        draw();
    }

    host::GuiInstance& gui() { return *gui_; }

    void draw() {
        view_.clearView();
        const int32_t code = gui_->draw(view_.drawingHost());
        if (code != mp::kOk) fail("drawDisplay answered " + std::to_string(code));
        mp::IMpUnknown* context = view_.drawingHost();
        context->addReference();
        if (context->releaseReference() != 1) fail("the drawing context is kept past the draw");
    }

    // Destroys the half and checks that everything it made is gone.
    void finish() {
        gui_.reset();
        if (view_.liveObjects() != 0) {
            fail(std::to_string(view_.liveObjects()) +
                 " drawing objects alive after the half was destroyed");
        }
    }

private:
    host::CairoDrawing view_;
    std::unique_ptr<host::GuiInstance> gui_;
};

// A small layout from two fuzz bytes, fractional now and then.
inline mp_gui::Rect smallLayout(ByteReader& in) {
    const uint8_t w = in.byte();
    const uint8_t h = in.byte();
    float width = static_cast<float>(w % 48);
    float height = static_cast<float>(h % 32);
    if (w & 0x80) width += 0.5f;
    if (h & 0x80) height += 0.25f;
    return {0.0f, 0.0f, width, height};
}

// A text of up to 11 UTF-16 units (whole units only, also where the input runs out).
inline std::vector<unsigned char> shortText(ByteReader& in) {
    std::vector<unsigned char> bytes = in.bytes(2 * (in.byte() % 12));
    bytes.resize(bytes.size() & ~size_t{1});
    return bytes;
}

// Runs body, turning the host's reports of module failures into faults.
inline void guarded(const std::function<void()>& body) {
    try {
        body();
    } catch (const host::HostError& e) {
        fail(e.what());
    }
}

}  // namespace fuzz
