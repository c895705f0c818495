// The plotter: an audio half that sends the minimum and maximum of each period, and a drawing half
// that scrolls them through a strip chart one column per message.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "display/colours.h"
#include "display/view.h"
#include "sdk/drawing.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

namespace {

using vk::display::Colour;
using vk::display::paintOverView;
using vk::display::truncateOr;

// The message of one period, id 0: two little-endian float32.
struct MinMaxMessage {
    // Levels after scaling by the range: 1 is the top edge of the chart, 0 the middle and -1 the
    // bottom edge.
    float min;
    float max;
};
// Both halves copy the struct as raw bytes, so padding or a new field would change the message
// itself.
static_assert(sizeof(MinMaxMessage) == 8);

}  // namespace

// Keeps the count and the running extremes in members, so a period carries on from one process
// block to the next.
class VK_Plotter : public MpBase2 {
public:
    VK_Plotter() {
        bindPin(signalIn);
        bindPin(periodIn);
        bindPin(rangeIn);
        selectProcessRoutine(&VK_Plotter::processMinMax);
        allowSleep(false);
    }

    void onPinsUpdated() override {
        if (periodIn.updated()) {
            // Periods below 10 ms count as 10 ms, and so does NaN, because std::max keeps its
            // first argument when the comparison fails. At 48000 Hz, 10 ms gives an interval of
            // 480 samples.
            const float ms = std::max(10.0f, periodIn.getValue());
            interval = truncateOr(0.001f * (ms * hostSampleRate()), 0);
            // Only the count restarts. The extremes gathered so far stay and go into the first
            // message of the new period.
            sampleCounter = 0;
        }
        if (rangeIn.updated()) {
            const float c = 0.1f * rangeIn.getValue();
            // A range of 5 gives c = 0.5 and a scale of 2, so an input of 0.5 reaches the top
            // edge. Zero, tiny and negative ranges take the fixed scale instead of a division that
            // would overflow or flip the trace.
            scale = c < 1e-5f ? 1e5f : 1.0f / c;
        }
    }

    void processMinMax(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // With an interval of 0 or less the count is never reset; it stops instead of wrapping.
            if (sampleCounter < std::numeric_limits<int32_t>::max()) ++sampleCounter;
            const float v = x[i] * scale;
            // Two separate tests, since the first sample of a period has to replace both seeds. A
            // NaN sample fails both and leaves the extremes alone.
            if (v > runningMax) runningMax = v;
            if (v < runningMin) runningMin = v;
            if (sampleCounter == interval) {
                const MinMaxMessage message{runningMin, runningMax};
                postToGui(0, sizeof message, &message);
                sampleCounter = 0;
                runningMin = 1e30f;
                runningMax = -1e30f;
            }
        }
    }

private:
    AudioInPin signalIn;
    FloatInPin periodIn;
    FloatInPin rangeIn;
    float scale = 1.0f;
    int32_t interval = 1000;
    int32_t sampleCounter = 0;
    float runningMin = 1e30f;
    float runningMax = -1e30f;
};

// Holds two cached pictures: the background, redrawn only after a colour or size change, and the
// trace, whose pixels are the only record of past periods.
class VK_PlotterGUI : public mp_gui::MpGuiGfxBase {
public:
    VK_PlotterGUI() {
        bindGuiPin(holdPin, &VK_PlotterGUI::onHoldChanged);
        for (StringGuiPin& pin : colourPins) bindGuiPin(pin, &VK_PlotterGUI::onColoursChanged);
        defaultColours[kBackgroundTop] = vk::display::brushColour(0xFFD0E0FFu);
        defaultColours[kBackgroundBottom] = vk::display::brushColour(0xFF2060A0u);
        defaultColours[kTrace] = vk::display::brushColour(0x80000000u);
        defaultColours[kGrid] = vk::display::brushColour(0x40000000u);
        // Gives the first draw its colours even if no colour pin has been updated by then.
        for (int i = 0; i < kColourCount; ++i) colours[i] = defaultColours[i];
    }

    ~VK_PlotterGUI() override {
        mp_gui::release(traceImage);
        mp_gui::release(backgroundImage);
    }

    void onHoldChanged() { hold = holdPin.getValue(); }

    void onColoursChanged() {
        for (int i = 0; i < kColourCount; ++i) {
            colours[i] = vk::display::parseColourPin(colourPins[i], defaultColours[i], i == kTrace);
        }
        // The background picture has the gradient and grid colours drawn into it, so it must be
        // made again. The trace image stays: old columns keep their colour and only new ones take
        // the changed one.
        mp_gui::release(backgroundImage);
        requestRedraw(nullptr);
    }

    // A payload shorter than a message is ignored rather than read past its end.
    // Answers kFail, as the drawing base's default does, also for a message it took.
    int32_t onDspMessage(int32_t, int32_t size, const void* data) override {
        if (size < static_cast<int32_t>(sizeof(MinMaxMessage)) || data == nullptr) {
            return mp::kFail;
        }
        std::memcpy(&lastMinMax, data, sizeof lastMinMax);
        // Only the latest message is kept. If two arrive before a draw, the second replaces the
        // first and the chart moves one column for both.
        newData = true;
        requestRedraw(nullptr);
        return mp::kFail;
    }

    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        mp_gui::DrawingContext* found = vk::display::findDrawingContext(drawingHost);
        if (found == nullptr) return mp::kOk;
        mp_gui::DrawingContext& context = *found;
        const float w = layoutRect.right - layoutRect.left;
        const float h = layoutRect.bottom - layoutRect.top;
        const int32_t wi = truncateOr(w, 0);
        const int32_t hi = truncateOr(h, 0);
        // Sizes are compared in whole pixels, so a change within the same pixel keeps the images.
        // Any other change drops them, and the trace history with them.
        if (wi != imageWidth || hi != imageHeight) {
            imageWidth = wi;
            imageHeight = hi;
            mp_gui::release(backgroundImage);
            mp_gui::release(traceImage);
        }
        const bool backgroundVisible =
            colours[kBackgroundTop].a > 0.0f || colours[kBackgroundBottom].a > 0.0f;
        if (backgroundVisible || colours[kGrid].a > 0.0f) {
            // Must run only while the pointer is null, because the new picture is written over it.
            // If the host made none, the next draw tries again.
            if (backgroundImage == nullptr) makeBackground(context, w, h, backgroundVisible);
            if (backgroundImage != nullptr) paintOverView(context, backgroundImage, layoutRect);
        }
        if (colours[kTrace].a > 0.0f) {
            if (traceImage == nullptr) {
                traceImage = vk::display::makePixelImage(getGraphicsHost(), wi, hi);
            }
            if (newData && !hold && traceImage != nullptr) scrollImage(h, wi, hi);
            if (traceImage != nullptr) paintOverView(context, traceImage, layoutRect);
        }
        // Cleared even when nothing was scrolled, so a period that arrives during hold is dropped
        // and the chart resumes with the next message.
        newData = false;
        mp_gui::release(found);
        return mp::kOk;
    }

private:
    enum ColourIndex { kBackgroundTop, kBackgroundBottom, kTrace, kGrid, kColourCount };

    // The gradient, when it shows, under 21 grid lines a twentieth of the height apart.
    void makeBackground(mp_gui::DrawingContext& context, float w, float h, bool gradient) {
        vk::display::drawOffscreen(
            context, w, h, backgroundImage, [&](mp_gui::OffscreenTarget& target) {
                if (gradient) {
                    vk::display::fillGradient(target, colours[kBackgroundTop],
                                              colours[kBackgroundBottom], w, h);
                }
                if (colours[kGrid].a > 0.0f) {
                    mp_gui::Brush* brush = nullptr;
                    target.makeSolidBrush(colours[kGrid], &brush);
                    for (int k = 0; k <= 20; ++k) {
                        // For h = 200 the lines lie 10 apart, from -1 through 9 and 19 to 199.
                        const float y = 0.05f * static_cast<float>(k) * h - 1.0f;
                        target.strokeLine({0.0f, y}, {w - 1.0f, y}, brush, 1.0f, nullptr);
                    }
                    mp_gui::release(brush);
                }
            });
    }

    // Moves the chart one pixel to the left and writes the newest period as the last column:
    // opaque from the maximum's row to the minimum's, with partly covered pixels at both ends.
    void scrollImage(float h, int32_t wi, int32_t hi) {
        if (wi < 1 || hi < 1) return;
        mp_gui::PixelLock* lock = nullptr;
        traceImage->lockImagePixels(mp_gui::kLockRead | mp_gui::kLockWrite, &lock);
        if (lock == nullptr) return;
        uint8_t* pixels = lock->pixelAddress();
        if (pixels == nullptr) {
            mp_gui::release(lock);
            return;
        }
        const vk::display::PixelPacker pack = vk::display::choosePacker(lock->pixelFormatCode());
        const Colour& trace = colours[kTrace];
        const float a = trace.a;
        const uint32_t p = pack(a, trace.r, trace.g, trace.b);
        const float half = 0.5f * h;
        // Rows count downwards, so the minimum has the larger y. With h = 100, a minimum of -0.25
        // gives yMin = 62.5 and a maximum of 0.125 gives yMax = 43.75.
        float yMin = half - lastMinMax.min * half;
        const float yMax = half - lastMinMax.max * half;
        // A NaN level marks no row: the column stays transparent.
        const bool marked = !std::isnan(yMin) && !std::isnan(yMax);
        int32_t bottom = 0;
        if (yMin < 0.0f) {
            bottom = 0;
            // yMin is clamped along with bottom because their difference later sets the opacity of
            // the pixel below the bar.
            yMin = 0.0f;
        } else if (yMin >= h) {
            yMin = h - 1.0f;
            bottom = truncateOr(h - 1.0f, 0);
        } else {
            bottom = truncateOr(yMin, 0);
        }
        int32_t top = 0;
        float coverage = 1.0f;
        if (yMax < 0.0f) {
            top = 0;
            coverage = 1.0f;
        } else if (yMax >= h) {
            top = truncateOr(h - 1.0f, 0);
            coverage = 1.0f - (h - 1.0f) + static_cast<float>(top);
        } else {
            top = truncateOr(yMax, 0);
            // For yMax = 43.75, top is 43 and coverage 0.25: row 43 is opaque and row 42 gets a
            // quarter of the trace's alpha.
            coverage = (1.0f - yMax) + static_cast<float>(top);
        }
        // A fractional height could put a row one past the image.
        bottom = std::min(bottom, hi - 1);
        // With h = 100.5 the image has 100 rows, and a level at 100.2 truncates to row 100, while
        // the last row is 99.
        top = std::min(top, hi - 1);

        const size_t rowBytes = static_cast<size_t>(wi) * 4;
        if (wi > 1) {
            for (int32_t row = 0; row < hi; ++row) {
                uint8_t* start = pixels + static_cast<size_t>(row) * rowBytes;
                // Source and destination overlap, hence memmove. The last pixel of each row still
                // holds the previous column afterwards, so the loop below writes every row,
                // transparent ones included.
                std::memmove(start, start + 4, rowBytes - 4);
            }
        }
        auto lastColumn = [&](int32_t row) { return static_cast<int64_t>(row) * wi + (wi - 1); };
        for (int32_t row = 0; row < hi; ++row) {
            const bool inside = marked && row >= top && row <= bottom;
            vk::display::storePixel(pixels, lastColumn(row), inside ? p : 0u);
        }
        // The end pixels come after the fill, which would otherwise clear them. An end that
        // touches the image's edge has no neighbour and gets none.
        if (marked) {
            if (top > 0) {
                vk::display::storePixel(pixels, lastColumn(top - 1),
                                        pack(coverage * a, trace.r, trace.g, trace.b));
            }
            if (bottom < hi - 1) {
                // For yMin = 62.5, bottom is 62 and row 63 gets half of the trace's alpha.
                const float below = yMin - static_cast<float>(bottom);
                vk::display::storePixel(pixels, lastColumn(bottom + 1),
                                        pack(below * a, trace.r, trace.g, trace.b));
            }
        }
        mp_gui::release(lock);
    }

    MpGuiPin<bool> holdPin;
    StringGuiPin colourPins[kColourCount];
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    mp_gui::Image* backgroundImage = nullptr;
    mp_gui::PixelImage* traceImage = nullptr;
    Colour defaultColours[kColourCount] = {};
    Colour colours[kColourCount] = {};
    bool hold = false;
    bool newData = false;
    MinMaxMessage lastMinMax{0.0f, 0.0f};
};

namespace {

// Runs during static initialisation and registers both halves under the same id, told apart by the
// part. The bool exists only to give the lambda something to initialise.
const bool registered = [] {
    registerModuleClass(L"VK_Plotter", mp::kPartAudio, &createModule<VK_Plotter>);
    registerModuleClass(L"VK_Plotter", mp::kPartGui, &createModule<VK_PlotterGUI>);
    return true;
}();

}  // namespace
