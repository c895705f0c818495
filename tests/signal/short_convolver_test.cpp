/*
 * Feeds short signals through the convolver, with its impulse response given as a raw byte blob,
 * and compares the output sample for sample. Two of the tests repeat over several block sizes,
 * since the result must not depend on where block borders fall. Taps and inputs are small integers
 * or simple binary fractions, so floats can be compared exactly.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

// Packs the taps as 4-byte floats in memory order. An extraBytes below 4 leaves a tail too short
// to be another tap.
std::vector<unsigned char> response(const std::vector<float>& taps, size_t extraBytes = 0) {
    std::vector<unsigned char> bytes(taps.size() * 4 + extraBytes, 0xAB);
    std::memcpy(bytes.data(), taps.data(), taps.size() * 4);
    return bytes;
}

std::vector<float> head(const std::vector<float>& v, size_t n) {
    return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(n)};
}

struct ConvCase {
    const char* name;
    std::vector<unsigned char> blob;
    std::vector<float> in;
    std::vector<float> expected;
};

TEST(ShortConv, ResponsesTable) {
    const std::vector<ConvCase> cases = {
        {"builtIn", {}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"tooShort", {1, 2, 3}, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"oneSampleDelay", response({0, 1}), {1, 2, 3, 4}, {0, 1, 2, 3}},
        {"impulse", response({0.5f, 0.25f, 0.125f}), {1, 0, 0, 0, 0}, {0.5f, 0.25f, 0.125f, 0, 0}},
        {"trailingBytesIgnored", response({2.0f}, 2), {1, 3}, {2, 6}},
    };
    for (const ConvCase& c : cases) {
        rig::forEachBlockSize([&](int32_t block) {
            Rig r(L"VK_ShortConv", {.blockSize = block});
            // A blob too short for one 4-byte tap passes the input through. Six bytes hold one
            // tap, 2, and the two left over are dropped.
            r->setValue(0, 1, c.blob);
            r->feedAudio(0, c.in);
            r.run(static_cast<int64_t>(c.in.size()));
            EXPECT_EQ(head(r.output(2), c.in.size()), c.expected) << c.name << " block " << block;
        });
    }
}

TEST(ShortConv, LongBlobUsesItsFirst1024Taps) {
    std::vector<float> taps(1500, 0.0f);
    taps[1023] = 1.0f;
    // This tap lies past the limit: if it were used, the impulse would show again at sample 1200.
    taps[1200] = 1.0f;
    Rig r(L"VK_ShortConv", {.blockSize = 256});
    r->setValue(0, 1, response(taps));
    std::vector<float> in(2048, 0.0f);
    in[0] = 1.0f;
    r->feedAudio(0, in);
    r.run(2048);
    const auto& out = r.output(2);
    EXPECT_EQ(out[1023], 1.0f);
    for (size_t i = 1024; i < 2048; ++i) ASSERT_EQ(out[i], 0.0f) << i;
}

TEST(ShortConv, IdleUntilTheFirstStreamingChangeThenStaticAtTheLthSampleAfterStop) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r(L"VK_ShortConv", {.blockSize = block});
        r->setValue(0, 1, response({0.5f, 0.25f, 0.125f}));
        r->feedAudio(0, {0, 0, 0, 0, 1}, false);
        r->setStreaming(2, 0, true);
        r->setStreaming(5, 0, false);
        r.run(16);
        // The first group's announcement at 0 comes from the new input's initial changed flag.
        const auto announced = r.announcements(2);
        ASSERT_GE(announced.size(), 2u);
        // Three taps and a stop at 5 give 5 + 3 - 1 = 7.
        EXPECT_EQ(announced.back(), (Announcement{7, false})) << block;
        // Static input 1 held from 4 on: samples 5, 6, 7 are the filter's, 7 is held.
        const float held = 0.5f + 0.25f + 0.125f;
        EXPECT_EQ(r.output(2)[7], held);
        EXPECT_EQ(r.output(2)[15], held);
    });
}

TEST(ShortConv, NewResponseWhileStreamingClearsThePendingSums) {
    Rig r(L"VK_ShortConv", {.blockSize = 64});
    r->setValue(0, 1, response({1.0f, 1.0f, 1.0f}));
    r->feedAudio(0, {1, 0, 0, 0, 0, 0});
    // With the old sums kept, samples 1 and 2 would be 1; with the old input kept under the new
    // taps, sample 1 would be 2.
    r->setValue(1, 1, response({0.0f, 2.0f}));
    r.run(6);
    EXPECT_EQ(head(r.output(2), 6), std::vector<float>({1, 0, 0, 0, 0, 0}));
}

}  // namespace
