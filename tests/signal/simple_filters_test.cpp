/*
 * Checks small modules against hand-worked sequences: a running mean, a clipper that zeroes small
 * values, a difference and a leaky sum. Besides the values, the tests pin the sample at which an
 * output turns static and when a module sleeps, because stopping too early would freeze a wrong
 * value. Where feedAudio gets false as its last argument, the test sets the streaming changes
 * itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

std::vector<float> head(const std::vector<float>& v, size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
}

TEST(Averaging, MeanSinceLastResetActingAtItsSample) {
    Rig r(L"VK_Averaging", {.blockSize = 4});
    r->feedAudio(0, {1, 2, 3, 5, 7});
    // From here the sums are 3, 8, 15 and 22 over one to four samples, which gives 3, 4, 5 and
    // 5.5.
    r->setBool(2, 1, true);
    r->setBool(3, 1, false);
    r.run(8);
    // The reset at sample 2 restarts the mean there; false does nothing; a static 7 moves on.
    EXPECT_EQ(head(r.output(2), 6), std::vector<float>({1, 1.5f, 3, 4, 5, 5.5f}));
}

TEST(Averaging, StaticInputMovesTheMeanAndTheModuleNeverSleeps) {
    Rig r(L"VK_Averaging", {.blockSize = 16});
    r->feedAudio(0, {0, 0, 0, 0, 1}, false);
    r->setStreaming(0, 0, true);
    r->setStreaming(4, 0, false);
    r.run(16 * 8);
    const auto& out = r.output(2);
    for (size_t i = 4; i < 8; ++i) {
        // The ones begin at sample 4, so i - 3 of the i + 1 samples so far are 1; at sample 4 the
        // mean is 1/5.
        EXPECT_EQ(out[i], static_cast<float>((i - 3.0) / (i + 1.0))) << i;
    }
    EXPECT_TRUE(r.sleeps().empty());
    EXPECT_EQ(r.announcements(2), std::vector<Announcement>({{0, true}}));
}

TEST(CenterClip, MagnitudeComparisonAndNaNPassing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float x, t, expected;
    };
    // Zero replaces x just where |x| < |t|. Equal magnitudes pass, and a comparison with NaN is
    // false, so a NaN on either side lets x through.
    const std::vector<Case> cases = {{-0.3f, 0.3f, -0.3f}, {0.2f, -0.3f, 0.0f}, {0.5f, 0.1f, 0.5f},
                                     {0.0f, 0.0f, 0.0f},   {nan, 1.0f, nan},    {0.1f, nan, 0.1f}};
    std::vector<float> x, t;
    for (const Case& c : cases) {
        x.push_back(c.x);
        t.push_back(c.t);
    }
    Rig r(L"VK_CenterClip");
    r->feedAudio(0, x);
    r->feedAudio(1, t);
    r.run(static_cast<int64_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(rig::bitsOf(r.output(2)[i]), rig::bitsOf(cases[i].expected)) << i;
    }
}

TEST(CenterClip, StreamsExactlyWhileEitherInputStreamsAndSleepsOneBlockLater) {
    Rig r(L"VK_CenterClip", {.blockSize = 8});
    r->feedAudio(0, std::vector<float>(10, 0.5f));
    r->feedAudio(1, std::vector<float>(20, 0.1f));
    r.run(64);
    const std::vector<Announcement> expected = {{0, true}, {0, true}, {10, true}, {20, false}};
    EXPECT_EQ(r.announcements(2), expected);
    // The output turns static at 20, in the block that ends at 24; one more whole block ends at
    // 32.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({32}));
}

TEST(Derivator, StreamThatStopsAtTwo) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r(L"VK_Derivator", {.blockSize = block});
        r->feedAudio(0, {0, 1, 1, 2}, false);
        r->setStreaming(0, 0, true);
        r->setStreaming(3, 0, false);
        r.run(12);
        EXPECT_EQ(head(r.output(1), 6), std::vector<float>({0, 1, 0, 1, 0, 0})) << block;
        const auto announced = r.announcements(1);
        ASSERT_FALSE(announced.empty()) << block;
        // The input stops at 3, but its last step, 2 - 1, still has to come out there, so the
        // output is static from 4.
        EXPECT_EQ(announced.back(), (Announcement{4, false})) << block;
    });
}

TEST(Integrator, LeakHalfConvergesAndGoesStaticWhereTheRecurrenceStops) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r(L"VK_Integrator", {.blockSize = block});
        r->holdAudio(0, 1.0f);
        r->holdAudio(1, 0.5f);
        r.run(256);
        float integral = 0.0f;
        int64_t settled = -1;
        // Replays the recurrence in float because rounding decides where it stops: 1, 1.5, 1.75
        // and so on round to 2 at step 24, and step 25 is the first to repeat it.
        for (int64_t i = 0; i < 256 && settled < 0; ++i) {
            const float next = 0.5f * integral + 1.0f;
            if (next == integral) settled = i;
            integral = next;
        }
        ASSERT_GT(settled, 0);
        EXPECT_EQ(r.output(2)[255], 2.0f) << block;
        const auto announced = r.announcements(2);
        ASSERT_FALSE(announced.empty());
        EXPECT_EQ(announced.back(), (Announcement{settled, false})) << block;
    });
}

TEST(Integrator, LeakClampAndImmediateFixedPoint) {
    struct Case {
        float k, x;
        // -1 stands for an output still streaming at the end of the run.
        int64_t staticAt;
        float at9;
    };
    // k = 1, x = 0 stays 0: static at once. k = 2 acts as 1 with x = 1: a ramp that never settles
    // within the run.
    for (const Case& c : std::vector<Case>{{1.0f, 0.0f, 0, 0.0f}, {2.0f, 1.0f, -1, 10.0f}}) {
        Rig r(L"VK_Integrator");
        r->holdAudio(0, c.x);
        r->holdAudio(1, c.k);
        r.run(10);
        EXPECT_EQ(r.output(2)[9], c.at9);
        const auto announced = r.announcements(2);
        if (c.staticAt >= 0) {
            EXPECT_EQ(announced.back(), (Announcement{c.staticAt, false}));
        } else {
            EXPECT_TRUE(announced.back().streaming);
        }
    }
}

}  // namespace

namespace {

TEST(Integrator, SettledValueKeepsTheStepsSignOfZero) {
    Rig r(L"VK_Integrator");
    r->holdAudio(0, -0.0f);
    r->holdAudio(1, -0.5f);
    r.run(4);
    // The first step is -0.5 * 0 + -0.0 = -0.0, which compares equal to 0 and so settles at once.
    // Another step would give +0.0, hence the comparison of bits.
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(rig::bitsOf(r.output(2)[i]), 0x80000000u) << i;
}

}  // namespace
