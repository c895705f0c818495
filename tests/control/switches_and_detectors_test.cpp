// The audio switch, the off-delay selector, the zero-crossing detector and the block-size
// reporter through the real module file.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/control.h"
#include "rig/rig.h"
#include "sdk/dsp_host.h"
#include "sdk/plugin.h"

namespace {

using rig::Announcements;
using rig::forEachBlockSize;
using rig::IntValues;
using rig::kRunStart;
using rig::Rig;

const float kNan = std::numeric_limits<float>::quiet_NaN();

// 1, 2, 3, …: every sample tells where it came from.
std::vector<float> ramp(int64_t length, float start = 1.0f) {
    // Starts at 1 by default, so a 0 in an output can't be mistaken for a sample of the ramp.
    std::vector<float> samples;
    for (int64_t i = 0; i < length; ++i) samples.push_back(start + static_cast<float>(i));
    return samples;
}

// A signal that is high over [from, to) and 0 elsewhere, length samples long.
std::vector<float> gate(int64_t length, std::vector<std::pair<int64_t, int64_t>> high) {
    // The intervals must lie within the length, as the samples are written without a range check.
    std::vector<float> samples(static_cast<size_t>(length), 0.0f);
    for (auto [from, to] : high) {
        for (int64_t t = from; t < to; ++t) samples[static_cast<size_t>(t)] = 1.0f;
    }
    return samples;
}

// --- Audio switch ---------------------------------------------------------------------------

constexpr int kSwitchSignal = 0, kSwitchOn = 1, kSwitchOut = 2;

// Besides the values, this fixes the announcements: switching announces in both directions, while
// the input's own changes count just when the switch is on.
TEST(AudioSwitch, PassesWhileOnAndAnnouncesAtEveryEventAtEveryBlockSize) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_AudioSwitch", {.blockSize = blockSize});
        r->feedAudio(kSwitchSignal, ramp(100));
        r->setBool(0, kSwitchOn, true);
        r->setBool(30, kSwitchOn, false);
        r->setBool(60, kSwitchOn, true);
        r->setBool(120, kSwitchOn, false);
        r.run(150);
        const std::vector<float>& out = r.output(kSwitchOut);
        for (int64_t t = 0; t < 150; ++t) {
            const bool on = t < 30 || (t >= 60 && t < 120);
            // The ramp ends at 100 and the input then holds its last value, so while the switch is
            // on, sample 110 still expects 100.
            const float expected = on ? static_cast<float>(std::min<int64_t>(t, 99) + 1) : 0.0f;
            EXPECT_EQ(out[static_cast<size_t>(t)], expected) << t;
        }
        // At 0 both steps announce: the on value and the input's first streaming state. The
        // input stopping at 100 while on is announced there; while off it would not be.
        const Announcements expected = {kRunStart,  {0, true},    {0, true},   {30, false},
                                        {60, true}, {100, false}, {120, false}};
        EXPECT_EQ(r.announcements(kSwitchOut), expected);
    });
}

TEST(AudioSwitch, InputStartingToStreamWhileOnIsAnnouncedAtItsEvent) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_AudioSwitch", {.blockSize = blockSize});
        // The false leaves the streaming state to the calls below, so the values arrive from the
        // start but count as static until 50.
        r->feedAudio(kSwitchSignal, ramp(200), false);
        r->setStreaming(0, kSwitchSignal, false);
        r->setBool(0, kSwitchOn, true);
        r->setStreaming(50, kSwitchSignal, true);
        r->setBool(80, kSwitchOn, false);
        // The switch has been off since 80, so this change must not appear in the list.
        r->setStreaming(90, kSwitchSignal, false);
        r.run(100);
        const Announcements expected = {kRunStart, {0, false}, {0, false}, {50, true}, {80, false}};
        EXPECT_EQ(r.announcements(kSwitchOut), expected);
    });
}

// --- Off-delay selector -----------------------------------------------------------------------

constexpr int kInputA = 0, kInputB = 1, kHold = 2, kGate = 3, kSelectOut = 4;
// Input A is held at a value below 1 that is no whole number, so it can't be confused with B,
// which is the ramp 1, 2, 3 and so on.
constexpr float kA = 0.25f;

// A hold time set at the given sample; a case may set several, and one without entries runs on the
// module's initial value.
struct HoldChange {
    int64_t time;
    float milliseconds;
};

// One run of the selector. The gate's length is the length of the run, and takesB lists where the
// output must follow B, hold included.
struct OffDelayCase {
    const char* name;
    std::vector<float> gate;
    std::vector<HoldChange> holds;
    // The samples [from, to) that take B; all others take A.
    std::vector<std::pair<int64_t, int64_t>> takesB;
    float sampleRate = 48000.0f;
};

class OffDelayOutput : public ::testing::TestWithParam<OffDelayCase> {};

TEST_P(OffDelayOutput, FollowsBThroughTheHoldAtEveryBlockSize) {
    const OffDelayCase& c = GetParam();
    const auto length = static_cast<int64_t>(c.gate.size());
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(L"VK_OFFDelay", {.sampleRate = c.sampleRate, .blockSize = blockSize});
        r->holdAudio(kInputA, kA);
        r->feedAudio(kInputB, ramp(length));
        r->feedAudio(kGate, c.gate);
        // The hold is read at a rise of the gate, so a change between rises is sent here but shows
        // up later.
        for (const HoldChange& h : c.holds) r->setFloat(h.time, kHold, h.milliseconds);
        r.run(length);
        const std::vector<float>& out = r.output(kSelectOut);
        for (int64_t t = 0; t < length; ++t) {
            bool b = false;
            // The intervals are joined, so a sample inside one of them expects B.
            for (auto [from, to] : c.takesB) b = b || (t >= from && t < to);
            const float expected = b ? static_cast<float>(t + 1) : kA;
            // Stops at the first wrong sample, which keeps a shifted hold from reporting up to
            // 20000 mismatches.
            ASSERT_EQ(out[static_cast<size_t>(t)], expected) << "sample " << t;
        }
    });
}

// Takes the samples by value, so the caller's gate stays as it was; the index must lie inside it.
std::vector<float> withNan(std::vector<float> samples, size_t at) {
    samples[at] = kNan;
    return samples;
}

// B is taken while the gate is high and for the hold after it falls. At 48 kHz, 1 ms is 48
// samples: a fall at 20 would end at 68, but the rise at 40 loads the hold again and the fall at
// 45 ends it at 93. A hold of 0.5 ms set at 15, while the gate is high, leaves the first end at 30
// + 48 = 78 and gives 210 + 24 = 234 after the next rise. NaN and negative holds act as 0, and
// holds too long to count keep B to the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, OffDelayOutput,
    ::testing::Values(
        OffDelayCase{
            "holdZeroIsExactlyTheGate", gate(120, {{10, 30}, {60, 65}}), {}, {{10, 30}, {60, 65}}},
        OffDelayCase{"tenMillisecondsAt48kHzIs480Samples",
                     gate(1200, {{10, 110}}),
                     {{0, 10.0f}},
                     {{10, 590}}},
        OffDelayCase{
            "riseDuringTheHoldReloadsIt", gate(200, {{10, 20}, {40, 45}}), {{0, 1.0f}}, {{10, 93}}},
        OffDelayCase{"holdChangedWhileHighAppliesFromTheNextRise",
                     gate(400, {{10, 30}, {200, 210}}),
                     {{0, 1.0f}, {15, 0.5f}},
                     {{10, 78}, {200, 234}}},
        OffDelayCase{"holdChangedDuringTheHoldKeepsTheRunningCount",
                     gate(400, {{10, 30}, {200, 210}}),
                     {{0, 1.0f}, {40, 0.0f}},
                     {{10, 78}, {200, 210}}},
        OffDelayCase{"negativeHoldCountsAsZero", gate(100, {{10, 20}}), {{0, -3.0f}}, {{10, 20}}},
        OffDelayCase{"millisecondsTruncate",
                     gate(200, {{10, 20}}),
                     // 0.5 ms at 44.1 kHz is 22.05 samples: 22.
                     {{0, 0.5f}},
                     {{10, 42}},
                     44100.0f},
        OffDelayCase{"nanGateIsLow", withNan(gate(100, {{10, 20}}), 15), {}, {{10, 15}, {16, 20}}},
        OffDelayCase{"nanHoldIsNoHold", gate(100, {{10, 20}}), {{0, kNan}}, {{10, 20}}},
        OffDelayCase{"overlongHoldKeepsB", gate(20000, {{10, 20}}), {{0, 1e30f}}, {{10, 20000}}},
        OffDelayCase{"infiniteHoldKeepsB",
                     gate(20000, {{10, 20}}),
                     {{0, std::numeric_limits<float>::infinity()}},
                     {{10, 20000}}}),
    [](const auto& info) { return std::string(info.param.name); });

// True is announced at once, at the rise or at an input's streaming change; false has to wait for
// the end of a piece that finishes on A.
TEST(OffDelay, AnnouncesStreamingAtTheRiseAndStaticAfterAPieceEndingOnA) {
    // The static announcements fall at the end of a piece, here the host's blocks of 64.
    Rig r(L"VK_OFFDelay", {.blockSize = 64});
    r->holdAudio(kInputA, kA);
    r->feedAudio(kInputB, ramp(400));
    // The rise at 100 announces true, and the block ending at 192 is the first to finish on A
    // again. The gate stopping at 300 and B stopping at 400 each bring another true, followed by
    // false at the next block end. Sleep comes one block after the last one, at 448 + 64 = 512.
    r->feedAudio(kGate, gate(300, {{100, 150}}));
    r.run(64 * 12);
    const Announcements expected = {kRunStart,    {0, true},    {64, false},
                                    {100, true},  {192, false}, {300, true},
                                    {320, false}, {400, true},  {448, false}};
    EXPECT_EQ(r.announcements(kSelectOut), expected);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{512});
}

// With the gate held high no piece ends on A, so the false that would lead to sleep never comes,
// even though all three audio inputs are static.
TEST(OffDelay, StaticHighGateKeepsTheOutputStreamingAndTheModuleAwake) {
    Rig r(L"VK_OFFDelay", {.blockSize = 64});
    r->holdAudio(kInputA, kA);
    r->holdAudio(kInputB, 0.75f);
    r->holdAudio(kGate, 1.0f);
    r.run(64 * 10);
    EXPECT_EQ(r.announcements(kSelectOut), (Announcements{kRunStart, {0, true}}));
    EXPECT_TRUE(r.sleeps().empty());
    EXPECT_EQ(r.output(kSelectOut).back(), 0.75f);
}

// --- Zero-crossing detector -------------------------------------------------------------------

constexpr int kZxSignal = 0, kZxDirection = 1, kZxOut = 2;

// One run of the detector: direction 0 looks for rises, 1 for falls and 2 for both. The pulses are
// the samples at which the output must be 1.
struct CrossingCase {
    const char* name;
    int32_t direction;
    std::vector<float> signal;
    std::vector<int64_t> pulses;
};

class ZeroCrossingOutput : public ::testing::TestWithParam<CrossingCase> {};

// The output is compared as a list of pulse positions, so a missing, late or doubled pulse shows
// in one comparison.
TEST_P(ZeroCrossingOutput, PulsesAtTheCrossingSampleAtEveryBlockSize) {
    const CrossingCase& c = GetParam();
    forEachBlockSize([&](int32_t blockSize) {
        Rig r(L"VK_ZXDet", {.blockSize = blockSize});
        r->setInt(0, kZxDirection, c.direction);
        r->feedAudio(kZxSignal, c.signal);
        // The 20 samples after the signal would show a pulse wrongly raised once the input holds
        // its last value.
        const auto length = static_cast<int64_t>(c.signal.size()) + 20;
        r.run(length);
        std::vector<int64_t> pulses;
        const std::vector<float>& out = r.output(kZxOut);
        for (int64_t t = 0; t < length; ++t) {
            const float v = out[static_cast<size_t>(t)];
            if (v == 1.0f) pulses.push_back(t);
            EXPECT_TRUE(v == 0.0f || v == 1.0f) << t;
        }
        EXPECT_EQ(pulses, c.pulses);
    });
}

// A crossing needs two neighbouring samples of opposite sign, and the pulse falls on the second.
// In -0.5, 0, 0.5 neither pair qualifies, so there is none. The state before the first sample is
// not negative, so 0.5 at sample 0 is no rise. NaN breaks the pair on both sides: of -0.5, NaN,
// 0.5, NaN, -0.5, 0.5 just the last two count, at sample 5.
INSTANTIATE_TEST_SUITE_P(
    Cases, ZeroCrossingOutput,
    ::testing::Values(CrossingCase{"risingOnTheSampleAfter", 0, {-0.5f, 0.5f}, {1}},
                      CrossingCase{"exactZeroIsNoCrossing", 0, {-0.5f, 0.0f, 0.5f}, {}},
                      CrossingCase{"firstSampleHasNoNegativePast", 0, {0.5f, -0.5f, 0.5f}, {2}},
                      CrossingCase{"falling", 1, {0.5f, -0.5f, 0.5f, -0.5f}, {1, 3}},
                      CrossingCase{"both", 2, {0.5f, -0.5f, 0.5f, -0.5f}, {1, 2, 3}},
                      CrossingCase{"unknownDirectionNever", 3, {0.5f, -0.5f, 0.5f, -0.5f}, {}},
                      CrossingCase{"nanBeforeOrAfterIsNoCrossing",
                                   2,
                                   {-0.5f, kNan, 0.5f, kNan, -0.5f, 0.5f},
                                   {5}}),
    [](const auto& info) { return std::string(info.param.name); });

// A piece that holds a pulse still has to fall back to 0 afterwards, so the output may not be
// announced static until a piece without one has passed.
TEST(ZeroCrossing, PulseOnAPiecesLastSampleKeepsTheOutputStreamingIntoTheNextPiece) {
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_ZXDet", {.blockSize = blockSize});
        // Ten negative samples and then 0.5 put the one crossing at sample 10.
        std::vector<float> signal(10, -0.5f);
        signal.push_back(0.5f);
        r->feedAudio(kZxSignal, signal, false);
        r->setStreaming(0, kZxSignal, true);
        // Static from 10, where the crossing is; the value at 11 makes sample 10 a piece.
        r->setStreaming(10, kZxSignal, false);
        r->setInt(11, kZxDirection, 0);
        r.run(4096 * 2);
        // The piece starting at 11 runs to the end of its block. For blocks of 4 that is (11 / 4 +
        // 1) * 4 = 12, for blocks of 64 it is 64.
        const int64_t firstPieceEndWithoutPulse = (11 / blockSize + 1) * blockSize;
        const Announcements expected = {
            kRunStart, {0, true}, {10, true}, {firstPieceEndWithoutPulse, false}};
        EXPECT_EQ(r.announcements(kZxOut), expected);
        const std::vector<float>& out = r.output(kZxOut);
        for (size_t t = 0; t < out.size(); ++t) EXPECT_EQ(out[t], t == 10 ? 1.0f : 0.0f) << t;
    });
}

// The signal ends at 3, inside the first block, and true is announced there once more before the
// block end settles the output.
TEST(ZeroCrossing, StaticInputSettlesAndSleeps) {
    Rig r(L"VK_ZXDet", {.blockSize = 64});
    r->feedAudio(kZxSignal, {-0.5f, 0.5f, -0.5f});
    r.run(64 * 4);
    // Static after the first block's piece from 3 on; asleep one block after that.
    EXPECT_EQ(r.announcements(kZxOut),
              (Announcements{kRunStart, {0, true}, {3, true}, {64, false}}));
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{128});
}

// --- Block-size reporter ----------------------------------------------------------------------

TEST(BlockSize, SendsTheBlockSizeFromTheOpenStepAndAgainAtRunStart) {
    // The value is sent twice, once while the module is opened and once when the run starts. Both
    // carry time 0, so the check before the first block is what tells the two apart.
    forEachBlockSize([](int32_t blockSize) {
        Rig r(L"VK_BlockSize", {.blockSize = blockSize});
        EXPECT_EQ(r.intValues(0), (IntValues{{0, blockSize}})) << "before the first block";
        r.run(static_cast<int64_t>(blockSize) * 3);
        EXPECT_EQ(r.intValues(0), (IntValues{{0, blockSize}, {0, blockSize}}));
        // Three blocks are run and just the first ends in a sleep request, as nothing wakes the
        // module later.
        EXPECT_EQ(r.sleeps(), std::vector<int64_t>{blockSize});
    });
}

// A host whose block size is 0, which the host stand-in never offers.
class ZeroBlockHost final : public mp::DspHost {
public:
    // Answers for the DSP host interface alone and clears the pointer for other ids, so a caller
    // never reads a stale one.
    int32_t queryInterface(const mp::Guid& iid, void** object) override {
        *object = iid == mp::kDspHostIid ? static_cast<mp::DspHost*>(this) : nullptr;
        return *object != nullptr ? mp::kOk : mp::kNoSupport;
    }
    // The host is a local variable of the test, so references are not counted and releasing one
    // must not delete it.
    int32_t addReference() override { return 1; }
    int32_t releaseReference() override { return 1; }
    int32_t querySampleRate(float* sampleRate) override {
        *sampleRate = 48000.0f;
        return mp::kOk;
    }
    int32_t queryBlockSize(int32_t* blockSize) override {
        *blockSize = 0;
        return mp::kOk;
    }
    // The one call that leaves a trace; the test reads the counter afterwards.
    int32_t deliverPinValue(int32_t, int32_t, int32_t, const void*) override {
        ++valuesDelivered;
        return mp::kOk;
    }
    int32_t deliverPinStreaming(int32_t, int32_t, bool) override { return mp::kOk; }
    int32_t requestSleep() override { return mp::kOk; }
    int32_t postToGui(int32_t, int32_t, const void*) override { return mp::kOk; }
    // Iterators and shared memory are refused, while the other notifications are accepted and
    // dropped.
    int32_t makePinIterator(mp::HostPinIterator**) override { return mp::kFail; }
    int32_t obtainSharedMemory(const wchar_t*, float, int32_t, void**, bool*) override {
        return mp::kFail;
    }
    mp::DspHostExtension* queryExtension() override { return nullptr; }

    int valuesDelivered = 0;
};

TEST(BlockSize, ZeroAtOpenSendsNothing) {
    // Declared before the instance, so it still exists when the instance is released at the end.
    ZeroBlockHost host;
    mp::IMpInstance* instance = nullptr;
    // Makes the instance straight from the module's factory, since this host takes the place of
    // the rig.
    ASSERT_EQ(
        rig::moduleFile().factory().makeInstance(L"VK_BlockSize", mp::kPartAudio, &host, &instance),
        mp::kOk);
    void* plugin = nullptr;
    ASSERT_EQ(instance->queryInterface(mp::kPluginIid, &plugin), mp::kOk);
    // Opening succeeds even with a block size of 0; the value is just not sent.
    EXPECT_EQ(static_cast<mp::IMpPlugin2*>(plugin)->open(), mp::kOk);
    EXPECT_EQ(host.valuesDelivered, 0);
    // The interface query handed out a reference of its own, so the plugin and the instance are
    // each released once.
    static_cast<mp::IMpPlugin2*>(plugin)->releaseReference();
    instance->releaseReference();
}

}  // namespace
