// Range clip/fold with audio-rate limits, and the sign splitter.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

using rig::kBlockSizes;
using rig::kNaN;

// Bit for bit, except that any NaN matches any NaN (its sign and payload are the processor's).
::testing::AssertionResult sameFloat(float actual, float expected) {
    // The choice hangs on expected, so a NaN that should be a number fails, and so does a number
    // that should be NaN. Comparing bits instead of using == also keeps -0 apart from 0, which the
    // zero cases below depend on.
    if (std::isnan(expected) ? std::isnan(actual) : bitsOf(actual) == bitsOf(expected)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << actual << " (bits " << std::hex << bitsOf(actual) << ") instead of " << expected
           << " (bits " << bitsOf(expected) << ")";
}

// --- VK_RngClp ---------------------------------------------------------------------------------

constexpr int32_t kSignal = 0, kLow = 1, kHigh = 2, kMode = 3, kResult = 4;

// One sample of input with its two limits. The mode is not part of the case, because expectRange
// applies one mode to the whole list.
struct RangeCase {
    float x, lo, hi, expected;
};

// Runs every case as one sample of one stream, so a block holds many cases side by side.
void expectRange(int32_t mode, const std::vector<RangeCase>& cases) {
    // Turns the cases into three parallel streams: case i supplies sample i of the signal and of
    // both limits, and its result is read back at output sample i. The limits can therefore change
    // at each sample, as audio-rate inputs may.
    std::vector<float> x, lo, hi;
    for (const RangeCase& c : cases) {
        x.push_back(c.x);
        lo.push_back(c.lo);
        hi.push_back(c.hi);
    }
    Rig r(L"VK_RngClp", {.blockSize = 16});
    // The mode goes in at sample 0 so that the first case is already computed with it.
    r->setInt(0, kMode, mode);
    r->feedAudio(kSignal, x);
    r->feedAudio(kLow, lo);
    r->feedAudio(kHigh, hi);
    r.run(static_cast<int64_t>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        const RangeCase& c = cases[i];
        EXPECT_TRUE(sameFloat(r.output(kResult)[i], c.expected))
            << "mode " << mode << " x " << c.x << " lo " << c.lo << " hi " << c.hi;
    }
}

// The values fit a low limit applied first and a high limit applied last, both with strict
// comparisons. For x 0, lo 0.5, hi -0.5 the low limit gives 0.5 and the high limit then gives
// -0.5. A comparison with NaN is false, so a NaN limit does nothing and a NaN signal passes
// through.
TEST(RngClp, ClipsToTheLimits) {
    expectRange(0, {
                       {0.7f, -0.5f, 0.5f, 0.5f},
                       {-0.9f, -0.5f, 0.5f, -0.5f},
                       {0.2f, -0.5f, 0.5f, 0.2f},
                       {0.5f, -0.5f, 0.5f, 0.5f},
                       {-0.5f, -0.5f, 0.5f, -0.5f},
                       // Crossed limits give the high limit whatever x is.
                       {0.7f, 0.5f, -0.5f, -0.5f},
                       {0.0f, 0.5f, -0.5f, -0.5f},
                       {-0.9f, 0.5f, -0.5f, -0.5f},
                       {kNaN, -0.5f, 0.5f, kNaN},
                       {0.7f, kNaN, 0.5f, 0.5f},
                       {0.2f, kNaN, 0.5f, 0.2f},
                       {-0.9f, -0.5f, kNaN, -0.5f},
                       {0.9f, -0.5f, kNaN, 0.9f},
                       {INFINITY, -1.0f, 1.0f, 1.0f},
                       {-INFINITY, -1.0f, 1.0f, -1.0f},
                       // Equal zeros keep the signal's own zero.
                       {-0.0f, 0.0f, 0.0f, -0.0f},
                       {0.0f, -0.0f, -0.0f, 0.0f},
                   });
}

// A fold mirrors the signal: below lo it becomes lo + lo - x, then above hi it becomes hi + hi -
// x. With limits 0 and 1, -3 turns into 3 and then into 2 - 3 = -1, which is left below the low
// limit. The order shows with crossed limits 1 and 0: 0.5 gives 1.5, then -1.5.
TEST(RngClp, FoldsOnceAtEachLimit) {
    expectRange(1, {
                       {1.25f, 0.0f, 1.0f, 0.75f},
                       {-0.25f, 0.0f, 1.0f, 0.25f},
                       {2.5f, 0.0f, 1.0f, -0.5f},
                       {-3.0f, 0.0f, 1.0f, -1.0f},
                       {0.5f, 0.0f, 1.0f, 0.5f},
                       {1.0f, 0.0f, 1.0f, 1.0f},
                       {0.0f, 0.0f, 1.0f, 0.0f},
                       // Crossed limits are not treated specially.
                       {0.5f, 1.0f, 0.0f, -1.5f},
                       {kNaN, 0.0f, 1.0f, kNaN},
                       {0.0f, 0.1f, 1.0f, (0.1f + 0.1f) - 0.0f},
                       {0.1f, 0.1f, 1.0f, 0.1f},
                       {0.1f, 0.1f, 0.1f, 0.1f},
                   });
}

TEST(RngClp, EveryNonZeroModeFoldsAndZeroClips) {
    // The signal 1.25 tells the two rules apart, as clipping gives 1 and folding 2 - 1.25 = 0.75.
    // The values 7, -1 and the largest int32_t would catch a test for exactly 1, for positive
    // values or for a bounded range.
    for (int32_t mode : {0, 1, 7, -1, 2147483647}) {
        SCOPED_TRACE(mode);
        expectRange(mode, {{1.25f, 0.0f, 1.0f, mode == 0 ? 1.0f : 0.75f}});
    }
}

// Both changes fall inside a single block of 64, so the block has to be computed in pieces. The
// checks read the last sample before each change and the first one after it.
TEST(RngClp, ModeChangeTakesEffectAtItsSample) {
    Rig r(L"VK_RngClp", {.blockSize = 64});
    r->holdAudio(kSignal, 1.25f);
    r->holdAudio(kLow, 0.0f);
    r->holdAudio(kHigh, 1.0f);
    r->setInt(0, kMode, 0);
    r->setInt(30, kMode, 3);
    r->setInt(40, kMode, 0);
    r.run(64);
    const auto& out = r.output(kResult);
    EXPECT_EQ(out[29], 1.0f);
    EXPECT_EQ(out[30], 0.75f);
    EXPECT_EQ(out[39], 0.75f);
    EXPECT_EQ(out[40], 1.0f);
}

TEST(RngClp, WritesNothingUntilTheModeFirstGetsAValue) {
    Rig r(L"VK_RngClp", {.blockSize = 32});
    // A mode value of an unusable size keeps the host's default away and is itself ignored.
    r->setValue(0, kMode, {1, 2});
    r->feedAudio(kSignal, std::vector<float>(64, 0.5f));
    r->holdAudio(kLow, -1.0f);
    r->holdAudio(kHigh, 1.0f);
    // Fills the one-block output buffer with a marker before the run. Samples 0 to 39 must still
    // show 3, across the first block and the first 8 samples of the second, and the signal appears
    // from sample 40, where the first usable mode arrives.
    std::fill_n(r.instance().audioBuffer(kResult), 32, 3.0f);
    r->setInt(40, kMode, 0);
    r.run(64);
    const auto& out = r.output(kResult);
    EXPECT_EQ(out[0], 3.0f);
    EXPECT_EQ(out[31], 3.0f);
    EXPECT_EQ(out[39], 3.0f);
    EXPECT_EQ(out[40], 0.5f);
}

TEST(RngClp, StreamsWhileAnyOfItsInputsStreamsAnnouncingOnEveryCall) {
    Rig r(L"VK_RngClp", {.blockSize = 64});
    r->holdAudio(kSignal, 0.0f);
    r->holdAudio(kLow, -1.0f);
    // Only the high limit is fed as a stream; the other two inputs are held values. The output
    // must count as streaming for these 100 samples and stop at sample 100, where the feed ends.
    r->feedAudio(kHigh, std::vector<float>(100, 0.5f));
    r->setInt(150, kMode, 1);
    r.run(512);
    using A = Rig::Announcement;
    EXPECT_EQ(r.announcements(kResult),
              (std::vector<A>{{0, true}, {0, true}, {100, false}, {150, false}}));
    // The mode event at 150 lies in the block from 128 to 191. One more block of 64 passes before
    // the module sleeps at 256.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{256}));
}

TEST(RngClp, OutputDoesNotDependOnHowBlocksAreCut) {
    // The sine reaches 1.7 in both directions and so passes both limits. The low limit stays
    // between -0.3 and about -0.1 and the high limit between about 0.1 and 0.4, so they never
    // cross, and their different periods of 200 and 150 samples vary the pairs.
    std::vector<float> x(700), lo(700), hi(700);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = std::sin(0.05f * static_cast<float>(i)) * 1.7f;
        lo[i] = -0.3f + 0.001f * static_cast<float>(i % 200);
        hi[i] = 0.4f - 0.002f * static_cast<float>(i % 150);
    }
    auto runWith = [&](int32_t blockSize, std::vector<int32_t> pattern) {
        Rig r(L"VK_RngClp", {.blockSize = blockSize});
        if (!pattern.empty()) r->setBlockPattern(pattern);
        r->feedAudio(kSignal, x);
        r->feedAudio(kLow, lo);
        r->feedAudio(kHigh, hi);
        r->setInt(0, kMode, 0);
        r->setInt(123, kMode, 1);
        // Repeats the mode one sample after the last event, which leaves a piece only one sample
        // long and must not alter the output.
        r->setInt(124, kMode, 1);
        r->setInt(401, kMode, 0);
        r->setInt(555, kMode, -4);
        r.run(700);
        EXPECT_TRUE(r.instance().guardsIntact());
        std::vector<uint32_t> out;
        for (float s : r.output(kResult)) out.push_back(bitsOf(s));
        return out;
    };
    // With blocks of one sample each event sits at the start of a block, so this run needs no
    // cutting inside a block and serves as the reference.
    const auto reference = runWith(1, {});
    for (int32_t blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(runWith(blockSize, {}), reference);
    }
    EXPECT_EQ(runWith(64, {3, 64, 1, 20}), reference);
}

// --- VK_SignSplit ------------------------------------------------------------------------------

constexpr int32_t kSplitSignal = 0, kNegate = 1, kPositive = 2, kNegative = 3;

struct SplitCase {
    float x, positive, negative, negatedNegative;
};

// A zero of either sign goes to both outputs with its sign kept, whereas the side a signal does
// not belong to gets +0. Negation flips that too, so 0.3 gives -0 on the negated negative output.
// The 1e-45 case is a denormal and fails if it is flushed to zero.
TEST(SignSplit, SplitsIntoPositiveAndOptionallyNegatedNegativeParts) {
    const std::vector<SplitCase> cases = {
        {0.3f, 0.3f, 0.0f, -0.0f},
        {-0.3f, 0.0f, -0.3f, 0.3f},
        {0.0f, 0.0f, 0.0f, -0.0f},
        {-0.0f, -0.0f, -0.0f, 0.0f},
        {kNaN, kNaN, kNaN, kNaN},
        {INFINITY, INFINITY, 0.0f, -0.0f},
        {-INFINITY, 0.0f, -INFINITY, INFINITY},
        {1e-45f, 1e-45f, 0.0f, -0.0f},
    };
    std::vector<float> x;
    for (const SplitCase& c : cases) x.push_back(c.x);
    for (bool negate : {false, true}) {
        SCOPED_TRACE(negate);
        Rig r(L"VK_SignSplit", {.blockSize = 16});
        r->setBool(0, kNegate, negate);
        r->feedAudio(kSplitSignal, x);
        r.run(static_cast<int64_t>(x.size()));
        for (size_t i = 0; i < cases.size(); ++i) {
            const SplitCase& c = cases[i];
            SCOPED_TRACE(c.x);
            EXPECT_TRUE(sameFloat(r.output(kPositive)[i], c.positive));
            EXPECT_TRUE(sameFloat(r.output(kNegative)[i], negate ? c.negatedNegative : c.negative));
        }
    }
}

// Nothing is sent to the negate pin before sample 20, so the value at sample 19 also checks that
// an unset pin leaves the negative part as it is.
TEST(SignSplit, NegationTakesEffectAtItsSample) {
    Rig r(L"VK_SignSplit", {.blockSize = 64});
    r->holdAudio(kSplitSignal, -0.25f);
    r->setBool(20, kNegate, true);
    r->setBool(50, kNegate, false);
    r.run(64);
    const auto& negative = r.output(kNegative);
    EXPECT_EQ(negative[19], -0.25f);
    EXPECT_EQ(negative[20], 0.25f);
    EXPECT_EQ(negative[49], 0.25f);
    EXPECT_EQ(negative[50], -0.25f);
}

TEST(SignSplit, AnnouncesBothOutputsWithTheInputsStateOnEveryCall) {
    Rig r(L"VK_SignSplit", {.blockSize = 64});
    r->feedAudio(kSplitSignal, std::vector<float>(70, 0.5f));
    r->setBool(90, kNegate, true);
    r.run(512);
    using A = Rig::Announcement;
    const std::vector<A> expected = {{0, true}, {0, true}, {70, false}, {90, false}};
    EXPECT_EQ(r.announcements(kPositive), expected);
    EXPECT_EQ(r.announcements(kNegative), expected);
    // The event at 90 lies in the block from 64 to 127; after one more block the module sleeps at
    // 192.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{192}));
}

}  // namespace
