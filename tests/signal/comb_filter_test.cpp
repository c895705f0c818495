// The comb filter: impulse responses at whole and fractional delays, the frequency reading, the mix
// limits, unusable delays, and the quiet tail that ends in a static output.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

constexpr int32_t kSignal = 0;
constexpr int32_t kDelay = 1;
constexpr int32_t kMode = 2;
constexpr int32_t kMix = 3;
constexpr int32_t kOut = 4;

// The length must be at least 1, since sample 0 is written unconditionally.
std::vector<float> impulse(size_t length) {
    std::vector<float> samples(length, 0.0f);
    samples[0] = 1.0f;
    return samples;
}

// A signal that never repeats within a test.
std::vector<float> wobble(size_t length) {
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n) {
        samples[n] = 0.3f * std::sin(0.01f * static_cast<float>(n)) +
                     0.2f * std::sin(0.173f * static_cast<float>(n));
    }
    return samples;
}

// The mode sets the unit of the delay. In modes 0 and 2 it counts tens of samples, so 0.5 is 5
// samples. In mode 1 it is a frequency in units of 10 kHz, so 0.4 at a rate of 32 kHz is 4 kHz, a
// period of 8 samples.
struct CombSetup {
    float delay;
    float mix;
    int32_t mode = 0;
    float sampleRate = 48000.0f;
    int32_t blockSize = 64;
};

// Every call builds a new module, so no echo carries over between two renders that are compared.
// Delay and mix are held audio inputs, while the mode is a single event at time 0.
std::vector<float> render(const CombSetup& setup, std::vector<float> input, int64_t length) {
    Rig r(L"VK_CombFlt", {.sampleRate = setup.sampleRate, .blockSize = setup.blockSize});
    r->feedAudio(kSignal, std::move(input));
    r->holdAudio(kDelay, setup.delay);
    r->holdAudio(kMix, setup.mix);
    r->setInt(0, kMode, setup.mode);
    r.run(length);
    EXPECT_TRUE(r.instance().guardsIntact());
    return r.output(kOut);
}

// With mix 0.5 and a whole delay D, a unit impulse returns halved every D samples.
std::vector<float> halvingEcho(int32_t period, size_t length) {
    std::vector<float> expected(length, 0.0f);
    // The impulse enters the loop at half its size, and each trip round halves it again. For a
    // period of 5 that gives 0.5 at sample 0, 0.25 at 5 and 0.125 at 10, powers of two that can be
    // compared bit for bit.
    float echo = 0.5f;
    for (size_t n = 0; n < length; n += static_cast<size_t>(period)) {
        expected[n] = echo;
        echo *= 0.5f;
    }
    return expected;
}

// Only as many samples as expected holds are compared, so a short list can check the start of a
// longer render. Comparing bits tells -0 from +0. A failed ASSERT leaves this helper only; the
// calling test goes on.
void expectBits(const std::vector<float>& actual, const std::vector<float>& expected) {
    ASSERT_GE(actual.size(), expected.size());
    for (size_t n = 0; n < expected.size(); ++n) {
        ASSERT_EQ(bitsOf(actual[n]), bitsOf(expected[n])) << "sample " << n;
    }
}

// The name becomes part of the test's name, so it must be unique in the suite. The period is the
// delay in samples after limiting.
struct WholeDelayCase {
    const char* name;
    CombSetup setup;
    int32_t period;
};

class CombWholeDelay : public testing::TestWithParam<WholeDelayCase> {};

TEST_P(CombWholeDelay, ImpulseReturnsHalvedEveryPeriod) {
    const WholeDelayCase& c = GetParam();
    // Long enough for the echo at six periods, with two samples to spare: 30003 samples for the
    // longest period of 5000.
    const size_t length = static_cast<size_t>(c.period) * 6 + 3;
    const std::vector<float> out = render(c.setup, impulse(length), static_cast<int64_t>(length));
    expectBits(out, halvingEcho(c.period, length));
}

// Both readings of the delay end up limited to 1 to 5000 samples. A frequency of zero means an
// endless period and so the longest delay, while a negative one means a negative period and so the
// shortest.
INSTANTIATE_TEST_SUITE_P(
    Delays, CombWholeDelay,
    testing::Values(
        WholeDelayCase{"OneSample", {.delay = 0.1f, .mix = 0.5f}, 1},
        WholeDelayCase{"FiveSamples", {.delay = 0.5f, .mix = 0.5f}, 5},
        WholeDelayCase{"ThousandSamples", {.delay = 100.0f, .mix = 0.5f}, 1000},
        WholeDelayCase{"LongestExactly", {.delay = 500.0f, .mix = 0.5f}, 5000},
        WholeDelayCase{"BeyondLongest", {.delay = 600.0f, .mix = 0.5f}, 5000},
        WholeDelayCase{
            "InfiniteDelay", {.delay = std::numeric_limits<float>::infinity(), .mix = 0.5f}, 5000},
        WholeDelayCase{"BelowOneSample", {.delay = 0.05f, .mix = 0.5f}, 1},
        WholeDelayCase{"NegativeDelay", {.delay = -3.0f, .mix = 0.5f}, 1},
        // A delay that is not a number takes the shortest tap.
        WholeDelayCase{
            "NotANumber", {.delay = std::numeric_limits<float>::quiet_NaN(), .mix = 0.5f}, 1},
        // 32 kHz: 0.001 x rate is exactly 32, so 4 kHz is a period of 8 samples.
        WholeDelayCase{
            "FrequencyMode", {.delay = 0.4f, .mix = 0.5f, .mode = 1, .sampleRate = 32000.0f}, 8},
        WholeDelayCase{"ModeTwoReadsSamples", {.delay = 0.8f, .mix = 0.5f, .mode = 2}, 8},
        WholeDelayCase{"ZeroFrequencyIsLongest", {.delay = 0.0f, .mix = 0.5f, .mode = 1}, 5000},
        WholeDelayCase{"NegativeFrequencyIsShortest", {.delay = -0.4f, .mix = 0.5f, .mode = 1}, 1},
        WholeDelayCase{"FrequencyNotANumber",
                       {.delay = std::numeric_limits<float>::quiet_NaN(), .mix = 0.5f, .mode = 1},
                       1}),
    [](const testing::TestParamInfo<WholeDelayCase>& info) { return info.param.name; });

TEST(CombFilter, FractionalDelayUsesOneMinusFractionAsAllpassCoefficient) {
    // h = 2.5: taps two and three back, coefficient 0.5.
    const std::vector<float> out = render({.delay = 0.25f, .mix = 0.5f}, impulse(64), 64);
    // The delayed signal is d[n] = y[n-3] + 0.5 * (y[n-2] - d[n-1]), and the output y[n] is half
    // the input plus half of d[n]. With y[0] = 0.5, d[2] is 0.25 and y[2] 0.125; then d[3] = 0.5 +
    // 0.5 * (0 - 0.25) = 0.375 and y[3] = 0.1875.
    expectBits(out, {0.5f, 0.0f, 0.125f, 0.1875f, -0.0625f, 0.140625f});
}

// At mix 1 the input has no share in the output, so nothing enters the loop and the feedback of an
// empty delay line stays at exactly zero.
TEST(CombFilter, MixZeroPassesTheInputAndMixOneIgnoresIt) {
    const std::vector<float> input = wobble(3000);
    expectBits(render({.delay = 1.7f, .mix = 0.0f}, input, 3000), input);
    expectBits(render({.delay = 1.7f, .mix = 1.0f}, input, 3000), std::vector<float>(3000, 0.0f));
}

TEST(CombFilter, MixIsLimitedToPlusMinusOne) {
    const std::vector<float> input = wobble(3000);
    expectBits(render({.delay = 1.7f, .mix = 3.0f}, input, 3000),
               render({.delay = 1.7f, .mix = 1.0f}, input, 3000));
    expectBits(render({.delay = 1.7f, .mix = -2.0f}, input, 3000),
               render({.delay = 1.7f, .mix = -1.0f}, input, 3000));
}

// The delay is about 373 samples, so the feedback spans several of the 64-sample blocks that the
// reference is rendered in.
TEST(CombFilter, ResultDoesNotDependOnBlockSize) {
    const std::vector<float> input = wobble(6000);
    const std::vector<float> reference = render({.delay = 37.3f, .mix = 0.7f}, input, 6000);
    rig::forEachBlockSize([&](int32_t blockSize) {
        expectBits(render({.delay = 37.3f, .mix = 0.7f, .blockSize = blockSize}, input, 6000),
                   reference);
    });
}

// In all rows sleepAt is the first block end that lies at least one block size after staticAt. For
// blocks of 17, 5031 + 17 = 5048, and the next block end is 5049.
struct TailCase {
    int32_t blockSize;
    int64_t staticAt;
    int64_t sleepAt;
};

class CombTail : public testing::TestWithParam<TailCase> {};

// An impulse at 0, input stopped at 100: the output is quiet from sample 16 on, so the 5000th quiet
// output is sample 5015, and the announcement waits for the end of the piece holding it.
TEST_P(CombTail, StaticAtTheEndOfThePieceWithTheFiveThousandthQuietOutput) {
    const TailCase& c = GetParam();
    Rig r(L"VK_CombFlt", {.blockSize = c.blockSize});
    // With a delay of one sample, output n is 2^-(n+1). Sample 15 is about 1.5e-5 and sample 16
    // about 7.6e-6, the first below the threshold of 1e-5. The 5000th quiet output is therefore
    // sample 16 + 4999 = 5015.
    r->feedAudio(kSignal, impulse(100));
    r->holdAudio(kDelay, 0.1f);
    r->holdAudio(kMix, 0.5f);
    r.run(16384);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {c.staticAt, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
    const std::vector<float>& out = r.output(kOut);
    // The sample that carries the announcement need only be quiet; exact zeros are required from
    // the next one on.
    EXPECT_LT(std::fabs(out[static_cast<size_t>(c.staticAt)]), 1e-5f);
    for (size_t n = static_cast<size_t>(c.staticAt) + 1; n < out.size(); ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(0.0f)) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, CombTail,
                         testing::Values(TailCase{1, 5015, 5016}, TailCase{17, 5031, 5049},
                                         TailCase{64, 5055, 5120}, TailCase{4096, 8191, 12288}));

class CombRestart : public testing::TestWithParam<TailCase> {};

// A second impulse restarts the input at 3000: the quiet run starts again at 3016 and ends the tail
// at 8015, not the first run at 5015.
TEST_P(CombRestart, InputStartingDuringTheTailStartsTheQuietCountAgain) {
    const TailCase& c = GetParam();
    Rig r(L"VK_CombFlt", {.blockSize = c.blockSize});
    std::vector<float> input = impulse(3100);
    input[3000] = 1.0f;
    // Streaming is switched by hand here, because the signal has to stop and start again inside
    // one fed buffer. The quiet run from 16 to 2999 is 2984 samples long, too short to end the
    // tail before the restart.
    r->feedAudio(kSignal, input, false);
    r->setStreaming(0, kSignal, true);
    r->setStreaming(100, kSignal, false);
    r->setStreaming(3000, kSignal, true);
    r->setStreaming(3100, kSignal, false);
    r->holdAudio(kDelay, 0.1f);
    r->holdAudio(kMix, 0.5f);
    r.run(16384);
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {100, true}, {3000, true}, {3100, true}, {c.staticAt, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
}

// With blocks of 4096, samples 5015 and 8015 share the block [4096, 8192), so only the smaller
// sizes can tell a restarted count from one that ran on.
INSTANTIATE_TEST_SUITE_P(BlockSizes, CombRestart,
                         testing::Values(TailCase{1, 8015, 8016}, TailCase{17, 8023, 8041},
                                         TailCase{64, 8063, 8128}, TailCase{4096, 8191, 12288}));

TEST(CombFilter, QuietRunFromWhileStreamingEndsTheFirstPieceAfterTheStop) {
    Rig r(L"VK_CombFlt", {.blockSize = 64});
    // The silence has passed 5000 quiet outputs long before it stops at 6000, yet the output may
    // not go static while the input still streams.
    r->feedAudio(kSignal, std::vector<float>(6000, 0.0f));
    r->holdAudio(kDelay, 0.1f);
    r->holdAudio(kMix, 0.5f);
    r.run(8192);
    // The stop at 6000 splits the block [5952, 6016); its second piece ends at 6015.
    const std::vector<Rig::Announcement> expected = {
        {0, true}, {0, true}, {6000, true}, {6015, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
}

struct LoudCase {
    const char* name;
    float held;
};

class CombNeverQuiet : public testing::TestWithParam<LoudCase> {};

// The second sample is held after the input stops at 2. At mix 0.5 a held input h settles at an
// output of h, because y = 0.5h + 0.5y. An output must lie strictly below the threshold to count
// as quiet, so 1e-5 itself does not, and neither does NaN, for which such a comparison is false.
TEST_P(CombNeverQuiet, OutputStaysStreamingAndAwake) {
    Rig r(L"VK_CombFlt", {.blockSize = 64});
    r->feedAudio(kSignal, {1.0f, GetParam().held});
    r->holdAudio(kDelay, 0.1f);
    r->holdAudio(kMix, 0.5f);
    r.run(20000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {0, true}, {2, true}};
    EXPECT_EQ(r.announcements(kOut), expected);
    EXPECT_TRUE(r.sleeps().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, CombNeverQuiet,
    testing::Values(LoudCase{"AtTheThreshold", 1e-5f}, LoudCase{"NegativeAtThreshold", -1e-5f},
                    LoudCase{"NotANumber", std::numeric_limits<float>::quiet_NaN()}),
    [](const testing::TestParamInfo<LoudCase>& info) { return info.param.name; });

// The delay stream ends at 1000 and the mix stream at 1500, while the signal keeps streaming.
// Unlike a stop of the signal, neither end may repeat the output's announcement.
TEST(CombFilter, ModeDelayAndMixChangesAnnounceNothing) {
    Rig r(L"VK_CombFlt", {.blockSize = 64});
    r->feedAudio(kSignal, wobble(3000), false);
    r->setStreaming(0, kSignal, true);
    r->feedAudio(kDelay, std::vector<float>(1000, 0.3f));
    r->feedAudio(kMix, std::vector<float>(1500, 0.3f));
    r->setInt(500, kMode, 1);
    r->setInt(700, kMode, 0);
    r.run(3000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {0, true}};
    EXPECT_EQ(r.announcements(kOut), expected);
}

}  // namespace
