// The host's Cairo drawing layer: packed pixels show as the module packed them, brush colours
// come out in sRGB, and every object is counted until released.

#include "host/cairo_drawing.h"

#include <gtest/gtest.h>

#include "display/colours.h"

namespace {

// Owns one reference to the view's drawing context for the length of a scope. The view must
// outlive it, so the tests declare the view first.
struct Context {
    // Stays null if the query finds nothing; the first test checks this before drawing.
    mp_gui::DrawingContext* context = nullptr;
    explicit Context(host::CairoDrawing& view) {
        void* found = nullptr;
        view.drawingHost()->queryInterface(mp_gui::kDrawingContextIid, &found);
        context = static_cast<mp_gui::DrawingContext*>(found);
    }
    // Gives back the reference obtained by queryInterface in the constructor.
    ~Context() { mp_gui::release(context); }
};

// Follows two pixels from the packer through the image to the view, then checks that releasing the
// objects brings the count to 0.
TEST(CairoDrawing, PackedPixelsShowAsPacked) {
    host::CairoDrawing view(6, 4);
    mp_gui::PixelImage* image = nullptr;
    ASSERT_EQ(view.factory()->createPixelImage(6, 4, &image), mp::kOk);
    mp_gui::PixelLock* lock = nullptr;
    ASSERT_EQ(image->lockImagePixels(3, &lock), mp::kOk);
    uint8_t* pixels = lock->pixelAddress();
    // 6 x 4 pixels of four bytes each.
    for (int i = 0; i < 24 * 4; ++i) ASSERT_EQ(pixels[i], 0) << "a new image is transparent";
    // The packer is chosen from the lock's own format code, so the test does not fix a channel
    // order itself.
    const auto pack = vk::display::choosePacker(lock->pixelFormatCode());
    // The index is row times width plus column: 2 * 6 + 1 is column 1 of row 2, read back below as
    // viewPixel(1, 2).
    vk::display::storePixel(pixels, 2 * 6 + 1, pack(1.0f, 1.0f, 0.5f, 0.0f));
    vk::display::storePixel(pixels, 3 * 6 + 5, pack(0.5f, 0.0f, 1.0f, 1.0f));
    mp_gui::release(lock);
    {
        Context c(view);
        ASSERT_NE(c.context, nullptr);
        // Source and destination are the same size and opacity is 1, so neither scaling nor fading
        // can alter the packed values.
        c.context->paintImage(image, {0, 0, 6, 4}, 1.0f, 1, {0, 0, 6, 4});
    }
    // Alpha is the top byte, and colours are premultiplied by it: the second pixel's full green
    // and blue come out as 7E at half alpha.
    EXPECT_EQ(view.viewPixel(1, 2), 0xFFFE7E00u);
    EXPECT_EQ(view.viewPixel(5, 3), 0x7F007E7Eu);
    EXPECT_EQ(view.viewPixel(0, 0), 0u);
    // The lock is gone and only the image is left.
    EXPECT_EQ(view.liveObjects(), 1);
    mp_gui::release(image);
    EXPECT_EQ(view.liveObjects(), 0);
}

TEST(CairoDrawing, BrushColoursAreLinearLightShownAsSrgb) {
    host::CairoDrawing view(4, 4);
    Context c(view);
    mp_gui::OffscreenTarget* target = nullptr;
    ASSERT_EQ(c.context->makeOffscreenTarget({4, 4}, &target), mp::kOk);
    target->beginTargetDraw();
    target->clearTarget({0, 0, 0, 0});
    mp_gui::Brush* brush = nullptr;
    target->makeSolidBrush(vk::display::brushColour(0xFF708040u), &brush);
    // Fills the left two of four columns, so (1, 1) is painted and (3, 1) stays transparent.
    target->fillRect({0, 0, 2, 4}, brush);
    target->endTargetDraw();
    mp_gui::Image* image = nullptr;
    target->takeTargetImage(&image);
    c.context->paintImage(image, {0, 0, 4, 4}, 0.5f, 1, {0, 0, 4, 4});
    mp_gui::release(brush);
    mp_gui::release(image);
    mp_gui::release(target);
    // The context is still held here, so it is not part of this count.
    EXPECT_EQ(view.liveObjects(), 0);
    // Half opacity, premultiplied: about 0x80, 0x38, 0x40, 0x20.
    const uint32_t p = view.viewPixel(1, 1);
    // Halving 0xFF gives 127.5, so one step either way is allowed for rounding.
    EXPECT_NEAR(static_cast<int>(p >> 24), 0x80, 1);
    EXPECT_NEAR(static_cast<int>((p >> 16) & 0xFF), 0x38, 1);
    EXPECT_NEAR(static_cast<int>((p >> 8) & 0xFF), 0x40, 1);
    EXPECT_NEAR(static_cast<int>(p & 0xFF), 0x20, 1);
    EXPECT_EQ(view.viewPixel(3, 1), 0u);
    view.clearView();
    EXPECT_EQ(view.viewPixel(1, 1), 0u);
}

// Bad arguments must return an error, leave the out pointer null and not spoil later drawing.
TEST(CairoDrawing, RefusesWhatItCannotDraw) {
    host::CairoDrawing view(4, 4);
    Context c(view);
    mp_gui::OffscreenTarget* target = nullptr;
    EXPECT_NE(c.context->makeOffscreenTarget({0, 4}, &target), mp::kOk);
    EXPECT_EQ(target, nullptr);
    mp_gui::PixelImage* image = nullptr;
    EXPECT_NE(view.factory()->createPixelImage(0, 4, &image), mp::kOk);
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(c.context->makeOffscreenTarget({4, 4}, &target), mp::kOk);
    mp_gui::Brush* brush = nullptr;
    target->makeSolidBrush({1, 1, 1, 1}, &brush);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(target->strokeLine({0, 0}, {nan, 1}, brush, 1.0f, nullptr), mp::kOk);
    EXPECT_NE(target->strokeLine({0, 0}, {1, 1}, nullptr, 1.0f, nullptr), mp::kOk);
    // A negative width is not among the refusals: the call reports success.
    EXPECT_EQ(target->strokeLine({0, 0}, {1, 1}, brush, -1.0f, nullptr), mp::kOk);
    // The target still draws after the refusals.
    EXPECT_EQ(target->fillRect({0, 0, 4, 4}, brush), mp::kOk);
    mp_gui::Image* picture = nullptr;
    target->takeTargetImage(&picture);
    c.context->paintImage(picture, {0, 0, 4, 4}, 1.0f, 0, {0, 0, 4, 4});
    // A Cairo context that has entered an error state ignores later drawing, so a white pixel, not
    // just the returned kOk, shows that the target survived the NaN and the null brush.
    EXPECT_EQ(view.viewPixel(2, 2), 0xFFFFFFFFu);
    mp_gui::release(picture);
    mp_gui::release(brush);
    mp_gui::release(target);
    EXPECT_EQ(view.liveObjects(), 0);
}

}  // namespace
