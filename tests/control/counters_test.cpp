// The two counters through the real module file, and the counting rule they share.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/count_rules.h"
#include "rig/block_sizes.h"
#include "rig/control.h"
#include "rig/rig.h"

namespace {

using rig::forEachBlockSize;
using rig::IntValues;
using rig::Rig;

constexpr int kSignal = 0, kReset = 1, kPolarity = 2, kAudioMode = 3, kAudioLimit = 4, kCount = 5;

// A limit that takes effect from the given sample on, on top of the one set at sample 0.
struct LimitChange {
    int64_t time;
    int32_t limit;
};

// One run of the audio counter. The length of counts decides how many samples are run, and an
// empty reset leaves the reset input unfed.
struct AudioCounterCase {
    const char* name;
    int32_t polarity;
    int32_t mode;
    int32_t limit;
    std::vector<float> signal;
    std::vector<float> reset;
    std::vector<LimitChange> limitChanges;
    // The count at every sample; the output is count × 0.1.
    std::vector<int32_t> counts;
};

// Pulses 1, 0, 1, 0, …: an edge at every even sample.
std::vector<float> pulses(int count) {
    std::vector<float> signal;
    // The argument counts pulses, not samples: pulses(3) is 1, 0, 1, 0, 1, 0 with edges at 0, 2
    // and 4. The edge at 0 relies on the counter taking 0 as the sample before the first.
    for (int i = 0; i < count; ++i) {
        signal.push_back(1.0f);
        signal.push_back(0.0f);
    }
    return signal;
}

// The count after each edge of a pulse train, held over the pulse's two samples.
std::vector<int32_t> heldTwice(std::vector<int32_t> perEdge) {
    std::vector<int32_t> counts;
    // Counts {1, 2} become 1, 1, 2, 2, which lines up with pulses(2).
    for (int32_t c : perEdge) counts.insert(counts.end(), {c, c});
    return counts;
}

class AudioCounterOutput : public ::testing::TestWithParam<AudioCounterCase> {};

// The whole case is repeated for every block size, because a count must not depend on where the
// host cuts the stream.
TEST_P(AudioCounterOutput, CountsEveryEdgeAtItsSampleAtEveryBlockSize) {
    const AudioCounterCase& c = GetParam();
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(L"VK_AudioCounter", {.blockSize = blockSize});
        r->setInt(0, kPolarity, c.polarity);
        r->setInt(0, kAudioMode, c.mode);
        r->setInt(0, kAudioLimit, c.limit);
        // Times in the cases are sample positions. With pulses(), a change at 7 lies between the
        // edges at 6 and 8 and first matters at 8.
        for (const LimitChange& change : c.limitChanges) {
            r->setInt(change.time, kAudioLimit, change.limit);
        }
        r->feedAudio(kSignal, c.signal);
        if (!c.reset.empty()) r->feedAudio(kReset, c.reset);
        r.run(static_cast<int64_t>(c.counts.size()));
        const std::vector<float>& out = r.output(kCount);
        ASSERT_EQ(out.size(), c.counts.size());
        for (size_t i = 0; i < out.size(); ++i) {
            // Comparing bits demands the same float product as count times 0.1f and tells 0 from
            // negative zero, which a plain comparison would let through.
            EXPECT_EQ(rig::bitsOf(out[i]), rig::bitsOf(static_cast<float>(c.counts[i]) * 0.1f))
                << "sample " << i << ": " << out[i];
        }
    });
}

// Compares false with every number, so a NaN sample is neither zero nor positive nor negative.
const float kNan = std::numeric_limits<float>::quiet_NaN();

// An edge is a step from exactly zero to the chosen sign. Mode 0 steps by one in the direction of
// the limit's sign, mode 1 moves towards the limit and stays, mode 2 goes to 0 after the limit and
// mode 3 runs back and forth between 0 and the limit. Example for mode 3: with the limit lowered
// from 5 to 3 at sample 4, the edge at 4 reaches 3 and turns, giving 1, 2, 3, 2, 1, 0, 1, 2.
// Lowered at 8 instead, the count is already 4 and comes down through 3 to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, AudioCounterOutput,
    ::testing::Values(
        AudioCounterCase{"gateStreamStepsAtEachDeparture",
                         0,
                         0,
                         1,
                         {0, 0, 1, 1, 0, 1},
                         {},
                         {},
                         {0, 0, 1, 1, 1, 2}},
        AudioCounterCase{"firstSampleCountsFromTheInitialZero", 0, 0, 1, {1, 1}, {}, {}, {1, 1}},
        AudioCounterCase{"negativePolarityCountsNegativeEdges",
                         1,
                         0,
                         1,
                         {0, -1, 0, 1, 0, -1},
                         {},
                         {},
                         {0, 1, 1, 1, 1, 2}},
        AudioCounterCase{
            "anyOtherPolarityIsNegative", 5, 0, 1, {-1, 1, 0, -1}, {}, {}, {1, 1, 1, 2}},
        AudioCounterCase{
            "jumpWithoutExactZeroIsNoEdge", 0, 0, 1, {-1, 1, -1, 1}, {}, {}, {0, 0, 0, 0}},
        AudioCounterCase{"negativeZeroCountsAsZero", 0, 0, 1, {-1, -0.0f, 1}, {}, {}, {0, 0, 1}},
        AudioCounterCase{"nanIsNoEdgeBeforeOrAfter",
                         0,
                         0,
                         1,
                         {kNan, 1, 0, kNan, 0, 1},
                         {},
                         {},
                         {0, 0, 0, 0, 0, 1}},
        AudioCounterCase{
            "negativeLimitStepsDown", 0, 0, -1, pulses(3), {}, {}, heldTwice({-1, -2, -3})},
        AudioCounterCase{"zeroLimitHolds", 0, 0, 0, pulses(2), {}, {}, heldTwice({0, 0})},
        AudioCounterCase{"resetSampleOutputsZeroEvenOnAnEdge",
                         0,
                         0,
                         1,
                         {0, 1, 0, 1, 1, 0, 1},
                         {0, 0, 0, 1, 0, 0, 0},
                         {},
                         {0, 1, 1, 0, 0, 0, 1}},
        AudioCounterCase{"signalAtZeroThroughResetCountsItsFirstPositiveSample",
                         0,
                         0,
                         1,
                         {1, 0, 0, 0, 1},
                         {0, 1, 1, 0, 0},
                         {},
                         {1, 0, 0, 0, 1}},
        AudioCounterCase{
            "toLimitStaysThere", 0, 1, 3, pulses(5), {}, {}, heldTwice({1, 2, 3, 3, 3})},
        AudioCounterCase{"toLimitStepsDownToALoweredLimit",
                         0,
                         1,
                         3,
                         pulses(7),
                         {},
                         {{7, 1}},
                         heldTwice({1, 2, 3, 3, 2, 1, 1})},
        AudioCounterCase{"wrapPositive", 0, 2, 2, pulses(6), {}, {}, heldTwice({1, 2, 0, 1, 2, 0})},
        AudioCounterCase{"wrapNegative", 0, 2, -2, pulses(4), {}, {}, heldTwice({-1, -2, 0, -1})},
        AudioCounterCase{"pingPong", 0, 3, 2, pulses(7), {}, {}, heldTwice({1, 2, 1, 0, 1, 2, 1})},
        AudioCounterCase{
            "pingPongWithZeroLimitStaysAtZero", 0, 3, 0, pulses(3), {}, {}, heldTwice({0, 0, 0})},
        AudioCounterCase{"pingPongLimitLoweredBelowTheCountTurnsThere",
                         0,
                         3,
                         5,
                         pulses(8),
                         {},
                         {{4, 3}},
                         heldTwice({1, 2, 3, 2, 1, 0, 1, 2})},
        AudioCounterCase{"pingPongLimitLoweredUnderTheCountCountsDownFirst",
                         0,
                         3,
                         5,
                         pulses(8),
                         {},
                         {{8, 3}},
                         heldTwice({1, 2, 3, 4, 3, 2, 1, 0})},
        AudioCounterCase{"pingPongResetStartsUpAgain",
                         0,
                         3,
                         2,
                         {1, 0, 1, 0, 1, 0, 0, 1, 0, 1},
                         {0, 0, 0, 0, 0, 0, 1, 0, 0, 0},
                         {},
                         {1, 1, 2, 2, 1, 1, 0, 1, 1, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

// The edges fall on even samples, so each mode set at an even time already governs the edge at
// that same sample.
TEST(AudioCounter, ModeChangeKeepsTheCountAndUnknownModesKeepTheRoutine) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_AudioCounter", {.blockSize = blockSize});
        // In mode 0 the size of the limit plays no part, just its sign, so the count passes 2 and
        // reaches 3 on the edge at 4.
        r->setInt(0, kAudioLimit, 2);
        r->setInt(0, kAudioMode, 0);
        r->setInt(6, kAudioMode, 2);  // count 3, above the limit: steps down
        // Mode 9 is unknown, so wrapping goes on: after the 0 at sample 8, the edges at 10 and 12
        // give 1 and 2.
        r->setInt(10, kAudioMode, 9);
        r->setInt(14, kAudioMode, 3);  // at the limit already: turns first
        r->feedAudio(kSignal, pulses(10));
        r.run(20);
        // One entry per edge. The second 2 in a row is the edge at 14, which is spent on turning
        // round; the edges at 16 and 18 then count down to 1 and 0.
        const std::vector<int32_t> expected = heldTwice({1, 2, 3, 2, 0, 1, 2, 2, 1, 0});
        const std::vector<float>& out = r.output(kCount);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(out[i], static_cast<float>(expected[i]) * 0.1f) << i;
        }
    });
}

TEST(AudioCounter, AnnouncesOnEveryHandlerCallAndSleepsWhenBothInputsAreStatic) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_AudioCounter", {.blockSize = blockSize});
        r->feedAudio(kSignal, pulses(20));  // streams 0 … 39
        r->feedAudio(kReset, std::vector<float>(30, 0.0f));
        r->setInt(100, kAudioLimit, 4);
        r.run(200);
        // The output counts as streaming while either input does. At 30 the reset input stops but
        // the signal still streams, so true is announced again; at 40 both are static. The limit
        // set at 100 repeats false, since an announcement follows an event even when the state is
        // unchanged.
        const rig::Announcements expected = {
            rig::kRunStart, {0, true}, {30, true}, {40, false}, {100, false}};
        EXPECT_EQ(r.announcements(kCount), expected);
    });
    Rig r(L"VK_AudioCounter", {.blockSize = 64});
    // A positive limit makes the count rise by one per pulse, which gives the 20 checked at the
    // end.
    r->setInt(0, kAudioLimit, 1);
    r->feedAudio(kSignal, pulses(20));
    r.run(64 * 4);
    // Static from 40: one host block later, at the end of the block holding 104.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{128});
    // Asleep, the output keeps the settled count.
    EXPECT_EQ(r.output(kCount).back(), 20.0f * 0.1f);
}

constexpr int kTrigger = 0, kDspReset = 1, kDspMode = 2, kDspLimit = 3, kDspCount = 4;

// The value serves both kinds of pin: for trigger and reset, nonzero means true.
struct DspEvent {
    int64_t time;
    int pin;
    int32_t value;
};

// One run of the event-driven counter, with the counts it must send and their times. A step that
// leaves the count unchanged has no entry.
struct DspCounterCase {
    const char* name;
    std::vector<DspEvent> events;
    // After the run start's 0 at sample 0.
    IntValues expected;
};

class DspCounterOutput : public ::testing::TestWithParam<DspCounterCase> {};

TEST_P(DspCounterOutput, SendsEachNewCountAtItsEvent) {
    const DspCounterCase& c = GetParam();
    // The run start sends a 0 of its own at sample 0, so it is put in front here and the cases
    // leave it out.
    IntValues expected = {{0, 0}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(L"VK_DSPCounter", {.blockSize = blockSize});
        for (const DspEvent& e : c.events) {
            // Trigger and reset are boolean pins, mode and limit are integer pins, and the rig has
            // a separate call for each type.
            if (e.pin == kTrigger || e.pin == kDspReset) {
                r->setBool(e.time, e.pin, e.value != 0);
            } else {
                r->setInt(e.time, e.pin, e.value);
            }
        }
        // Long enough for every case, as the latest event is at 60; a late or repeated count would
        // show up as an extra entry.
        r.run(200);
        EXPECT_EQ(r.intValues(kDspCount), expected);
    });
}

// Trigger at t (true).
DspEvent trig(int64_t t) { return {t, kTrigger, 1}; }

// Events with the same time form a group that is taken as a whole. In
// limitInTheTriggersGroupIsUsed the count is 1 and the old limit 1 would hold it, but the limit of
// -3 set at 20 together with the trigger makes it step down to 0. Reset goes before a trigger of
// its group, so the count at 20 is 0 and not 1. Unlike the audio counter, an unknown mode here
// stops the counting: the triggers at 30 and 40 send nothing, and the count goes on from 1 to 2
// once mode 0 is back.
INSTANTIATE_TEST_SUITE_P(
    Cases, DspCounterOutput,
    ::testing::Values(
        DspCounterCase{"stepCountsTrueTriggersOnly",
                       {{0, kDspLimit, 1}, trig(10), {20, kTrigger, 0}, trig(30), trig(31)},
                       {{10, 1}, {30, 2}, {31, 3}}},
        DspCounterCase{"resetWinsOverATriggerInTheSameGroup",
                       {{0, kDspLimit, 1}, trig(10), trig(20), {20, kDspReset, 1}, trig(30)},
                       {{10, 1}, {20, 0}, {30, 1}}},
        DspCounterCase{"resetFalseIsNoReset",
                       {{0, kDspLimit, 1}, trig(10), {20, kDspReset, 0}, trig(30)},
                       {{10, 1}, {30, 2}}},
        DspCounterCase{"unchangedCountSendsNothing",
                       {{0, kDspMode, 1}, {0, kDspLimit, 1}, trig(10), trig(20), trig(30)},
                       {{10, 1}}},
        DspCounterCase{
            "limitInTheTriggersGroupIsUsed",
            {{0, kDspMode, 1}, {0, kDspLimit, 1}, trig(10), trig(20), {20, kDspLimit, -3}},
            {{10, 1}, {20, 0}}},
        DspCounterCase{"wrap",
                       {{0, kDspMode, 2}, {0, kDspLimit, 2}, trig(10), trig(11), trig(12)},
                       {{10, 1}, {11, 2}, {12, 0}}},
        DspCounterCase{"pingPongDirectionSurvivesAModeChange",
                       {{0, kDspMode, 3},
                        {0, kDspLimit, 2},
                        trig(10),
                        trig(11),
                        trig(12),
                        {13, kDspMode, 3},
                        trig(14),
                        trig(15)},
                       // Still counting down after the mode change at 13.
                       {{10, 1}, {11, 2}, {12, 1}, {14, 0}, {15, 1}}},
        DspCounterCase{"pingPongTurnsUpOnlyAtReset",
                       {{0, kDspMode, 3},
                        {0, kDspLimit, 2},
                        trig(10),
                        trig(11),
                        trig(12),
                        {13, kDspReset, 1},
                        trig(14),
                        trig(15)},
                       {{10, 1}, {11, 2}, {12, 1}, {13, 0}, {14, 1}, {15, 2}}},
        DspCounterCase{"unknownModeCountsNothing",
                       {{0, kDspLimit, 1},
                        trig(10),
                        {20, kDspMode, 4},
                        trig(30),
                        trig(40),
                        {50, kDspMode, 0},
                        trig(60)},
                       {{10, 1}, {60, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

// This module has no audio to settle, so it asks for sleep at the end of the same block. The
// events at 0, 40 and 100 lie in the blocks ending at 32, 64 and 128; the blocks ending at 96 and
// 160 hold no event and bring no request.
TEST(DspCounter, SleepsAtTheEndOfEveryBlockItIsWokenIn) {
    Rig r(L"VK_DSPCounter", {.blockSize = 32});
    r->setInt(0, kDspLimit, 1);
    r->setBool(40, kTrigger, true);
    r->setBool(100, kTrigger, true);
    r.run(160);
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{32, 64, 128}));
}

TEST(CountRules, UnboundedStepWrapsRoundThirtyTwoBits) {
    // The direction belongs to the caller and is handed to every step, which may change it.
    bool down = false;
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    EXPECT_EQ(vk::countStep(vk::kCountStep, kMax, 1, down), kMin);
    // The limit of -7 still means one step down, so the smallest value wraps to the largest.
    EXPECT_EQ(vk::countStep(vk::kCountStep, kMin, -7, down), kMax);
    // The bounded modes never pass their limit, so they cannot overflow.
    EXPECT_EQ(vk::countStep(vk::kCountToLimit, kMax, kMax, down), kMax);
    // A count standing at its limit goes to 0 in wrap mode, without a step past the smallest
    // value.
    EXPECT_EQ(vk::countStep(vk::kCountWrap, kMin, kMin, down), 0);
    EXPECT_EQ(vk::countStep(vk::kCountPingPong, kMax - 1, kMax, down), kMax);
    // The direction flips on arriving at the limit, not on the step after it, so the next step can
    // go down at once.
    EXPECT_TRUE(down);
}

}  // namespace
