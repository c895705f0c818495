/*
 * Runs a module's drawing half and lets a test read back what it drew. Values go in through the
 * pin setters as raw bytes, draw() paints onto the recording layer, and calls() returns the
 * recorded calls by name. The free functions translate between point lists or ranges and the byte
 * layout the pins carry.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/gui_instance.h"
#include "host/recording_drawing.h"
#include "host/session.h"
#include "rig/rig.h"

namespace rig {

struct Point {
    float x;
    float y;
};

// A point is two packed floats, 8 bytes, copied in memory order. An empty list gives an empty
// blob, and memcpy is skipped because data() may then be null.
inline std::vector<unsigned char> pointsBlob(const std::vector<Point>& points) {
    std::vector<unsigned char> bytes(points.size() * 8);
    if (!points.empty()) std::memcpy(bytes.data(), points.data(), bytes.size());
    return bytes;
}

// Bytes after the last whole point are dropped: 20 bytes give 2 points.
inline std::vector<Point> pointsOf(const std::vector<unsigned char>& bytes) {
    std::vector<Point> points(bytes.size() / 8);
    if (!points.empty()) std::memcpy(points.data(), bytes.data(), points.size() * 8);
    return points;
}

inline std::vector<unsigned char> minMaxMessage(float min, float max) {
    std::vector<unsigned char> bytes(8);
    std::memcpy(bytes.data(), &min, 4);
    std::memcpy(bytes.data() + 4, &max, 4);
    return bytes;
}

// A drawing half of the real module file on the recording drawing layer, started as the host
// starts one and placed at (0, 0, width, height).
class GuiRig {
public:
    GuiRig(const std::wstring& identifier, float width, float height,
           std::map<int32_t, std::vector<unsigned char>> initialValues = {})
        : gui_(host::GuiInstance::create(moduleFile(), identifier, drawing_.factory())) {
        gui_->start({0.0f, 0.0f, width, height}, initialValues);
    }

    host::GuiInstance& gui() { return *gui_; }
    host::RecordingDrawing& drawing() { return drawing_; }
    void draw() { gui_->draw(drawing_.drawingHost()); }
    // Ends the drawing half but keeps the recording, so calls made during its destruction can
    // still be read. The setters, draw() and gui() must not be used afterwards, as gui_ is then
    // null.
    void destroy() { gui_.reset(); }

    void setText(int32_t pin, const std::wstring& text) {
        gui_->setPin(pin, host::textBytes(text));
    }
    void setFloat(int32_t pin, float v) { gui_->setPin(pin, host::floatBytes(v)); }
    void setInt(int32_t pin, int32_t v) { gui_->setPin(pin, host::intBytes(v)); }
    void setBool(int32_t pin, bool v) { gui_->setPin(pin, {static_cast<unsigned char>(v)}); }
    void setPoints(const std::vector<Point>& points) { gui_->setPin(0, pointsBlob(points)); }

    // Calls of one name on one object, in order.
    std::vector<host::DrawCall> calls(const std::string& name) const {
        return drawing_.callsNamed(name);
    }

private:
    // Must stay declared before gui_: the constructor takes the factory from it, and members are
    // destroyed in reverse order, so the layer outlives the drawing half.
    host::RecordingDrawing drawing_;
    std::unique_ptr<host::GuiInstance> gui_;
};

}  // namespace rig
