// The volt/decibel converters through the real module file: the audio pair sample by sample with
// its streaming announcements, the float pair by its sent values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;

using rig::kInf;
using rig::kNaN;

using rig::expectSameBits;

// A NaN in expected stands for a NaN of whatever bits. Every other value must match to the last
// bit, which is why 1 volt expects 5.0239805e-7 and not a rounded 0.
struct Row {
    float input;
    float expected;
};

// The audio pair: all rows in one stream, one sample each.
void checkAudio(const wchar_t* id, const std::vector<Row>& rows) {
    // Output sample i answers input sample i without delay, so the rows can share one stream. Up
    // to 16 rows fit into the single block of 16.
    std::vector<float> samples;
    for (const Row& row : rows) samples.push_back(row.input);
    Rig r(id, {.blockSize = 16});
    r->feedAudio(0, samples);
    r.run(static_cast<int64_t>(samples.size()));
    EXPECT_TRUE(r.instance().guardsIntact());
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "input " << rows[i].input);
        expectSameBits(rows[i].expected, r.output(1)[i]);
    }
}

// The float pair: the value sent for each input, one event group each.
void checkFloat(const wchar_t* id, const std::vector<Row>& rows) {
    // Each row gets a new Rig because the module sends only changed results. In a shared one, a
    // row with the same result as the row before it would send nothing.
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "input " << row.input);
        Rig r(id, {.blockSize = 16});
        r->setFloat(0, 0, row.input);
        r.run(16);
        const auto sent = r.floatValues(1);
        // The run start's initial 0, then the result unless it equals 0.
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent.front(), std::make_pair(int64_t{0}, 0.0f));
        // A lone entry means that the result was 0. For -1000 dB only the initial 0 at sample 0 is
        // sent, and result becomes 0.0f.
        const float result = sent.size() > 1 ? sent.back().second : 0.0f;
        EXPECT_LE(sent.size(), 2u);
        expectSameBits(row.expected, result);
    }
}

// The audio pair lists V2dB first and the float pair lists dB2V first. Each pair must also be
// adjacent in the module's identifier list, and none of the four has a drawing part.
TEST(VoltDbRegistration, EachPairRegistersTogetherInItsOrder) {
    std::vector<std::wstring> names;
    for (const auto& identifier : rig::moduleFile().identifiers()) names.push_back(identifier.name);
    for (const std::vector<std::wstring>& pair :
         {std::vector<std::wstring>{L"VK_V2dB_Audio", L"VK_dB2V_Audio"},
          std::vector<std::wstring>{L"VK_dB2V_Float", L"VK_V2dB_Float"}}) {
        auto first = std::find(names.begin(), names.end(), pair[0]);
        ASSERT_NE(first, names.end());
        // first[1] below reads the next name, so the first name must not be the last of the list.
        ASSERT_NE(first + 1, names.end());
        EXPECT_TRUE(first[1] == pair[1]);
        for (const std::wstring& id : pair) {
            EXPECT_TRUE(rig::moduleFile().hasPart(id, mp::kPartAudio));
            EXPECT_FALSE(rig::moduleFile().hasPart(id, mp::kPartGui));
        }
    }
}

// The audio scale is 2 * log10(volts), a tenth of the usual decibel figure: 0.1 gives 2 * -1 = -2.
// Zero and negative volts give minus infinity. Positive infinity gives the finite 77.06368, which
// is 2 * log10(2) * 128, the level of 2 to the power 128.
TEST(VoltDbAudio, VoltsToDecibels) {
    checkAudio(L"VK_V2dB_Audio", {
                                     {1.0f, 5.0239805e-7f},
                                     {0.1f, -2.0f},
                                     {0.5f, -0.60205954f},
                                     {0.0f, -kInf},
                                     {-0.0f, -kInf},
                                     {-1.0f, -kInf},
                                     {-kInf, -kInf},
                                     {kInf, 77.06368f},
                                 });
}

// The inverse is 10^(x / 2): -2 gives 10^-1 = 0.1 and 0.6 gives 10^0.3, about 1.995. At -100 the
// result 10^-50 is too small for a float and becomes 0, and at 100 the result 10^50 is too large
// and becomes infinity.
TEST(VoltDbAudio, DecibelsToVolts) {
    checkAudio(L"VK_dB2V_Audio", {
                                     {0.0f, 1.0f},
                                     {-2.0f, 0.10000001f},
                                     {0.6f, 1.9952624f},
                                     {-100.0f, 0.0f},
                                     {100.0f, kInf},
                                     {-kInf, 0.0f},
                                     {kInf, kInf},
                                     {kNaN, kNaN},
                                 });
}

// NaN volts are not caught: the logarithm reads the NaN's bits and gives a finite level.
TEST(VoltDbAudio, NanVoltsGiveAFiniteLevel) {
    Rig r(L"VK_V2dB_Audio");
    r->feedAudio(0, {kNaN});
    r.run(1);
    EXPECT_TRUE(std::isfinite(r.output(1)[0])) << r.output(1)[0];
}

TEST(VoltDbAudio, OutputFollowsTheInputOnEveryEventGroup) {
    for (const wchar_t* id : {L"VK_V2dB_Audio", L"VK_dB2V_Audio"}) {
        // The trace needs narrow text. The comparison goes through std::wstring because == on two
        // wchar_t pointers would compare addresses, not characters.
        SCOPED_TRACE(id == std::wstring(L"VK_V2dB_Audio") ? "VK_V2dB_Audio" : "VK_dB2V_Audio");
        Rig r(id, {.blockSize = 64});
        r->feedAudio(0, std::vector<float>(30, 0.5f));  // streams 0 .. 29, static at 30
        r->setStreaming(50, 0, false);                  // the same state again
        r->setStreaming(90, 0, true);
        r->setStreaming(95, 0, true);
        r->setStreaming(110, 0, false);
        r.run(200);
        // The first entry is the run start's announcement and the second answers the input's own
        // start at sample 0. A repeated state is passed on as well, so 50 and 95 appear. Times
        // count from the start of the run, not of the block: 90 lies 26 samples into the second
        // block of 64.
        const std::vector<Rig::Announcement> expected = {
            {0, true}, {0, true}, {30, false}, {50, false}, {90, true}, {95, true}, {110, false}};
        EXPECT_EQ(r.announcements(1), expected);
    }
}

// Static at 30: one more host block from there, then sleep; the routine converts throughout.
TEST(VoltDbAudio, SleepsOneHostBlockAfterTheInputStops) {
    Rig r(L"VK_dB2V_Audio", {.blockSize = 64});
    r->feedAudio(0, std::vector<float>(30, 0.0f));
    r.run(200);
    // The input stops at 30, and one host block of 64 more ends at 94. That sample lies in the
    // block from 64 to 127, so the sleep is recorded at that block's end, 128.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({128}));
    // Zero converts to exactly 1.0, so a sample left at 0 without conversion would fail here.
    for (float v : r.output(1)) expectSameBits(1.0f, v);
}

TEST(VoltDbAudio, BlockCutsDoNotChangeTheSamples) {
    for (const wchar_t* id : {L"VK_V2dB_Audio", L"VK_dB2V_Audio"}) {
        SCOPED_TRACE(id == std::wstring(L"VK_V2dB_Audio") ? "VK_V2dB_Audio" : "VK_dB2V_Audio");
        std::vector<float> input(200);
        for (size_t i = 0; i < input.size(); ++i) {
            // The ramp climbs from -0.99 to about 1.6 and turns positive at i = 77. The volts
            // converter therefore passes through both its minus infinity range and its logarithm,
            // and no input is NaN, which would break the == comparison of the outputs.
            input[i] = 0.01f + 0.013f * static_cast<float>(i) - 1.0f;
        }
        std::vector<std::vector<float>> outputs;
        rig::forEachBlockSize([&](int32_t blockSize) {
            Rig r(id, {.blockSize = blockSize});
            r->feedAudio(0, input);
            // This event repeats the streaming state in the middle of the stream, so it adds a cut
            // at 77 that does not come from the block size.
            r->setStreaming(77, 0, true);
            r.run(220);
            outputs.push_back(r.output(1));
        });
        // The last size run is 4096, which holds all 220 samples in one block. Every other size is
        // compared with that undivided run.
        for (const std::vector<float>& output : outputs) EXPECT_EQ(output, outputs.back());
    }
}

// The float scale is 20 * log10(volts / 10), so 10 volts is the zero level and 1 volt gives -20.
// The smallest positive denormal is treated like zero and gives minus infinity.
TEST(VoltDbFloat, VoltsToDecibels) {
    checkFloat(L"VK_V2dB_Float", {
                                     {10.0f, 5.0239805e-6f},
                                     {1.0f, -20.0f},
                                     {0.0f, -kInf},
                                     {-0.0f, -kInf},
                                     {-3.0f, -kInf},
                                     {std::numeric_limits<float>::denorm_min(), -kInf},
                                 });
}

// The inverse is 10 * 10^(dB / 20): 20 dB gives 10 * 10 = 100 volts. A NaN passes through, unlike
// in the audio volts converter.
TEST(VoltDbFloat, DecibelsToVolts) {
    checkFloat(L"VK_dB2V_Float", {
                                     {0.0f, 10.0f},
                                     {-20.0f, 1.0000001f},
                                     {20.0f, 100.0f},
                                     {-1000.0f, 0.0f},
                                     {1000.0f, kInf},
                                     {kNaN, kNaN},
                                 });
}

// The converted value is compared with the last one sent. The events at 5 and 40 repeat the
// results 10 and 100 and send nothing, while -1000 dB gives 0, which differs from 100 and goes out
// at 50.
TEST(VoltDbFloat, SendsOnlyChangesAtTheEventPosition) {
    Rig r(L"VK_dB2V_Float", {.blockSize = 16});
    r->setFloat(0, 0, 0.0f);
    r->setFloat(5, 0, 0.0f);
    r->setFloat(20, 0, 20.0f);
    r->setFloat(40, 0, 20.0f);
    r->setFloat(50, 0, -1000.0f);
    r.run(64);
    const std::vector<std::pair<int64_t, float>> expected = {
        {0, 0.0f}, {0, 10.0f}, {20, 100.0f}, {50, 0.0f}};
    EXPECT_EQ(r.floatValues(1), expected);
}

// A NaN result differs from everything, itself included, so it is sent on every event group.
TEST(VoltDbFloat, NanIsSentAgainOnEveryEventGroup) {
    Rig r(L"VK_dB2V_Float", {.blockSize = 16});
    r->setFloat(0, 0, kNaN);
    r->setFloat(3, 0, kNaN);
    r->setFloat(30, 0, kNaN);
    r.run(48);
    const auto sent = r.floatValues(1);
    // The four entries are the run start's 0 and one NaN for each event. The indexing below needs
    // exactly this count, so a mismatch ends the test here.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[1].first, 0);
    EXPECT_EQ(sent[2].first, 3);
    EXPECT_EQ(sent[3].first, 30);
    for (size_t i = 1; i < sent.size(); ++i) EXPECT_TRUE(std::isnan(sent[i].second));
}

// No audio pins: the instance sleeps at the end of every block an event woke.
TEST(VoltDbFloat, SleepsBetweenEventGroups) {
    Rig r(L"VK_V2dB_Float", {.blockSize = 16});
    r->setFloat(40, 0, 1.0f);
    r.run(80);
    // The run's first block ends at 16 with a sleep. The event at 40 wakes the block from 32 to
    // 47, which ends with the sleep at 48. No entry at 32 shows that the block between them never
    // ran.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({16, 48}));
}

}  // namespace
