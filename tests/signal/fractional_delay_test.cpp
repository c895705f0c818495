// The fractional delay: whole and fractional taps, the delay limits, and the tail that counts the
// rounded delay down and then waits for the output to settle.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

constexpr int32_t kSignal = 0;
constexpr int32_t kDelay = 1;
constexpr int32_t kOut = 2;

std::vector<float> wobble(size_t length) {
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n) {
        samples[n] = 0.3f * std::sin(0.01f * static_cast<float>(n)) +
                     0.2f * std::sin(0.173f * static_cast<float>(n)) + 0.01f;
    }
    return samples;
}

// 0 up to sample 49, then 0.5, held after sample 99.
std::vector<float> step() {
    std::vector<float> samples(100, 0.0f);
    for (size_t n = 50; n < samples.size(); ++n) samples[n] = 0.5f;
    return samples;
}

// 0, 0.01, ... 0.99, then held.
std::vector<float> ramp() {
    std::vector<float> samples(100);
    for (size_t n = 0; n < samples.size(); ++n) samples[n] = 0.01f * static_cast<float>(n);
    return samples;
}

struct WholeCase {
    const char* name;
    float delay;
    int32_t taps;
};

class FracDelayWhole : public testing::TestWithParam<WholeCase> {};

TEST_P(FracDelayWhole, OutputIsTheInputThatManySamplesBack) {
    const WholeCase& c = GetParam();
    const size_t length = 12000;
    const std::vector<float> input = wobble(length);
    Rig r(L"VK_FracDelay", {.blockSize = 64});
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setFloat(0, kDelay, c.delay);
    r.run(static_cast<int64_t>(length));
    const std::vector<float>& out = r.output(kOut);
    for (size_t n = 0; n < length; ++n) {
        const float expected =
            n < static_cast<size_t>(c.taps) ? 0.0f : input[n - static_cast<size_t>(c.taps)];
        ASSERT_EQ(bitsOf(out[n]), bitsOf(expected)) << "sample " << n;
    }
    EXPECT_TRUE(r.instance().guardsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Delays, FracDelayWhole,
    testing::Values(WholeCase{"Zero", 0.0f, 0}, WholeCase{"Two", 2.0f, 2},
                    WholeCase{"Longest", 5000.0f, 5000}, WholeCase{"BeyondLongest", 7000.0f, 5000},
                    WholeCase{"Infinite", std::numeric_limits<float>::infinity(), 5000},
                    WholeCase{"Negative", -3.0f, 0},
                    // A delay that is not a number acts as no delay.
                    WholeCase{"NotANumber", std::numeric_limits<float>::quiet_NaN(), 0}),
    [](const testing::TestParamInfo<WholeCase>& info) { return info.param.name; });

TEST(FracDelay, HalfSampleUsesTheOneThirdAllpassOnTwoAndThreeBack) {
    Rig r(L"VK_FracDelay", {.blockSize = 64});
    std::vector<float> input(64, 0.0f);
    input[0] = 1.0f;
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setFloat(0, kDelay, 2.5f);
    r.run(64);
    const float a = 0.5f / 1.5f;
    const std::vector<float>& out = r.output(kOut);
    EXPECT_EQ(bitsOf(out[0]), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(out[1]), bitsOf(0.0f));
    EXPECT_EQ(bitsOf(out[2]), bitsOf(a));
    const float third = 1.0f + a * (0.0f - a);
    EXPECT_EQ(bitsOf(out[3]), bitsOf(third));
    EXPECT_EQ(bitsOf(out[4]), bitsOf(0.0f + a * (0.0f - third)));
}

struct TailCase {
    int32_t blockSize;
    int64_t staticAt;
    int64_t sleepAt;
};

// The sample whose output first differs from the one before by less than 1e-6, from first on.
int64_t settleSample(const std::vector<float>& out, int64_t first) {
    for (auto n = static_cast<size_t>(first); n < out.size(); ++n) {
        if (std::fabs(out[n] - out[n - 1]) < 1e-6f) return static_cast<int64_t>(n);
    }
    return -1;
}

class FracDelayWholeTail : public testing::TestWithParam<TailCase> {};

// Delay 10, input stopped at 100: the output has not moved since 60, yet samples 100 to 109 only
// count down, and 110 settles at once.
TEST_P(FracDelayWholeTail, StaticAfterThePieceThatSettles) {
    const TailCase& c = GetParam();
    Rig r(L"VK_FracDelay", {.blockSize = c.blockSize});
    r->feedAudio(kSignal, step());
    r->setFloat(0, kDelay, 10.0f);
    r.run(12288);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {c.staticAt, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
    const std::vector<float>& out = r.output(kOut);
    for (size_t n = 60; n < out.size(); ++n) ASSERT_EQ(bitsOf(out[n]), bitsOf(0.5f));
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FracDelayWholeTail,
                         testing::Values(TailCase{1, 111, 112}, TailCase{17, 119, 136},
                                         TailCase{64, 128, 192}, TailCase{4096, 4096, 8192}));

class FracDelayRingingTail : public testing::TestWithParam<TailCase> {};

// Delay 10.5: eleven samples of countdown, then the allpass rings down until a step is below
// 1e-6.
TEST_P(FracDelayRingingTail, SettleTestStartsAfterTheRoundedDelay) {
    const TailCase& c = GetParam();
    Rig r(L"VK_FracDelay", {.blockSize = c.blockSize});
    r->feedAudio(kSignal, ramp());
    r->setFloat(0, kDelay, 10.5f);
    r.run(12288);
    const std::vector<float>& out = r.output(kOut);
    const int64_t settled = settleSample(out, 111);
    EXPECT_EQ(settled, 119);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {c.staticAt, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
    const float held = out[static_cast<size_t>(c.staticAt) - 1];
    for (auto n = static_cast<size_t>(c.staticAt); n < out.size(); ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(held)) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, FracDelayRingingTail,
                         testing::Values(TailCase{1, 120, 121}, TailCase{17, 136, 153},
                                         TailCase{64, 128, 192}, TailCase{4096, 4096, 8192}));

TEST(FracDelay, RestartBeforeTheTailEndsKeepsDelayingTheLiveSignal) {
    const std::vector<float> input = wobble(3000);
    Rig interrupted(L"VK_FracDelay", {.blockSize = 17});
    interrupted->feedAudio(kSignal, input, false);
    interrupted->setStreaming(0, kSignal, true);
    interrupted->setStreaming(100, kSignal, false);
    interrupted->setStreaming(105, kSignal, true);
    interrupted->setFloat(0, kDelay, 10.5f);
    interrupted.run(3000);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {105, true}};
    EXPECT_EQ(interrupted.announcements(kOut), expected);

    Rig steady(L"VK_FracDelay", {.blockSize = 17});
    steady->feedAudio(kSignal, input, false);
    steady->setStreaming(0, kSignal, true);
    steady->setFloat(0, kDelay, 10.5f);
    steady.run(3000);
    const std::vector<float>& a = interrupted.output(kOut);
    const std::vector<float>& b = steady.output(kOut);
    for (size_t n = 0; n < a.size(); ++n) ASSERT_EQ(bitsOf(a[n]), bitsOf(b[n])) << "sample " << n;
}

TEST(FracDelay, StaticOutputHoldsAndIgnoresNewDelaysUntilTheInputStreams) {
    // Step input stopped at 100, delay 3: settled at 103, static after the piece, at 128.
    // From 128 on the buffer carries a value the module must not take in while static.
    std::vector<float> input = step();
    input.resize(128, 0.5f);
    input.resize(300, -1.0f);
    for (size_t n = 300; n < 400; ++n) input.push_back(0.001f * static_cast<float>(n));
    Rig r(L"VK_FracDelay", {.blockSize = 64});
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setStreaming(100, kSignal, false);
    r->setFloat(0, kDelay, 3.0f);
    r->setFloat(200, kDelay, 7.0f);
    r->setStreaming(300, kSignal, true);
    r.run(400);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {128, false}, {300, true}};
    EXPECT_EQ(r.announcements(kOut), expected);
    const std::vector<float>& out = r.output(kOut);
    for (size_t n = 53; n < 300; ++n) ASSERT_EQ(bitsOf(out[n]), bitsOf(0.5f)) << "sample " << n;
    // The ring stood still with input 127 last: the new delay of 7 reaches back into it first.
    for (size_t n = 300; n < 307; ++n) ASSERT_EQ(bitsOf(out[n]), bitsOf(0.5f)) << "sample " << n;
    for (size_t n = 307; n < 400; ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(input[n - 7])) << "sample " << n;
    }
}

TEST(FracDelay, NotANumberDelayStartsNoCountdown) {
    Rig r(L"VK_FracDelay", {.blockSize = 64});
    r->feedAudio(kSignal, ramp());
    r->setFloat(0, kDelay, 10.0f);
    r->setFloat(50, kDelay, std::numeric_limits<float>::quiet_NaN());
    r.run(4096);
    // No delay: output 100 is the held input, equal to output 99, so the tail ends at once.
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {128, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
}

}  // namespace
