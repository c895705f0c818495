#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "sdk/drawing.h"
#include "sdk/unknown.h"

namespace host {

// The host's drawing objects on Cairo, for one view of width × height pixels. Images are Cairo
// ARGB32 surfaces on tightly packed buffers (premultiplied, stride = width × 4), so a pixel lock
// hands out the surface's own memory. Brush colours arrive as linear light and are encoded as sRGB
// for Cairo; pixels are taken as they are. Objects handed out may outlive nothing of this object:
// release them before it goes.
class CairoDrawing {
public:
    CairoDrawing(int32_t width, int32_t height);
    ~CairoDrawing();
    CairoDrawing(const CairoDrawing&) = delete;
    CairoDrawing& operator=(const CairoDrawing&) = delete;

    int32_t width() const;
    int32_t height() const;
    // The host's references; callers add their own when they keep them.
    mp_gui::DrawingFactory* factory();
    // What drawDisplay receives: it answers the drawing context's interface id.
    mp::IMpUnknown* drawingHost();

    // The view back to fully transparent.
    void clearView();
    // The view's pixel at (x, y) as a native ARGB32 word (premultiplied).
    uint32_t viewPixel(int32_t x, int32_t y) const;
    // Writes the view as PNG through a temporary file in the same directory; throws HostError.
    void writePng(const std::string& path) const;

    // Drawing objects handed out and not yet destroyed.
    int64_t liveObjects() const;

    // The layout the pixel images report: native ARGB words, little-endian in memory.
    static int32_t pixelFormatCode();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace host
