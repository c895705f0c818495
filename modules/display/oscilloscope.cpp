// The two oscilloscopes: audio halves that capture frames of points, and drawing halves that show
// them, one as a fading pixel trace, the other as chains of line segments.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "display/colours.h"
#include "display/pin_tables.h"
#include "display/view.h"
#include "sdk/drawing.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

namespace {

using vk::display::Colour;
using vk::display::truncateOr;

// One captured point as the frames carry it: two little-endian float32, 8 bytes.
struct ScopePoint {
    float x;
    float y;
};
static_assert(sizeof(ScopePoint) == 8);

ScopePoint pointAt(const unsigned char* bytes, int32_t index) {
    ScopePoint point;
    std::memcpy(&point, bytes + static_cast<size_t>(index) * sizeof(ScopePoint), sizeof point);
    return point;
}

// Both audio halves bind the inputs they share first, under the same ids.
static_assert(int32_t{vk::scope_capture::kX} == vk::scope2_capture::kX &&
              int32_t{vk::scope_capture::kY} == vk::scope2_capture::kY &&
              int32_t{vk::scope_capture::kMode} == vk::scope2_capture::kMode &&
              int32_t{vk::scope_capture::kSweepFrequency} == vk::scope2_capture::kSweepFrequency);

// What both audio halves share: the inputs, the frame and the sweep.
class ScopeCapture : public MpBase2 {
public:
    ScopeCapture() {
        using enum vk::scope_capture::Pin;
        bindPin(xIn, kX);
        bindPin(yIn, kY);
        bindPin(modeIn, kMode);
        bindPin(sweepFrequencyIn, kSweepFrequency);
    }

    void processCapture(int32_t sampleCount) {
        const float* x = xIn.getBuffer() + blockOffset;
        const float* y = yIn.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            sweepPhase += phaseIncrement;
            if (sweepPhase >= 1.0f) sweepPhase -= 1.0f;
            if (captureLength < 1) continue;
            const ScopePoint point = sweepMode ? ScopePoint{sweepPhase + sweepPhase - 1.0f, y[i]}
                                               : ScopePoint{x[i], y[i]};
            pointBuffer[static_cast<size_t>(writeIndex)] = point;
            ++writeIndex;
            if (writeIndex == captureLength) {
                MpBlob& blob = pointsOut.mutableValue();
                blob.assignBytes(captureLength * static_cast<int32_t>(sizeof(ScopePoint)),
                                 pointBuffer.data());
                pointsOut.transmitValue(blob.byteCount(), blob.bytes(), blockOffset + i);
                writeIndex = 0;
            }
        }
    }

protected:
    // The handler's steps after the clear: learn the rate, follow the sweep frequency and mode.
    void followRateAndMode() {
        if (!(hostSampleRate() == knownSampleRate)) {
            knownSampleRate = hostSampleRate();
            captureLength = truncateOr(knownSampleRate / 30.0f, 0);
            pointBuffer.resize(static_cast<size_t>(std::max(captureLength, 0)), ScopePoint{0, 0});
            // The frame's bytes too, so that the routine's copy of a frame never allocates.
            pointsOut.mutableValue().reserve(std::max(captureLength, 0) *
                                             static_cast<int32_t>(sizeof(ScopePoint)));
            // A shorter frame restarts at its first point, so it is never written past its end.
            if (writeIndex >= captureLength) writeIndex = 0;
            phaseIncrement = incrementFor(knownSampleRate, sweepFrequencyIn);
        } else if (sweepFrequencyIn.updated()) {
            phaseIncrement = incrementFor(knownSampleRate, sweepFrequencyIn);
        }
        if (modeIn.updated()) sweepMode = modeIn.getValue() == 0;
    }

    AudioInPin xIn;
    AudioInPin yIn;
    ListInPin modeIn;
    FloatInPin sweepFrequencyIn;
    BlobOutPin pointsOut;

    float knownSampleRate = 0.0f;
    bool sweepMode = false;
    float sweepPhase = 0.0f;
    float phaseIncrement = std::bit_cast<float>(0x3A949B93u);  // 50 / 44100
    int32_t writeIndex = 0;
    int32_t captureLength = 0;
    std::vector<ScopePoint> pointBuffer;

private:
    static float incrementFor(float rate, float frequency) {
        const float limited = rate < frequency ? rate : frequency;
        return limited / rate;
    }
};

}  // namespace

class VK_Oscilloscope : public ScopeCapture {
public:
    VK_Oscilloscope() {
        bindPin(clearIn, vk::scope_capture::kClear);
        bindPin(pointsOut, vk::scope_capture::kPoints);
        selectProcessRoutine(&VK_Oscilloscope::processCapture);
        allowSleep(false);
    }

    void onPinsUpdated() override {
        if (clearPending || (clearIn.updated() && clearIn.getValue())) {
            clearPending = false;
            MpBlob& blob = pointsOut.mutableValue();
            blob.assignBytes(0, nullptr);
            pointsOut.transmitValue(blob.byteCount(), blob.bytes(), -1);
        }
        followRateAndMode();
    }

private:
    BoolInPin clearIn;
    bool clearPending = true;
};

class VK_Oscilloscope2 : public ScopeCapture {
public:
    VK_Oscilloscope2() {
        bindPin(pointsOut, vk::scope2_capture::kPoints);
        selectProcessRoutine(&VK_Oscilloscope2::processCapture);
        allowSleep(false);
    }

    void onPinsUpdated() override { followRateAndMode(); }
    // Sends nothing: this oscilloscope never sends an empty frame.
    void onRunStart() override {}
};

namespace {

// What both drawing halves share: the points, colour and divisions pins, five colours, the
// divisions, the three cached images and the drawing steps before the trace. TraceImage is the
// kind of image the trace is kept in.
template <class TraceImage>
class ScopeView : public mp_gui::MpGuiGfxBase {
protected:
    enum ColourIndex { kBackgroundTop, kBackgroundBottom, kTrace, kGrid, kAxes, kColourCount };

    // The defaults differ only in the trace colour; a pixel-form trace colour is read as plain
    // fractions of 255 instead of through the colour table.
    ScopeView(uint32_t defaultTraceArgb, bool tracePixelForm) : tracePixelForm(tracePixelForm) {
        defaultColours[kBackgroundTop] = vk::display::brushColour(0xFF000000u);
        defaultColours[kBackgroundBottom] = vk::display::brushColour(0xFF708080u);
        defaultColours[kTrace] = vk::display::brushColour(defaultTraceArgb);
        defaultColours[kGrid] = vk::display::brushColour(0x40000000u);
        defaultColours[kAxes] = vk::display::brushColour(0xC0604040u);
        for (int i = 0; i < kColourCount; ++i) colours[i] = defaultColours[i];
    }

    ~ScopeView() override {
        mp_gui::release(traceImage);
        mp_gui::release(gridImage);
        mp_gui::release(backgroundImage);
    }

public:
    // The trace keeps its image: a new trace colour applies to what is drawn from now on.
    void onColoursChanged() {
        for (int i = 0; i < kColourCount; ++i) {
            colours[i] = vk::display::parseColourPin(colourPins[i], defaultColours[i],
                                                     i == kTrace && tracePixelForm);
        }
        mp_gui::release(backgroundImage);
        mp_gui::release(gridImage);
        requestRedraw(nullptr);
    }

    void onDivisionsXChanged() {
        acceptDivisions(divisionsXPin, divisionsX);
        dropTraceAndGrid();
    }

    void onDivisionsYChanged() {
        acceptDivisions(divisionsYPin, divisionsY);
        dropTraceAndGrid();
    }

protected:
    // Divisions from 0 (exclusive) to 20 are taken; NaN and anything else keep the old value.
    static void acceptDivisions(float value, float& divisions) {
        if (value > 0.0f && value <= 20.0f) divisions = value;
    }

    void dropTraceAndGrid() {
        mp_gui::release(traceImage);
        mp_gui::release(gridImage);
        requestRedraw(nullptr);
    }

    float width() const { return layoutRect.right - layoutRect.left; }
    float height() const { return layoutRect.bottom - layoutRect.top; }

    void paint(mp_gui::DrawingContext& context, mp_gui::Image* image) const {
        vk::display::paintOverView(context, image, layoutRect);
    }

    // The first drawing steps: the view's context (null when the host passed none, and then
    // nothing is drawn), the points as the pin holds them now, and the images dropped when the
    // view's size in whole pixels changed. Then the background and the grid.
    mp_gui::DrawingContext* beginDraw(mp::IMpUnknown* drawingHost) {
        mp_gui::DrawingContext* context = vk::display::findDrawingContext(drawingHost);
        if (context == nullptr) return nullptr;
        followBlob();
        const int32_t iw = truncateOr(width(), 0);
        const int32_t ih = truncateOr(height(), 0);
        if (iw != pixelWidth || ih != pixelHeight) {
            pixelWidth = iw;
            pixelHeight = ih;
            dropImagesForNewSize();
        }
        drawBackground(*context);
        drawGrid(*context);
        return context;
    }

    // Each display drops its three images in its own order.
    virtual void dropImagesForNewSize() = 0;

    MpGuiPin<MpBlob> pointsPin;
    StringGuiPin colourPins[kColourCount];
    MpGuiPin<float> divisionsXPin;
    MpGuiPin<float> divisionsYPin;

    int32_t pixelWidth = 0;
    int32_t pixelHeight = 0;
    const unsigned char* points = nullptr;
    int32_t pointCount = 0;
    float divisionsX = 6.0f;
    float divisionsY = 6.0f;
    mp_gui::Image* backgroundImage = nullptr;
    mp_gui::Image* gridImage = nullptr;
    TraceImage* traceImage = nullptr;
    Colour defaultColours[kColourCount] = {};
    Colour colours[kColourCount] = {};

private:
    void drawBackground(mp_gui::DrawingContext& context) {
        const float w = width();
        const float h = height();
        if (!(colours[kBackgroundTop].a > 0.0f || colours[kBackgroundBottom].a > 0.0f)) return;
        if (backgroundImage == nullptr) {
            vk::display::drawOffscreen(
                context, w, h, backgroundImage, [&](mp_gui::OffscreenTarget& target) {
                    vk::display::fillGradient(target, colours[kBackgroundTop],
                                              colours[kBackgroundBottom], w, h);
                });
        }
        if (backgroundImage != nullptr) paint(context, backgroundImage);
    }

    void drawGrid(mp_gui::DrawingContext& context) {
        const float w = width();
        const float h = height();
        if (!(colours[kGrid].a > 0.0f || colours[kAxes].a > 0.0f)) return;
        if (gridImage == nullptr) {
            vk::display::drawOffscreen(
                context, w, h, gridImage,
                [&](mp_gui::OffscreenTarget& target) { drawGridLines(target, w, h); });
        }
        if (gridImage != nullptr) paint(context, gridImage);
    }

    void drawGridLines(mp_gui::OffscreenTarget& target, float w, float h) const {
        mp_gui::Brush* gridBrush = nullptr;
        mp_gui::Brush* axesBrush = nullptr;
        target.makeSolidBrush(colours[kGrid], &gridBrush);
        target.makeSolidBrush(colours[kAxes], &axesBrush);
        auto line = [&](float x0, float y0, float x1, float y1, mp_gui::Brush* brush) {
            target.strokeLine({x0, y0}, {x1, y1}, brush, 1.0f, nullptr);
        };
        mp_gui::Brush* axes = colours[kAxes].a != 0.0f ? axesBrush : gridBrush;
        line(0.0f, h / 2.0f, w - 1.0f, h / 2.0f, axes);
        line(w / 2.0f, 0.0f, w / 2.0f, h - 1.0f, axes);
        for (float k = std::floor(divisionsY); k >= 1.0f; k -= 1.0f) {
            const float below = (1.0f + k / divisionsY) * h / 2.0f;
            const float above = (1.0f - k / divisionsY) * h / 2.0f;
            line(0.0f, below, w - 1.0f, below, gridBrush);
            line(0.0f, above, w - 1.0f, above, gridBrush);
        }
        for (float k = std::floor(divisionsX); k >= 1.0f; k -= 1.0f) {
            const float right = (1.0f + k / divisionsX) * w / 2.0f;
            const float left = (1.0f - k / divisionsX) * w / 2.0f;
            line(right, 0.0f, right, h - 1.0f, gridBrush);
            line(left, 0.0f, left, h - 1.0f, gridBrush);
        }
        mp_gui::release(axesBrush);
        mp_gui::release(gridBrush);
    }

    // The pin's bytes as they are now, in case the host stored a value without signalling it.
    void followBlob() {
        points = pointsPin.getValue().bytes();
        pointCount = std::min(pointCount, pointsPin.getValue().byteCount() >> 3);
    }

    const bool tracePixelForm;
};

}  // namespace

class VK_OscilloscopeGUI : public ScopeView<mp_gui::PixelImage> {
public:
    // The pins of vk::scope_display, in that order.
    VK_OscilloscopeGUI() : ScopeView(0xFF00FFC0u, true) {
        bindGuiPin(pointsPin, &VK_OscilloscopeGUI::onPointsChanged);
        for (StringGuiPin& pin : colourPins) bindGuiPin(pin, &VK_OscilloscopeGUI::onColoursChanged);
        bindGuiPin(divisionsXPin, &VK_OscilloscopeGUI::onDivisionsXChanged);
        bindGuiPin(divisionsYPin, &VK_OscilloscopeGUI::onDivisionsYChanged);
        bindGuiPin(persistencePin);
    }

    void onPointsChanged() {
        const MpBlob& blob = pointsPin.getValue();
        points = blob.bytes();
        pointCount = blob.byteCount() >> 3;
        if (pointCount != 0) {
            newData = true;
        } else {
            mp_gui::release(traceImage);
        }
        requestRedraw(nullptr);
    }

    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        mp_gui::DrawingContext* context = beginDraw(drawingHost);
        if (context == nullptr) return mp::kOk;
        if (traceImage == nullptr) {
            traceImage = vk::display::makePixelImage(getGraphicsHost(), pixelWidth, pixelHeight);
        }
        if (newData && traceImage != nullptr)
            plotPoints(width(), height(), pixelWidth, pixelHeight);
        if (traceImage != nullptr) paint(*context, traceImage);
        newData = false;
        mp_gui::release(context);
        return mp::kOk;
    }

private:
    void dropImagesForNewSize() override {
        mp_gui::release(backgroundImage);
        mp_gui::release(gridImage);
        mp_gui::release(traceImage);
    }

    // Fades the image by this frame's share of the persistence, then writes the frame's points
    // from the newest, each one step fainter than the next newer one.
    void plotPoints(float w, float h, int32_t iw, int32_t ih) {
        mp_gui::PixelLock* lock = nullptr;
        traceImage->lockImagePixels(mp_gui::kLockRead | mp_gui::kLockWrite, &lock);
        if (lock == nullptr) return;
        uint8_t* pixels = lock->pixelAddress();
        if (pixels != nullptr && pointCount != 0) {
            // A persistence below 0 or NaN would make the step infinite, negative or NaN: it
            // counts as 0, which a persistence just above -0.1 already behaves like.
            float persistence = persistencePin;
            if (!(persistence >= 0.0f)) persistence = 0.0f;
            const float step = 1.0f / (10.0f * persistence + 1.0f);
            const float fade = static_cast<float>(pointCount) * step * 255.0f;
            const int32_t amount = truncateOr(std::min(fade, 256.0f), 256);
            const size_t byteCount = static_cast<size_t>(iw) * static_cast<size_t>(ih) * 4;
            for (size_t i = 0; i < byteCount; ++i) {
                pixels[i] = static_cast<uint8_t>(std::max(0, pixels[i] - amount));
            }
            const vk::display::PixelPacker pack =
                vk::display::choosePacker(lock->pixelFormatCode());
            const Colour& trace = colours[kTrace];
            const float scaleX = 1.0f / divisionsX * 10.0f;
            const float scaleY = 1.0f / divisionsY * 10.0f;
            float alpha = trace.a;
            for (int32_t i = pointCount - 1; i >= 0; --i) {
                const ScopePoint point = pointAt(points, i);
                const int32_t px = truncateOr((point.x * scaleX + 1.0f) * 0.5f * (w - 1.0f), -1);
                const int32_t py = truncateOr((1.0f - point.y * scaleY) * 0.5f * (h - 1.0f), -1);
                if (px >= 0 && px < iw && py >= 0 && py < ih) {
                    vk::display::storePixel(pixels, static_cast<int64_t>(py) * iw + px,
                                            pack(alpha, trace.r, trace.g, trace.b));
                }
                if (alpha > 0.0f) {
                    alpha -= step;
                    if (alpha < 0.0f) alpha = 0.0f;
                }
            }
        }
        mp_gui::release(lock);
    }

    MpGuiPin<float> persistencePin;
    bool newData = false;
};

class VK_Oscilloscope2GUI : public ScopeView<mp_gui::Image> {
public:
    // The pins of vk::scope2_display, in that order.
    VK_Oscilloscope2GUI() : ScopeView(0xFF00FFB0u, false) {
        bindGuiPin(pointsPin, &VK_Oscilloscope2GUI::onPointsChanged);
        for (StringGuiPin& pin : colourPins) {
            bindGuiPin(pin, &VK_Oscilloscope2GUI::onColoursChanged);
        }
        bindGuiPin(lineWidthPin);
        bindGuiPin(drawAllPin);
        bindGuiPin(trailPin);
        bindGuiPin(divisionsXPin, &VK_Oscilloscope2GUI::onDivisionsXChanged);
        bindGuiPin(divisionsYPin, &VK_Oscilloscope2GUI::onDivisionsYChanged);
    }

    void onPointsChanged() {
        const MpBlob& blob = pointsPin.getValue();
        points = blob.bytes();
        pointCount = blob.byteCount() >> 3;
        mp_gui::release(traceImage);
        requestRedraw(nullptr);
    }

    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        mp_gui::DrawingContext* context = beginDraw(drawingHost);
        if (context == nullptr) return mp::kOk;
        if (traceImage == nullptr) {
            const float w = width();
            const float h = height();
            vk::display::drawOffscreen(
                *context, w, h, traceImage,
                [&](mp_gui::OffscreenTarget& target) { drawSegments(target, w, h); });
        }
        if (traceImage != nullptr) paint(*context, traceImage);
        mp_gui::release(context);
        return mp::kOk;
    }

private:
    void dropImagesForNewSize() override {
        mp_gui::release(traceImage);
        mp_gui::release(backgroundImage);
        mp_gui::release(gridImage);
    }

    // The frame as segments from the newest point back, the alpha falling by one step per
    // segment; only segments whose newer end lies right of the older one are drawn, unless
    // draw-all is set.
    void drawSegments(mp_gui::OffscreenTarget& target, float w, float h) const {
        if (pointCount < 2) return;
        // A NaN trail counts as the whole frame, like any trail of 1 or more.
        const float trail = trailPin;
        const float t = trail < 1.0f ? trail : 1.0f;
        const float f = static_cast<float>(pointCount - 1) * t;
        const float step = f < 1.0f ? 1.0f : 1.0f / f;
        const Colour& trace = colours[kTrace];
        float alpha = trace.a;
        const auto lineWidth = static_cast<float>(lineWidthPin.getValue());
        const float scaleX = 1.0f / divisionsX * 10.0f;
        const float scaleY = 10.0f * (1.0f / divisionsY);
        auto place = [&](const ScopePoint& p) {
            return mp_gui::Point{(p.x * scaleX + 1.0f) * (0.5f * w),
                                 (1.0f - p.y * scaleY) * (0.5f * h)};
        };
        mp_gui::Point previous = place(pointAt(points, pointCount - 1));
        for (int32_t i = pointCount - 2; i >= 0; --i) {
            const mp_gui::Point current = place(pointAt(points, i));
            mp_gui::Brush* brush = nullptr;
            target.makeSolidBrush({trace.r, trace.g, trace.b, alpha}, &brush);
            // A width of 0 or below draws no line.
            if ((previous.x > current.x || drawAllPin.getValue()) && lineWidth > 0.0f) {
                target.strokeLine(previous, current, brush, lineWidth, nullptr);
            }
            mp_gui::release(brush);
            alpha -= step;
            if (alpha < 0.0f) alpha = 0.0f;
            previous = current;
        }
    }

    MpGuiPin<int32_t> lineWidthPin;
    MpGuiPin<bool> drawAllPin;
    MpGuiPin<float> trailPin;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Oscilloscope", mp::kPartAudio, &createModule<VK_Oscilloscope>);
    registerModuleClass(L"VK_Oscilloscope", mp::kPartGui, &createModule<VK_OscilloscopeGUI>);
    registerModuleClass(L"VK_Oscilloscope2", mp::kPartAudio, &createModule<VK_Oscilloscope2>);
    registerModuleClass(L"VK_Oscilloscope2", mp::kPartGui, &createModule<VK_Oscilloscope2GUI>);
    return true;
}();

}  // namespace
