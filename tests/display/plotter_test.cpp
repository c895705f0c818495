// The plotter: the audio half's min/max messages and the drawing half's scrolling chart.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "display/colours.h"
#include "rig/display.h"
#include "rig/rig.h"

namespace {

using rig::GuiRig;
using rig::minMaxMessage;
using rig::Rig;

// Has the layout of the 8-byte message, minimum first. messagesOf copies the bytes straight in, so
// the order of the fields matters.
struct MinMax {
    float min;
    float max;
};

// Collects the audio half's messages in the order they were delivered and passes over deliveries
// of other kinds. Each message is expected to have id 0 and a body of two floats.
std::vector<MinMax> messagesOf(const Rig& r) {
    std::vector<MinMax> result;
    for (const host::Delivery& d : const_cast<Rig&>(r).instance().deliveries()) {
        if (d.kind != host::Delivery::Kind::message) continue;
        EXPECT_EQ(d.messageId, 0);
        EXPECT_EQ(d.bytes.size(), 8u);
        MinMax m{};
        std::memcpy(&m, d.bytes.data(), 8);
        result.push_back(m);
    }
    return result;
}

// The interval is rate × period / 1000, cut to a whole number: 25 ms at 44100 Hz is 1102.5, so
// 1102. A period of 0, below 0 or NaN acts as 10 ms. The block size 37 divides none of the
// intervals, so messages fall due in the middle of blocks.
TEST(Plotter, PeriodSetsSamplesPerMessage) {
    struct Row {
        float rate;
        float periodMs;
        int64_t interval;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Row rows[] = {{48000.0f, 0.0f, 480},  {48000.0f, 100.0f, 4800}, {44100.0f, 10.0f, 441},
                        {48000.0f, -5.0f, 480}, {48000.0f, nan, 480},     {44100.0f, 25.0f, 1102}};
    for (const Row& row : rows) {
        Rig r(L"VK_Plotter", {.sampleRate = row.rate, .blockSize = 37});
        r->setFloat(0, 1, row.periodMs);
        // Three and a half intervals leave a margin on both sides: the count stays at three for
        // any spacing from just over 7/8 to 7/6 of the expected one. This checks the scaling and
        // the default, not the last sample.
        r.run(row.interval * 3 + row.interval / 2);
        EXPECT_EQ(messagesOf(r).size(), 3u) << row.periodMs;
        EXPECT_TRUE(r.sleeps().empty());
    }
}

// 20 ms at 48 kHz is 960 samples. The change comes at sample 300, so the message is due once 1260
// samples have run. Had the count gone on from sample 0, it would have come after 960, within the
// first run.
TEST(Plotter, APeriodChangeRestartsTheCount) {
    Rig r(L"VK_Plotter", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setFloat(300, 1, 20.0f);
    r.run(300 + 960 - 1);
    EXPECT_EQ(messagesOf(r).size(), 0u);
    r.run(1);
    EXPECT_EQ(messagesOf(r).size(), 1u);
}

// The level is input × 10 / range, so 0.25 V in a 5 V range gives 0.5. Ranges of 0 and below act
// like the smallest one, 1e-4, where 0.001 becomes 0.001 × 100000 = 100. Levels are not limited to
// ±1 here.
TEST(Plotter, RangeScalesTheLevels) {
    struct Row {
        float range;
        float input;
        float level;
    };
    const Row rows[] = {{10.0f, 0.5f, 0.5f},
                        {5.0f, 0.25f, 0.5f},
                        {0.0f, 0.001f, 100.0f},
                        {-5.0f, 0.001f, 100.0f},
                        {1e-4f, 0.001f, 100.0f}};
    for (const Row& row : rows) {
        Rig r(L"VK_Plotter", {.sampleRate = 48000.0f, .blockSize = 64});
        r->setFloat(0, 2, row.range);
        // A held input makes the minimum and maximum equal, so one expected level serves for both.
        // The 480 samples are one default period of 10 ms.
        r->holdAudio(0, row.input);
        r.run(480);
        const auto messages = messagesOf(r);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_FLOAT_EQ(messages[0].min, row.level) << row.range;
        EXPECT_FLOAT_EQ(messages[0].max, row.level) << row.range;
    }
}

TEST(Plotter, EachPeriodReportsItsOwnMinimumAndMaximum) {
    Rig r(L"VK_Plotter", {.sampleRate = 48000.0f, .blockSize = 50});
    r->setFloat(0, 2, 10.0f);
    std::vector<float> input(960);
    // The first period rises from 0 to 0.479, the second falls from 0 to -0.958. Extremes carried
    // over would leave 0.479 as the second maximum. The blocks of 50 samples put the border at 480
    // inside a block.
    for (size_t i = 0; i < input.size(); ++i) input[i] = i < 480 ? 0.001f * i : -0.002f * (i - 480);
    // A NaN sample must not disturb the period: the extremes come from the samples around it.
    input[100] = std::numeric_limits<float>::quiet_NaN();
    r->feedAudio(0, input);
    r.run(960);
    const auto messages = messagesOf(r);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].min, 0.0f);
    EXPECT_FLOAT_EQ(messages[0].max, 0.479f);
    EXPECT_FLOAT_EQ(messages[1].min, -0.958f);
    EXPECT_EQ(messages[1].max, 0.0f);
}

// With a NaN range each level is NaN and compares false with everything, so the start values 1e30
// and -1e30 are never replaced. The message still goes out, with its minimum above its maximum;
// the drawing half has to cope with that pair.
TEST(Plotter, ANaNRangeSendsTheEmptyPeriodMarkers) {
    Rig r(L"VK_Plotter", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setFloat(0, 2, std::numeric_limits<float>::quiet_NaN());
    r->holdAudio(0, 0.5f);
    r.run(480);
    const auto messages = messagesOf(r);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].min, 1e30f);
    EXPECT_EQ(messages[0].max, -1e30f);
}

// The drawing half, 8 × 20 pixels, with an opaque orange trace FF FF 80 00 (pixel form).
class PlotterChart : public ::testing::Test {
protected:
    PlotterChart() : g(L"VK_Plotter", 8.0f, 20.0f, {{3, host::textBytes(L"FFFF8000")}}) {}

    // Hands over a message without drawing. The column appears at the next draw, so tests call
    // g.draw() before they look at pixels.
    void send(float min, float max) { g.gui().deliverMessage(0, minMaxMessage(min, max)); }
    uint32_t pixel(int x, int y) {
        // Looks up the newest image at each call, so after a size change this reads the new chart
        // and not the old one.
        return g.drawing().pixelWord(g.drawing().latestPixelImage(), x, y);
    }
    std::vector<uint32_t> column(int x) {
        std::vector<uint32_t> words;
        // Fixed at 20 rows, top row first. A test that changes the height has to read its pixels
        // one by one.
        for (int y = 0; y < 20; ++y) words.push_back(pixel(x, y));
        return words;
    }
    // The word expected for a pixel that the trace covers by this fraction: coverage acts as
    // alpha, and 80 in the colour text is 128 / 255. It suits the A R G B order of the default
    // lock.
    static uint32_t trace(float opacity) {
        return vk::display::packARGB(opacity, 1.0f, 128.0f / 255.0f, 0.0f);
    }

    GuiRig g;
};

TEST_F(PlotterChart, TheNewColumnRunsFromMaximumToMinimumWithPartialEnds) {
    send(-0.33f, 0.61f);
    g.draw();
    // yMin = 10 + 3.3 = 13.3, yMax = 10 - 6.1 = 3.9: rows 3 … 13, row 2 at (1 - 3.9) + 3, row 14
    // at 13.3 - 13.
    const float yMin = 10.0f - -0.33f * 10.0f;
    const float yMax = 10.0f - 0.61f * 10.0f;
    std::vector<uint32_t> expected(20, 0u);
    for (int y = 3; y <= 13; ++y) expected[y] = trace(1.0f);
    // Row 2 is covered by 0.1 and row 14 by 0.3, which pack to alpha bytes 25 and 76.
    expected[2] = trace((1.0f - yMax) + 3.0f);
    expected[14] = trace(yMin - 13.0f);
    EXPECT_EQ(column(7), expected);
    // These two checks make sure that the partial rows really hold something, so the comparison
    // above can't pass on blank ends.
    EXPECT_NE(expected[2], 0u);
    EXPECT_NE(expected[14], 0u);
    for (int x = 0; x < 7; ++x) EXPECT_EQ(column(x), std::vector<uint32_t>(20, 0u)) << x;
}

TEST_F(PlotterChart, AQuarterBelowTheTopAndTheFullRange) {
    send(0.5f, 0.5f);
    g.draw();
    std::vector<uint32_t> expected(20, 0u);
    // yMin = yMax = 5: row 5, row 4 fully covered, row 6 at 0.
    expected[4] = expected[5] = trace(1.0f);
    EXPECT_EQ(column(7), expected);
    // Level -1 lies at y = 20 and level 1 at y = 0, so the new column fills the whole height. The
    // column before it moves one pixel left with its words unchanged.
    send(-1.0f, 1.0f);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, trace(1.0f)));
    EXPECT_EQ(column(6), expected);
}

TEST_F(PlotterChart, OutOfRangeAndNaNLevels) {
    // The empty-period markers: only the pixel above the last row.
    send(1e30f, -1e30f);
    g.draw();
    std::vector<uint32_t> expected(20, 0u);
    // A period without a usable sample thus still leaves a mark, a single dot near the bottom.
    expected[18] = trace(1.0f);
    EXPECT_EQ(column(7), expected);
    const float inf = std::numeric_limits<float>::infinity();
    send(-inf, inf);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, trace(1.0f)));
    // One NaN level blanks the whole column, but the chart still scrolls: the full column from the
    // infinities is now at x = 6.
    send(std::nanf(""), 0.5f);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, 0u));
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, trace(1.0f)));
}

TEST_F(PlotterChart, OnlyTheLastMessageBeforeADrawMakesAColumn) {
    send(-1.0f, 1.0f);
    send(0.5f, 0.5f);
    g.draw();
    // Row 0 would be lit by the first message, so the second has replaced it. The blank column 6
    // shows that two messages scroll the chart once.
    EXPECT_EQ(column(7)[0], 0u);
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, 0u));
    g.draw();
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, 0u))
        << "a redraw without a message scrolls nothing";
}

TEST_F(PlotterChart, HoldFreezesTheChartAndDropsMessages) {
    send(-1.0f, 1.0f);
    g.draw();
    g.setBool(0, true);
    EXPECT_FALSE(g.gui().redrawRequested());
    // Hold drops the message instead of storing it, so nothing catches up when hold is released.
    send(0.5f, 0.5f);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, trace(1.0f)));
    g.setBool(0, false);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, trace(1.0f))) << "the held message is gone";
    send(0.5f, 0.5f);
    g.draw();
    // The full column has moved by exactly one since hold began, and column 5 is still blank:
    // neither the held message nor the draws without a message scrolled the chart.
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, trace(1.0f)));
    EXPECT_EQ(column(5), std::vector<uint32_t>(20, 0u));
}

TEST_F(PlotterChart, ANewTraceColourKeepsTheOldColumns) {
    send(-1.0f, 1.0f);
    g.draw();
    // Columns are stored as finished pixel words, so a new colour affects later columns only. The
    // chart image stays, while the background is rendered a second time.
    g.setText(3, L"FF0000FF");
    send(-1.0f, 1.0f);
    g.draw();
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, trace(1.0f)));
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, vk::display::packARGB(1.0f, 0.0f, 0.0f, 1.0f)));
    EXPECT_EQ(g.calls("createPixelImage").size(), 1u);
    EXPECT_EQ(g.calls("makeOffscreenTarget").size(), 2u) << "the background was remade";
}

TEST_F(PlotterChart, ASizeChangeClearsTheChart) {
    send(-1.0f, 1.0f);
    g.draw();
    g.gui().placeInRect({0.0f, 0.0f, 8.0f, 10.0f});
    send(-1.0f, 1.0f);
    g.draw();
    EXPECT_EQ(g.calls("createPixelImage").size(), 2u);
    // Column 6 would hold the old trace if the chart had been carried over. The new column reaches
    // row 9, the last row at the new height.
    EXPECT_EQ(g.drawing().pixelWord(g.drawing().latestPixelImage(), 6, 0), 0u);
    EXPECT_EQ(g.drawing().pixelWord(g.drawing().latestPixelImage(), 7, 9), trace(1.0f));
}

TEST_F(PlotterChart, ThePackerFollowsTheLock) {
    g.drawing().setPixelFormatCode(1);
    send(-1.0f, 1.0f);
    g.draw();
    // The lock reports format code 1, so the same colour has to arrive in A B G R order.
    EXPECT_EQ(column(7),
              std::vector<uint32_t>(20, vk::display::packABGR(1.0f, 1.0f, 128.0f / 255.0f, 0.0f)));
}

TEST_F(PlotterChart, WithoutALockNothingChanges) {
    send(-1.0f, 1.0f);
    g.draw();
    // A column can't be written without a lock, and the scroll must not happen on its own: both
    // columns stay as they were.
    g.drawing().refuseLocks(true);
    send(0.5f, 0.5f);
    g.draw();
    EXPECT_EQ(column(7), std::vector<uint32_t>(20, trace(1.0f)));
    EXPECT_EQ(column(6), std::vector<uint32_t>(20, 0u));
}

TEST_F(PlotterChart, AShortMessageIsIgnored) {
    // deliverMessage returns -1 for the complete message below as well, so the result doesn't tell
    // the two apart. The proof is that the draw takes no lock.
    EXPECT_EQ(g.gui().deliverMessage(0, {1, 2, 3}), -1);
    g.draw();
    EXPECT_TRUE(g.calls("lockImagePixels").empty());
    EXPECT_EQ(g.gui().deliverMessage(0, minMaxMessage(0.0f, 0.0f)), -1);
}

// With a width of 1 there is nothing to scroll, so the new column must also blank the rows it
// doesn't cover. Rows 2 and 3 were lit by the first message and have to be 0 after the second.
TEST(PlotterDisplay, AOnePixelWideChartRewritesItsColumn) {
    GuiRig g(L"VK_Plotter", 1.0f, 4.0f, {{3, host::textBytes(L"FFFFFFFF")}});
    g.gui().deliverMessage(0, minMaxMessage(-1.0f, 1.0f));
    g.draw();
    g.gui().deliverMessage(0, minMaxMessage(0.5f, 0.5f));
    g.draw();
    const int32_t image = g.drawing().latestPixelImage();
    // yMin = yMax = 1: rows 0 and 1.
    EXPECT_EQ(g.drawing().pixelWord(image, 0, 0), 0xFFFEFEFEu);
    EXPECT_EQ(g.drawing().pixelWord(image, 0, 1), 0xFFFEFEFEu);
    EXPECT_EQ(g.drawing().pixelWord(image, 0, 2), 0u);
    EXPECT_EQ(g.drawing().pixelWord(image, 0, 3), 0u);
}

TEST(PlotterDisplay, BackgroundGradientAnd21GridLines) {
    GuiRig g(L"VK_Plotter", 50.0f, 40.0f);
    g.draw();
    const auto stops = g.calls("makeGradientStops");
    ASSERT_EQ(stops.size(), 1u);
    const vk::display::Colour top = vk::display::brushColour(0xFFD0E0FFu);
    const vk::display::Colour bottom = vk::display::brushColour(0xFF2060A0u);
    EXPECT_EQ(stops[0].args,
              (std::vector<float>{0, top.r, top.g, top.b, 1, 1, bottom.r, bottom.g, bottom.b, 1}));
    const auto gradient = g.calls("makeLinearGradient");
    ASSERT_EQ(gradient.size(), 1u);
    EXPECT_EQ(gradient[0].args, (std::vector<float>{0, 0, 0, 39, 1, 1, 0, 0, 1, 0, 0}));
    // Fill and gradient end at width - 1 and height - 1, while the finished images are painted at
    // the full 50 × 40.
    EXPECT_EQ(g.calls("fillRect")[0].args, (std::vector<float>{0, 0, 49, 39}));
    const auto brushes = g.calls("makeSolidBrush");
    ASSERT_EQ(brushes.size(), 1u);
    EXPECT_EQ(brushes[0].args[3], vk::display::brushColour(0x40000000u).a);
    const auto lines = g.calls("strokeLine");
    ASSERT_EQ(lines.size(), 21u);
    for (int k = 0; k <= 20; ++k) {
        // The floats are compared exactly, so the order of the multiplications counts; 2.0f * k -
        // 1.0f could differ in the last bit. The lines are 2 pixels apart, from -1, just above the
        // image, to 39.
        const float y = 0.05f * static_cast<float>(k) * 40.0f - 1.0f;
        EXPECT_EQ(lines[k].args, (std::vector<float>{0, y, 49, y, 1})) << k;
        EXPECT_EQ(lines[k].objects[0], brushes[0].result);
    }
    EXPECT_EQ(lines[0].args[1], -1.0f);
    EXPECT_EQ(lines[20].args[1], 39.0f);
    const auto paints = g.calls("paintImage");
    ASSERT_EQ(paints.size(), 2u);
    for (const auto& p : paints) {
        EXPECT_EQ(p.args, (std::vector<float>{0, 0, 50, 40, 1, 1, 0, 0, 50, 40}));
    }
    g.destroy();
    // Covers brushes, gradient, stops and images alike: whatever the draw made must be released by
    // now.
    EXPECT_EQ(g.drawing().liveObjects(), 0);
}

// Alpha alone decides: 00FFFFFF is white but counts as invisible, and the text 0 reads as alpha 0.
// Even with a message waiting, no chart image is made for an invisible trace.
TEST(PlotterDisplay, InvisibleColoursSkipTheirDrawing) {
    GuiRig g(L"VK_Plotter", 50.0f, 40.0f,
             {{1, host::textBytes(L"00FFFFFF")},
              {2, host::textBytes(L"0")},
              {3, host::textBytes(L"00000000")},
              {4, host::textBytes(L"00000000")}});
    g.gui().deliverMessage(0, minMaxMessage(-1.0f, 1.0f));
    g.draw();
    EXPECT_TRUE(g.calls("makeOffscreenTarget").empty());
    EXPECT_TRUE(g.calls("createPixelImage").empty());
    EXPECT_TRUE(g.calls("paintImage").empty());
}

}  // namespace
