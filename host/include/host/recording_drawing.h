#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sdk/drawing.h"
#include "sdk/unknown.h"

namespace host {

// One call a drawing half made on a drawing object. Objects are numbered as they are made, the
// view's context being object 0.
struct DrawCall {
    std::string name;
    // The object the call was made on.
    int32_t on = 0;
    // Every number passed, in order: points as x, y; rectangles as left, top, right, bottom;
    // colours as r, g, b, a; stops as position, r, g, b, a; matrices as m11, m12, m21, m22,
    // dx, dy.
    std::vector<float> args;
    // The drawing objects passed (-1 for null), in order.
    std::vector<int32_t> objects;
    // The object the call made, -1 when none.
    int32_t result = -1;
};

// Drawing objects that draw nothing and record every call with its arguments, including each
// object's destruction ("destroy", on = the object). Pixel images have real zeroed memory in
// rows of width × 4 bytes, so what a module writes into them can be read back.
class RecordingDrawing {
public:
    RecordingDrawing();
    ~RecordingDrawing();
    RecordingDrawing(const RecordingDrawing&) = delete;
    RecordingDrawing& operator=(const RecordingDrawing&) = delete;

    mp_gui::DrawingFactory* factory();
    mp::IMpUnknown* drawingHost();

    const std::vector<DrawCall>& calls() const;
    std::vector<DrawCall> callsNamed(const std::string& name) const;
    void clearCalls();

    // The code the pixel locks report (default 3).
    void setPixelFormatCode(int32_t code);
    // Locks are refused (null) while set.
    void refuseLocks(bool refuse);
    // Pixel images are refused (null) while set.
    void refusePixelImages(bool refuse);

    // The memory of a pixel image that is still alive; null otherwise.
    const uint8_t* pixelBytes(int32_t imageId) const;
    // The little-endian word of pixel (x, y) of a pixel image.
    uint32_t pixelWord(int32_t imageId, int32_t x, int32_t y) const;
    int32_t pixelImageWidth(int32_t imageId) const;
    // The newest pixel image that is still alive, -1 when none.
    int32_t latestPixelImage() const;

    int64_t liveObjects() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace host
