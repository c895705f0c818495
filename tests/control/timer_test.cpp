// The timer through the real module file: every output change at its exact sample whatever the
// host's block size, and the sleep it allows between counts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "control/pin_tables.h"
#include "math/sample_counts.h"
#include "rig/block_sizes.h"
#include "rig/control.h"
#include "rig/rig.h"

namespace {

using rig::BoolValues;
using rig::forEachBlockSize;
using rig::Rig;

using enum vk::timer::Pin;
using enum vk::timer::Unit;
using enum vk::timer::Mode;

// One write to an input pin at an absolute sample time. The single integer field carries the value
// for any pin, so one list can mix triggers with mode, unit and time changes.
struct Event {
    int64_t time;
    int pin;
    // For the trigger, 0 means false and anything else true; for the other pins it is the integer
    // itself and may be negative, as the -5 in negativeTimeCountsAsZero.
    int32_t value;
};

// Queues the events in list order, without sorting them, and runs nothing itself: the caller still
// has to call run.
void schedule(Rig& r, const std::vector<Event>& events) {
    for (const Event& e : events) {
        // The trigger is the one pin written as a bool; mode, unit and both times go in as
        // integers.
        if (e.pin == kTrigger) {
            r->setBool(e.time, e.pin, e.value != 0);
        } else {
            r->setInt(e.time, e.pin, e.value);
        }
    }
}

// Mode, unit and times at sample 0, then the case's own events.
std::vector<Event> setup(int mode, int unit, int32_t a, int32_t b, std::vector<Event> events) {
    // The settings stand before the case's own events, so the timer is configured before its first
    // trigger. A case changes a setting midway by listing the pin again: {50, kTimeA, 20} replaces
    // A at sample 50.
    std::vector<Event> all = {{0, kMode, mode}, {0, kUnit, unit}, {0, kTimeA, a}, {0, kTimeB, b}};
    all.insert(all.end(), events.begin(), events.end());
    return all;
}

// One scenario: the input events, the run length and the output values it must produce. The whole
// list of sent values is compared, so a message that merely repeats the current level fails a case
// just as a missing one does.
struct TimerCase {
    const char* name;
    std::vector<Event> events;
    // Samples to run. Each case runs past its last expected change, so a stray later change is
    // caught too.
    int64_t length;
    // After the run start's false at sample 0.
    BoolValues expected;
    // Matters to the millisecond cases, which use 44100 because a millisecond is then 44.1 samples
    // and the rounding becomes visible.
    float sampleRate = 48000.0f;
};

// A clock started at start: high for a, low for b, until stop (where a false is sent unless the
// output is already low).
BoolValues clockEdges(int64_t start, int64_t a, int64_t b, int64_t stop) {
    // level holds the value to send next, not the one sent last; both the loop step and the
    // closing check rely on that.
    BoolValues edges;
    bool level = true;
    // The step runs after the body has flipped level, so false here means a true was just sent and
    // a is added. For (10, 3, 2, 26) the edges are true at 10, false at 13, true at 15, and so on
    // up to true at 25. With a and b both 0 the loop would never end, so the case with zero times
    // passes 1 and 1, the lengths it expects from the timer.
    for (int64_t t = start; t < stop; t += level ? b : a) {
        edges.emplace_back(t, level);
        level = !level;
    }
    // A false next level means the last edge was a rise, so the stop itself brings the fall: (10,
    // 3, 2, 26) ends with false at 26. For (500, 3000, 2000, 20000) the last edge is the fall at
    // 18500, and the stop adds nothing.
    if (!level) edges.emplace_back(stop, false);
    return edges;
}

// Holds no state: the test body builds a new rig for each block size.
class TimerOutput : public ::testing::TestWithParam<TimerCase> {};

TEST_P(TimerOutput, EveryChangeLandsOnItsSampleAtEveryBlockSize) {
    const TimerCase& c = GetParam();
    // The rig also records the false sent at the run start, so it is put in front here and the
    // cases leave it out.
    BoolValues expected = {{0, false}};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    // The same expected list serves every block size, since output times must not depend on where
    // the blocks are cut. A mismatch is a non-fatal failure, so the remaining sizes still run.
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(L"VK_DSPTimer", {.sampleRate = c.sampleRate, .blockSize = blockSize});
        // All events are queued before the run, including those that fall many blocks later.
        schedule(r, c.events);
        r.run(c.length);
        EXPECT_EQ(rig::boolValues(r, kOutput), expected);
    });
}

// Expected times follow from the trigger sample plus A and B. A retrigger at 60 with A = 100 gives
// 160. In modeChangeWhileHighKeepsTheLevelUntilTheNewModeActs the pulse begins at 30 + 5 = 35,
// where the output is already high and nothing is sent, and ends at 35 + 3 = 38. In
// clockTakesAChangeOfAAtTheNextSwitch A becomes 0 at 12, yet the running high part still ends at
// 13; later high parts last one sample. Writing the same mode again counts as a mode change. The
// case names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Modes, TimerOutput,
    ::testing::Values(
        TimerCase{"onDelayZeroRisesAtTheTriggerSample",
                  setup(kOnDelay, kSamples, 0, 0, {{10, kTrigger, 1}}),
                  40,
                  {{10, true}}},
        TimerCase{"onDelayRisesAfterAAndFallsWithTheTrigger",
                  setup(kOnDelay, kSamples, 100, 0, {{10, kTrigger, 1}, {200, kTrigger, 0}}),
                  300,
                  {{110, true}, {200, false}}},
        TimerCase{"onDelayAcrossBlocks",
                  setup(kOnDelay, kSamples, 5000, 0, {{4000, kTrigger, 1}}),
                  10000,
                  {{9000, true}}},
        TimerCase{"onDelayTriggerFallingEarlyCancels",
                  setup(kOnDelay, kSamples, 100, 0, {{10, kTrigger, 1}, {50, kTrigger, 0}}),
                  300,
                  {}},
        TimerCase{"onDelayRetriggerRestartsTheCount",
                  setup(kOnDelay, kSamples, 100, 0, {{10, kTrigger, 1}, {60, kTrigger, 1}}),
                  300,
                  {{160, true}}},
        TimerCase{"onDelayChangeOfAWhileCountingKeepsTheRunningCount",
                  setup(kOnDelay, kSamples, 100, 0, {{10, kTrigger, 1}, {50, kTimeA, 20}}),
                  300,
                  {{110, true}}},
        TimerCase{"negativeTimeCountsAsZero",
                  setup(kOnDelay, kSamples, -5, 0, {{10, kTrigger, 1}}),
                  40,
                  {{10, true}}},
        TimerCase{"oneMillisecondAt44100IsFortyFourSamples",
                  setup(kOnDelay, kMilliseconds, 1, 0, {{10, kTrigger, 1}}),
                  100,
                  {{54, true}},
                  44100.0f},
        TimerCase{"millisecondsTruncate",
                  setup(kOneShotOnRise, kMilliseconds, 3, 2, {{5, kTrigger, 1}}),
                  400,
                  // 3 ms at 44.1 kHz = 132.3 -> 132; 2 ms = 88.2 -> 88.
                  {{137, true}, {225, false}},
                  44100.0f},
        TimerCase{"offDelayFallsAfterA",
                  setup(kOffDelay, kSamples, 100, 0, {{10, kTrigger, 1}, {50, kTrigger, 0}}),
                  300,
                  {{10, true}, {150, false}}},
        TimerCase{
            "offDelayRiseDuringTheCountKeepsTheOutputHigh",
            setup(kOffDelay, kSamples, 100, 0,
                  {{10, kTrigger, 1}, {50, kTrigger, 0}, {100, kTrigger, 1}, {300, kTrigger, 0}}),
            500,
            {{10, true}, {400, false}}},
        TimerCase{"offDelayRetriggerRestartsTheCount",
                  setup(kOffDelay, kSamples, 100, 0,
                        {{10, kTrigger, 1}, {50, kTrigger, 0}, {120, kTrigger, 0}}),
                  300,
                  {{10, true}, {220, false}}},
        TimerCase{
            "oneShotOnRiseIgnoresRisesWhileBusy",
            setup(kOneShotOnRise, kSamples, 20, 5,
                  {{10, kTrigger, 1}, {12, kTrigger, 1}, {32, kTrigger, 1}, {100, kTrigger, 1}}),
            200,
            {{30, true}, {35, false}, {120, true}, {125, false}}},
        TimerCase{"oneShotWithBZeroGivesOneSample",
                  setup(kOneShotOnRise, kSamples, 3, 0, {{10, kTrigger, 1}}),
                  40,
                  {{13, true}, {14, false}}},
        TimerCase{"oneShotWithZeroDelayRisesAtTheTrigger",
                  setup(kOneShotOnRise, kSamples, 0, 2, {{10, kTrigger, 1}}),
                  40,
                  {{10, true}, {12, false}}},
        TimerCase{"oneShotAcrossBlocks",
                  setup(kOneShotOnRise, kSamples, 4000, 3000, {{100, kTrigger, 1}}),
                  8000,
                  {{4100, true}, {7100, false}}},
        TimerCase{"oneShotReadsBWhenThePulseBegins",
                  setup(kOneShotOnRise, kSamples, 20, 5, {{10, kTrigger, 1}, {15, kTimeB, 2}}),
                  100,
                  {{30, true}, {32, false}}},
        TimerCase{"oneShotOnFallStartsAtTheFall",
                  setup(kOneShotOnFall, kSamples, 20, 5, {{10, kTrigger, 1}, {50, kTrigger, 0}}),
                  200,
                  {{70, true}, {75, false}}},
        TimerCase{"oneShotOnFallNeedsARiseAfterAModeChange",
                  setup(kOneShotOnFall, kSamples, 20, 5,
                        {{10, kTrigger, 1},
                         {20, kMode, kOneShotOnFall},
                         {30, kTrigger, 0},
                         {40, kTrigger, 1},
                         {50, kTrigger, 0}}),
                  200,
                  {{70, true}, {75, false}}},
        TimerCase{"oneShotOnFallIgnoresAFallWhileBusy",
                  setup(kOneShotOnFall, kSamples, 20, 30,
                        {{10, kTrigger, 1},
                         {11, kTrigger, 0},
                         {40, kTrigger, 1},
                         {45, kTrigger, 0},
                         {100, kTrigger, 0}}),
                  200,
                  {{31, true}, {61, false}}},
        TimerCase{
            "toggleFlipsOnEveryTrueUpdate",
            setup(kToggle, kSamples, 0, 0,
                  {{10, kTrigger, 1}, {20, kTrigger, 0}, {30, kTrigger, 1}, {40, kTrigger, 1}}),
            60,
            {{10, true}, {30, false}, {40, true}}},
        TimerCase{
            "toggleEnteredWhileHighSendsNothingFirst",
            setup(kOnDelay, kSamples, 0, 0,
                  {{10, kTrigger, 1}, {20, kMode, kToggle}, {30, kTrigger, 1}, {40, kTrigger, 1}}),
            60,
            {{10, true}, {40, false}}},
        TimerCase{"clockWithAAndBOneAlternatesEverySampleHighFirst",
                  setup(kClock, kSamples, 1, 1, {{10, kTrigger, 1}, {21, kTrigger, 0}}), 40,
                  clockEdges(10, 1, 1, 21)},
        TimerCase{"clockHighForALowForB",
                  setup(kClock, kSamples, 3, 2, {{10, kTrigger, 1}, {26, kTrigger, 0}}), 40,
                  clockEdges(10, 3, 2, 26)},
        TimerCase{"clockAcrossBlocks",
                  setup(kClock, kSamples, 3000, 2000, {{500, kTrigger, 1}, {20000, kTrigger, 0}}),
                  21000, clockEdges(500, 3000, 2000, 20000)},
        TimerCase{"clockWithZeroTimesRunsOneSampleParts",
                  setup(kClock, kSamples, 0, 0, {{10, kTrigger, 1}, {16, kTrigger, 0}}), 40,
                  clockEdges(10, 1, 1, 16)},
        TimerCase{
            "clockTakesAChangeOfAAtTheNextSwitch",
            setup(kClock, kSamples, 3, 2, {{10, kTrigger, 1}, {12, kTimeA, 0}, {23, kTrigger, 0}}),
            40,
            {{10, true},
             {13, false},
             {15, true},
             {16, false},
             {18, true},
             {19, false},
             {21, true},
             {22, false}}},
        TimerCase{"clockRetriggerRestartsHigh",
                  setup(kClock, kSamples, 4, 4,
                        {{10, kTrigger, 1}, {16, kTrigger, 1}, {30, kTrigger, 0}}),
                  40,
                  {{10, true}, {14, false}, {16, true}, {20, false}, {24, true}, {28, false}}},
        TimerCase{"modeChangeWhileHighKeepsTheLevelUntilTheNewModeActs",
                  setup(kOnDelay, kSamples, 0, 0,
                        {{10, kTrigger, 1},
                         {20, kMode, kOneShotOnRise},
                         {20, kTimeA, 5},
                         {20, kTimeB, 3},
                         {30, kTrigger, 1}}),
                  60,
                  {{10, true}, {38, false}}},
        TimerCase{"modeChangeEndsARunningClock",
                  setup(kClock, kSamples, 3, 3, {{10, kTrigger, 1}, {14, kMode, kClock}}),
                  60,
                  {{10, true}, {13, false}}},
        TimerCase{"unknownModeIgnoresTriggers",
                  setup(kOnDelay, kSamples, 0, 0,
                        {{10, kTrigger, 1}, {20, kMode, 7}, {30, kTrigger, 0}, {40, kTrigger, 1}}),
                  60,
                  {{10, true}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Checks the conversion helpers directly, at values that would take far too many samples to reach
// through a running timer.
TEST(TimerTimes, SampleCountsPastThirtyTwoBitsBecomeTheLargestCount) {
    const int32_t largest = std::numeric_limits<int32_t>::max();
    // Floats just below 2^31 lie 128 apart, so 2147483520 is the largest float that fits a signed
    // 32-bit count, and it must come through unchanged.
    EXPECT_EQ(vk::truncateToSampleCount(2147483520.0f), 2147483520);
    // 2^31 is the first float that no longer fits. Casting it straight to int32_t would be
    // undefined behaviour in C++, so the limit has to be applied before the cast.
    EXPECT_EQ(vk::truncateToSampleCount(2147483648.0f), largest);
    EXPECT_EQ(vk::truncateToSampleCount(std::numeric_limits<float>::infinity()), largest);
    // NaN compares false with everything, so a range check alone may let it through; the expected
    // count is 0, not the largest.
    EXPECT_EQ(vk::truncateToSampleCount(std::nanf("")), 0);
    // Negative lengths become 0, the same rule the negativeTimeCountsAsZero case sees at the
    // output.
    EXPECT_EQ(vk::truncateToSampleCount(-1.0f), 0);
    // The fraction is dropped, not rounded: even 0.999 of a sample gives no sample.
    EXPECT_EQ(vk::truncateToSampleCount(0.999f), 0);
    // 2^31 - 1 ms at 48 kHz is about 1.03e11 samples.
    EXPECT_EQ(vk::millisecondsToSamples(static_cast<float>(largest), 48000.0f), largest);
    // 44.1 is cut to 44, which is why the case at 44100 Hz triggered at 10 rises at 54.
    EXPECT_EQ(vk::millisecondsToSamples(1.0f, 44100.0f), 44);
    // A sample rate of 0 gives a count of 0 for any of these times.
    EXPECT_EQ(vk::millisecondsToSamples(5.0f, 0.0f), 0);
}

// The same limit seen from outside: a delay too long for the count must keep the timer waiting,
// not end it.
TEST(TimerTimes, AnOverlongDelayDoesNotFireEarly) {
    // 50 000 s at 48 kHz is 2.4e9 samples: more than a 32-bit count holds. A wrapped or
    // saturated-negative count would fire at once.
    Rig r(L"VK_DSPTimer", {.blockSize = 4096});
    // The 50 000 000 ms themselves fit the 32-bit pin; only the product with the sample rate does
    // not.
    schedule(r, setup(kOnDelay, kMilliseconds, 50000000, 0, {{10, kTrigger, 1}}));
    // About four seconds at 48 kHz, a tiny part of the delay, so any rise in this run is an early
    // one.
    r.run(200000);
    // Only the run start's false may appear.
    EXPECT_EQ(rig::boolValues(r, kOutput), (BoolValues{{0, false}}));
    // The trigger at 10 lies inside the first block of 4096, so the count is already pending when
    // that block ends and even the usual sleep after the first block is absent.
    EXPECT_TRUE(r.sleeps().empty()) << "awake while counting";
}

// Input events and the sample times at which the timer must go to sleep; the output itself is not
// checked here.
struct SleepCase {
    const char* name;
    std::vector<Event> events;
    // Sleep takes effect at a block's end, so these are multiples of 64. An event at sample t that
    // leaves no count pending gives the next multiple above t: 200 gives 256.
    std::vector<int64_t> sleeps;
};

// The parameterised tests register under the prefix Modes/, which keeps them apart from the plain
// test that uses the same suite name below.
class TimerSleep : public ::testing::TestWithParam<SleepCase> {};

// Block size 64: the timer sleeps at the end of every block in which it is at rest, and stays
// awake from a starting trigger to the end of its count.
TEST_P(TimerSleep, SleepsWheneverNoCountIsPending) {
    const SleepCase& c = GetParam();
    Rig r(L"VK_DSPTimer", {.blockSize = 64});
    schedule(r, c.events);
    // Twelve blocks, 768 samples: enough for the latest expected sleep at 640 and for one block or
    // more after it.
    r.run(64 * 12);
    EXPECT_EQ(r.sleeps(), c.sleeps);
}

// Every list begins with 64, because no case triggers before 100 and the first block therefore
// ends at rest. A stop at 600 falls in block 576..639 and gives 640; a mode write at 400 falls in
// 384..447 and gives 448. A block the timer sleeps through adds no entry, so gaps between the
// numbers are either sleep or a running count.
INSTANTIATE_TEST_SUITE_P(
    Modes, TimerSleep,
    ::testing::Values(
        SleepCase{"idleAfterTheFirstBlock", setup(kOnDelay, kSamples, 10, 0, {}), {64}},
        // Woken at 100, rises at 300 (block 256..319).
        SleepCase{"onDelayAwakeUntilItRises",
                  setup(kOnDelay, kSamples, 200, 0, {{100, kTrigger, 1}}),
                  {64, 320}},
        SleepCase{"onDelayCancelledByItsTrigger",
                  setup(kOnDelay, kSamples, 500, 0, {{100, kTrigger, 1}, {200, kTrigger, 0}}),
                  {64, 256}},
        // The pulse ends at 100 + 150 + 100 = 350.
        SleepCase{"oneShotAwakeUntilThePulseEnds",
                  setup(kOneShotOnRise, kSamples, 150, 100, {{100, kTrigger, 1}}),
                  {64, 384}},
        SleepCase{"clockAwakeUntilStopped",
                  setup(kClock, kSamples, 5, 5, {{100, kTrigger, 1}, {600, kTrigger, 0}}),
                  {64, 640}},
        SleepCase{"modeChangeEndsTheCountAndFreesSleep",
                  setup(kClock, kSamples, 5, 5, {{100, kTrigger, 1}, {400, kMode, kClock}}),
                  {64, 448}},
        // Toggling changes no sleep setting: the timer rests between its events.
        SleepCase{"toggleRestsBetweenEvents",
                  setup(kToggle, kSamples, 0, 0, {{100, kTrigger, 1}, {300, kTrigger, 1}}),
                  {64, 128, 320}},
        // Each woken block with no pending count ends in sleep.
        SleepCase{"restingTriggerEdgeWakesOnlyItsBlock",
                  setup(kOnDelay, kSamples, 10, 0, {{100, kTrigger, 0}, {500, kTimeA, 3}}),
                  {64, 128, 512}}),
    [](const auto& info) { return std::string(info.param.name); });

// Looks at both sides of the sleep: blocks are skipped while nothing happens, and the skipped time
// does not shift the count that follows.
TEST(TimerSleep, TriggerWakesASleepingTimerAndTheCountStartsAtItsSample) {
    Rig r(L"VK_DSPTimer", {.blockSize = 64});
    schedule(r, setup(kOneShotOnRise, kSamples, 10, 4, {{1000, kTrigger, 1}}));
    // Stops well before the trigger at 1000, so this part shows the sleeping timer alone.
    r.run(640);
    // Ten blocks have passed, but only the first was processed; the timer slept from 64 on.
    EXPECT_EQ(r.instance().blocksRun(), 1);
    // Continues the same run from 640 to 1280; the trigger wakes block 960..1023.
    r.run(640);
    // The delay counts from the trigger at 1000, not from the start of the woken block at 960:
    // 1000 + 10 = 1010, then 4 samples high.
    EXPECT_EQ(rig::boolValues(r, kOutput), (BoolValues{{0, false}, {1010, true}, {1014, false}}));
    // The pulse ends inside the woken block, so the timer sleeps again at that block's end, 1024.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64, 1024}));
}

}  // namespace
