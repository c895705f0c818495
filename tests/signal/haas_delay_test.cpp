// The Haas delay: the fourth-power law per side, the limits of the ring, the glide between delays,
// and the 8192-sample tail.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

constexpr int32_t kSignal = 0;
constexpr int32_t kPosition = 1;
constexpr int32_t kLeft = 2;
constexpr int32_t kRight = 3;

// Sample n holds n: delays and interpolation read straight off the output.
std::vector<float> countingRamp(size_t length) {
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n) samples[n] = static_cast<float>(n);
    return samples;
}

float delayed(const std::vector<float>& input, size_t n, int32_t delay) {
    return n < static_cast<size_t>(delay) ? 0.0f : input[n - static_cast<size_t>(delay)];
}

void expectDelays(const std::vector<float>& input, const std::vector<float>& left,
                  const std::vector<float>& right, int32_t leftDelay, int32_t rightDelay) {
    for (size_t n = 0; n < left.size(); ++n) {
        ASSERT_EQ(bitsOf(left[n]), bitsOf(delayed(input, n, leftDelay))) << "left " << n;
        ASSERT_EQ(bitsOf(right[n]), bitsOf(delayed(input, n, rightDelay))) << "right " << n;
    }
}

struct SteadyCase {
    const char* name;
    float position;
    float sampleRate;
    int32_t leftDelay;
    int32_t rightDelay;
};

class HaasSteady : public testing::TestWithParam<SteadyCase> {};

TEST_P(HaasSteady, OneSideDelayedByTheFourthPowerOfThePosition) {
    const SteadyCase& c = GetParam();
    const size_t length = 9000;
    const std::vector<float> input = countingRamp(length);
    Rig r(L"VK_Haas", {.sampleRate = c.sampleRate, .blockSize = 64});
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setFloat(0, kPosition, c.position);
    r.run(static_cast<int64_t>(length));
    expectDelays(input, r.output(kLeft), r.output(kRight), c.leftDelay, c.rightDelay);
    EXPECT_TRUE(r.instance().guardsIntact());
}

using rig::kNaN;

INSTANTIATE_TEST_SUITE_P(
    Positions, HaasSteady,
    testing::Values(SteadyCase{"Centre", 0.0f, 48000.0f, 0, 0},
                    SteadyCase{"FullLeft", 5.0f, 48000.0f, 1920, 0},
                    SteadyCase{"FullRight", -5.0f, 48000.0f, 0, 1920},
                    SteadyCase{"HalfLeft", 2.5f, 48000.0f, 120, 0},
                    SteadyCase{"HalfRight", -2.5f, 48000.0f, 0, 120},
                    SteadyCase{"BeyondLeft", 7.0f, 48000.0f, 1920, 0},
                    SteadyCase{"BeyondRight", -100.0f, 48000.0f, 0, 1920},
                    SteadyCase{"At192kHz", 5.0f, 192000.0f, 7680, 0},
                    // From 204.8 kHz on, 40 ms no longer fits: the delay stops at 8191.
                    SteadyCase{"JustBelowRingLimit", 5.0f, 204799.0f, 8191, 0},
                    SteadyCase{"AtRingLimit", 5.0f, 204800.0f, 8191, 0},
                    SteadyCase{"At400kHz", -5.0f, 400000.0f, 0, 8191},
                    SteadyCase{"At10MHz", 5.0f, 1.0e7f, 8191, 0},
                    SteadyCase{"HalfAt10MHz", -2.5f, 1.0e7f, 0, 8191},
                    SteadyCase{"HalfAt400kHz", 2.5f, 400000.0f, 1000, 0},
                    // A position that is not a number gives no delay.
                    SteadyCase{"NotANumber", kNaN, 48000.0f, 0, 0},
                    SteadyCase{"NotANumberAt400kHz", kNaN, 400000.0f, 0, 0}),
    [](const testing::TestParamInfo<SteadyCase>& info) { return info.param.name; });

// The samples a glide from 0 to target takes, the 0.05 steps summed in single precision.
int64_t glideLength(float target) {
    float glide = 0.0f;
    int64_t steps = 0;
    while (glide != target) {
        const float next = glide + 0.05f;
        glide = next < target ? next : target;
        ++steps;
    }
    return steps;
}

TEST(HaasDelay, PositionChangeWhileStreamingGlidesThenSwitchesToWholeTaps) {
    const int64_t start = 1000;
    const int64_t steps = glideLength(1920.0f);
    ASSERT_GT(steps, 38000);
    ASSERT_LT(steps, 38800);
    const int64_t last = start + steps - 1;  // the sample that reaches 1920
    const size_t length = static_cast<size_t>(last) + 3000;
    const std::vector<float> input = countingRamp(length);
    Rig r(L"VK_Haas", {.blockSize = 64});
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setFloat(start, kPosition, 5.0f);
    r.run(static_cast<int64_t>(length));
    const std::vector<float>& left = r.output(kLeft);
    const std::vector<float>& right = r.output(kRight);
    for (size_t n = 0; n < length; ++n) ASSERT_EQ(bitsOf(right[n]), bitsOf(input[n]));
    // The left delay read back off the ramp follows the summed 0.05 steps, interpolated linearly
    // (the ramp reads back to within a few thousandths of a sample).
    float glide = 0.0f;
    for (int64_t t = start; t < last; ++t) {
        glide += 0.05f;
        const auto n = static_cast<size_t>(t);
        ASSERT_NEAR(static_cast<float>(t) - left[n], glide, 0.01f) << "sample " << t;
    }
    for (auto n = static_cast<size_t>(last); n < length; ++n) {
        ASSERT_EQ(bitsOf(left[n]), bitsOf(input[n - 1920])) << "sample " << n;
    }
    const std::vector<Rig::Announcement> expected = {{0, true}};
    EXPECT_EQ(r.announcements(kLeft), expected);
}

TEST(HaasDelay, InputStartJumpsToTheTargetWithoutGlide) {
    // Position 5 while static, then the input starts: whole taps from the very first sample.
    const std::vector<float> input = countingRamp(12000);
    Rig r(L"VK_Haas", {.blockSize = 64});
    r->feedAudio(kSignal, input, false);
    r->setFloat(0, kPosition, 5.0f);
    r->setStreaming(10000, kSignal, true);
    r.run(12000);
    const std::vector<float>& left = r.output(kLeft);
    for (size_t n = 10000; n < 12000; ++n) {
        ASSERT_EQ(bitsOf(left[n]), bitsOf(input[n - 1920])) << "sample " << n;
    }
}

struct TailCase {
    int32_t blockSize;
    int64_t sleepAt;
};

class HaasTail : public testing::TestWithParam<TailCase> {};

// Input stopped at 1000: static on the 8192nd sample after it, 9191, whatever the blocks.
TEST_P(HaasTail, BothOutputsStaticOnThe8192ndSampleAfterTheStop) {
    const TailCase& c = GetParam();
    const std::vector<float> input = countingRamp(1000);
    Rig r(L"VK_Haas", {.blockSize = c.blockSize});
    r->feedAudio(kSignal, input);
    r->setFloat(0, kPosition, -2.5f);
    r.run(20000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {9191, false}};
    EXPECT_EQ(r.announcements(kLeft), expected);
    EXPECT_EQ(r.announcements(kRight), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
    const std::vector<float>& left = r.output(kLeft);
    const std::vector<float>& right = r.output(kRight);
    for (size_t n = 1000; n < left.size(); ++n) {
        ASSERT_EQ(bitsOf(left[n]), bitsOf(999.0f)) << "sample " << n;
        const float expectedRight = n < 1120 ? input[n - 120] : 999.0f;
        ASSERT_EQ(bitsOf(right[n]), bitsOf(expectedRight)) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, HaasTail,
                         testing::Values(TailCase{1, 9192}, TailCase{17, 9214}, TailCase{64, 9280},
                                         TailCase{4096, 16384}));

class HaasRestart : public testing::TestWithParam<int32_t> {};

TEST_P(HaasRestart, InputStartDuringTheTailSwitchesTheCountdownOff) {
    Rig r(L"VK_Haas", {.blockSize = GetParam()});
    r->feedAudio(kSignal, countingRamp(6000), false);
    r->setStreaming(0, kSignal, true);
    r->setStreaming(1000, kSignal, false);
    r->setStreaming(5000, kSignal, true);
    r->setStreaming(6000, kSignal, false);
    r->setFloat(0, kPosition, 5.0f);
    r.run(20000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {14191, false}};
    EXPECT_EQ(r.announcements(kLeft), expected);
    EXPECT_EQ(r.announcements(kRight), expected);
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, HaasRestart, testing::Values(1, 17, 64, 4096));

TEST(HaasDelay, StopWhileStaticGlidesFromTheStoredDelaysBeforeTheCountdown) {
    // A static input from the start: one glide block, then 8192 steady samples, static at 8255.
    // A new position while static only sets the target; the next stop glides to it, and the
    // countdown waits for the glide to end.
    Rig r(L"VK_Haas", {.blockSize = 64});
    r->setFloat(9000, kPosition, 5.0f);
    r->setStreaming(10000, kSignal, false);
    const int64_t glideEnd = 10000 + glideLength(1920.0f) - 1;
    const int64_t steadyStart = (glideEnd / 64 + 1) * 64;
    r.run(steadyStart + 8192 + 200);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {8255, false}, {10000, true}, {steadyStart + 8191, false}};
    EXPECT_EQ(r.announcements(kLeft), expected);
    EXPECT_EQ(r.announcements(kRight), expected);
}

TEST(HaasDelay, PositionChangeWhileStaticAnnouncesNothing) {
    Rig r(L"VK_Haas", {.blockSize = 64});
    r->setFloat(9000, kPosition, 5.0f);
    r->setFloat(9500, kPosition, -5.0f);
    r.run(10000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {8255, false}};
    EXPECT_EQ(r.announcements(kLeft), expected);
}

}  // namespace
