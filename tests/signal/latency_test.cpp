// The whole-sample latency delay and the latency reporter: delays, the reports the host receives
// and when, and the 8192-sample tail.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

namespace latency {
// Both units have pins named kSignal and kOut, so the namespaces keep them apart. The output is
// pin 3 here but pin 4 in replat.
constexpr int32_t kSignal = 0;
constexpr int32_t kDelay = 1;
constexpr int32_t kReport = 2;
constexpr int32_t kOut = 3;
}  // namespace latency

namespace replat {
constexpr int32_t kSignal = 0;
constexpr int32_t kSamples = 1;
constexpr int32_t kMilliseconds = 2;
constexpr int32_t kUnit = 3;
constexpr int32_t kOut = 4;
}  // namespace replat

// Sample n holds n, so a delay shows directly as n minus the output. Floats hold whole numbers
// exactly up to 16777216, far above the lengths used here, which is why bits can be compared.
std::vector<float> countingRamp(size_t length) {
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n) samples[n] = static_cast<float>(n);
    return samples;
}

// Keeps the order of delivery and repeated values, since the tests check how often a report is
// sent as well as what it says. Deliveries of other kinds are skipped.
std::vector<int32_t> reportedLatencies(Rig& r) {
    std::vector<int32_t> result;
    for (const host::Delivery& d : r.instance().deliveries()) {
        if (d.kind == host::Delivery::Kind::latency) result.push_back(d.samples);
    }
    return result;
}

// The applied value is used twice: as the delay expected in the output and as the one value
// expected in the report.
struct DelayCase {
    const char* name;
    int32_t delay;
    int32_t applied;
};

class LatencyDelay : public testing::TestWithParam<DelayCase> {};

TEST_P(LatencyDelay, DelaysByTheLimitedValueAndReportsIt) {
    const DelayCase& c = GetParam();
    const size_t length = 10000;
    const std::vector<float> input = countingRamp(length);
    Rig r(L"VK_Latency", {.blockSize = 64});
    // With false as the last argument, the streaming state is set by separate setStreaming calls,
    // here once at sample 0 and with no stop afterwards.
    r->feedAudio(latency::kSignal, input, false);
    r->setStreaming(0, latency::kSignal, true);
    r->setInt(0, latency::kDelay, c.delay);
    r->setBool(0, latency::kReport, true);
    r.run(static_cast<int64_t>(length));
    const std::vector<float>& out = r.output(latency::kOut);
    // Until the first input sample emerges, the output has to be plain zero. With a delay of 100,
    // sample 99 is 0 and sample 350 holds 250.
    for (size_t n = 0; n < length; ++n) {
        const float expected =
            n < static_cast<size_t>(c.applied) ? 0.0f : input[n - static_cast<size_t>(c.applied)];
        ASSERT_EQ(bitsOf(out[n]), bitsOf(expected)) << "sample " << n;
    }
    // The delay and the reporting switch are both set at sample 0 and must lead to exactly one
    // report, which carries the limited value and not the requested one.
    EXPECT_EQ(reportedLatencies(r), std::vector<int32_t>{c.applied});
}

// The delay is limited to 0 to 8191. The rows step over both ends, and the extreme integers show
// that limiting does not overflow.
INSTANTIATE_TEST_SUITE_P(
    Delays, LatencyDelay,
    testing::Values(DelayCase{"None", 0, 0}, DelayCase{"Hundred", 100, 100},
                    DelayCase{"Longest", 8191, 8191}, DelayCase{"BeyondLongest", 10000, 8191},
                    DelayCase{"LargestInteger", INT32_MAX, 8191}, DelayCase{"Negative", -5, 0},
                    DelayCase{"SmallestInteger", INT32_MIN, 0}),
    [](const testing::TestParamInfo<DelayCase>& info) { return info.param.name; });

TEST(Latency, ReportsOnlyWhenTheDelayChangesWithReportingOn) {
    Rig r(L"VK_Latency", {.blockSize = 64});
    r->setInt(0, latency::kDelay, 100);
    r->setBool(500, latency::kReport, true);    // switching on reports nothing
    r->setInt(1000, latency::kDelay, 200);      // reported
    r->setInt(1200, latency::kDelay, 200);      // the same value again: reported again
    r->setBool(1500, latency::kReport, false);  // nothing withdrawn
    r->setInt(2000, latency::kDelay, 300);      // not reported
    r.run(3000);
    // The 100 set at sample 0 is absent: reporting was off then, and switching it on later does
    // not make up for it.
    EXPECT_EQ(reportedLatencies(r), (std::vector<int32_t>{200, 200}));
}

TEST(Latency, WithoutTheExtensionNothingIsReportedAndTheDelayWorks) {
    const std::vector<float> input = countingRamp(1000);
    Rig r(L"VK_Latency", {.blockSize = 64, .offerExtension = false});
    r->feedAudio(latency::kSignal, input, false);
    r->setStreaming(0, latency::kSignal, true);
    r->setInt(0, latency::kDelay, 10);
    r->setBool(0, latency::kReport, true);
    r.run(1000);
    EXPECT_TRUE(reportedLatencies(r).empty());
    // Sample 500 less the delay of 10 gives 490, so the signal path does not depend on the
    // extension.
    EXPECT_EQ(bitsOf(r.output(latency::kOut)[500]), bitsOf(490.0f));
}

// The unit sleeps at the end of the first block that is static throughout. The output turns static
// at 9191. With blocks of 64 that is inside 9152 to 9215, so the next block must pass too and the
// sleep comes at 9280; with blocks of 1, sample 9191 is a whole block and the sleep comes at 9192.
struct TailCase {
    int32_t blockSize;
    int64_t sleepAt;
};

class LatencyTail : public testing::TestWithParam<TailCase> {};

// Input stopped at 1000: static on the 8192nd sample after it, 9191, holding that sample's value.
TEST_P(LatencyTail, StaticOnThe8192ndSampleAfterTheStop) {
    const TailCase& c = GetParam();
    const std::vector<float> input = countingRamp(1000);
    Rig r(L"VK_Latency", {.blockSize = c.blockSize});
    r->feedAudio(latency::kSignal, input);
    // The longest delay needs nearly the whole tail: the last input sample, 999, emerges at 999 +
    // 8191 = 9190, one sample before the output turns static. A shorter tail would cut the signal
    // off.
    r->setInt(0, latency::kDelay, 8191);
    r.run(20000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {9191, false}};
    EXPECT_EQ(r.announcements(latency::kOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{c.sleepAt});
    const std::vector<float>& out = r.output(latency::kOut);
    // Sample 9191 reads the input of 1000, the held 999.
    EXPECT_EQ(bitsOf(out[9190]), bitsOf(input[999]));
    for (size_t n = 9191; n < out.size(); ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(999.0f)) << "sample " << n;
    }
}

INSTANTIATE_TEST_SUITE_P(BlockSizes, LatencyTail,
                         testing::Values(TailCase{1, 9192}, TailCase{17, 9214}, TailCase{64, 9280},
                                         TailCase{4096, 16384}));

class LatencyRestart : public testing::TestWithParam<int32_t> {};

TEST_P(LatencyRestart, StartWithinTheTailKeepsStreamingAndStopsTheCountdown) {
    Rig r(L"VK_Latency", {.blockSize = GetParam()});
    r->feedAudio(latency::kSignal, countingRamp(6000), false);
    r->setStreaming(0, latency::kSignal, true);
    r->setStreaming(1000, latency::kSignal, false);
    // Left alone, the stop at 1000 would end the tail at 9191. This start comes earlier and must
    // cancel that countdown; it adds no announcement because the output is still streaming. The
    // stop at 6000 counts afresh and ends at 6000 + 8191 = 14191.
    r->setStreaming(5000, latency::kSignal, true);
    r->setStreaming(6000, latency::kSignal, false);
    r->setInt(0, latency::kDelay, 50);
    r.run(20000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {14191, false}};
    EXPECT_EQ(r.announcements(latency::kOut), expected);
}

// With blocks of 4096 the start at 5000 and the stop at 6000 fall into the same block, so the
// countdown has to be cancelled and begun again within one block.
INSTANTIATE_TEST_SUITE_P(BlockSizes, LatencyRestart, testing::Values(1, 17, 64, 4096));

TEST(Latency, StaticHoldsWhileTheDelayChangesAndTheRingStandsStill) {
    // The tail takes in -n at sample n up to its last sample, 9191; the -1 the buffer carries
    // while the output is static must never enter the ring.
    std::vector<float> input = countingRamp(9192);
    // The input has four stretches: the ramp up to 999, negative values to 9191, -1 to 11999, and
    // the ramp again from 12000. A value in the output thus tells which stretch it came from; the
    // tail itself never contains -1.
    for (size_t n = 1000; n < 9192; ++n) input[n] = -static_cast<float>(n);
    input.resize(12000, -1.0f);
    for (size_t n = 12000; n < 12400; ++n) input.push_back(static_cast<float>(n));
    Rig r(L"VK_Latency", {.blockSize = 64});
    r->feedAudio(latency::kSignal, input, false);
    r->setStreaming(0, latency::kSignal, true);
    r->setStreaming(1000, latency::kSignal, false);
    r->setInt(0, latency::kDelay, 100);
    r->setBool(0, latency::kReport, true);
    // This change arrives while the output is static. It is reported at once, but the held output
    // must not move, and the new delay shows only after the restart at 12000.
    r->setInt(10000, latency::kDelay, 200);
    r->setStreaming(12000, latency::kSignal, true);
    r.run(12400);
    const std::vector<Rig::Announcement> expected = {{0, true}, {9191, false}, {12000, true}};
    EXPECT_EQ(r.announcements(latency::kOut), expected);
    EXPECT_EQ(reportedLatencies(r), (std::vector<int32_t>{100, 200}));
    const std::vector<float>& out = r.output(latency::kOut);
    // At 9191 the delay was still 100, so the held value is that of input 9091, which is -9091.
    for (size_t n = 9191; n < 12000; ++n) ASSERT_EQ(bitsOf(out[n]), bitsOf(-9091.0f)) << n;
    // After the restart the ring resumes right after sample 9191, so the first 200 samples come
    // from the end of the tail.
    for (size_t n = 12000; n < 12200; ++n) {
        // For n = 12000 the index is 8992 and for n = 12199 it is 9191, the last sample the ring
        // took in. Had the ring kept running while static, these reads would return -1.
        ASSERT_EQ(bitsOf(out[n]), bitsOf(input[n - 12000 + 9192 - 200])) << "sample " << n;
    }
    // From here on the delay of 200 reaches back only to samples taken in after the restart,
    // beginning with input 12000.
    for (size_t n = 12200; n < 12400; ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(input[n - 200])) << "sample " << n;
    }
}

// Both the samples and the milliseconds are set in each case, and the unit selects one. In most
// rows the other would give a different latency, so reading the wrong pin shows up.
struct ReportCase {
    const char* name;
    int32_t unit;
    int32_t samples;
    float milliseconds;
    float sampleRate;
    int32_t reported;
};

class RepLatReport : public testing::TestWithParam<ReportCase> {};

TEST_P(RepLatReport, ReportsTheLatencyOfTheChosenUnit) {
    const ReportCase& c = GetParam();
    Rig r(L"VK_RepLat", {.sampleRate = c.sampleRate, .blockSize = 64});
    r->setInt(0, replat::kUnit, c.unit);
    r->setInt(0, replat::kSamples, c.samples);
    r->setFloat(0, replat::kMilliseconds, c.milliseconds);
    r.run(64);
    // Three latency pins are set at sample 0, yet one report is expected: events at the same
    // sample are answered together.
    EXPECT_EQ(reportedLatencies(r), std::vector<int32_t>{c.reported});
}

using rig::kInf;
using rig::kNaN;

// Milliseconds become samples as milliseconds * rate / 1000, cut towards zero: 0.03 at 44100 Hz is
// 1.323 and reports 1. The last row gives 2000000000, just under the largest integer 2147483647,
// while 1.0e9 at 48 kHz goes far beyond it. Converting an out-of-range float to an integer is
// undefined in C++, so the limit has to act before the conversion.
INSTANTIATE_TEST_SUITE_P(
    Units, RepLatReport,
    testing::Values(ReportCase{"Samples", 0, 480, 99.0f, 48000.0f, 480},
                    ReportCase{"NegativeSamples", 0, -3, 10.0f, 48000.0f, 0},
                    ReportCase{"Milliseconds", 1, 7, 10.0f, 48000.0f, 480},
                    ReportCase{"OtherUnitIsMilliseconds", 5, 7, 10.0f, 48000.0f, 480},
                    ReportCase{"MillisecondsTruncate", 1, 0, 0.03f, 44100.0f, 1},
                    ReportCase{"NegativeMilliseconds", 1, 7, -5.0f, 48000.0f, 0},
                    // Not a number reports none; beyond the integer range, the largest integer.
                    ReportCase{"MillisecondsNotANumber", 1, 7, kNaN, 48000.0f, 0},
                    ReportCase{"MillisecondsTooLarge", 1, 7, 1.0e9f, 48000.0f, INT32_MAX},
                    ReportCase{"MillisecondsInfinite", 1, 7, kInf, 48000.0f, INT32_MAX},
                    ReportCase{"MillisecondsMinusInfinity", 1, 7, -kInf, 48000.0f, 0},
                    ReportCase{"MillisecondsJustInRange", 1, 7, 2.0e7f, 100000.0f, 2000000000}),
    [](const testing::TestParamInfo<ReportCase>& info) { return info.param.name; });

TEST(RepLat, ReportsAgainOnEveryLatencyPinEventEvenWithTheSameValue) {
    Rig r(L"VK_RepLat", {.blockSize = 64});
    r->setInt(0, replat::kSamples, 480);
    r->setInt(100, replat::kSamples, 480);
    // The unit is still samples here, so the new milliseconds value has no effect on the latency,
    // yet the event repeats the report of 480. The switch to unit 1 at 400 then gives 3 * 48 =
    // 144.
    r->setFloat(200, replat::kMilliseconds, 3.0f);
    r->setInt(300, replat::kUnit, 0);
    r->setInt(400, replat::kUnit, 1);
    r.run(512);
    EXPECT_EQ(reportedLatencies(r), (std::vector<int32_t>{480, 480, 480, 480, 144}));
}

TEST(RepLat, PassesTheSignalAndFollowsItsStreaming) {
    std::vector<float> input = countingRamp(300);
    Rig r(L"VK_RepLat", {.blockSize = 64, .offerExtension = false});
    r->feedAudio(replat::kSignal, input);
    r->setInt(0, replat::kSamples, 480);
    r.run(1000);
    EXPECT_TRUE(reportedLatencies(r).empty());
    const std::vector<Rig::Announcement> expected = {{0, true}, {0, true}, {300, false}};
    EXPECT_EQ(r.announcements(replat::kOut), expected);
    // The stop at 300 falls inside the block from 256 to 319. The block from 320 to 383 is the
    // first one static throughout, so the sleep comes at 384.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{384});
    const std::vector<float>& out = r.output(replat::kOut);
    // The comparison ends at 384, where the unit goes to sleep. From 300 on the output has to
    // repeat the last input sample, 299.
    for (size_t n = 0; n < 384; ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(input[n < 300 ? n : 299])) << "sample " << n;
    }
}

}  // namespace
