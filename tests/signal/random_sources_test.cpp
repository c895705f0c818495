/*
 * Runs the random source modules in a Rig and compares what they send with values worked out by
 * hand or with bounds. Settings are queued as time, pin and value before the run, and outputs,
 * sent values and announcements are read after it. Where a draw itself cannot be predicted, the
 * tests check its range, its time and whether it repeats, and count how many were sent.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

TEST(NoiseGen, FirstSamplesOfSeedOneAndConstantSeedZero) {
    // xorshift32(1) = 270369; the pink first sample sums eight equal rows.
    struct Case {
        int colour;
        int seed;
        float first;
    };
    const std::vector<Case> cases = {
        {0, 1, static_cast<float>(270369 * 2.3283064370807974e-10 - 0.5)},
        {1, 1, static_cast<float>(8 * 270369 * 4.65661288175101e-10 - 1.0)},
        {0, 0, -0.5f},
        {3, 0, -1.0f},
    };
    for (const Case& c : cases) {
        Rig r(L"VK_NoiseGen");
        r->setInt(0, 0, c.colour);
        r->setInt(0, 2, c.seed);
        r->setBool(0, 1, true);
        r.run(256);
        const auto& out = r.output(3);
        EXPECT_EQ(rig::bitsOf(out[0]), rig::bitsOf(c.first)) << c.colour << " " << c.seed;
        // Zero is a fixed point of xorshift, so the source stays at the low end of its range: 0 -
        // 0.5 = -0.5 for colour 0.
        if (c.seed == 0) {
            for (float v : out) ASSERT_EQ(v, c.first);
        } else {
            EXPECT_NE(out[1], out[0]);
        }
    }
}

TEST(NoiseGen, OffIsSilentAndStaticAndColourWaitsForOn) {
    Rig r(L"VK_NoiseGen", {.blockSize = 8});
    r->setInt(0, 2, 7);
    r->setInt(4, 0, 1);
    r->setBool(10, 1, true);
    r->setBool(20, 1, false);
    r.run(32);
    const auto& out = r.output(3);
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(out[i], 0.0f);
    for (size_t i = 10; i < 20; ++i) EXPECT_GE(out[i], -1.0f);
    EXPECT_NE(out[10], 0.0f);
    for (size_t i = 20; i < 32; ++i) EXPECT_EQ(out[i], 0.0f);
    const std::vector<Announcement> expected = {{0, true}, {0, false}, {10, true}, {20, false}};
    EXPECT_EQ(r.announcements(3), expected);
}

TEST(RandomFloat, DrawsOnlyOnTrueTriggersWithinTheOrderedRange) {
    Rig r(L"VK_RandomFloatDSP");
    r->setFloat(0, 1, 5.0f);
    r->setFloat(0, 2, -5.0f);
    for (int t = 1; t <= 40; ++t) r->setBool(t, 0, t % 2 == 0);
    // A new bound without a trigger must send nothing, otherwise the count below would be higher
    // than 21.
    r->setFloat(50, 1, 1.0f);
    r.run(64);
    const auto sent = r.floatValues(3);
    // The run start's 0, then one draw per true trigger.
    ASSERT_EQ(sent.size(), 21u);
    for (size_t i = 1; i < sent.size(); ++i) {
        EXPECT_EQ(sent[i].first % 2, 0);
        EXPECT_GE(sent[i].second, -5.0f);
        EXPECT_LE(sent[i].second, 5.0f);
    }
}

TEST(RandomFloat, RangeOfOneValueGivesItWithoutDrawing) {
    Rig r(L"VK_RandomFloatDSP");
    r->setFloat(0, 1, 2.5f);
    r->setFloat(0, 2, 2.5f);
    r->setBool(3, 0, true);
    r->setBool(4, 0, true);
    r.run(8);
    // The trigger at 4 gives 2.5 again and adds no second entry.
    const std::vector<std::pair<int64_t, float>> expected = {{0, 0.0f}, {3, 2.5f}};
    EXPECT_EQ(r.floatValues(3), expected);
}

TEST(RandomInt, DrawsBothEndsAndNoRepeatAlternates) {
    Rig r(L"VK_RandomIntDSP");
    r->setInt(0, 1, 4);
    r->setInt(0, 2, 3);
    for (int t = 1; t <= 60; ++t) r->setBool(t, 0, true);
    r.run(64);
    std::set<int32_t> seen;
    for (const auto& [time, value] : r.intValues(4)) {
        // The value at time 0 comes from the run start and not from a trigger, so it is left out.
        if (time > 0) seen.insert(value);
    }
    EXPECT_EQ(seen, std::set<int32_t>({3, 4}));

    Rig alternating(L"VK_RandomIntDSP");
    alternating->setInt(0, 1, 10);
    alternating->setInt(0, 2, 11);
    alternating->setBool(0, 3, true);
    for (int t = 1; t <= 30; ++t) alternating->setBool(t, 0, true);
    alternating.run(32);
    const auto sent = alternating.intValues(4);
    ASSERT_EQ(sent.size(), 31u);
    // With two values and repeats barred, the draws must alternate. The comparison starts at 2
    // because entry 0 is the start value, which is no draw.
    for (size_t i = 2; i < sent.size(); ++i) EXPECT_NE(sent[i].second, sent[i - 1].second);
}

TEST(RandomInt, FullRangeDrawsWithoutFault) {
    Rig r(L"VK_RandomIntDSP");
    // The number of values in this range, INT32_MAX - INT32_MIN + 1 = 2^32, does not fit in 32
    // bits.
    r->setInt(0, 1, INT32_MIN);
    r->setInt(0, 2, INT32_MAX);
    r->setBool(0, 3, true);
    for (int t = 1; t <= 20; ++t) r->setBool(t, 0, true);
    r.run(32);
    EXPECT_GE(r.intValues(4).size(), 15u);
}

TEST(RandomVolts, RangeInVoltsAndNeverStreaming) {
    Rig r(L"VK_RandomVolts", {.blockSize = 8});
    r->setFloat(0, 1, -10.0f);
    r->setFloat(0, 2, 10.0f);
    r->setBool(3, 0, true);
    r->setBool(13, 0, true);
    r.run(24);
    const auto& out = r.output(3);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(out[i], 0.0f);
    // The output carries a tenth of the voltage, so the range from -10 to 10 V arrives as -1 to 1.
    EXPECT_GE(out[3], -1.0f);
    EXPECT_LE(out[3], 1.0f);
    for (size_t i = 3; i < 13; ++i) EXPECT_EQ(out[i], out[3]);
    for (const auto& a : r.announcements(3)) EXPECT_FALSE(a.streaming);
    EXPECT_EQ(r.announcements(3).size(), 3u);
}

}  // namespace
