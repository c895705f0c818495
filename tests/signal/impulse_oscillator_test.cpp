/*
 * Runs VK_DiracOsc at constant pitch and compares its impulse trains with values worked out from
 * the period in samples. The oscillator() helper queues the common pin values at sample 0 and
 * hands back a rig that has not run yet, so a test can add or replace pin values before its run.
 * The last test works without a rig: it creates two instances on one memory pool and reads the
 * sine table they share.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numeric>
#include <vector>

#include "rig/rig.h"
#include "signal/pin_tables.h"

namespace {

using rig::Rig;

using enum vk::impulse_oscillator::Pin;

// The mode decides how pitch is read. In mode 2 ten times the pitch is the period in samples at
// the 48 kHz used here, so 0.4 gives 4; in mode 1 a pitch of 0.4 stands for four volts.
struct Voice {
    bool bandLimited;
    bool removeDc;
    int mode;
    float pitch;
};

Rig oscillator(const Voice& s, int32_t block = 64) {
    Rig r(L"VK_DiracOsc", {.sampleRate = 48000.0f, .blockSize = block});
    r->setBool(0, kBandLimited, s.bandLimited);
    r->setBool(0, kRemoveDc, s.removeDc);
    r->setInt(0, kMode, s.mode);
    r->setBool(0, kOn, true);
    r->holdAudio(kAmplitude, 1.0f);
    r->holdAudio(kPitch, s.pitch);
    return r;
}

TEST(DiracOsc, BandLimitedKernelPeaksAtMPlusOneOverMWithMeanOneOverM) {
    // Mode 2: a period of 100 samples, so m = 100.
    Rig r = oscillator({true, false, 2, 10.0f});
    r.run(400);
    const auto& out = r.output(kOut);
    EXPECT_FLOAT_EQ(out[0], 101.0f / 100.0f);
    EXPECT_FLOAT_EQ(out[100], 101.0f / 100.0f);
    // The sum covers samples 0 to 99, exactly one period; a partial one would shift the mean. The
    // start value 0.0 makes std::accumulate add in double.
    const double mean = std::accumulate(out.begin(), out.begin() + 100, 0.0) / 100.0;
    EXPECT_NEAR(mean, 1.0 / 100.0, 1e-5);

    Rig dc = oscillator({true, true, 2, 10.0f});
    dc.run(400);
    const auto& noDc = dc.output(kOut);
    EXPECT_NEAR(std::accumulate(noDc.begin(), noDc.begin() + 100, 0.0) / 100.0, 0.0, 1e-5);
}

TEST(DiracOsc, NaiveImpulseOncePerPeriodStartingAtOnce) {
    Rig r = oscillator({false, false, 2, 0.4f});  // v = 4: one impulse every 4 samples
    r.run(12);
    const std::vector<float> expected = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    EXPECT_EQ(std::vector<float>(r.output(kOut).begin(), r.output(kOut).begin() + 12), expected);

    // Removing the mean takes 1/4 off each sample of a period of 4: 1 becomes 0.75 and 0 becomes
    // -0.25, and 0.75 - 3 * 0.25 is 0.
    Rig dc = oscillator({false, true, 2, 0.4f});
    dc.run(4);
    EXPECT_EQ(dc.output(kOut)[0], 0.75f);
    EXPECT_EQ(dc.output(kOut)[1], -0.25f);
}

TEST(DiracOsc, PeriodLimitsAtNyquistAndAtTwoSamples) {
    // Four ways to the shortest period of 2: a frequency that is too high, a period of half a
    // sample, a negative period, and NaN, which fails ordinary comparisons and still has to end at
    // the limit.
    for (const Voice& s : {Voice{false, false, 0, 100.0f}, Voice{false, false, 2, 0.05f},
                           Voice{false, false, 2, -1.0f}, Voice{false, false, 2, std::nanf("")}}) {
        Rig r = oscillator(s);
        r.run(8);
        const std::vector<float> expected = {1, 0, 1, 0, 1, 0, 1, 0};
        EXPECT_EQ(std::vector<float>(r.output(kOut).begin(), r.output(kOut).begin() + 8), expected)
            << s.mode << " " << s.pitch;
    }
}

TEST(DiracOsc, ZeroFrequencyHoldsThePhase) {
    Rig bandLimited = oscillator({true, false, 0, 0.0f});
    bandLimited.run(8);
    // With the phase standing still, the band-limited forms repeat their first value on each
    // sample. The naive form below fires once at the start and never again, because its phase
    // never completes a period.
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bandLimited.output(kOut)[i], 0.5f);
    Rig removed = oscillator({true, true, 0, 0.0f});
    removed.run(8);
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(removed.output(kOut)[i], 1.0f);
    Rig naive = oscillator({false, false, 0, 0.0f});
    naive.run(8);
    EXPECT_EQ(naive.output(kOut)[0], 1.0f);
    for (size_t i = 1; i < 8; ++i) EXPECT_EQ(naive.output(kOut)[i], 0.0f);
    // Scaling by an infinite period leaves the amplitude as it is.
    Rig scaled = oscillator({true, false, 0, 0.0f});
    scaled->setInt(0, kScaling, 1);
    scaled.run(8);
    EXPECT_EQ(scaled.output(kOut)[7], 0.5f);
}

TEST(DiracOsc, NaiveAmplitudeScalingRoundsInFloat) {
    // The smallest subnormal halved rounds to 0 in float (it would be kept in double).
    Rig r = oscillator({false, false, 2, 0.4f});
    r->setInt(0, kScaling, 1);
    r->holdAudio(kAmplitude, std::bit_cast<float>(1u));
    r.run(4);
    // Comparing bits demands plus zero; a float comparison would accept minus zero as well.
    EXPECT_EQ(rig::bitsOf(r.output(kOut)[0]), 0u);
}

TEST(DiracOsc, VoltsPerOctaveFourVoltsIs220Hertz) {
    Rig r = oscillator({false, false, 1, 0.4f});
    // The run lasts one second, so the count of impulses is the frequency. The period of 48000 /
    // 220, about 218.18 samples, is not whole, hence the tolerance of one.
    r.run(48000);
    int impulses = 0;
    for (float v : r.output(kOut)) impulses += v == 1.0f;
    EXPECT_NEAR(impulses, 220, 1);
}

TEST(DiracOsc, OffIsStaticSilenceAndSwitchesRestartThePhase) {
    Rig r = oscillator({false, false, 2, 0.4f}, 8);
    // All three events fall in the block from 8 to 15, so each must act at its own sample. Without
    // the restart the impulses would stay on multiples of 4, such as 16; with it they come at 14
    // and 18.
    r->setBool(10, kOn, false);
    r->setBool(12, kBandLimited, false);
    r->setBool(14, kOn, true);
    r.run(24);
    const auto& out = r.output(kOut);
    for (size_t i = 10; i < 14; ++i) EXPECT_EQ(out[i], 0.0f);
    EXPECT_EQ(out[14], 1.0f);
    EXPECT_EQ(out[18], 1.0f);
    const auto announced = r.announcements(kOut);
    // These are the last two entries, so the band-limit event at 12, while the oscillator is off,
    // announces nothing in between.
    EXPECT_EQ(announced[announced.size() - 2], (Rig::Announcement{10, false}));
    EXPECT_EQ(announced.back(), (Rig::Announcement{14, true}));
}

// The pool is declared first and so is destroyed last, after both instances that were created with
// it.
TEST(DiracOsc, InstancesShareOneSineTable) {
    host::SharedMemoryPool pool;
    host::InstanceOptions options;
    auto first = host::HostedInstance::create(rig::moduleFile(), L"VK_DiracOsc", options, pool);
    auto second = host::HostedInstance::create(rig::moduleFile(), L"VK_DiracOsc", options, pool);
    // The count is taken before the test's own request, so it covers only what the two instances
    // asked for.
    EXPECT_EQ(pool.tableCount(), 1u);
    const auto answer = pool.obtain(L"VK DIRAC OSC SINE TABLE", -1.0f, 0x100000);
    const float* table = static_cast<const float*>(answer.address);
    // The three indices are a quarter, a half and three quarters of a cycle of 262144 entries. The
    // middle one is checked for its minus sign only, which leaves its exact value open.
    EXPECT_EQ(table[65536], 1.0f);
    EXPECT_TRUE(std::signbit(table[131072]));
    EXPECT_EQ(table[196608], -1.0f);
}

}  // namespace
