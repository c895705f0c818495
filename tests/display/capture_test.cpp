// The oscilloscopes' audio halves: frame size and timing, the points they hold, the sweep and the
// clear.

#include <gtest/gtest.h>

#include <bit>
#include <string>
#include <vector>

#include "display/pin_tables.h"
#include "host/allocation_watch.h"
#include "rig/display.h"
#include "rig/rig.h"

namespace {

using rig::Point;
using rig::pointsOf;
using rig::Rig;

namespace scope = vk::scope_capture;
namespace scope2 = vk::scope2_capture;

// Each value is computed from its index, not by adding up steps, so a shorter ramp equals the
// beginning of a longer one bit for bit.
std::vector<float> ramp(size_t count, float start, float step) {
    std::vector<float> samples(count);
    for (size_t i = 0; i < count; ++i) samples[i] = start + step * static_cast<float>(i);
    return samples;
}

// The expected frame length is a thirtieth of a second: 44100 / 30 = 1470 points.
struct FrameCase {
    float rate;
    int32_t block;
    int32_t points;
};

class FrameTiming : public ::testing::TestWithParam<FrameCase> {};

TEST_P(FrameTiming, AFrameIsSentAtTheSampleOfItsLastPoint) {
    const FrameCase c = GetParam();
    for (const wchar_t* id : {L"VK_Oscilloscope", L"VK_Oscilloscope2"}) {
        Rig r(id, {.sampleRate = c.rate, .blockSize = c.block});
        // The two modules number their pins separately. The cast gives both branches one integer
        // type.
        const int32_t out =
            std::wstring(id) == L"VK_Oscilloscope" ? int32_t{scope::kPoints} : scope2::kPoints;
        // Three whole frames and five samples more, so a partly filled fourth frame must not be
        // sent.
        r.run(3 * c.points + 5);
        std::vector<int64_t> frameTimes;
        for (const auto& [time, bytes] : r.values(out)) {
            // The first oscilloscope also sends empty blobs, which mean a clear and not a frame.
            if (bytes.empty()) continue;
            // A point is two 4-byte floats, x and y.
            EXPECT_EQ(bytes.size(), static_cast<size_t>(8 * c.points));
            frameTimes.push_back(time);
        }
        // Samples count from 0, so frames of 1470 points end at 1469, 2939 and 4409.
        const std::vector<int64_t> expected = {c.points - 1, 2 * c.points - 1, 3 * c.points - 1};
        EXPECT_EQ(frameTimes, expected);
        EXPECT_TRUE(r.instance().guardsIntact());
        // Capture goes on with no input connected, so the module may not sleep.
        EXPECT_TRUE(r.sleeps().empty());
    }
}

// The block sizes put frame ends inside blocks as well as on their edges: 1470 is no multiple of
// 17 or 64, and a block of 4096 holds the end of one 3200-point frame and the start of the next.
INSTANTIATE_TEST_SUITE_P(Rates, FrameTiming,
                         ::testing::Values(FrameCase{44100.0f, 64, 1470},
                                           FrameCase{44100.0f, 17, 1470},
                                           FrameCase{48000.0f, 1, 1600},
                                           FrameCase{48000.0f, 300, 1600},
                                           FrameCase{96000.0f, 4096, 3200}),
                         [](const ::testing::TestParamInfo<FrameCase>& info) {
                             // Test names allow no decimal point, so the rate is written as an
                             // integer.
                             return "rate" + std::to_string(static_cast<int>(info.param.rate)) +
                                    "_block" + std::to_string(info.param.block);
                         });

TEST(ScopeCapture, CapturesXYPointsUntilTheModeSaysSweep) {
    // The host's first block sends mode 0 (sweep); a mode of 1 from sample 0 keeps X/Y.
    Rig r(L"VK_Oscilloscope2", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setInt(0, scope2::kMode, 1);
    // Twice the samples of the run, so the input does not end within it.
    r->feedAudio(scope2::kX, ramp(3200, -1.0f, 0.001f));
    r->feedAudio(scope2::kY, ramp(3200, 0.5f, -0.0005f));
    r.run(1600);
    const auto frames = r.values(scope2::kPoints);
    ASSERT_EQ(frames.size(), 1u);
    const std::vector<Point> points = pointsOf(frames[0].second);
    const std::vector<float> xs = ramp(1600, -1.0f, 0.001f);
    const std::vector<float> ys = ramp(1600, 0.5f, -0.0005f);
    for (size_t i = 0; i < points.size(); ++i) {
        // Compares bit patterns, since captured samples must be exact copies; == would accept -0
        // for 0.
        ASSERT_EQ(rig::bitsOf(points[i].x), rig::bitsOf(xs[i])) << i;
        ASSERT_EQ(rig::bitsOf(points[i].y), rig::bitsOf(ys[i])) << i;
    }
}

// An input that holds one value must still fill all 1600 points, not only the first.
TEST(ScopeCapture, StaticInputsAreCapturedToo) {
    Rig r(L"VK_Oscilloscope2", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setInt(0, scope2::kMode, 1);
    r->holdAudio(scope2::kX, 0.75f);
    r->holdAudio(scope2::kY, -0.25f);
    r.run(1600);
    const auto frames = r.values(scope2::kPoints);
    ASSERT_EQ(frames.size(), 1u);
    for (const Point& p : pointsOf(frames[0].second)) {
        ASSERT_EQ(p.x, 0.75f);
        ASSERT_EQ(p.y, -0.25f);
    }
}

// The sweep in float, phase advanced before each point, wrapping at 1.
std::vector<float> sweepXs(float rate, float frequency, size_t count) {
    // Limits the step to one whole cycle per sample: 48000 and 1e9 Hz both give 1.
    const float increment = (rate < frequency ? rate : frequency) / rate;
    std::vector<float> xs(count);
    float phase = 0.0f;
    for (size_t i = 0; i < count; ++i) {
        // The step comes first, so point 0 is already one increment in. The results are compared
        // bit for bit, so the order of these float operations matters.
        phase += increment;
        // The phase was below 1 and the step is at most 1, so one subtraction is enough. A
        // negative phase is left alone.
        if (phase >= 1.0f) phase -= 1.0f;
        // Maps phase 0..1 to x from -1 to 1.
        xs[i] = phase + phase - 1.0f;
    }
    return xs;
}

TEST(ScopeCapture, SweepPhaseCarriesAcrossFramesAndBlocks) {
    struct Row {
        float frequency;
    };
    // 37.5 Hz has a period of 1280 samples, which does not divide a 1600-point frame, so a phase
    // restarted per frame would show. At 48000 Hz the phase wraps to 0 at each point and x stays
    // -1, as it does at 0 Hz.
    for (const Row row : {Row{1000.0f}, Row{37.5f}, Row{48000.0f}, Row{1e9f}, Row{0.0f}}) {
        Rig r(L"VK_Oscilloscope", {.sampleRate = 48000.0f, .blockSize = 17});
        r->setFloat(0, scope::kSweepFrequency, row.frequency);
        r->holdAudio(scope::kY, 0.5f);
        r.run(3200);
        std::vector<float> xs;
        // Joins the points of both frames into one sequence; the expected sweep is computed in one
        // pass without any frame boundary.
        for (const auto& [time, bytes] : r.values(scope::kPoints)) {
            for (const Point& p : pointsOf(bytes)) {
                xs.push_back(p.x);
                ASSERT_EQ(p.y, 0.5f);
            }
        }
        const std::vector<float> expected = sweepXs(48000.0f, row.frequency, 3200);
        ASSERT_EQ(xs.size(), expected.size());
        for (size_t i = 0; i < xs.size(); ++i) {
            ASSERT_EQ(rig::bitsOf(xs[i]), rig::bitsOf(expected[i]))
                << "frequency " << row.frequency << " point " << i;
        }
    }
}

// The mode selects only what is stored as x; the phase advances in either mode.
TEST(ScopeCapture, TheSweepRunsInXYModeAndANegativeFrequencyNeverWraps) {
    Rig r(L"VK_Oscilloscope2", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setInt(0, scope2::kMode, 1);
    r->setFloat(0, scope2::kSweepFrequency, 480.0f);
    r->setInt(1000, scope2::kMode, 0);
    r->setFloat(1600, scope2::kSweepFrequency, -4800.0f);
    r.run(3200);
    const auto frames = r.values(scope2::kPoints);
    ASSERT_EQ(frames.size(), 2u);
    const std::vector<Point> first = pointsOf(frames[0].second);
    const std::vector<float> sweep = sweepXs(48000.0f, 480.0f, 1600);
    // Still X/Y at this point, with nothing fed to X.
    EXPECT_EQ(first[999].x, 0.0f);
    // The sweep appears at point 1000 as if it had been shown since sample 0.
    for (size_t i = 1000; i < 1600; ++i) ASSERT_EQ(first[i].x, sweep[i]) << i;
    const std::vector<Point> second = pointsOf(frames[1].second);
    // At -4800 Hz the phase loses 0.1 per point and x loses 0.2. Only phases of 1 and above wrap,
    // so x keeps falling.
    for (size_t i = 1; i < second.size(); ++i) ASSERT_LT(second[i].x, second[i - 1].x) << i;
    EXPECT_LT(second.back().x, -1.0f);
}

TEST(ScopeCapture, ClearSendsAnEmptyBlobWithoutRestartingTheFrame) {
    Rig r(L"VK_Oscilloscope", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setBool(700, scope::kClear, true);
    // Setting the pin to false sends nothing, so 900 is absent from the expected list.
    r->setBool(900, scope::kClear, false);
    r->setBool(2000, scope::kClear, true);
    r.run(3200);
    std::vector<std::pair<int64_t, size_t>> sent;
    for (const auto& [time, bytes] : r.values(scope::kPoints))
        sent.emplace_back(time, bytes.size());
    // The run start's value and the pending clear at 0, the clears at 700 and 2000.
    const std::vector<std::pair<int64_t, size_t>> expected = {
        {0, 0}, {0, 0}, {700, 0}, {1599, 12800}, {2000, 0}, {3199, 12800}};
    // The frame at 1599 is full, 1600 points of 8 bytes, although a clear came at 700: clearing
    // leaves the point count alone.
    EXPECT_EQ(sent, expected);
}

TEST(ScopeCapture, TheSecondOscilloscopeNeverSendsAnEmptyBlob) {
    Rig r(L"VK_Oscilloscope2", {.sampleRate = 48000.0f, .blockSize = 64});
    r->setInt(500, scope2::kMode, 1);
    // Two frames and 100 samples more. Empty blobs are not filtered out here, so the count of 2
    // also rules out one at the run start.
    r.run(3300);
    const auto values = r.values(scope2::kPoints);
    ASSERT_EQ(values.size(), 2u);
    for (const auto& [time, bytes] : values) EXPECT_EQ(bytes.size(), 12800u);
}

// The frame length follows the sample rate, and points already captured may exceed the new length.
TEST(ScopeCapture, ARateChangeResizesTheFrameAndNeverWritesPastIt) {
    struct Row {
        int64_t changeAt;
        float newRate;
        std::vector<std::pair<int64_t, size_t>> frames;
    };
    // At 24000 Hz a frame has 800 points. Restarted at 1000 it ends at 1799; with 500 points
    // already held it ends at 799. At 96000 Hz it needs 3200 points and ends at 3199.
    const Row rows[] = {
        // The frame already holds more points than the shorter one: it restarts at 1000.
        {1000, 24000.0f, {{1799, 6400}, {2599, 6400}}},
        // Fewer: it completes at the shorter length.
        {500, 24000.0f, {{799, 6400}, {1599, 6400}, {2399, 6400}, {3199, 6400}}},
        {500, 96000.0f, {{3199, 25600}}},
    };
    for (const Row& row : rows) {
        // 50 divides both 500 and 1000, so the change falls between blocks.
        Rig r(L"VK_Oscilloscope2", {.sampleRate = 48000.0f, .blockSize = 50});
        r.run(row.changeAt);
        r.instance().setSampleRate(row.newRate);
        // An input event at the sample of the change, so the module's handler has a call in which
        // to take up the new rate.
        r->setFloat(row.changeAt, scope2::kSweepFrequency, 10.0f);
        r.run(3200 - row.changeAt);
        std::vector<std::pair<int64_t, size_t>> frames;
        for (const auto& [time, bytes] : r.values(scope2::kPoints))
            frames.emplace_back(time, bytes.size());
        EXPECT_EQ(frames, row.frames) << "change at " << row.changeAt;
        EXPECT_TRUE(r.instance().guardsIntact());
    }
}

// 20 / 30 is less than one point, so the frame length is 0 and nothing may be stored or sent.
TEST(ScopeCapture, ARateBelow30HzStoresNothing) {
    Rig r(L"VK_Oscilloscope2", {.sampleRate = 20.0f, .blockSize = 16});
    r.run(400);
    EXPECT_TRUE(r.values(scope2::kPoints).empty());
}

// The frame's bytes are reserved in the handler: no frame, also not the first one after a clear
// or after a change to a longer frame, allocates in the routine.
TEST(ScopeCapture, NoFrameAllocatesInTheRoutine) {
    // Without a working allocation watch, a count of zero would prove nothing.
    ASSERT_TRUE(host::allocations::available());
    for (const wchar_t* id : {L"VK_Oscilloscope", L"VK_Oscilloscope2"}) {
        // Declared before the instance that uses it, and therefore destroyed after it.
        host::SharedMemoryPool pool;
        host::InstanceOptions options;
        options.sampleRate = 48000.0f;
        options.blockSize = 64;
        options.watchCalls = true;
        auto instance = host::HostedInstance::create(rig::moduleFile(), id, options, pool);
        host::Session session(*instance);
        // The clear pin belongs to the first oscilloscope only.
        const bool clears = std::wstring(id) == L"VK_Oscilloscope";
        if (clears) {
            session.setBool(700, scope::kClear, true);
            session.setBool(2000, scope::kClear, true);
        }
        session.run(3200);
        instance->setSampleRate(96000.0f);
        // The event gives the handler its chance to reserve the longer frame before the routine
        // fills it.
        session.setFloat(3200, scope::kSweepFrequency, 10.0f);
        if (clears) session.setBool(3300, scope::kClear, true);
        session.run(9600);
        const host::CallStats& stats = instance->callStats();
        // Makes sure the routine really ran, so the zero below is not an empty result.
        EXPECT_GT(stats.routineCalls, 0);
        EXPECT_EQ(stats.allocations[static_cast<size_t>(host::AudioCall::routine)], 0u)
            << host::narrow(id);
        size_t frames = 0;
        for (const host::Delivery& d : instance->deliveries()) {
            if (d.kind == host::Delivery::Kind::value && !d.bytes.empty()) ++frames;
        }
        // Two frames of 1600 in the first 3200 samples, then three of 3200 in the next 9600.
        EXPECT_EQ(frames, 5u) << host::narrow(id);
    }
}

}  // namespace
