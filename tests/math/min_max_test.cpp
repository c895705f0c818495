// The running minimum/maximum and the per-sample minimum/maximum over a variable set of inputs.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/list_host.h"
#include "rig/rig.h"

namespace {

using rig::bitsOf;
using rig::Rig;

using rig::kBlockSizes;
using rig::kNaN;

// Repeatable pseudo-random samples from a linear congruential generator, whose unsigned arithmetic
// wraps by definition. The shift leaves 24 bits, which a float holds exactly; scaling by 2^-23
// gives 0 up to just below 2, and subtracting 1 moves that to the range from -1 to just below 1.
std::vector<float> noise(size_t count, uint32_t seed) {
    std::vector<float> samples(count);
    for (float& s : samples) {
        seed = seed * 1664525u + 1013904223u;
        s = static_cast<float>(seed >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }
    return samples;
}

// Comparing bit patterns lets a NaN match the same NaN and tells -0.0 from 0.0; comparing floats
// would do neither.
std::vector<uint32_t> bits(const std::vector<float>& samples) {
    std::vector<uint32_t> result;
    for (float s : samples) result.push_back(bitsOf(s));
    return result;
}

// --- VK_MinMax ---------------------------------------------------------------------------------

constexpr int32_t kSignal = 0, kReset = 1, kMin = 2, kMax = 3;

// The expected vectors hold the running extremes after each input sample, so all three vectors of
// a case have the same length.
struct RunningCase {
    const char* name;
    std::vector<float> input;
    std::vector<float> expectedMin;
    std::vector<float> expectedMax;
};

TEST(MinMax, FollowsTheExtremesCountedFromZero) {
    // Both extremes start at 0.0 and not at the first sample, so a constant 0.5 keeps a minimum of
    // 0.0. A comparison with NaN is false, so a NaN sample repeats the previous extremes.
    const std::vector<RunningCase> cases = {
        {"constant positive", {0.5f, 0.5f}, {0.0f, 0.0f}, {0.5f, 0.5f}},
        {"constant negative", {-0.25f, -0.25f}, {-0.25f, -0.25f}, {0.0f, 0.0f}},
        {"mixed",
         {0.5f, -0.25f, 1.0f, 0.25f, -1.0f},
         {0.0f, -0.25f, -0.25f, -0.25f, -1.0f},
         {0.5f, 0.5f, 1.0f, 1.0f, 1.0f}},
        {"NaN changes nothing",
         {0.5f, kNaN, -0.5f, kNaN},
         {0.0f, 0.0f, -0.5f, -0.5f},
         {0.5f, 0.5f, 0.5f, 0.5f}},
        {"NaN first", {kNaN, 0.0f}, {0.0f, 0.0f}, {0.0f, 0.0f}},
        // -0.0 compares equal to the starting 0.0 and does not replace it.
        {"negative zero", {-0.0f}, {0.0f}, {0.0f}},
        {"infinities", {-INFINITY, INFINITY}, {-INFINITY, -INFINITY}, {0.0f, INFINITY}},
    };
    for (const RunningCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(L"VK_MinMax", {.blockSize = 16});
        r->feedAudio(kSignal, c.input);
        // The run is exactly as long as the input, because the outputs are compared below as whole
        // vectors.
        r.run(static_cast<int64_t>(c.input.size()));
        EXPECT_EQ(bits(r.output(kMin)), bits(c.expectedMin));
        EXPECT_EQ(bits(r.output(kMax)), bits(c.expectedMax));
    }
}

TEST(MinMax, ResetTakesEffectAtItsSampleInsideABlock) {
    Rig r(L"VK_MinMax", {.blockSize = 64});
    std::vector<float> input(128, 0.25f);
    // Both extremes are reached early in the first block, so finding them at sample 73 shows that
    // they carried over into the second block.
    input[3] = -0.75f;
    input[5] = 0.875f;
    // Lower than its neighbours on purpose: a maximum of 0.125 at sample 74 can only come from a
    // fresh start, and it rises to 0.25 one sample later.
    input[74] = 0.125f;
    input[80] = -0.5f;
    r->feedAudio(kSignal, input);
    // Sample 74 is offset 10 of the block from 64 to 128, so samples 64 to 73 must still be
    // handled with the old extremes.
    r->setBool(74, kReset, true);
    r.run(128);
    const auto& minimum = r.output(kMin);
    const auto& maximum = r.output(kMax);
    EXPECT_EQ(minimum[73], -0.75f);
    EXPECT_EQ(maximum[73], 0.875f);
    // Sample 74 is the first compared against 0.0 again.
    EXPECT_EQ(minimum[74], 0.0f);
    EXPECT_EQ(maximum[74], 0.125f);
    EXPECT_EQ(maximum[75], 0.25f);
    EXPECT_EQ(minimum[80], -0.5f);
}

TEST(MinMax, OnlyATrueValueResetsAndEachTrueValueResetsAgain) {
    Rig r(L"VK_MinMax", {.blockSize = 32});
    std::vector<float> input(100, 0.0f);
    input[2] = 0.5f;
    // Gives the maximum a new value after the reset at 20, so that the reset at 40 has something
    // to clear.
    input[22] = 0.375f;
    r->feedAudio(kSignal, input);
    r->setBool(10, kReset, false);
    r->setBool(20, kReset, true);
    // The pin is already true and no false came in between, so the reset depends on the value
    // received and not on a rising edge.
    r->setBool(40, kReset, true);
    r.run(100);
    const auto& maximum = r.output(kMax);
    EXPECT_EQ(maximum[15], 0.5f);
    EXPECT_EQ(maximum[20], 0.0f);
    EXPECT_EQ(maximum[39], 0.375f);
    EXPECT_EQ(maximum[40], 0.0f);
    EXPECT_EQ(maximum[99], 0.0f);
}

TEST(MinMax, OutputDoesNotDependOnHowBlocksAreCut) {
    const std::vector<float> input = noise(1000, 7);
    auto runWith = [&](int32_t blockSize, std::vector<int32_t> pattern) {
        Rig r(L"VK_MinMax", {.blockSize = blockSize});
        if (!pattern.empty()) r->setBlockPattern(pattern);
        r->feedAudio(kSignal, input);
        // The resets at 250 and 251 leave a stretch of a single sample between them, and the one
        // at 999 hits the last sample of the run.
        for (int64_t t : {37, 250, 251, 600, 999}) r->setBool(t, kReset, true);
        r->setBool(400, kReset, false);
        r.run(1000);
        EXPECT_TRUE(r.instance().guardsIntact());
        return std::make_pair(bits(r.output(kMin)), bits(r.output(kMax)));
    };
    // In blocks of one sample each event falls on a block start, so the reference needs no cutting
    // inside a block.
    const auto reference = runWith(1, {});
    for (int32_t blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(runWith(blockSize, {}), reference);
    }
    // Uneven block lengths move the events to offsets that the fixed sizes may not reach.
    EXPECT_EQ(runWith(64, {7, 1, 33, 64, 2}), reference);
}

TEST(MinMax, AnnouncesOnEveryCallAndSleepsOneBlockAfterTheLast) {
    Rig r(L"VK_MinMax", {.blockSize = 64});
    std::vector<float> input(100, 0.5f);
    // The input keeps its last sample after it stops. Ending on 0.0 lets the maximum stay at 0.0
    // after the reset at 150; a held 0.5 would raise it again at once.
    input.back() = 0.0f;
    r->feedAudio(kSignal, input);
    r->setBool(150, kReset, true);
    r.run(512);
    using A = Rig::Announcement;
    // The state is announced again even when it has not changed: true twice at sample 0, then
    // false at 100 and once more at the reset.
    const std::vector<A> expected = {{0, true}, {0, true}, {100, false}, {150, false}};
    EXPECT_EQ(r.announcements(kMin), expected);
    EXPECT_EQ(r.announcements(kMax), expected);
    // The reset at 150 lies in the block from 128 to 192. One more full block runs, which fills
    // the buffers with the settled values, and the module sleeps at its end, 256.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{256}));
    // The values survive the input's stopping: no clearing outside a reset.
    EXPECT_EQ(r.output(kMax)[149], 0.5f);
    EXPECT_EQ(r.output(kMax)[150], 0.0f);
    EXPECT_EQ(r.output(kMax)[255], 0.0f);
}

// --- VK_MinMaxIndex ----------------------------------------------------------------------------

constexpr int32_t kLow = 0, kLowNumber = 1, kHigh = 2, kHighNumber = 3, kFirstInput = 4;

std::vector<host::PinDescription> audioInputs(size_t count) {
    return std::vector<host::PinDescription>(count, {mp::kDirectionIn, mp::kTypeAudio});
}

// An input's number is output as a tenth of it, so input 3 reads as about 0.3. The tests compare
// bits, so the expected value has to come from this same float multiplication.
float number(int32_t n) { return static_cast<float>(n) * 0.1f; }

TEST(MinMaxIndex, BindsEachListedAudioInputUnderItsListPosition) {
    using P = host::PinDescription;
    const P audioOut{mp::kDirectionOut, mp::kTypeAudio};
    struct Case {
        std::vector<P> extra;
        std::vector<int32_t> inputIds;
    };
    // An input's id is 4 plus its place in the list, counting the entries that are not bound. In
    // the last case the audio inputs stand at places 1 and 4, which gives ids 5 and 8 and leaves
    // gaps at 6 and 7.
    const std::vector<Case> cases = {
        {{}, {}},
        {{{mp::kDirectionIn, mp::kTypeAudio}}, {4}},
        {{{mp::kDirectionIn, mp::kTypeAudio},
          {mp::kDirectionIn, mp::kTypeAudio},
          {mp::kDirectionIn, mp::kTypeInt}},
         {4, 5}},
        {{{mp::kDirectionIn, mp::kTypeInt},
          {mp::kDirectionIn, mp::kTypeAudio},
          audioOut,
          {mp::kDirectionIn, mp::kTypeFloat},
          {mp::kDirectionIn, mp::kTypeAudio}},
         {5, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra.size());
        Rig r(L"VK_MinMaxIndex", {.extraPins = c.extra});
        std::map<int32_t, P> expected;
        for (int32_t id = 0; id < 4; ++id) expected[id] = audioOut;
        for (int32_t id : c.inputIds) expected[id] = {mp::kDirectionIn, mp::kTypeAudio};
        // Comparing the whole map also shows that the skipped entries are not bound at all.
        EXPECT_EQ(r.instance().boundPins(), expected);
    }
}

// The numbers count the audio inputs from 0 and are turned into output values by number().
struct IndexCase {
    const char* name;
    std::vector<float> inputs;
    float low;
    int32_t lowNumber;
    float high;
    int32_t highNumber;
};

TEST(MinMaxIndex, PicksTheExtremesAndTheLowestNumberOfEach) {
    // Input 0 supplies the starting value, and a later input takes over only when it is strictly
    // lower or higher. In the first case 0.7 on input 2 does not beat 0.7 on input 1, so 1 stays.
    // A NaN on input 0 is never replaced, because no comparison with it is true; a NaN on a later
    // input loses for the same reason.
    const std::vector<IndexCase> cases = {
        {"ties keep the lower number", {0.2f, 0.7f, 0.7f, -0.1f}, -0.1f, 3, 0.7f, 1},
        {"single input", {0.4f}, 0.4f, 0, 0.4f, 0},
        {"single negative input", {-0.4f}, -0.4f, 0, -0.4f, 0},
        {"all equal", {0.3f, 0.3f, 0.3f}, 0.3f, 0, 0.3f, 0},
        {"NaN on a later input is ignored", {0.5f, kNaN, 0.2f}, 0.2f, 2, 0.5f, 0},
        {"NaN on input 0 sticks", {kNaN, 1.0f, -1.0f}, kNaN, 0, kNaN, 0},
        {"last input wins both",
         {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, -0.7f, 0.9f},
         -0.7f,
         7,
         0.9f,
         8},
        {"-0.0 does not beat 0.0", {0.0f, -0.0f}, 0.0f, 0, 0.0f, 0},
    };
    for (const IndexCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rig r(L"VK_MinMaxIndex", {.blockSize = 16, .extraPins = audioInputs(c.inputs.size())});
        for (size_t j = 0; j < c.inputs.size(); ++j) {
            // Two samples are fed and the last is then held, so the checks at 0 and 1 see a
            // streaming input, and the one at 19 sees a held value in the second block of 16.
            r->feedAudio(kFirstInput + static_cast<int32_t>(j), {c.inputs[j], c.inputs[j]});
        }
        r.run(20);
        for (int64_t t : {0, 1, 19}) {
            EXPECT_EQ(bitsOf(r.output(kLow)[t]), bitsOf(c.low));
            EXPECT_EQ(bitsOf(r.output(kLowNumber)[t]), bitsOf(number(c.lowNumber)));
            EXPECT_EQ(bitsOf(r.output(kHigh)[t]), bitsOf(c.high));
            EXPECT_EQ(bitsOf(r.output(kHighNumber)[t]), bitsOf(number(c.highNumber)));
        }
    }
}

TEST(MinMaxIndex, NumbersFollowTheListOrderOfInputsAtAnyPosition) {
    Rig r(L"VK_MinMaxIndex", {.extraPins = {{mp::kDirectionIn, mp::kTypeInt},
                                            {mp::kDirectionIn, mp::kTypeAudio},
                                            {mp::kDirectionOut, mp::kTypeFloat},
                                            {mp::kDirectionIn, mp::kTypeAudio}}});
    // Pins 5 and 7 are the only audio inputs, so they have numbers 0 and 1. The integer at 4 and
    // the output at 6 take up ids but no numbers.
    r->holdAudio(5, 0.1f);
    r->holdAudio(7, 0.9f);
    r.run(8);
    EXPECT_EQ(r.output(kHigh)[7], 0.9f);
    EXPECT_EQ(r.output(kHighNumber)[7], number(1));
    EXPECT_EQ(r.output(kLow)[7], 0.1f);
    EXPECT_EQ(r.output(kLowNumber)[7], 0.0f);
}

TEST(MinMaxIndex, SamplesAreComparedOneByOneWhateverTheBlockCuts) {
    const std::vector<float> a = noise(900, 1), b = noise(900, 2), c = noise(900, 3);
    auto runWith = [&](int32_t blockSize, std::vector<int32_t> pattern) {
        Rig r(L"VK_MinMaxIndex", {.blockSize = blockSize, .extraPins = audioInputs(3)});
        if (!pattern.empty()) r->setBlockPattern(pattern);
        r->feedAudio(4, a);
        r->feedAudio(5, b);
        r->feedAudio(6, c);
        // Streaming stops for one sample while the fed data goes on changing. The expected values
        // below still follow b at 333 and after it, so the outputs must not freeze on a flag
        // change.
        r->setStreaming(333, 5, false);
        r->setStreaming(334, 5, true);
        r.run(900);
        EXPECT_TRUE(r.instance().guardsIntact());
        std::vector<std::vector<uint32_t>> outputs;
        for (int32_t pin = 0; pin < 4; ++pin) outputs.push_back(bits(r.output(pin)));
        return outputs;
    };
    // The run of 900 samples fits in a single block here. This result is checked sample by sample
    // against a plain calculation before it serves as the reference for the other block sizes.
    const auto reference = runWith(4096, {});
    for (size_t i = 0; i < 900; ++i) {
        float low = a[i], high = a[i];
        int32_t lowNumber = 0, highNumber = 0;
        // Strict comparisons in list order, as in the module, so that a tie keeps the lower
        // number.
        if (b[i] > high) high = b[i], highNumber = 1;
        if (b[i] < low) low = b[i], lowNumber = 1;
        if (c[i] > high) high = c[i], highNumber = 2;
        if (c[i] < low) low = c[i], lowNumber = 2;
        // A fatal check stops at the first wrong sample instead of reporting up to 900 of them.
        ASSERT_EQ(reference[0][i], bitsOf(low)) << i;
        ASSERT_EQ(reference[1][i], bitsOf(number(lowNumber))) << i;
        ASSERT_EQ(reference[2][i], bitsOf(high)) << i;
        ASSERT_EQ(reference[3][i], bitsOf(number(highNumber))) << i;
    }
    for (int32_t blockSize : kBlockSizes) {
        SCOPED_TRACE(blockSize);
        EXPECT_EQ(runWith(blockSize, {}), reference);
    }
    EXPECT_EQ(runWith(64, {7, 1, 33, 64, 2}), reference);
}

TEST(MinMaxIndex, StaysAwakeWhileAnyInputStreamsThenSleepsOneBlockAfterGoingStatic) {
    Rig r(L"VK_MinMaxIndex", {.blockSize = 64, .extraPins = audioInputs(2)});
    r->feedAudio(4, std::vector<float>(300, 0.5f));
    // Held from the start, so pin 4 alone keeps the outputs streaming until sample 300.
    r->holdAudio(5, 0.25f);
    r.run(640);
    using A = Rig::Announcement;
    const std::vector<A> expected = {{0, true}, {0, true}, {300, false}};
    for (int32_t pin = 0; pin < 4; ++pin) EXPECT_EQ(r.announcements(pin), expected);
    // The stop at 300 lies in the block from 256 to 320. The next block is filled entirely with
    // held values, and only then, at 384, does the module sleep.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{384}));
    EXPECT_EQ(r.output(kHigh)[383], 0.5f);
    EXPECT_EQ(r.output(kLow)[383], 0.25f);
    EXPECT_EQ(r.output(kLowNumber)[383], number(1));
}

TEST(MinMaxIndex, WithoutInputsOutputsZeroAnnouncesStaticAndSleeps) {
    Rig r(L"VK_MinMaxIndex", {.blockSize = 64});
    // The host buffers start zeroed; poison them to see the routine write its zeros.
    for (int32_t pin = 0; pin < 4; ++pin) std::fill_n(r.instance().audioBuffer(pin), 64, 9.0f);
    r.run(256);
    using A = Rig::Announcement;
    for (int32_t pin = 0; pin < 4; ++pin) {
        SCOPED_TRACE(pin);
        // The run start announces streaming, and at the same sample the module corrects this to
        // static, since no input can change the outputs.
        EXPECT_EQ(r.announcements(pin), (std::vector<A>{{0, true}, {0, false}}));
        for (int64_t t = 0; t < 64; ++t) EXPECT_EQ(bitsOf(r.output(pin)[t]), 0u);
    }
    // The first block is enough to write the zeros, so the module sleeps at its end and the
    // remaining three blocks hold no further call to sleep.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64}));
}

TEST(MinMaxIndex, AnAudioInputListedAtATakenPositionIsLeftOutAndNeverRead) {
    // The host lists an audio input where the outputs' ids 0 to 3 lie, then a real one at 4.
    const host::PinDescription audioIn{mp::kDirectionIn, mp::kTypeAudio};
    const host::PinDescription audioOut{mp::kDirectionOut, mp::kTypeAudio};
    rig::ListHost listHost({audioIn, audioOut, audioOut, audioOut, audioIn}, 8);
    mp::IMpPlugin2& plugin = listHost.open(L"VK_MinMaxIndex");
    EXPECT_EQ(listHost.openResult, 0);
    EXPECT_EQ(listHost.iteratorsReleased, 1);
    using B = rig::ListHost::BoundPin;
    // Id 0 stays bound as an output although the host lists an input there; id 4 is the one entry
    // with the input direction.
    const std::vector<B> expected = {{0, 1, 5}, {1, 1, 5}, {2, 1, 5}, {3, 1, 5}, {4, 0, 5}};
    // A fatal check, since the buffers below are laid out for exactly these five pins.
    ASSERT_EQ(listHost.boundPins(), expected);

    std::vector<std::vector<float>> buffers(5, std::vector<float>(8, 0.0f));
    // Being negative, the held value exposes a wrong read: if buffer 0 counted as an input, its
    // 0.0 would win the high output and the real input would be number 1 instead of 0.
    std::fill(buffers[4].begin(), buffers[4].end(), -0.5f);
    // The plugin is handed plain pointers, so the vectors must neither be resized nor go away
    // before runBlock returns.
    for (int32_t id = 0; id < 5; ++id) EXPECT_EQ(plugin.setBuffer(id, buffers[id].data()), 0);
    // Both events fall on sample 0: the run starts, and pin 4 is then marked as not streaming, so
    // its buffer counts as a held value.
    const mp::HostEvent events[] = {{0, mp::kEventRunStart, -1, 0, nullptr},
                                    {0, mp::kEventStreamingStop, 4, 0, nullptr}};
    plugin.runBlock(8, events, 2);
    for (int32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(buffers[0][i], -0.5f);
        EXPECT_EQ(buffers[1][i], 0.0f);
        EXPECT_EQ(buffers[2][i], -0.5f);
        EXPECT_EQ(buffers[3][i], 0.0f);
    }
}

}  // namespace
