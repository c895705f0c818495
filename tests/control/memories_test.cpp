// The set/reset memories through the real module file: the route at every sample, the streaming
// state of the followed input announced at its sample, and sleep once nothing streams.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/control.h"
#include "rig/rig.h"

namespace {

using rig::Announcements;
using rig::forEachBlockSize;
using rig::kRunStart;
using rig::Rig;

// Pin numbers shared by both memories, VK_MemoryReset and VK_MemoryReset2.
constexpr int kInputA = 0, kInputB = 1, kSet = 2, kReset = 3, kOut = 4;
const float kNan = std::numeric_limits<float>::quiet_NaN();

// The sign names the input and the size names the sample: A at sample 3 is 4 and B is -4, so a
// wrong route and a shifted sample both show.
float aAt(int64_t t) { return 1.0f + static_cast<float>(t); }
float bAt(int64_t t) { return -1.0f - static_cast<float>(t); }

std::vector<float> inputSamples(int64_t length, float (*at)(int64_t)) {
    std::vector<float> samples;
    for (int64_t t = 0; t < length; ++t) samples.push_back(at(t));
    return samples;
}

// One run of a memory. The length of the route decides how many samples are run, and set and reset
// hold one value for each of them.
struct RouteCase {
    const char* name;
    const wchar_t* identifier;
    std::vector<float> set;
    std::vector<float> reset;
    // 'A' or 'B' per sample.
    std::string route;
    // Announcement samples after the run start; A and B both stream throughout.
    std::vector<int64_t> announced;
};

class MemoryRoute : public ::testing::TestWithParam<RouteCase> {};

// Output values and announcements are checked in the same run, since a switch has to show up in
// both at the same sample.
TEST_P(MemoryRoute, RoutesAndAnnouncesAtEachSampleAtEveryBlockSize) {
    const RouteCase& c = GetParam();
    const auto length = static_cast<int64_t>(c.route.size());
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(c.identifier, {.blockSize = blockSize});
        // One sample more than the run keeps A and B streaming past its end, so neither stopping
        // adds an announcement.
        r->feedAudio(kInputA, inputSamples(length + 1, aAt));
        r->feedAudio(kInputB, inputSamples(length + 1, bAt));
        r->feedAudio(kSet, c.set);
        r->feedAudio(kReset, c.reset);
        r.run(length);
        const std::vector<float>& out = r.output(kOut);
        for (int64_t t = 0; t < length; ++t) {
            const float expected = c.route[static_cast<size_t>(t)] == 'A' ? aAt(t) : bAt(t);
            EXPECT_EQ(out[static_cast<size_t>(t)], expected) << "sample " << t;
        }
        Announcements expected = {kRunStart};
        // Whichever input is followed is streaming, so a switch announces true in both directions.
        for (int64_t t : c.announced) expected.push_back({t, true});
        EXPECT_EQ(r.announcements(kOut), expected);
    });
}

// The route starts on A. VK_MemoryReset looks at levels of 0.5 and above, and just at the input
// that would leave the current route: on A a high reset is ignored, on B a high set is. With both
// high it therefore goes B, A, B, A. VK_MemoryReset2 looks at rises from below the threshold: in
// edgeHeldSetSwitchesOnce the set held through sample 4 can't undo the reset at 3, and B returns
// at 6, after set was low at 5. A NaN before a high sample does not count as low, so no rise is
// seen there.
INSTANTIATE_TEST_SUITE_P(Cases, MemoryRoute,
                         ::testing::Values(
                             // Every sample switches; the pending first announcement waits for the
                             // sample that does not.
                             RouteCase{"levelBothHighAlternatesEverySample",
                                       L"VK_MemoryReset",
                                       {1, 1, 1, 1, 0},
                                       {1, 1, 1, 1, 0},
                                       "BABAA",
                                       {0, 1, 2, 3, 4}},
                             RouteCase{"levelLooksOnlyAtTheTriggerOfTheRoute",
                                       L"VK_MemoryReset",
                                       {0, 1, 0, 0, 0},
                                       {1, 1, 0, 1, 0},
                                       "ABBAA",
                                       {0, 1, 3}},
                             RouteCase{"levelThresholdIsHalf",
                                       L"VK_MemoryReset",
                                       {0.49999997f, 0.5f, 0},
                                       {0, 0, 0},
                                       "ABB",
                                       {0, 1}},
                             RouteCase{"levelNanNeverSwitches",
                                       L"VK_MemoryReset",
                                       {kNan, kNan, 0},
                                       {kNan, kNan, 0},
                                       "AAA",
                                       {0}},
                             RouteCase{"edgeSetAndResetRisingTogetherSwitchOnce",
                                       L"VK_MemoryReset2",
                                       {0, 1, 1, 0, 0},
                                       {0, 1, 1, 0, 0},
                                       "ABBBB",
                                       {0, 1}},
                             RouteCase{"edgeHeldSetSwitchesOnce",
                                       L"VK_MemoryReset2",
                                       {1, 1, 1, 1, 1, 0, 1, 0},
                                       {0, 0, 0, 1, 0, 0, 0, 0},
                                       "BBBAAABB",
                                       {0, 1, 3, 6}},
                             RouteCase{"edgeNanBeforeIsNotBelowTheThreshold",
                                       L"VK_MemoryReset2",
                                       {0, kNan, 1, 0, 1},
                                       {0, 0, 0, 0, 0},
                                       "AAAAB",
                                       {0, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The route is A up to 99 and B from 100 on. B has been static since 50 when the switch comes, so
// the switch itself announces false.
TEST(Memory, AnnouncesOnlyStreamingChangesOfTheFollowedInput) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_MemoryReset2", {.blockSize = blockSize});
        r->feedAudio(kInputA, inputSamples(200, aAt));
        r->feedAudio(kInputB, inputSamples(50, bAt));
        std::vector<float> set(120, 0.0f);
        set[100] = 1.0f;
        // The false keeps the feed from setting the streaming state; the next call sets it once,
        // so set streams to the end and brings no event at 120.
        r->feedAudio(kSet, set, false);
        r->setStreaming(0, kSet, true);
        r->setStreaming(150, kInputB, true);
        r.run(260);
        // B stopping at 50 and A stopping at 200 are not followed; B starting at 150 is.
        const Announcements expected = {kRunStart, {0, true}, {100, false}, {150, true}};
        EXPECT_EQ(r.announcements(kOut), expected);
    });
}

// At 50 two things coincide: A turns static and the route leaves A. The switch is announced first
// and A's change is put off for as long as samples keep switching.
TEST(Memory, PendingAnnouncementWaitsForTheFirstSampleThatDoesNotSwitch) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_MemoryReset", {.blockSize = blockSize});
        r->feedAudio(kInputA, inputSamples(50, aAt));  // static from 50
        // Longer than the run, so B streams throughout and the announcement at 50 is true.
        r->feedAudio(kInputB, inputSamples(200, bAt));
        std::vector<float> set(60, 0.0f), reset(60, 0.0f);
        set[50] = 1.0f;
        reset[51] = 1.0f;
        r->feedAudio(kSet, set);
        r->feedAudio(kReset, reset);
        r.run(100);
        // To B at 50 (B streams), back to A at 51 (A is static), then the pending A change.
        const Announcements expected = {kRunStart, {0, true}, {50, true}, {51, false}, {52, false}};
        EXPECT_EQ(r.announcements(kOut), expected);
    });
}

// Set and reset stay at 0, so the route never leaves A and B's streaming changes are not
// announced.
TEST(Memory, SleepsOneBlockAfterTheLastAnnouncementOnceNothingStreams) {
    Rig r(L"VK_MemoryReset", {.blockSize = 64});
    r->holdAudio(kInputA, 0.25f);
    r->holdAudio(kInputB, 0.75f);
    r->holdAudio(kSet, 0.0f);
    r->holdAudio(kReset, 0.0f);
    // This wakes the module in the block from 192 to 256. Sleep returns at 320, the end of the
    // block holding 300, with no extra block of waiting because the last announcement was at 0.
    r->setStreaming(200, kInputB, true);
    r->setStreaming(300, kInputB, false);
    r.run(64 * 8);
    // Awake while B streams although nothing is announced; the pin change at 300 frees it again.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64, 320}));
    EXPECT_EQ(r.announcements(kOut), (Announcements{kRunStart, {0, false}}));
    EXPECT_EQ(r.output(kOut).back(), 0.25f);
}

}  // namespace
