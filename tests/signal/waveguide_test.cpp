/*
 * Drives a delay-line resonator with single pulses, ramps and extreme values, and compares its
 * output with small models computed here in the same float arithmetic. A pulse makes the line's
 * length visible as the sample where it comes out, and a feedback loop shows gains as the height
 * of the following passes. The module takes two lookup tables from a shared memory pool by name
 * and rate, so a test can let it fill them, hand it prepared ones or have its requests refused.
 * The pool is created before the rig that uses it and outlives it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "rig/block_sizes.h"
#include "rig/rig.h"
#include "signal/pin_tables.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

using vk::waveguide::Pin;
using enum vk::waveguide::Pin;

// 1024 rows of 1024 floats at 4 bytes are 0x400000 bytes. The pool is asked with this size, and a
// table of another size under the same name makes it refuse.
constexpr int32_t kTableBytes = 0x400000;
constexpr int32_t kGrid = 1024;
// These must match the names the module asks for, or the tests would prepare and inspect tables it
// does not use.
const wchar_t* const kCorrectionName = L"VK DWG PCORR TABLE";
const wchar_t* const kScaleName = L"VK DWG FBSCAL TABLE";
using rig::kInf;
using rig::kNaN;

// Filling the tables is the slow part of an open: the tests that do not look at them share one
// pool, so only the first instance fills.
host::SharedMemoryPool& commonPool() {
    // The static keeps the filled tables alive from one test to the next, so a test that writes
    // into tables must bring a pool of its own.
    static host::SharedMemoryPool pool;
    return pool;
}

Rig waveguide(int32_t blockSize = 64, host::SharedMemoryPool* pool = &commonPool(),
              float sampleRate = 48000.0f) {
    Rig r(L"VK_DWG", {.sampleRate = sampleRate, .blockSize = blockSize, .sharedMemory = pool});
    // Tests that switch the module off or on later queue that at a later time, after this change
    // at 0.
    r->setBool(0, kEnable, true);
    return r;
}

// 1 at sample at, 0 elsewhere; the input streams until one sample after the pulse, then holds 0.
std::vector<float> pulseAt(int64_t at) {
    // The pulse takes index at and a closing 0 follows it, hence two more than at. Without that 0
    // the pulse's value would be held.
    std::vector<float> samples(static_cast<size_t>(at + 2), 0.0f);
    samples[static_cast<size_t>(at)] = 1.0f;
    return samples;
}

std::vector<int64_t> nonZeroSamples(const std::vector<float>& out) {
    std::vector<int64_t> positions;
    for (size_t i = 0; i < out.size(); ++i) {
        // A NaN counts as non-zero here, so one in the output fails a comparison of positions;
        // -0.0 counts as zero.
        if (out[i] != 0.0f) positions.push_back(static_cast<int64_t>(i));
    }
    return positions;
}

const float* tableOf(host::SharedMemoryPool& pool, const wchar_t* name, float rate) {
    const host::SharedMemoryPool::Answer answer = pool.obtain(name, rate, kTableBytes);
    // The table must exist already. If this request had created it, mustFill would be set and the
    // contents would mean nothing.
    EXPECT_FALSE(answer.mustFill);
    return static_cast<const float*>(answer.address);
}

// The tables as their definition gives them, in double, rows and lengths by repeated addition.
std::vector<float> expectedCorrection() {
    std::vector<float> table(kGrid * kGrid);
    // The sum of many 1/1023 steps differs in its last bits from row / 1023.0. The tables are
    // compared bit by bit, so the additions must stay.
    double e = 0.0;
    for (int row = 0; row < kGrid; ++row) {
        // Columns run from length 1 to 1 + 1023 * 4999 / 1023 = 5000.
        double length = 1.0;
        for (int k = 0; k < kGrid; ++k) {
            const double w = 6.28318530717958 / length;
            const double cw = k == 0 ? 1.0 : std::cos(w);
            const double sw = k == 0 ? std::sin(6.28318530717958 * e) : std::sin(w * e);
            // The angle is turned into samples by length / (2 * pi) and taken off the length. In
            // row 0 the angle is atan2(0, 1) = 0, so the length stays as it is.
            const double v = length - std::atan2(sw, 1.0 - e * cw) * length * 0.15915494309189;
            // A line is at least one sample long, so shorter results are raised to 1.
            table[row * kGrid + k] = static_cast<float>(std::max(1.0, v));
            length += 4999.0 / 1023.0;
        }
        e += 1.0 / 1023.0;
    }
    return table;
}

std::vector<float> expectedScale(float sampleRate) {
    std::vector<float> table(kGrid * kGrid);
    double g = 0.0;
    for (int row = 0; row < kGrid; ++row) {
        double length = 1.0;
        for (int k = 0; k < kGrid; ++k) {
            // The exponent grows with the length, so a longer line loses more in one pass: at
            // 48000 it is about 0.005 for length 1 and about 27.3 for length 5000. Row 0 is 0 to a
            // positive power, which is 0.
            table[row * kGrid + k] = static_cast<float>(
                std::pow(g, 261.6529068725 * length / static_cast<double>(sampleRate)));
            length += 4999.0 / 1023.0;
        }
        g += 1.0 / 1023.0;
    }
    return table;
}

void expectTable(const float* table, const std::vector<float>& expected, const char* what) {
    // A failed ASSERT leaves this helper but not the test that called it; the check is here to
    // keep the loop from reading through null.
    ASSERT_NE(table, nullptr) << what;
    size_t mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        // The count goes up on a mismatch alone and covers the whole table, while the first five
        // are printed, so a wrong formula does not flood the log with a million lines.
        if (rig::bitsOf(table[i]) != rig::bitsOf(expected[i]) && mismatches++ < 5) {
            ADD_FAILURE() << what << " entry " << i / kGrid << "," << i % kGrid << ": " << table[i]
                          << " != " << expected[i];
        }
    }
    EXPECT_EQ(mismatches, 0u) << what;
}

TEST(Waveguide, FirstInstanceFillsTheTablesLaterOnesShareThemPerRate) {
    // A fresh pool makes the first instance the one that fills, and lets the table counts start
    // from nothing.
    host::SharedMemoryPool pool;
    Rig first = waveguide(64, &pool, 48000.0f);
    EXPECT_EQ(pool.tableCount(), 2u);
    // The correction does not depend on the sample rate and is filed under rate -1; the scale
    // table is filed under the real rate.
    const float* correction = tableOf(pool, kCorrectionName, -1.0f);
    const float* scale48 = tableOf(pool, kScaleName, 48000.0f);
    expectTable(correction, expectedCorrection(), "correction");
    expectTable(scale48, expectedScale(48000.0f), "scale at 48000");

    // Row 0 (no damping) leaves every grid length as it is; every corrected length is a length.
    EXPECT_EQ(correction[0], 1.0f);
    EXPECT_EQ(correction[kGrid - 1], 5000.0f);
    for (int i = 0; i < kGrid * kGrid; ++i) {
        ASSERT_TRUE(correction[i] >= 1.0f && correction[i] <= 5000.0f) << i;
    }
    // No feedback stays none at every length.
    for (int k = 0; k < kGrid; ++k) ASSERT_EQ(scale48[k], 0.0f) << k;

    Rig second = waveguide(64, &pool, 48000.0f);
    EXPECT_EQ(pool.tableCount(), 2u);
    Rig otherRate = waveguide(64, &pool, 44100.0f);
    // The new rate adds a scale table of its own and shares the correction: 2 + 1 = 3.
    EXPECT_EQ(pool.tableCount(), 3u);
    const float* scale44 = tableOf(pool, kScaleName, 44100.0f);
    EXPECT_NE(scale44, scale48);
    expectTable(scale44, expectedScale(44100.0f), "scale at 44100");
}

// A pool whose tables were made (and filled) by someone else: the module must read, not fill.
struct PresetTables {
    host::SharedMemoryPool pool;
    float* correction;
    float* scale;
    // The first request creates a table, so making these before the rig leaves the module nothing
    // to fill. The scale table is filed under 48000, so a rig on this pool must run at that rate
    // to find it.
    explicit PresetTables(float correctionValue, float scaleValue = 0.0f) {
        correction = static_cast<float*>(pool.obtain(kCorrectionName, -1.0f, kTableBytes).address);
        scale = static_cast<float*>(pool.obtain(kScaleName, 48000.0f, kTableBytes).address);
        std::fill(correction, correction + kGrid * kGrid, correctionValue);
        std::fill(scale, scale + kGrid * kGrid, scaleValue);
    }
};

TEST(Waveguide, CorrectedLengthComesFromTheSharedTableAndStaysALength) {
    struct Case {
        float entry;
        int64_t delay;
    };
    // 7.01: a fraction whose coefficient reads the integer tap whatever the rounding.
    for (const Case& c :
         {Case{7.01f, 7}, Case{kNaN, 5000}, Case{1e9f, 5000}, Case{-5.0f, 1}, Case{kInf, 5000}}) {
        // Each entry fills the whole table, so the result does not depend on which cells the
        // module looks up. Values out of range or NaN must still end up between 1 and 5000, or the
        // read would leave the line.
        PresetTables tables(c.entry);
        Rig r = waveguide(64, &tables.pool);
        r->setBool(0, kCorrection, true);
        r->holdAudio(kPitch, 1.0f);  // length 10 before correction
        r->feedAudio(kExcitation, pulseAt(0));
        r.run(5100);
        EXPECT_EQ(nonZeroSamples(r.output(kOut)), std::vector<int64_t>({c.delay})) << c.entry;
        EXPECT_EQ(r.output(kOut)[static_cast<size_t>(c.delay)], 1.0f) << c.entry;
        // The module read the preset table and left it as it was.
        EXPECT_EQ(rig::bitsOf(tables.correction[12345]), rig::bitsOf(c.entry));
    }
}

TEST(Waveguide, ScaledFeedbackComesFromTheSharedTableWithTheFeedbackSign) {
    for (float feedback : {0.5f, -0.5f}) {
        // Scaling replaces the size of the feedback, 0.5, by the table's 0.25 and keeps its sign.
        // The correction value 1 must have no effect, since correction is off: the passes stay 10
        // apart.
        PresetTables tables(1.0f, 0.25f);
        Rig r = waveguide(64, &tables.pool);
        r->setBool(0, kScaling, true);
        r->holdAudio(kPitch, 1.0f);
        r->holdAudio(kGate, 1.0f);
        r->holdAudio(kFeedback, feedback);
        r->feedAudio(kExcitation, pulseAt(300));
        r.run(400);
        const float g = feedback < 0 ? -0.25f : 0.25f;
        const auto& out = r.output(kOut);
        EXPECT_EQ(nonZeroSamples(out),
                  std::vector<int64_t>({310, 320, 330, 340, 350, 360, 370, 380, 390}));
        EXPECT_EQ(out[310], 1.0f);
        EXPECT_EQ(out[320], g);
        EXPECT_EQ(out[330], g * g);
    }
}

TEST(Waveguide, WithoutHostTablesPrivateOnesBehaveTheSame) {
    // Tables of another size under both names: the host refuses the module's requests.
    host::SharedMemoryPool refusing;
    // The size of 16 bytes is what makes the later requests fail, as the names and rates are the
    // module's own.
    refusing.obtain(kCorrectionName, -1.0f, 16);
    refusing.obtain(kScaleName, 48000.0f, 16);
    std::vector<float> outputs[2];
    host::SharedMemoryPool* pools[2] = {&refusing, &commonPool()};
    for (int k = 0; k < 2; ++k) {
        Rig r = waveguide(64, pools[k]);
        r->setBool(0, kCorrection, true);
        r->setBool(0, kScaling, true);
        r->holdAudio(kPitch, 1.234f);
        r->holdAudio(kGate, 1.0f);
        r->holdAudio(kFeedback, 0.9f);
        r->holdAudio(kDamping, 0.3f);
        r->feedAudio(kExcitation, pulseAt(300));
        r.run(2000);
        outputs[k] = r.output(kOut);
    }
    // Still the two small tables: the module's own ones must not turn up in the pool.
    EXPECT_EQ(refusing.tableCount(), 2u);
    EXPECT_EQ(outputs[0], outputs[1]);
    // Two silent outputs would be equal as well, so this makes sure the loop was really sounding.
    EXPECT_GT(nonZeroSamples(outputs[0]).size(), 100u);
}

TEST(Waveguide, LengthFromPitchIsClampedAndNaNTakesTheLongestLine) {
    struct Case {
        int32_t mode;
        float pitch;
        int64_t delay;
    };
    // Modes 0 and 2 give ten samples per unit of pitch. Mode 1 behaves like a division by the
    // pitch: 0.1 gives 48, +0 goes to +infinity and is cut to 5000, and -0 goes to -infinity and
    // is raised to 1.
    const Case
        cases[] =
            {
                {0, 1.0f, 10},    {0, 0.0f, 1},      {0, -3.0f, 1}, {0, 500.0f, 5000},
                {0, 1e30f, 5000}, {0, kInf, 5000},   {0, -kInf, 1}, {0, kNaN, 5000},
                {0, 1.005f, 10},  // fraction 0.05: coefficient above 0.9, the integer tap
                {1, 0.0f, 5000},  {1, -0.0f, 1},     {1, 0.1f, 48}, {1, kNaN, 5000},
                {1, kInf, 1},     {1, 1e-30f, 5000}, {1, -1.0f, 1}, {2, 2.0f, 20},
            };
    for (const Case& c : cases) {
        Rig r = waveguide();
        r->setInt(0, kMode, c.mode);
        r->holdAudio(kPitch, c.pitch);
        r->feedAudio(kExcitation, pulseAt(0));
        // The run must go past 5000, the longest delay in the table.
        r.run(5100);
        EXPECT_EQ(nonZeroSamples(r.output(kOut)), std::vector<int64_t>({c.delay}))
            << "mode " << c.mode << " pitch " << c.pitch;
        EXPECT_EQ(r.output(kOut)[static_cast<size_t>(c.delay)], 1.0f);
    }
}

TEST(Waveguide, HalfSampleFractionReadsThroughTheAllpass) {
    Rig r = waveguide();
    r->holdAudio(kPitch, 1.05f);  // 10.5
    r->feedAudio(kExcitation, pulseAt(0));
    r.run(20);
    // Written as the product and difference in float, not as 0.5, so that rounding matches the
    // module's and the comparison can be exact. The coefficient is about 0.5 / 1.5 = 1/3.
    const float phi = 10.0f * 1.05f - 10.0f;
    const float a = (1.0f - phi) / (1.0f + phi);
    // Line 0 holds the pulse; the allpass blends slot k - 1 (older) with slot k.
    float tap = 0.0f;
    std::vector<float> expected(20, 0.0f);
    for (int t = 10; t < 20; ++t) {
        const float older = t == 11 ? 1.0f : 0.0f;
        const float slot = t == 10 ? 1.0f : 0.0f;
        // With a near 1/3, sample 10 is 1/3, sample 11 is 1 - 1/9 = 8/9, and sample 12 is -8/27;
        // from there it dies away with alternating sign.
        tap = older + a * (slot - tap);
        expected[static_cast<size_t>(t)] = tap;
    }
    EXPECT_EQ(r.output(kOut), expected);
}

struct LoopCase {
    const char* name;
    float feedback;
    float damping;
    // The loop is 10 samples long, so a pulse at 300 passes the output at these three places,
    // multiplied by the feedback from one to the next. The first pass has not been through the
    // feedback or the damping yet, so it is 1 in all the cases.
    std::vector<float> passes;  // output at 310, 320, 330
};

TEST(Waveguide, FeedbackLoopWithClampsAndDamping) {
    const std::vector<LoopCase> cases = {
        {"half", 0.5f, 0.0f, {1.0f, 0.5f, 0.25f}},
        {"negative", -0.5f, 0.0f, {1.0f, -0.5f, 0.25f}},
        {"clampedHigh", 2.0f, 0.0f, {1.0f, 1.0f, 1.0f}},
        {"clampedLow", -kInf, 0.0f, {1.0f, -1.0f, 1.0f}},
        {"fullDampingPassesNothingBack", 0.5f, 1.0f, {1.0f, 0.0f, 0.0f}},
        {"negativeDampingIsNone", 0.5f, -3.0f, {1.0f, 0.5f, 0.25f}},
    };
    for (const LoopCase& c : cases) {
        Rig r = waveguide();
        r->holdAudio(kPitch, 1.0f);
        r->holdAudio(kGate, 1.0f);  // fully open long before the pulse
        r->holdAudio(kFeedback, c.feedback);
        r->holdAudio(kDamping, c.damping);
        r->feedAudio(kExcitation, pulseAt(300));
        r.run(340);
        const auto& out = r.output(kOut);
        EXPECT_EQ(std::vector<float>({out[310], out[320], out[330]}), c.passes) << c.name;
        for (size_t i = 0; i < out.size(); ++i) {
            // The line is exactly 10 long, so anything between the passes would mean a wrong tap
            // or some smearing by the filter.
            if (i % 10 != 0) {
                ASSERT_EQ(out[i], 0.0f) << c.name << " " << i;
            }
        }
    }
}

TEST(Waveguide, NaNFeedbackOrDampingPassesTheClampsIntoTheLoop) {
    // Unlike the infinity in the table above, which is cut to -1, a NaN must come through the
    // clamps and show in the output.
    for (const auto& [feedback, damping] : {std::pair{kNaN, 0.0f}, std::pair{0.5f, kNaN}}) {
        Rig r = waveguide();
        r->holdAudio(kPitch, 1.0f);
        r->holdAudio(kGate, 1.0f);
        r->holdAudio(kFeedback, feedback);
        r->holdAudio(kDamping, damping);
        r->feedAudio(kExcitation, pulseAt(300));
        r.run(340);
        EXPECT_TRUE(std::isnan(r.output(kOut)[330])) << feedback << " " << damping;
    }
}

TEST(Waveguide, SecondLineSubtractsHalfTheExcitation) {
    Rig r = waveguide();
    r->setBool(0, kSecondLine, true);
    r->holdAudio(kPitch, 1.0f);
    r->holdAudio(kGate, 1.0f);
    r->holdAudio(kFeedback, 0.5f);
    r->feedAudio(kExcitation, pulseAt(300));
    r.run(340);
    const auto& out = r.output(kOut);
    // The second line holds the excitation without feedback, so it lowers the first pass alone: 1
    // - 0.5 = 0.5. The later passes stay 0.5 and 0.25, as without it.
    EXPECT_EQ(std::vector<float>({out[310], out[320], out[330]}),
              std::vector<float>({0.5f, 0.5f, 0.25f}));
}

// Gate level at sample t, read through one pass of a loop of length 1 with feedback 1: a pulse at
// t - 1 comes back at t + 1 scaled by the level of sample t.
float gateLevelThroughLoop(const std::vector<float>& gate, float release, int64_t t) {
    Rig r = waveguide();
    r->setFloat(0, kRelease, release);
    // Ten samples per unit make this length 1, the shortest loop, so a single gate sample scales
    // the pulse between two outputs.
    r->holdAudio(kPitch, 0.1f);
    r->holdAudio(kFeedback, 1.0f);
    r->feedAudio(kGate, gate);
    // The value of t must be at least 1, as the pulse goes in one sample earlier. The gate's last
    // value is held after its samples run out, so a single 1 is a gate open from the start.
    r->feedAudio(kExcitation, pulseAt(t - 1));
    r.run(t + 2);
    EXPECT_EQ(r.output(kOut)[static_cast<size_t>(t)], 1.0f);
    return r.output(kOut)[static_cast<size_t>(t + 1)];
}

TEST(Waveguide, GateRisesIn0005StepsAndSnapsToOne) {
    float level = 0.0f;
    std::vector<float> rising;  // level after each sample of an open gate
    for (int k = 0; k < 202; ++k) {
        // Repeated float additions fall slightly short of 1, so index 199, where 200 * 0.005 would
        // be 1, is still below it. The snap at index 200 ends the climb at exactly 1, and a plain
        // k * 0.005 would not give these values.
        level = 1.0f - level < 0.005f ? 1.0f : level + 0.005f;
        rising.push_back(level);
    }
    for (int64_t t : {1, 2, 100, 198, 199, 200, 201}) {
        EXPECT_EQ(gateLevelThroughLoop({1.0f}, 0.0f, t), rising[static_cast<size_t>(t)]) << t;
    }
    EXPECT_LT(rising[199], 1.0f);
    EXPECT_EQ(rising[200], 1.0f);
    // NaN counts as an open gate.
    EXPECT_EQ(gateLevelThroughLoop({kNaN}, 0.0f, 100), rising[100]);
}

TEST(Waveguide, ReleaseStepFromTheReleaseValue) {
    struct Case {
        float release;
        float levelAfterOneClosedSample;
    };
    // For releases from 0 to 10 the step down is 2^(-24 * sqrt(release / 10)): release 2 gives
    // about 0.0006 and a level near 0.9994. Release 10 gives 2^-24, which leads to the largest
    // float below 1, and 100 is treated as 10.
    const Case cases[] = {
        {0.0f, 0.0f},   // step 1: the feedback stops at once
        {-5.0f, 0.0f},  // below 0: step 1
        {2.0f, 1.0f - std::exp2(-24.0f * std::sqrt(0.2f))},
        {10.0f, 1.0f - 0x1p-24f},
        {100.0f, 1.0f - 0x1p-24f},
        {kNaN, 0.0f},  // a NaN step is never reached: the gate closes at once
    };
    // 300 open samples are more than the 201 the rise needs, so the level is exactly 1 before the
    // gate closes at sample 300.
    std::vector<float> gate(300, 1.0f);
    gate.push_back(0.0f);
    for (const Case& c : cases) {
        EXPECT_EQ(gateLevelThroughLoop(gate, c.release, 300), c.levelAfterOneClosedSample)
            << c.release;
    }
}

TEST(Waveguide, DcBlockerOnlyWithPositiveAmountAndFeedback) {
    struct Case {
        const char* name;
        float amount;
        float feedback;
        bool blocks;
    };
    const Case cases[] = {
        {"blocks", 1.0f, 0.5f, true},           {"negativeFeedback", 1.0f, -0.5f, false},
        {"noFeedback", 1.0f, 0.0f, false},      {"zeroAmount", 0.0f, 0.5f, false},
        {"negativeAmount", -1.0f, 0.5f, false},
    };
    const float pole = static_cast<float>(std::exp(-1.0));  // column 0: length 1
    for (const Case& c : cases) {
        Rig r = waveguide();
        r->setFloat(0, kDcBlock, c.amount);
        r->holdAudio(kPitch, 0.1f);
        r->holdAudio(kFeedback, c.feedback);  // the gate stays closed: no loop
        r->holdAudio(kExcitation, 1.0f);
        r.run(5);
        // The excitation is a constant 1. A working blocker lets its first sample through and then
        // shrinks it by the pole, about 0.37, 0.14 and 0.05; otherwise the output stays at 1.
        const float step = c.blocks ? pole : 1.0f;
        EXPECT_EQ(r.output(kOut), std::vector<float>({0.0f, 1.0f, step, step * step,
                                                      c.blocks ? step * step * step : 1.0f}))
            << c.name;
    }
}

std::vector<float> ramp(size_t n) {
    std::vector<float> samples(n);
    // Since no two samples are equal, a read from the wrong slot changes the result.
    for (size_t i = 0; i < n; ++i) samples[i] = static_cast<float>(i + 1);
    return samples;
}

// One read path over a line that holds the excitation alone (no feedback): the integer tap, or
// the allpass between it and the sample before it.
struct ReadPath {
    int32_t whole;
    float coefficient;
    float memory = 0.0f;
    // The fraction sets the coefficient: 10.5 gives 0.5 / 1.5 = 1/3, and 20.25 gives 0.75 / 1.25 =
    // 0.6.
    explicit ReadPath(float length) : whole(static_cast<int32_t>(length)) {
        const float phi = length - static_cast<float>(whole);
        coefficient = (1.0f - phi) / (1.0f + phi);
    }
    // Each call feeds the memory of the next one, so a path must be read once per sample and in
    // order, even while it is fading out.
    float read(const std::vector<float>& x, int64_t t) {
        // Before its first input the line holds zeros.
        auto at = [&](int64_t k) { return k >= 0 ? x[static_cast<size_t>(k)] : 0.0f; };
        // At a coefficient of 0.9 or more, a fraction below about 0.053, the integer tap is taken
        // as it is. It still goes into the memory.
        memory = coefficient >= 0.9f ? at(t - whole)
                                     : at(t - whole - 1) + coefficient * (at(t - whole) - memory);
        return memory;
    }
};

TEST(Waveguide, SmoothLengthChangeCrossfadesOver49SamplesAndHoldsThePaths) {
    const float lengths[3] = {10.0f * 1.05f, 10.0f * 2.025f, 10.0f * 3.075f};  // 10.5, 20.25, 30.75
    // A new length seen at sample 1000 fades over 1001 to 1049. The change at 1020 falls inside
    // that and has to wait; it is seen at 1050 and fades over 1051 to 1099.
    std::vector<float> pitch(1200, 1.05f);
    for (size_t t = 1000; t < 1020; ++t) pitch[t] = 2.025f;
    for (size_t t = 1020; t < 1200; ++t) pitch[t] = 3.075f;  // not seen until 1050
    const std::vector<float> x = ramp(1200);
    for (bool secondLine : {false, true}) {
        Rig r = waveguide();
        r->setBool(0, kSmooth, true);
        r->setBool(0, kSecondLine, secondLine);
        r->feedAudio(kPitch, pitch);
        r->feedAudio(kExcitation, x);
        r.run(1200);

        // Paths on the resonator line and on the excitation line. The start length 1 fades into
        // the first pitch at once. An incoming path starts with memory 0 on the resonator line
        // but keeps the excitation line's incoming memory from the crossfade before.
        ReadPath first(1.0f), firstB(1.0f);
        ReadPath paths[3] = {ReadPath(lengths[0]), ReadPath(lengths[1]), ReadPath(lengths[2])};
        ReadPath pathsB[3] = {ReadPath(lengths[0]), ReadPath(lengths[1]), ReadPath(lengths[2])};
        ReadPath* current = &first;
        ReadPath* currentB = &firstB;
        // The lambdas capture the pointers by reference, so the switch at the end of a fade takes
        // effect here without further steps.
        auto steady = [&](int64_t t) {
            const float a = current->read(x, t);
            return secondLine ? a - 0.5f * currentB->read(x, t) : a;
        };
        auto fade = [&](int64_t t, int64_t start, int next) {
            // The weight of the outgoing path falls along a smooth curve: q goes from 0.98 at the
            // first fade sample, with w about 0.9988, down to 0.02 at the last, with w about
            // 0.0012.
            const float q = 0.02f * static_cast<float>(49 - (t - start - 1));
            const float w = q * q * (3.0f - 2.0f * q);
            const float result = w * current->read(x, t) + (1.0f - w) * paths[next].read(x, t);
            // The excitation paths are not read when the second line is off, so their memories
            // stay at 0.
            if (!secondLine) return result;
            const float s1 = currentB->read(x, t);
            const float s2 = pathsB[next].read(x, t);
            return result - 0.5f * (w * s1 + (1.0f - w) * s2);
        };
        const auto& out = r.output(kOut);
        for (int64_t t = 0; t < 1200; ++t) {
            float expected;
            // At 0, 1000 and 1050 the new length has been noticed but the old path still sounds
            // alone; the mix begins one sample later.
            if (t == 0 || (t >= 50 && t <= 1000) || t == 1050 || t >= 1100) {
                expected = steady(t);
            } else {
                const int64_t start = t < 50 ? 0 : t < 1050 ? 1000 : 1050;
                const int next = t < 50 ? 0 : t < 1050 ? 1 : 2;
                expected = fade(t, start, next);
                // This is the last mixed sample. From the next one on the incoming path plays
                // alone and keeps the memory it built up during the fade.
                if (t == start + 49) {
                    current = &paths[next];
                    currentB = &pathsB[next];
                    if (next < 2) pathsB[next + 1].memory = pathsB[next].memory;
                }
            }
            ASSERT_EQ(rig::bitsOf(out[static_cast<size_t>(t)]), rig::bitsOf(expected))
                << t << " second line " << secondLine;
        }
    }
}

TEST(Waveguide, SmoothFollowsChangesOfAtMostATenthWithoutCrossfade) {
    std::vector<float> pitch(3000, 1.05f);                   // 10.5
    for (size_t t = 1000; t < 3000; ++t) pitch[t] = 1.055f;  // 10.55
    std::vector<float> outputs[2];
    for (int smooth = 0; smooth < 2; ++smooth) {
        Rig r = waveguide();
        r->setBool(0, kSmooth, smooth == 1);
        r->feedAudio(kPitch, pitch);
        r->feedAudio(kExcitation, ramp(1200));
        r.run(1200);
        // The first 100 samples are left out because the smooth run fades from length 1 into the
        // first pitch there. The change at 1000 is 0.05 samples, below the limit of 0.1, so the
        // rest must agree exactly.
        outputs[smooth] = {r.output(kOut).begin() + 100, r.output(kOut).end()};
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(Waveguide, ClearActsOnlyOnExactlyOne) {
    for (float clear : {1.0f, 0.999f, 2.0f}) {
        Rig r = waveguide();
        r->holdAudio(kPitch, 1.0f);
        r->holdAudio(kGate, 1.0f);
        r->holdAudio(kFeedback, 1.0f);
        r->feedAudio(kExcitation, pulseAt(300));
        // The pulse circles every 10 samples at full height. Clearing at 1005, between two passes,
        // makes 1000 the last one; otherwise they go on to 1090.
        r->setFloat(1005, kClear, clear);
        r.run(1100);
        EXPECT_EQ(r.output(kOut)[1000], 1.0f);
        EXPECT_EQ(r.output(kOut)[1010], clear == 1.0f ? 0.0f : 1.0f) << clear;
        EXPECT_EQ(nonZeroSamples(r.output(kOut)).back(), clear == 1.0f ? 1000 : 1090);
    }
}

TEST(Waveguide, StaticAtTheEndOfTheFirstPieceAfter5000QuietSamplesThenSleeps) {
    rig::forEachBlockSize([&](int32_t block) {
        Rig r = waveguide(block);
        r->holdAudio(kPitch, 1.0f);
        r->feedAudio(kExcitation, pulseAt(0), false);
        r->setStreaming(0, kExcitation, true);
        r->setStreaming(1, kExcitation, false);
        r.run(13000);
        // Output 1 at sample 10; quiet from 11, so 5000 quiet samples end at 5011.
        const int64_t settled = (5011 + block - 1) / block * block;
        // The static announcement waits for a piece to end, so 5011 is rounded up to a multiple of
        // the block: with blocks of 64 it is 79 * 64 = 5056. The input's stop at 1 announces
        // streaming again, as the pulse is still in the line.
        EXPECT_EQ(r.announcements(kOut),
                  std::vector<Announcement>(
                      {{0, true}, {0, true}, {0, true}, {1, true}, {settled, false}}))
            << block;
        EXPECT_EQ(r.sleeps(), std::vector<int64_t>({settled + block})) << block;
        EXPECT_EQ(nonZeroSamples(r.output(kOut)), std::vector<int64_t>({10})) << block;
    });
}

TEST(Waveguide, DisableSilencesAndClearsTheLines) {
    Rig r = waveguide();
    r->holdAudio(kPitch, 1.0f);
    r->holdAudio(kGate, 1.0f);
    r->holdAudio(kFeedback, 1.0f);
    r->feedAudio(kExcitation, pulseAt(300));
    // Off between the passes at 500 and 510. With feedback 1 and an open gate the pulse would
    // still be circling after 600 if the lines had kept it.
    r->setBool(505, kEnable, false);
    r->setBool(600, kEnable, true);
    r.run(1000);
    EXPECT_EQ(nonZeroSamples(r.output(kOut)).back(), 500);
    const auto announced = r.announcements(kOut);
    EXPECT_EQ(std::vector<Announcement>(announced.end() - 2, announced.end()),
              std::vector<Announcement>({{505, false}, {600, true}}));
}

TEST(Waveguide, SettledLinesKeepTheirStateClearWhileStaticDoesNothing) {
    const int32_t block = 50;
    Rig r = waveguide(block);
    r->holdAudio(kPitch, 500.0f);              // 5000: the pulse comes back 5000 samples later
    r->feedAudio(kExcitation, pulseAt(5000));  // streams until 5002
    // The output has been static since 5050 here. If clear acted now, the pulse would be gone and
    // the last check would find nothing.
    r->setFloat(6000, kClear, 1.0f);
    // Enable is already true; setting it again is what wakes the module.
    r->setBool(7000, kEnable, true);
    r.run(13000);
    // Quiet since 0, so static at the first piece end after the input stopped.
    const int64_t settled = 5050;
    const auto announced = r.announcements(kOut);
    EXPECT_EQ(std::vector<Announcement>(announced.end() - 3, announced.end()),
              std::vector<Announcement>({{5002, true}, {settled, false}, {7000, true}}));
    // The pulse sits in slot 0; the frozen write slot moves again from 7000.
    const int64_t back = 7000 + (5000 - settled % 5000);
    // At 5050 the write slot had come to 5050 - 5000 = 50. From 7000 it needs 4950 more samples to
    // get round to slot 0, so the pulse comes out at 11950.
    EXPECT_EQ(nonZeroSamples(r.output(kOut)), std::vector<int64_t>({back}));
}

TEST(Waveguide, ExtremeInputsStayInsideTheLinesAndTables) {
    const std::vector<float> nasty = {kNaN,   kInf, -kInf, 1e30f, -1e30f,  0.0f,   -0.0f,
                                      1e-30f, 0.5f, -0.5f, 1.0f,  4999.9f, 0.051f, 2.0f};
    auto cycle = [&](size_t phase, size_t n) {
        std::vector<float> samples(n);
        // Each value is held for 7 samples and the list repeats after 14 * 7 = 98. The inputs
        // start at different phases, so extreme values on one pin meet other ones on the rest.
        for (size_t i = 0; i < n; ++i) samples[i] = nasty[(i / 7 + phase) % nasty.size()];
        return samples;
    };
    for (int32_t mode : {0, 1}) {
        Rig r = waveguide(64);
        r->setInt(0, kMode, mode);
        for (Pin p : {kSmooth, kScaling, kCorrection, kSecondLine}) r->setBool(0, p, true);
        r->setFloat(0, kDcBlock, 3.0f);
        r->setFloat(0, kRelease, kNaN);
        r->feedAudio(kExcitation, cycle(0, 20000));
        r->feedAudio(kPitch, cycle(3, 20000));
        r->feedAudio(kGate, cycle(5, 20000));
        r->feedAudio(kFeedback, cycle(8, 20000));
        r->feedAudio(kDamping, cycle(11, 20000));
        // These changes come in mid-run, when the lines and filters already hold whatever the
        // extreme inputs left behind.
        r->setFloat(9000, kDcBlock, kNaN);
        r->setFloat(12000, kRelease, 1e30f);
        r.run(20000);
        // With NaN and infinity going round the loop there is no useful expected output, so the
        // test looks at the memory guards and at the run reaching its full length.
        EXPECT_TRUE(r.instance().guardsIntact());
        EXPECT_EQ(r.output(kOut).size(), 20000u);
    }
}

}  // namespace
