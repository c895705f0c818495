// The oscilloscopes' drawing halves on the recording drawing layer: what they draw, where the
// points land and how the trace fades.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "display/colours.h"
#include "display/pin_tables.h"
#include "rig/display.h"
#include "sdk/colour_table.h"

namespace {

using host::DrawCall;
using rig::GuiRig;
using rig::Point;

namespace scope = vk::scope_display;
namespace scope2 = vk::scope2_display;
// The colour pins have the same ids on both displays.
using scope::kAxesColour;
using scope::kGridColour;

// Starting pin values for the first display. Both axes get the same number of divisions, so x and
// y are scaled alike.
std::map<int32_t, std::vector<unsigned char>> scopeValues(float divisions, float persistence) {
    return {{scope::kDivisionsX, host::floatBytes(divisions)},
            {scope::kDivisionsY, host::floatBytes(divisions)},
            {scope::kPersistence, host::floatBytes(persistence)}};
}

// The default trace colour 00FFC0 in brush form, fully opaque, packed as native ARGB words:
// g 254, b (int)(L[192] × 255) = 134 → 133.
constexpr uint32_t kTraceWord = 0xFF00FE85u;

TEST(ScopeDisplay, BackgroundIsAGradientBetweenTheTwoColours) {
    GuiRig g(L"VK_Oscilloscope", 120.0f, 90.0f);
    g.draw();
    const auto stops = g.calls("makeGradientStops");
    ASSERT_EQ(stops.size(), 1u);
    const vk::display::Colour bottom = vk::display::brushColour(0xFF708080u);
    // Each stop is a position followed by r, g, b and a; the default top colour is opaque black.
    EXPECT_EQ(stops[0].args,
              (std::vector<float>{0, 0, 0, 0, 1, 1, bottom.r, bottom.g, bottom.b, 1}));
    const auto gradient = g.calls("makeLinearGradient");
    ASSERT_EQ(gradient.size(), 1u);
    EXPECT_EQ(gradient[0].args, (std::vector<float>{0, 0, 0, 89, 1, 1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(gradient[0].objects, std::vector<int32_t>{stops[0].result});
    const auto fill = g.calls("fillRect");
    ASSERT_EQ(fill.size(), 1u);
    // The fill stops one pixel short of the right and bottom edges, but the images are painted
    // over the full 120 × 90.
    EXPECT_EQ(fill[0].args, (std::vector<float>{0, 0, 119, 89}));
    EXPECT_EQ(fill[0].objects, std::vector<int32_t>{gradient[0].result});
    for (const DrawCall& paint : g.calls("paintImage")) {
        EXPECT_EQ(paint.args, (std::vector<float>{0, 0, 120, 90, 1, 1, 0, 0, 120, 90}));
    }
}

// The divisions count from the centre to an edge. Across, one is 120 / (2 × 2.5) = 24 pixels, and
// two whole ones fit: 60 ± 48, then 60 ± 24. Down, one is 90 / 6 = 15 pixels: 45 ± 45, ± 30, ± 15.
// Lines come in pairs from the outside in.
TEST(ScopeDisplay, GridHasAxesThenHorizontalThenVerticalDivisions) {
    GuiRig g(L"VK_Oscilloscope", 120.0f, 90.0f,
             {{scope::kDivisionsX, host::floatBytes(2.5f)},
              {scope::kDivisionsY, host::floatBytes(3.0f)}});
    g.draw();
    const auto brushes = g.calls("makeSolidBrush");
    ASSERT_EQ(brushes.size(), 2u);
    // The grid brush is made first, although the axes are the first lines drawn. The tests tell
    // the brushes apart by this order.
    const int32_t gridBrush = brushes[0].result;
    const int32_t axesBrush = brushes[1].result;
    const vk::display::Colour axes = vk::display::brushColour(0xC0604040u);
    EXPECT_EQ(brushes[1].args, (std::vector<float>{axes.r, axes.g, axes.b, axes.a}));
    const auto lines = g.calls("strokeLine");
    struct Line {
        float x0, y0, x1, y1;
        int32_t brush;
    };
    const Line expected[] = {
        {0, 45, 119, 45, axesBrush}, {60, 0, 60, 89, axesBrush},  {0, 90, 119, 90, gridBrush},
        {0, 0, 119, 0, gridBrush},   {0, 75, 119, 75, gridBrush}, {0, 15, 119, 15, gridBrush},
        {0, 60, 119, 60, gridBrush}, {0, 30, 119, 30, gridBrush}, {108, 0, 108, 89, gridBrush},
        {12, 0, 12, 89, gridBrush},  {84, 0, 84, 89, gridBrush},  {36, 0, 36, 89, gridBrush},
    };
    ASSERT_EQ(lines.size(), std::size(expected));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_FLOAT_EQ(lines[i].args[0], expected[i].x0) << "line " << i;
        EXPECT_FLOAT_EQ(lines[i].args[1], expected[i].y0) << "line " << i;
        EXPECT_FLOAT_EQ(lines[i].args[2], expected[i].x1) << "line " << i;
        EXPECT_FLOAT_EQ(lines[i].args[3], expected[i].y1) << "line " << i;
        EXPECT_EQ(lines[i].args[4], 1.0f);
        EXPECT_EQ(lines[i].objects, (std::vector<int32_t>{expected[i].brush, -1})) << i;
    }
}

// An axes colour with alpha 0 doesn't remove the two centre lines; they fall back to the first
// brush made, the grid's.
TEST(ScopeDisplay, InvisibleAxesAreDrawnWithTheGridBrush) {
    GuiRig g(L"VK_Oscilloscope2", 60.0f, 40.0f);
    g.setText(kAxesColour, L"00FFFFFF");
    g.drawing().clearCalls();
    g.draw();
    const auto brushes = g.calls("makeSolidBrush");
    const auto lines = g.calls("strokeLine");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0].objects[0], brushes[0].result);
    EXPECT_EQ(lines[1].objects[0], brushes[0].result);
}

TEST(ScopeDisplay, CachedImagesAreOnlyRemadeWhenTheirInputsChange) {
    for (const wchar_t* id : {L"VK_Oscilloscope", L"VK_Oscilloscope2"}) {
        GuiRig g(id, 60.0f, 40.0f);
        g.draw();
        // Counts the targets made since the display was created, so the checks below compare
        // differences and not totals.
        auto targets = [&] { return g.calls("makeOffscreenTarget").size(); };
        const size_t first = targets();
        g.draw();
        EXPECT_EQ(targets(), first) << "a redraw paints the cached images";
        g.setText(kGridColour, L"80FF0000");
        g.draw();
        EXPECT_EQ(targets(), first + 2) << "a colour remakes background and grid";
        // Refused divisions still drop the grid.
        const int32_t divisionsPin = std::wstring(id) == L"VK_Oscilloscope"
                                         ? int32_t{scope::kDivisionsX}
                                         : int32_t{scope2::kDivisionsX};
        // All four values are refused: zero, negative, above the upper limit and NaN. The second
        // display remakes two images for this pin where the first remakes one.
        for (float bad : {0.0f, -1.0f, 20.5f, std::numeric_limits<float>::quiet_NaN()}) {
            const size_t before = targets();
            g.setFloat(divisionsPin, bad);
            g.draw();
            EXPECT_EQ(targets(), before + (std::wstring(id) == L"VK_Oscilloscope" ? 1 : 2));
            // The last line drawn is the left one of the innermost vertical pair. At width 60 six
            // divisions are 60 / 12 = 5 pixels each, so it lies at 30 - 5 = 25.
            EXPECT_FLOAT_EQ(g.calls("strokeLine").back().args[0], 25.0f) << "six divisions kept";
        }
        g.destroy();
        EXPECT_EQ(g.drawing().liveObjects(), 0) << "every drawing object released";
    }
}

// A point lands at x = (1 + 2x) × 50 and y = (1 - 2y) × 50, so (0.25, -0.5) is pixel (75, 100),
// the bottom row. With a step of 0.5 the alphas from the newest point back are 1, 0.5 and 0, and
// the oldest point leaves no pixel.
TEST(ScopeDisplay, PointsLandWherePositiveYIsUpAndFadeFromTheNewest) {
    // Five divisions make the scale exactly 2; w - 1 = h - 1 = 100.
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.1f));
    // Persistence 0.1: step 0.5. Oldest first.
    g.setPoints({{-0.25f, 0.0f}, {0.0f, 0.25f}, {0.25f, -0.5f}});
    g.draw();
    const int32_t image = g.drawing().latestPixelImage();
    ASSERT_GE(image, 0);
    EXPECT_EQ(g.drawing().pixelWord(image, 75, 100), kTraceWord);
    // Half alpha: a8 127, g (255 × 127) >> 8 = 126, b (134 × 127) >> 8 = 66.
    EXPECT_EQ(g.drawing().pixelWord(image, 50, 25), 0x7F007E42u);
    EXPECT_EQ(g.drawing().pixelWord(image, 25, 50), 0u);
    // Counting lit pixels over the whole image catches strays that the three single checks would
    // miss.
    int lit = 0;
    for (int y = 0; y < 101; ++y) {
        for (int x = 0; x < 101; ++x) lit += g.drawing().pixelWord(image, x, y) != 0;
    }
    EXPECT_EQ(lit, 2);
}

// Fading subtracts the same amount from each byte and stops at 0; it doesn't multiply. FF 00 FE 85
// minus 127 gives 80 00 7F 06, so the hue shifts as the trace ages.
TEST(ScopeDisplay, EachFrameFadesTheOneBefore) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.1f));
    g.setPoints({{0.0f, 0.0f}});
    g.draw();
    g.setPoints({{0.25f, 0.0f}});
    g.draw();
    const int32_t image = g.drawing().latestPixelImage();
    // One point at step 0.5 fades every byte by (int)(127.5) = 127.
    EXPECT_EQ(g.drawing().pixelWord(image, 50, 50), 0x80007F06u);
    EXPECT_EQ(g.drawing().pixelWord(image, 75, 50), kTraceWord);
    // A redraw without a new frame neither fades nor plots.
    g.draw();
    EXPECT_EQ(g.drawing().pixelWord(image, 50, 50), 0x80007F06u);
    // Three draws took two locks, one for each new frame.
    EXPECT_EQ(g.calls("lockImagePixels").size(), 2u);
}

// Without persistence the older frame goes at once, and within the new frame all but the newest
// point have alpha 0. The first frame is drawn with persistence 0.1, so there is something to wipe
// when the pin changes.
TEST(ScopeDisplay, PersistenceZeroOrBelowKeepsOnlyTheNewestPoint) {
    for (float persistence :
         {0.0f, -0.05f, -0.1f, -3.0f, std::numeric_limits<float>::quiet_NaN()}) {
        GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.1f));
        g.setPoints({{0.0f, 0.0f}});
        g.draw();
        g.setFloat(scope::kPersistence, persistence);
        g.setPoints({{-0.25f, 0.0f}, {0.25f, 0.0f}});
        g.draw();
        const int32_t image = g.drawing().latestPixelImage();
        EXPECT_EQ(g.drawing().pixelWord(image, 50, 50), 0u) << persistence;
        EXPECT_EQ(g.drawing().pixelWord(image, 25, 50), 0u) << persistence;
        EXPECT_EQ(g.drawing().pixelWord(image, 75, 50), kTraceWord) << persistence;
    }
}

// The four bytes of the trace word, FF 00 FE 85, all differ, so a wrong order can't go unnoticed.
// The unknown code 42 packs like code 3.
TEST(ScopeDisplay, ThePackerFollowsThePixelFormatCode) {
    struct Row {
        int32_t code;
        uint32_t word;
    };
    const Row rows[] = {
        {0, 0x85FE00FFu}, {1, 0xFF85FE00u}, {2, 0x00FE85FFu}, {3, kTraceWord}, {42, kTraceWord}};
    for (const Row& row : rows) {
        GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.0f));
        g.drawing().setPixelFormatCode(row.code);
        g.setPoints({{0.0f, 0.0f}});
        g.draw();
        EXPECT_EQ(g.drawing().pixelWord(g.drawing().latestPixelImage(), 50, 50), row.word)
            << "code " << row.code;
    }
}

TEST(ScopeDisplay, APixelColourTextIsUsedAsItIs) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.0f));
    // Text from the pin is read in pixel form, without the colour table. The default trace has the
    // same digits in brush form, so its blue byte is 85 where this one is BF.
    g.setText(scope::kTraceColour, L"FF00FFC0");
    g.setPoints({{0.0f, 0.0f}});
    g.draw();
    // b (int)(0.7529 × 255) = 192 → 191.
    EXPECT_EQ(g.drawing().pixelWord(g.drawing().latestPixelImage(), 50, 50), 0xFF00FEBFu);
}

// The point at 0.6 would land at x = 110, beyond the last column. It and the NaN and infinite
// points still use up a step each, so the one visible point, the oldest, is down to alpha 0. If
// skipped points didn't age, it would be drawn at full strength.
TEST(ScopeDisplay, PointsOutsideTheViewAreSkippedButStillAge) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.1f));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    g.setPoints({{0.0f, 0.0f}, {nan, 0.0f}, {0.0f, inf}, {0.6f, 0.0f}});
    g.draw();
    const int32_t image = g.drawing().latestPixelImage();
    EXPECT_EQ(g.drawing().pixelWord(image, 50, 50), 0u) << "the fourth newest point has alpha 0";
    int lit = 0;
    for (int y = 0; y < 101; ++y) {
        for (int x = 0; x < 101; ++x) lit += g.drawing().pixelWord(image, x, y) != 0;
    }
    EXPECT_EQ(lit, 0);
}

// With a persistence of 10 the point would outlast an ordinary fade. An empty frame replaces the
// image with a blank one instead, so no second lock is taken.
TEST(ScopeDisplay, AnEmptyFrameClearsTheTrace) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 10.0f));
    g.setPoints({{0.0f, 0.0f}});
    g.draw();
    const int32_t first = g.drawing().latestPixelImage();
    g.setPoints({});
    g.draw();
    const int32_t second = g.drawing().latestPixelImage();
    EXPECT_NE(first, second);
    EXPECT_EQ(g.drawing().pixelWord(second, 50, 50), 0u);
    EXPECT_EQ(g.calls("lockImagePixels").size(), 1u);
}

// The huge persistence makes the fade less than one byte step, which is cut to 0, so the old pixel
// keeps alpha FF. That separates a kept image from one that was remade.
TEST(ScopeDisplay, ATraceColourChangeKeepsTheTraceImage) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 10000.0f));
    g.setPoints({{0.0f, 0.0f}});
    g.draw();
    g.setText(scope::kTraceColour, L"FFFF0000");
    g.setPoints({{0.25f, 0.0f}});
    g.draw();
    EXPECT_EQ(g.calls("createPixelImage").size(), 1u);
    const int32_t image = g.drawing().latestPixelImage();
    // The new colour applies to points plotted from now on; the old pixel is checked for its alpha
    // only.
    EXPECT_EQ(g.drawing().pixelWord(image, 75, 50), 0xFFFE0000u);
    EXPECT_EQ(g.drawing().pixelWord(image, 50, 50) >> 24, 0xFFu);
}

TEST(ScopeDisplay, WithoutALockTheTraceStaysAsItIs) {
    GuiRig g(L"VK_Oscilloscope", 101.0f, 101.0f, scopeValues(5.0f, 0.0f));
    g.drawing().refuseLocks(true);
    g.setPoints({{0.0f, 0.0f}});
    g.draw();
    EXPECT_EQ(g.drawing().pixelWord(g.drawing().latestPixelImage(), 50, 50), 0u);
    // Background, grid and the still empty trace are all painted, even though the trace couldn't
    // be written.
    EXPECT_EQ(g.calls("paintImage").size(), 3u);
    g.drawing().refusePixelImages(true);
    // The new size calls for a new trace image, which is now refused. Drawing and destroying must
    // both get through this and leave no object behind.
    g.gui().placeInRect({0.0f, 0.0f, 50.0f, 50.0f});
    g.draw();
    g.destroy();
    EXPECT_EQ(g.drawing().liveObjects(), 0);
}

// The second display: segment chains.

std::map<int32_t, std::vector<unsigned char>> scope2Values(int32_t width, bool drawAll,
                                                           float trail) {
    // Five divisions on both axes give a scale of 2, as in the tests of the first display, so
    // positions are easy to work out by hand.
    return {{scope2::kLineWidth, host::intBytes(width)},
            {scope2::kDrawAll, {static_cast<unsigned char>(drawAll)}},
            {scope2::kTrail, host::floatBytes(trail)},
            {scope2::kDivisionsX, host::floatBytes(5.0f)},
            {scope2::kDivisionsY, host::floatBytes(5.0f)}};
}

// The trace's brushes and lines, in the order made, from the trace's own target.
struct Trace {
    std::vector<DrawCall> brushes;
    std::vector<DrawCall> lines;
};

// Picks out the calls made on the newest target. The trace is rendered after background and grid,
// so that target is the trace's, and their brushes and lines are left out. Call it after a draw
// that rendered a trace; with no target recorded, back() has nothing to return.
Trace traceOf(const GuiRig& g) {
    const auto targets = g.calls("makeOffscreenTarget");
    const int32_t trace = targets.back().result;
    Trace t;
    for (const DrawCall& c : g.calls("makeSolidBrush")) {
        if (c.on == trace) t.brushes.push_back(c);
    }
    for (const DrawCall& c : g.calls("strokeLine")) {
        if (c.on == trace) t.lines.push_back(c);
    }
    return t;
}

// Four points make three segments, each with its own brush. The newer end comes first and the line
// width last. Positions use the full width of 100 here, so x = 0.5 lands on 100, not 99.
TEST(Scope2Display, SegmentsRunFromTheNewestPointWithFallingAlpha) {
    GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(2, false, 1.0f));
    g.setPoints({{-0.25f, 0.25f}, {0.0f, 0.0f}, {0.25f, -0.25f}, {0.5f, 0.5f}});
    g.draw();
    const Trace t = traceOf(g);
    ASSERT_EQ(t.brushes.size(), 3u);
    ASSERT_EQ(t.lines.size(), 3u);
    const vk::display::Colour trace = vk::display::brushColour(0xFF00FFB0u);
    const float step = 1.0f / 3.0f;
    // Subtracted step by step, because the floats are compared exactly and 1 - 2 × step may round
    // differently.
    const float alphas[] = {1.0f, 1.0f - step, 1.0f - step - step};
    const std::vector<float> ends[] = {
        {100, 0, 75, 75, 2}, {75, 75, 50, 50, 2}, {50, 50, 25, 25, 2}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(t.brushes[i].args, (std::vector<float>{trace.r, trace.g, trace.b, alphas[i]}));
        EXPECT_EQ(t.lines[i].args, ends[i]);
        EXPECT_EQ(t.lines[i].objects, (std::vector<int32_t>{t.brushes[i].result, -1}));
    }
}

// In pixels the points are, oldest first, (50, 75), (50, 25), (100, 50) and (75, 50). Only the
// middle segment has its newer end, x = 100, to the right of its older end, x = 50. The newest
// runs back from 100 to 75 and the oldest stays at 50, so both need drawAll.
TEST(Scope2Display, OnlySegmentsGoingRightAreDrawnUnlessDrawAllIsSet) {
    // Newest last: the middle segment goes left (fly-back), the oldest is vertical.
    const std::vector<Point> points = {{0.0f, -0.25f}, {0.0f, 0.25f}, {0.5f, 0.0f}, {0.25f, 0.0f}};
    for (bool drawAll : {false, true}) {
        GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(1, drawAll, 1.0f));
        g.setPoints(points);
        g.draw();
        const Trace t = traceOf(g);
        // Segments that aren't drawn still get a brush and use up an alpha step, so the middle
        // line has the second brush in both cases.
        EXPECT_EQ(t.brushes.size(), 3u);
        ASSERT_EQ(t.lines.size(), drawAll ? 3u : 1u);
        const DrawCall& flyBack = t.lines[drawAll ? 1 : 0];
        EXPECT_EQ(flyBack.args, (std::vector<float>{100, 50, 50, 25, 1}));
        EXPECT_EQ(flyBack.objects[0], t.brushes[1].result);
    }
}

TEST(Scope2Display, TrailSetsHowFastTheAlphaFalls) {
    struct Row {
        float trail;
        float secondAlpha;
    };
    // Worked through for 0.5: f = 1.5, the step is 2/3 and the second alpha is 1/3. For 0.3, f =
    // 0.9 is below 1, so the second alpha is already 0. Trails above 1 count as 1.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Four points: f = 3 × t; below 1 the step is 1. NaN counts as a whole-frame trail.
    const Row rows[] = {{1.0f, 1.0f - 1.0f / 3.0f},
                        {5.0f, 1.0f - 1.0f / 3.0f},
                        {nan, 1.0f - 1.0f / 3.0f},
                        {0.5f, 1.0f - 1.0f / 1.5f},
                        {0.3f, 0.0f},
                        {0.0f, 0.0f},
                        {-2.0f, 0.0f}};
    for (const Row& row : rows) {
        GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(1, false, row.trail));
        g.setPoints({{-0.25f, 0.0f}, {0.0f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.0f}});
        g.draw();
        const Trace t = traceOf(g);
        ASSERT_EQ(t.brushes.size(), 3u);
        EXPECT_EQ(t.brushes[0].args[3], 1.0f) << row.trail;
        EXPECT_FLOAT_EQ(t.brushes[1].args[3], row.secondAlpha) << row.trail;
        // At trail 0.5 the third alpha would come to 1 - 4/3, so it has to be held at 0 or above.
        EXPECT_GE(t.brushes[2].args[3], 0.0f);
    }
}

TEST(Scope2Display, AFullFrameFadesToOneStepAtItsOldestSegment) {
    GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(1, false, 1.0f));
    std::vector<Point> points(1470);
    for (size_t i = 0; i < points.size(); ++i) points[i] = {static_cast<float>(i) / 1470.0f, 0.0f};
    g.setPoints(points);
    g.draw();
    const Trace t = traceOf(g);
    ASSERT_EQ(t.brushes.size(), 1469u);
    EXPECT_NEAR(t.brushes.back().args[3], 1.0f / 1469.0f, 1e-5f);
}

// drawAll is on and the points run to the right, so the width alone keeps the lines away. The
// brushes are still made, one for each segment.
TEST(Scope2Display, ALineWidthOfZeroOrBelowDrawsNoLines) {
    for (int32_t width : {0, -3}) {
        GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(width, true, 1.0f));
        g.setPoints({{0.0f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.0f}});
        g.draw();
        const Trace t = traceOf(g);
        EXPECT_EQ(t.brushes.size(), 2u);
        EXPECT_TRUE(t.lines.empty());
    }
}

// Fewer than two points make no segment, yet the trace still gets its own target and is painted as
// a blank image. Without that, the previous trace would stay on screen.
TEST(Scope2Display, EmptyAndOnePointFramesGiveATransparentTrace) {
    for (size_t count : {0u, 1u}) {
        GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(1, true, 1.0f));
        g.setPoints(std::vector<Point>(count, Point{0.0f, 0.0f}));
        // Drops the calls recorded so far, so the counts below belong to this one draw.
        g.drawing().clearCalls();
        g.draw();
        const Trace t = traceOf(g);
        EXPECT_TRUE(t.brushes.empty());
        EXPECT_TRUE(t.lines.empty());
        EXPECT_EQ(g.calls("takeTargetImage").size(), 3u);
        EXPECT_EQ(g.calls("paintImage").size(), 3u);
    }
}

TEST(Scope2Display, EveryFrameIsRenderedOnceAndEveryBrushReleased) {
    GuiRig g(L"VK_Oscilloscope2", 100.0f, 100.0f, scope2Values(1, false, 1.0f));
    g.setPoints({{0.0f, 0.0f}, {0.25f, 0.0f}, {0.5f, 0.0f}});
    g.draw();
    g.draw();
    // One target each for background, grid and trace; the second draw adds none. A new set of
    // points then remakes the trace alone, which brings the count to four.
    EXPECT_EQ(g.calls("makeOffscreenTarget").size(), 3u);
    g.setPoints({{0.0f, 0.0f}, {0.25f, 0.0f}});
    g.draw();
    EXPECT_EQ(g.calls("makeOffscreenTarget").size(), 4u);
    // Brushes, gradient parts, targets and the replaced trace image are already gone. A brush left
    // over from each segment would add up frame after frame.
    EXPECT_EQ(g.drawing().liveObjects(), 3) << "only the three cached images live";
    g.destroy();
    EXPECT_EQ(g.drawing().liveObjects(), 0);
}

}  // namespace
