/*
 * Plays steps and short constants through VK_Glider and VK_Glider2 and checks how the output
 * approaches them, when it is announced static and when the unit sleeps. Inputs and pin values are
 * queued on a rig first, then the run processes them, and only then are the output and the records
 * read. Time values are in tenths of ten seconds: 0.1 is one second, or 48000 samples at 48 kHz,
 * and 0.001 is 10 ms. Under law 0 the time is that of a whole glide to a target; under law 1 it is
 * the time for a move of 0.1.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <tuple>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

constexpr int kIn = 0, kTime = 1, kLaw = 2, kJump = 3, kOut = 4;

// Each change fills from its index to the end, so a later entry overwrites an earlier one and the
// list must be in ascending order. {{0, 1}, {24000, 0}} gives 1 up to 23999 and 0 after it;
// samples ahead of the first change stay 0.
std::vector<float> steps(std::initializer_list<std::pair<size_t, float>> changes, size_t length) {
    std::vector<float> v(length, 0.0f);
    for (const auto& [from, value] : changes) {
        for (size_t i = from; i < length; ++i) v[i] = value;
    }
    return v;
}

TEST(Glider, ZeroOrNegativeTimeAndJumpFollowTheInput) {
    for (float time : {0.0f, -0.2f}) {
        Rig r(L"VK_Glider");
        r->feedAudio(kIn, {0.1f, 0.7f, -0.3f});
        r->holdAudio(kTime, time);
        r.run(3);
        EXPECT_EQ(std::vector<float>(r.output(kOut).begin(), r.output(kOut).begin() + 3),
                  std::vector<float>({0.1f, 0.7f, -0.3f}));
    }
    // Here the time is a full second, so only the positive jump input can make the output follow
    // at once.
    Rig r(L"VK_Glider");
    r->feedAudio(kIn, {0.1f, 0.7f, -0.3f});
    r->holdAudio(kTime, 0.1f);
    r->holdAudio(kJump, 0.5f);
    r.run(3);
    EXPECT_EQ(r.output(kOut)[2], -0.3f);
}

TEST(Glider, ConstantTimeLawReachesEachNewTargetInTheGlideTime) {
    Rig r(L"VK_Glider", {.sampleRate = 48000.0f, .blockSize = 64});
    r->feedAudio(kIn, steps({{0, 1.0f}, {24000, 0.0f}}, 24000 + 48000 + 100));
    r->holdAudio(kTime, 0.1f);
    r.run(24000 + 48000 + 100);
    const auto& y = r.output(kOut);
    // The step is the distance at the time of the change divided by 48000. From 0 to 1 that is
    // 1/48000 per sample, which gives 0.5 after 24000 samples; the fall from 0.5 then moves half
    // as fast and stands at 0.25 after another 24000.
    EXPECT_NEAR(y[0], 1.0f / 48000.0f, 1e-9f);
    EXPECT_NEAR(y[23999], 0.5f, 1e-4f);
    // The second target is reached in a further 48000 samples from where y stood.
    EXPECT_NEAR(y[24000 + 23999], 0.25f, 1e-3f);
    // Float steps land a little early or late; the glide still takes about 48000 samples.
    EXPECT_GT(y[24000 + 47800], 0.0f);
    // The comparison is exact: the glide has to land on the target itself, neither stepping past
    // it nor stopping just short.
    EXPECT_EQ(y[24000 + 48050], 0.0f);
}

TEST(Glider, ConstantRateLawMovesOneVoltPerGlideTime) {
    Rig r(L"VK_Glider", {.sampleRate = 48000.0f});
    r->setInt(0, kLaw, 1);
    r->feedAudio(kIn, std::vector<float>(48000, 1.0f));
    r->holdAudio(kTime, 0.1f);
    r.run(48000);
    // One volt is 0.1 in sample values. After one second the output has moved 0.1, although the
    // target is 1.0; the constant time law would have arrived there.
    EXPECT_NEAR(r.output(kOut)[47999], 0.1f, 1e-4f);
}

TEST(Glider, SettlesWhereTheOutputFirstReachesTheStoppedInputThenSleepsABlockLater) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r(L"VK_Glider", {.sampleRate = 1000.0f, .blockSize = block});
        // The input stops after two samples while the glide of about 10 samples is still under
        // way, so the output must go on moving towards the held 0.5.
        r->feedAudio(kIn, {0.5f, 0.5f});
        r->holdAudio(kTime, 0.001f);  // 10 ms: 10 samples per target at 1 kHz
        r.run(200 + 2 * block);       // on past the sleep, at most two blocks after
        const auto& y = r.output(kOut);
        int64_t first = -1;
        // The search starts at 2, the sample at which the input stops, since settling needs a
        // stopped input as well as an equal output.
        for (int64_t i = 2; i < 200 && first < 0; ++i) {
            if (y[static_cast<size_t>(i)] == 0.5f) first = i;
        }
        ASSERT_GE(first, 2);
        EXPECT_EQ(r.announcements(kOut).back(), (Announcement{first, false})) << block;
        ASSERT_FALSE(r.sleeps().empty()) << block;
        // The sleep falls on a block end, while settling can fall anywhere in a block, hence a
        // range. With blocks of 64 and settling at sample 9 the range is 73 to 137, which holds
        // the block end 128.
        EXPECT_GE(r.sleeps().front(), first + block) << block;
        EXPECT_LE(r.sleeps().front(), first + 2 * block) << block;
    });
}

TEST(Glider, NaNInputNeverSettles) {
    Rig r(L"VK_Glider", {.blockSize = 16});
    // The input stops on NaN, which equals nothing, not even itself. The output can therefore
    // never be found equal to its target, and ten blocks pass without a sleep.
    r->feedAudio(kIn, {0.0f, std::nanf("")});
    r->holdAudio(kTime, 0.1f);
    r.run(160);
    EXPECT_TRUE(r.sleeps().empty());
    EXPECT_TRUE(r.announcements(kOut).back().streaming);
}

TEST(Glider2, RisesAtTheSetSpeedAndFallsAtOnce) {
    Rig r(L"VK_Glider2", {.sampleRate = 48000.0f});
    r->feedAudio(0, steps({{0, 1.0f}, {100, -0.5f}}, 200));
    r->holdAudio(1, 0.1f);
    r->holdAudio(2, 0.0f);
    r.run(200);
    const auto& y = r.output(5);
    // Samples 0 to 99 make 100 steps of 1/48000 each.
    EXPECT_NEAR(y[99], 100.0f / 48000.0f, 1e-6f);
    EXPECT_EQ(y[100], -0.5f);
}

// A time of 0 of either sign is a time of 0: y reaches x at once in that time's direction,
// under both laws. The other time input of VK_Glider2 keeps a finite glide.
struct ZeroTimeCase {
    const char* name;
    const wchar_t* identifier;
    int32_t lawPin;
    std::vector<std::pair<int32_t, float>> times;  // (pin, value); a listed zero is the case
    bool risesAtOnce;
    bool fallsAtOnce;
};

class GliderZeroTime : public ::testing::TestWithParam<std::tuple<ZeroTimeCase, float, int32_t>> {};

TEST_P(GliderZeroTime, JumpsToTheInputInThatDirection) {
    const auto& [c, zero, law] = GetParam();
    // The conversion to std::wstring compares the text; two plain pointers would be compared by
    // address.
    const int32_t outPin = c.identifier == std::wstring(L"VK_Glider") ? kOut : 5;
    Rig r(c.identifier, {.sampleRate = 48000.0f, .blockSize = 8});
    r->setInt(0, c.lawPin, law);
    r->feedAudio(kIn, steps({{0, 0.5f}, {10, -0.5f}}, 20));
    // Minus zero compares equal to 0.0f, so each listed zero is replaced by the sign under test
    // and finite times stay as they are.
    for (const auto& [pin, time] : c.times) r->holdAudio(pin, time == 0.0f ? zero : time);
    r.run(20);
    const auto& y = r.output(outPin);
    for (size_t i = 0; i < 20; ++i) ASSERT_TRUE(std::isfinite(y[i])) << i;
    // Comparing two bools also checks the opposite: a direction with a finite time must not arrive
    // at once. Its 0.001 means 480 samples at 48 kHz, far beyond this run of 20.
    EXPECT_EQ(y[0] == 0.5f, c.risesAtOnce);
    EXPECT_EQ(y[10] == -0.5f, c.fallsAtOnce);
    EXPECT_GT(y[0], 0.0f);
    EXPECT_LT(y[10], y[9]);
}

INSTANTIATE_TEST_SUITE_P(
    BothSignsBothLaws, GliderZeroTime,
    ::testing::Combine(
        ::testing::Values(
            ZeroTimeCase{"glideTime", L"VK_Glider", kLaw, {{kTime, 0.0f}}, true, true},
            ZeroTimeCase{"rise", L"VK_Glider2", 3, {{1, 0.0f}, {2, 0.001f}}, true, false},
            ZeroTimeCase{"fall", L"VK_Glider2", 3, {{1, 0.001f}, {2, 0.0f}}, false, true},
            ZeroTimeCase{"riseAndFall", L"VK_Glider2", 3, {{1, 0.0f}, {2, 0.0f}}, true, true}),
        ::testing::Values(0.0f, -0.0f), ::testing::Values(0, 1)),
    [](const auto& info) {
        // The two zeros compare equal, so only the sign bit can keep the generated test names
        // apart.
        const float zero = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) +
               (std::signbit(zero) ? "MinusZero" : "PlusZero") +
               (std::get<2>(info.param) == 0 ? "ConstantTime" : "ConstantRate");
    });

}  // namespace
