#pragma once

// Drawing steps the drawing halves share: finding the view's context, drawing a picture
// offscreen, the gradient background, a pixel image from the host's factory, painting over the
// whole view.

#include <cstdint>

#include "sdk/drawing.h"
#include "sdk/gui_host.h"
#include "sdk/unknown.h"

namespace vk::display {

// The drawing context on the object drawDisplay receives; null when it offers none. The caller
// releases it.
inline mp_gui::DrawingContext* findDrawingContext(mp::IMpUnknown* drawingHost) {
    void* found = nullptr;
    if (drawingHost == nullptr ||
        drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found) != mp::kOk) {
        return nullptr;
    }
    return static_cast<mp_gui::DrawingContext*>(found);
}

// Draws with draw(target) on a new offscreen target of width × height cleared to transparent, and
// takes its picture as image; nothing when the host makes no target.
template <class Draw>
void drawOffscreen(mp_gui::DrawingContext& context, float width, float height,
                   mp_gui::Image*& image, Draw draw) {
    mp_gui::OffscreenTarget* target = nullptr;
    context.makeOffscreenTarget({width, height}, &target);
    if (target == nullptr) return;
    target->beginTargetDraw();
    target->clearTarget({0.0f, 0.0f, 0.0f, 0.0f});
    draw(*target);
    target->endTargetDraw();
    target->takeTargetImage(&image);
    mp_gui::release(target);
}

// Fills (0, 0, width - 1, height - 1) with a gradient from the top colour down to the bottom one.
inline void fillGradient(mp_gui::OffscreenTarget& target, const mp_gui::Colour& top,
                         const mp_gui::Colour& bottom, float width, float height) {
    const mp_gui::GradientStop stops[2] = {{0.0f, top}, {1.0f, bottom}};
    mp_gui::GradientStops* stopCollection = nullptr;
    target.makeGradientStops(stops, 2, &stopCollection);
    mp_gui::Brush* gradient = nullptr;
    target.makeLinearGradient({0.0f, 0.0f}, {0.0f, height - 1.0f}, stopCollection, 1.0f,
                              mp_gui::kIdentity, &gradient);
    target.fillRect({0.0f, 0.0f, width - 1.0f, height - 1.0f}, gradient);
    mp_gui::release(gradient);
    mp_gui::release(stopCollection);
}

// A transparent pixel image of width × height from the host's drawing factory; null when the host
// has no factory or makes no image.
inline mp_gui::PixelImage* makePixelImage(mp::GraphicsHost* host, int32_t width, int32_t height) {
    mp_gui::DrawingFactory* factory = nullptr;
    if (host != nullptr) host->queryDrawingFactory(&factory);
    mp_gui::PixelImage* image = nullptr;
    if (factory != nullptr) factory->createPixelImage(width, height, &image);
    mp_gui::release(factory);
    return image;
}

// Paints the whole of image over the view laid out in layout, at full opacity.
inline void paintOverView(mp_gui::DrawingContext& context, mp_gui::Image* image,
                          const mp_gui::Rect& layout) {
    context.paintImage(image, {0.0f, 0.0f, layout.right - layout.left, layout.bottom - layout.top},
                       1.0f, mp_gui::kInterpolationLinear, layout);
}

}  // namespace vk::display
