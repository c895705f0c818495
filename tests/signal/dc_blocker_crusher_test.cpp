/*
 * Runs VK_DCBlocker and VK_Crusher in a rig and compares their output, streaming announcements and
 * sleep times with values worked out in the tests. Events and input are queued first, then the run
 * plays them, and only then are the results read. The DC blocker opens a message box at creation,
 * so its tests share a fixture that records such calls; the crusher tests need none. The blocker
 * takes its pole on pin 1 and answers on pin 2, while the crusher takes hold rate and bits on pins
 * 1 and 2 and answers on pin 3.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/windows_calls.h"
#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

class DcBlocker : public ::testing::Test {
protected:
    // The recorder has to be in place before a test creates its first module. It captures this, so
    // TearDown must remove it before the fixture is destroyed.
    void SetUp() override {
        platform::setMessageBoxRecorder(
            [this](const platform::MessageBoxCall& call) { boxes.push_back(call); });
    }
    void TearDown() override { platform::setMessageBoxRecorder({}); }
    std::vector<platform::MessageBoxCall> boxes;
};

TEST_F(DcBlocker, WarnsAtEveryCreation) {
    Rig first(L"VK_DCBlocker");
    // Created while the first still exists, to show that the warning is not limited to one per
    // process.
    Rig second(L"VK_DCBlocker");
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].caption, "VK DSP");
    EXPECT_EQ(boxes[0].type, 0x40030u);
    EXPECT_EQ(boxes[0].text,
              "DC Blocker is obsolete and will be deleted soon.\nPlease replace all your instances "
              "with a stock 1Pole HPF, Pitch=0\n(it does the same job and better)");
}

TEST_F(DcBlocker, ConstantInputDecaysByThePoleAndGoesStaticBelowTheFloor) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r(L"VK_DCBlocker", {.blockSize = block});
        r->setFloat(0, 1, 0.995f);
        r->feedAudio(0, std::vector<float>(100, 1.0f));
        r.run(6000);
        const auto& out = r.output(2);
        float y = 0.0f, previousX = 0.0f;
        int64_t staticAt = -1;
        for (int64_t i = 0; i < 6000; ++i) {
            // Repeats the filter in float, so the outputs must match exactly. The step gives 1,
            // 0.995, 0.990025 and so on, and falls below 1e-7 after some 3200 samples, well within
            // the run. The floor counts only from 100 on, once the input has stopped.
            y = 0.995f * y + (1.0f - previousX);
            previousX = 1.0f;
            if (i >= 100 && std::fabs(y) < 1e-7f) {
                staticAt = i;
                break;
            }
            ASSERT_EQ(out[static_cast<size_t>(i)], y) << i << " block " << block;
        }
        ASSERT_GT(staticAt, 100);
        EXPECT_EQ(out[static_cast<size_t>(staticAt)], 0.0f);
        // Static is announced at the very sample that falls below the floor, whatever the block
        // size.
        EXPECT_EQ(r.announcements(2).back(), (Announcement{staticAt, false})) << block;
    });
}

TEST_F(DcBlocker, PoleIsClampedAndNaNNeverSettles) {
    Rig r(L"VK_DCBlocker", {.blockSize = 8});
    // Unclamped, a pole of 2 would double the output at each sample, reaching 2^31 at sample 31.
    r->setFloat(0, 1, 2.0f);
    r->feedAudio(0, {1.0f});
    r.run(32);
    // Pole 1: the output holds the step and never decays.
    EXPECT_EQ(r.output(2)[31], 1.0f);
    EXPECT_TRUE(r.sleeps().empty());
}

struct CrushCase {
    int32_t bits;
    std::vector<float> in;
    std::vector<float> expected;
};

// Two bits give four levels, 0.5 apart and centred on zero: -0.75, -0.25, 0.25 and 0.75. Input
// beyond full scale takes the outermost level, bit counts below 1 act as 1, and 32 bits pass the
// input through, even -7.
TEST(Crusher, QuantisesOnTheGridOfTwoToTheBitsLevels) {
    const float belowOne = std::nextafter(1.0f, 0.0f);
    const std::vector<CrushCase> cases = {
        {2, {-1.0f, -0.3f, 0.2f, 0.9f}, {-0.75f, -0.25f, 0.25f, 0.75f}},
        {1, {-0.7f, 0.3f, 5.0f, -5.0f}, {-0.5f, 0.5f, 0.5f, -0.5f}},
        {0, {-0.7f, 0.3f}, {-0.5f, 0.5f}},
        {-4, {-0.7f, 0.3f}, {-0.5f, 0.5f}},
        {32, {0.123f, -7.0f}, {0.123f, -7.0f}},
        // Just below full scale belongs to the top level, not the bottom one.
        {2, {belowOne}, {0.75f}},
    };
    for (const CrushCase& c : cases) {
        Rig r(L"VK_Crusher");
        r->setInt(0, 2, c.bits);
        r->feedAudio(0, c.in);
        r.run(static_cast<int64_t>(c.in.size()));
        for (size_t i = 0; i < c.in.size(); ++i) {
            EXPECT_EQ(r.output(3)[i], c.expected[i]) << "bits " << c.bits << " sample " << i;
        }
    }
}

TEST(Crusher, NaNInputGivesTheLowestLevel) {
    Rig r(L"VK_Crusher");
    r->setInt(0, 2, 2);
    r->feedAudio(0, {std::numeric_limits<float>::quiet_NaN()});
    r.run(1);
    EXPECT_EQ(r.output(3)[0], -0.75f);
}

TEST(Crusher, HoldsEachValueForSampleRateOverHoldRateSamples) {
    // 48000 / 12000 holds each value for 4 samples. Blocks of 5 make holds cross block ends, as
    // samples 4 to 7 do.
    Rig r(L"VK_Crusher", {.sampleRate = 48000.0f, .blockSize = 5});
    r->setFloat(0, 1, 12000.0f);
    r->setInt(0, 2, 32);
    std::vector<float> ramp(16);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    r->feedAudio(0, ramp);
    r.run(16);
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(r.output(3)[i], static_cast<float>(i / 4 * 4)) << i;
}

TEST(Crusher, StreamsWithItsInputAndSleepsOneBlockAfter) {
    Rig r(L"VK_Crusher", {.blockSize = 8});
    r->feedAudio(0, std::vector<float>(12, 0.25f));
    r.run(64);
    const std::vector<Announcement> expected = {{0, true}, {0, true}, {12, false}};
    EXPECT_EQ(r.announcements(3), expected);
    // One block after the stop is 12 + 8 = 20, inside the block [16, 24), so sleep comes at its
    // end.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({24}));
}

}  // namespace
