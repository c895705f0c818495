// The freezer: pass or hold per sample by the control's sign, both polarities and capture modes,
// and the announcement at the very sample of each switch.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

constexpr int32_t kSignal = 0;
constexpr int32_t kControl = 1;
constexpr int32_t kPolarity = 2;
constexpr int32_t kCapture = 3;
constexpr int32_t kOut = 4;

// 1, 2, 3, ...: every sample differs, and none is 0.
std::vector<float> countingFromOne(size_t length) {
    std::vector<float> samples(length);
    for (size_t n = 0; n < length; ++n) samples[n] = static_cast<float>(n + 1);
    return samples;
}

struct ConstantCase {
    const char* name;
    int32_t polarity;
    int32_t capture;
    float control;
    bool passes;
    float held;
};

class FreezerConstantControl : public testing::TestWithParam<ConstantCase> {};

TEST_P(FreezerConstantControl, PassesOrHoldsFromTheFirstSample) {
    const ConstantCase& c = GetParam();
    const std::vector<float> input = countingFromOne(500);
    Rig r(L"VK_Freezer", {.blockSize = 64});
    r->feedAudio(kSignal, input);
    // The control keeps one value for the whole run, so the state chosen at sample 0 must last
    // through all 500 samples.
    r->holdAudio(kControl, c.control);
    r->setInt(0, kPolarity, c.polarity);
    r->setInt(0, kCapture, c.capture);
    r.run(500);
    const std::vector<float>& out = r.output(kOut);
    for (size_t n = 0; n < out.size(); ++n) {
        ASSERT_EQ(bitsOf(out[n]), bitsOf(c.passes ? input[n] : c.held)) << "sample " << n;
    }
    // The comparison covers order and repeats: two streaming announcements at sample 0 come first,
    // and a hold adds a static one at that same sample, not at the end of the block.
    std::vector<Rig::Announcement> expected = {{0, true}, {0, true}};
    if (!c.passes) expected.push_back({0, false});
    EXPECT_EQ(r.announcements(kOut), expected);
}

using rig::kNaN;

// Polarity 1 passes while the control is above 0; the other polarities listed, 0 and 2, pass while
// it is not. NaN fails the comparison with 0 and so lands on the side of zero. Capture 1 holds the
// sample before the freeze, which is 0 in a fresh instance; captures 0 and 7 hold the first frozen
// sample, here 1.
INSTANTIATE_TEST_SUITE_P(
    Controls, FreezerConstantControl,
    testing::Values(ConstantCase{"PositivePassesWithPolarityOne", 1, 0, 1.0f, true, 0.0f},
                    ConstantCase{"PositiveHoldsWithPolarityZero", 0, 0, 1.0f, false, 1.0f},
                    ConstantCase{"HoldPreviousOfFreshInstanceIsZero", 0, 1, 1.0f, false, 0.0f},
                    ConstantCase{"OtherPolarityActsAsZero", 2, 0, 1.0f, false, 1.0f},
                    ConstantCase{"OtherCaptureHoldsFirstFrozen", 0, 7, 1.0f, false, 1.0f},
                    ConstantCase{"ZeroIsNotPositive", 1, 0, 0.0f, false, 1.0f},
                    ConstantCase{"ZeroPassesWithPolarityZero", 0, 0, 0.0f, true, 0.0f},
                    ConstantCase{"NotANumberIsNotPositive", 1, 0, kNaN, false, 1.0f},
                    ConstantCase{"NotANumberPassesWithPolarityZero", 0, 0, kNaN, true, 0.0f}),
    [](const testing::TestParamInfo<ConstantCase>& info) { return info.param.name; });

// The freeze begins at sample 100, where the counting input holds 101. Capture 0 therefore holds
// 101, while capture 1 holds 100, the last sample passed at index 99.
struct CrossingCase {
    int32_t blockSize;
    int32_t capture;
    float held;
};

class FreezerCrossing : public testing::TestWithParam<CrossingCase> {};

// Control positive, then negative over 100 to 199, then positive again, polarity 1.
TEST_P(FreezerCrossing, EachSwitchIsAnnouncedAtItsOwnSample) {
    const CrossingCase& c = GetParam();
    const std::vector<float> input = countingFromOne(1000);
    // The control is shorter than the signal on purpose: it stops at 300 on a positive value, so
    // the signal keeps passing until its own stop at 1000. The run of 1200 takes in both stops.
    std::vector<float> control(300, 1.0f);
    for (size_t n = 100; n < 200; ++n) control[n] = -1.0f;
    Rig r(L"VK_Freezer", {.blockSize = c.blockSize});
    r->feedAudio(kSignal, input);
    r->feedAudio(kControl, control);
    r->setInt(0, kPolarity, 1);
    r->setInt(0, kCapture, c.capture);
    r.run(1200);
    // The control's stop at 300 reaches the handler, which announces the signal's state.
    const std::vector<Rig::Announcement> expected = {{0, true},   {0, true},   {100, false},
                                                     {200, true}, {300, true}, {1000, false}};
    EXPECT_EQ(r.announcements(kOut), expected);
    const std::vector<float>& out = r.output(kOut);
    // The loop ends at 1000 because input has no element beyond that to compare with.
    for (size_t n = 0; n < 1000; ++n) {
        const bool frozen = n >= 100 && n < 200;
        ASSERT_EQ(bitsOf(out[n]), bitsOf(frozen ? c.held : input[n])) << "sample " << n;
    }
}

// The block size must not move a switch. With blocks of 17, sample 100 is the 16th of its block (5
// * 17 = 85); with 64 it also falls inside a block; with 4096 both switches and both stops share
// one block.
INSTANTIATE_TEST_SUITE_P(BlockSizes, FreezerCrossing,
                         testing::Values(CrossingCase{1, 0, 101.0f}, CrossingCase{17, 0, 101.0f},
                                         CrossingCase{64, 0, 101.0f}, CrossingCase{4096, 0, 101.0f},
                                         CrossingCase{1, 1, 100.0f}, CrossingCase{17, 1, 100.0f},
                                         CrossingCase{64, 1, 100.0f},
                                         CrossingCase{4096, 1, 100.0f}));

TEST(Freezer, PinEventDuringAFreezeAnnouncesTheSignalStateWhileStillHolding) {
    const std::vector<float> input = countingFromOne(1000);
    Rig r(L"VK_Freezer", {.blockSize = 64});
    r->feedAudio(kSignal, input);
    r->holdAudio(kControl, 1.0f);
    r->setInt(0, kPolarity, 0);
    // Polarity 2 acts like 0, so the positive control keeps freezing and the output stays at the
    // captured 1. The pin event alone causes the extra announcement at 300, and it says streaming
    // because the signal still is. The run ends at 1000, before the signal's stop could add
    // another entry.
    r->setInt(300, kPolarity, 2);
    r.run(1000);
    const std::vector<Rig::Announcement> expected = {{0, true}, {0, true}, {0, false}, {300, true}};
    EXPECT_EQ(r.announcements(kOut), expected);
    const std::vector<float>& out = r.output(kOut);
    for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(bitsOf(out[n]), bitsOf(1.0f)) << n;
}

TEST(Freezer, SleepsOneBlockAfterFreezingUnlessAnInputStreams) {
    Rig quiet(L"VK_Freezer", {.blockSize = 64});
    quiet->holdAudio(kSignal, 0.5f);
    quiet->holdAudio(kControl, 1.0f);
    quiet.run(512);
    // The output is static from sample 0, so the first block is wholly static and the sleep comes
    // at its end, 64. A single entry also means that nothing wakes the unit and sends it to sleep
    // again within the 512 samples.
    EXPECT_EQ(quiet.sleeps(), std::vector<int64_t>{64});

    Rig watching(L"VK_Freezer", {.blockSize = 64});
    watching->holdAudio(kSignal, 0.5f);
    // The control is constant in value but streams for 1000 samples, longer than the run. A
    // streaming input could still lift the freeze, so the unit has to stay awake.
    watching->feedAudio(kControl, std::vector<float>(1000, 1.0f));
    watching.run(512);
    EXPECT_TRUE(watching.sleeps().empty());
}

}  // namespace
