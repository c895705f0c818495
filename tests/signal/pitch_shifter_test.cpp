/*
 * Runs the pitch shifter in the rig and compares its output pin bit for bit with ShifterModel, a
 * serial model that overlaps windowed grains read from a ring. shifter() sets window exponent and
 * quality at time 0, the test feeds input and pitch, and modelOutput() replays the same samples
 * from the time of the last reset. Pitch and ratio outlive a reset, so later comparisons hand them
 * to the model as starting values. Other tests follow the stream state: when the output starts,
 * drains, turns static and sleeps, and which latencies are reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "math/approximations.h"
#include "rig/block_sizes.h"
#include "rig/cubic_read.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

// The values are the module's pin indexes, so the order matters.
enum Pin : int32_t { kWindow, kQuality, kInput, kPitch, kOut };

using rig::kInf;
using rig::kNaN;

// The shifter from its definition, one sample at a time, started from a reset.
class ShifterModel {
public:
    ShifterModel(int32_t windowLength, bool cubic)
        : n(windowLength),
          half(windowLength / 2),
          ringLength(4 * windowLength),
          cubic(cubic),
          ring(static_cast<size_t>(ringLength), 0.0f),
          cells(static_cast<size_t>(windowLength + windowLength / 2 + 30), 0.0f),
          grains{std::vector<float>(static_cast<size_t>(windowLength), 0.0f),
                 std::vector<float>(static_cast<size_t>(windowLength), 0.0f)},
          window(static_cast<size_t>(windowLength)) {
        float x = 0.0f;
        for (float& w : window) {
            // A raised cosine that is 0 at the first sample and 1 in the middle. Samples half a
            // window apart add up to 1, for N = 32 for example 0.5 at 8 and 0.5 at 24, so
            // overlapping grains keep the level.
            w = (1.0f - vk::cosTurns(x)) * 0.5f;
            x = x + 1.0f / static_cast<float>(n);
        }
        float s = 0.5f;
        float d = 3.1415927410125732f;
        for (int j = 0; j < 15; ++j) {
            taps[j] =
                ((vk::cosTurns(static_cast<float>(2 * j + 1) * 0.01666666753590107f) + 1.0f) * s) /
                d;
            s = -s;
            d = d + 6.2831854820251465f;
        }
    }

    // Returns one output sample. Every half window a new grain is built; the newer one fades in
    // through the first half of the window while the older fades out through the second. For N =
    // 32 at phase 3 that is newer[3] and older[19].
    float process(float in, float pitch) {
        const int32_t ph = writeSlot % half;
        // Pitch is read only here, so values between two builds have no effect. The build also
        // comes before the input is stored: the slot at writeSlot still holds the sample from 4N
        // steps ago, or the initial zero.
        if (ph == 0) build(pitch);
        const std::vector<float>& newer = grains[toggle];
        const std::vector<float>& older = grains[1 - toggle];
        const float out =
            window[static_cast<size_t>(ph)] * newer[static_cast<size_t>(ph)] +
            window[static_cast<size_t>(half + ph)] * older[static_cast<size_t>(half + ph)];
        ring[static_cast<size_t>(writeSlot)] = in;
        writeSlot = (writeSlot + 1) % ringLength;
        return out;
    }

    float lastPitch = 0.0f;
    float ratio = 1.0f;

private:
    float& cell(int32_t c) { return cells[static_cast<size_t>(c + 15)]; }
    float at(int64_t i) const {
        return ring[static_cast<size_t>(((i % ringLength) + ringLength) % ringLength)];
    }
    // A single addition is enough, as no read goes back more than 3N slots and the ring has 4N.
    float wrapped(float f) const { return f < 0.0f ? f + static_cast<float>(ringLength) : f; }

    float catmullRom(float f) const {
        const int32_t o = rig::wholeSlot(f);
        const float m = f - static_cast<float>(o);
        return rig::catmullRom(m, at(o - 1), at(o), at(o + 1), at(o + 2));
    }

    void build(float pitch) {
        // Ten times the pin value is the shift in octaves, limited to one either way: 0.1 gives 1
        // and a doubled ratio, and 0.7 is limited to the same.
        float v = std::clamp(10.0f * pitch, -1.0f, 1.0f);
        if (std::isnan(pitch)) v = kNaN;
        // Written as a negated equality so that NaN counts as a change. After a NaN build
        // lastPitch is NaN, the next pitch differs from it as well, and the ratio is computed
        // anew.
        if (!(v == lastPitch)) {
            lastPitch = v;
            ratio = vk::exp2Poly(v);
        }
        // The flip comes first: from here on grains[toggle] is the one to overwrite, and the other
        // is the grain now fading out, which the lag search needs intact.
        toggle = 1 - toggle;
        const int32_t length = n + half;
        const int32_t start = writeSlot;
        if (!cubic) {
            for (int32_t k = 0; k < length; ++k) {
                // Linear reads have no shortcut for ratio 1. There a is 0, yet an infinite
                // neighbour still makes a * at(j + 1) NaN, which a plain copy would not.
                const float f = wrapped(static_cast<float>(start) - static_cast<float>(k) * ratio);
                const int32_t j = rig::wholeSlot(f);
                const float a = f - static_cast<float>(j);
                cell(length - 1 - k) = a * at(j + 1) + (1.0f - a) * at(j);
            }
        } else if (ratio == 1.0f) {
            // At ratio 1 every position is a whole slot, so the samples are copied without
            // interpolation or filtering.
            for (int32_t k = 0; k < length; ++k) cell(length - 1 - k) = at(start - k);
        } else if (ratio < 1.0f) {
            float f = static_cast<float>(start);
            for (int32_t k = 0; k < length; ++k) {
                cell(length - 1 - k) = catmullRom(f);
                f = wrapped(f - ratio);
            }
        } else {
            // The branch adds into the cells, so the last build has to be cleared. The margins are
            // left out: they gather stray taps, but the copy at the end reads no further than half
            // + N - 1.
            for (int32_t c = 0; c < length; ++c) cell(c) = 0.0f;
            const float x = ratio * 0.5f;
            float f = static_cast<float>(start);
            for (int32_t k = 0; k < length; ++k) {
                const int32_t c = length - 1 - k;
                cell(c) += 0.5f * catmullRom(f);
                const float g = wrapped(f - x);
                const float r = catmullRom(g);
                for (int j = 0; j < 15; ++j) {
                    cell(c + j) += taps[j] * r;
                    cell(c - j - 1) += taps[j] * r;
                }
                f = wrapped(g - x);
            }
        }
        // The second half of the old grain sounds together with the first half of the new one. The
        // lag is chosen so that these two stretches differ least, compared at 16 points whatever
        // the window.
        const std::vector<float>& old = grains[1 - toggle];
        float best = kInf;
        int32_t lag = 0;  // no winner (every sum NaN): the grain starts at the first cell
        for (int32_t d = 0; d <= half; ++d) {
            float sum = 0.0f;
            for (int32_t m = 0; m < half; m += n / 32) {
                sum += std::fabs(old[static_cast<size_t>(half + m)] - cell(d + m));
            }
            // On equal sums the later lag wins, and a NaN sum never does, because its comparison
            // is false.
            if (sum <= best) {
                best = sum;
                lag = d;
            }
        }
        for (int32_t j = 0; j < n; ++j) grains[toggle][static_cast<size_t>(j)] = cell(lag + j);
    }

    // Members are initialised in the order declared here, and the constructor sizes ring from
    // ringLength, so ringLength must stay ahead of it.
    int32_t n, half, ringLength;
    bool cubic;
    std::vector<float> ring, cells;
    std::vector<float> grains[2];
    std::vector<float> window;
    float taps[15];
    int32_t toggle = 0;
    int32_t writeSlot = 0;
};

// Two sines with a little xorshift noise, reproducible from the seed. A seed of zero would keep
// the generator at zero and leave a constant in place of the noise.
std::vector<float> signal(size_t length, unsigned seed = 1) {
    std::vector<float> samples(length);
    uint32_t s = seed;
    for (size_t i = 0; i < length; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        const double t = static_cast<double>(i);
        samples[i] = static_cast<float>(0.6 * std::sin(t * 0.031) + 0.3 * std::sin(t * 0.173) +
                                        0.1 * (static_cast<double>(s) / 4294967295.0 - 0.5));
    }
    return samples;
}

// Past its end a list holds its last value, so a pitch of one element is constant and the drain
// can be compared beyond the end of the input. The list must not be empty.
float sampleAt(const std::vector<float>& v, int64_t t) {
    return t < static_cast<int64_t>(v.size()) ? v[static_cast<size_t>(t)] : v.back();
}

// The model's output over [from, to), fed from a reset at from.
std::vector<float> modelOutput(int32_t windowLength, bool cubic, const std::vector<float>& in,
                               const std::vector<float>& pitch, int64_t from, int64_t to,
                               float startPitch = 0.0f, float startRatio = 1.0f) {
    ShifterModel model(windowLength, cubic);
    // The start pitch is in octaves, after the scaling by ten, and not the pin value: 0.1 on the
    // pin goes with 1.0 here and a ratio of 2.
    model.lastPitch = startPitch;
    model.ratio = startRatio;
    std::vector<float> out;
    for (int64_t t = from; t < to; ++t)
        out.push_back(model.process(sampleAt(in, t), sampleAt(pitch, t)));
    return out;
}

std::vector<float> slice(const std::vector<float>& v, int64_t from, int64_t to) {
    return {v.begin() + from, v.begin() + to};
}

// Bits must agree, except that any NaN matches any other. ASSERT leaves only this helper, so the
// calling test goes on after a mismatch.
void expectSameBits(const std::vector<float>& actual, const std::vector<float>& expected,
                    const std::string& what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        const bool same = rig::bitsOf(actual[i]) == rig::bitsOf(expected[i]) ||
                          (std::isnan(actual[i]) && std::isnan(expected[i]));
        ASSERT_TRUE(same) << what << " sample " << i << ": " << actual[i] << " != " << expected[i];
    }
}

// window is the exponent that the pin takes, not a length: 6 gives N = 64.
Rig shifter(int32_t window, bool quality, int32_t blockSize = 64, bool extension = true) {
    Rig r(L"VK_PitchShifter", {.blockSize = blockSize, .offerExtension = extension});
    r->setInt(0, kWindow, window);
    r->setBool(0, kQuality, quality);
    return r;
}

struct ShiftCase {
    const char* name;
    int32_t exponent;
    std::vector<float> pitch;
};

std::vector<float> pitchRamp(size_t length) {
    std::vector<float> p(length);
    for (size_t i = 0; i < length; ++i) {
        // Runs from -0.15 up to nearly 0.15, that is -1.5 to 1.5 octaves, so about a sixth at each
        // end lies beyond the limit and stays at a constant ratio.
        p[i] = -0.15f + 0.3f * static_cast<float>(i) / static_cast<float>(length);
    }
    return p;
}

TEST(PitchShifter, OutputMatchesTheGrainModelBitForBit) {
    std::vector<float> withNaN(2000, 0.05f);
    // Builds for N = 32 come every 16 samples, so sample 80 is one of them. A NaN between two
    // builds would not be read.
    withNaN[5 * 16] = kNaN;  // one grain build of N = 32 sees NaN
    const std::vector<ShiftCase> cases = {
        {"unchanged", 5, {0.0f}},       {"octaveUp", 6, {0.1f}},        {"octaveDown", 6, {-0.1f}},
        {"beyondTheOctave", 5, {0.7f}}, {"belowTheOctave", 5, {-kInf}}, {"fifthUp", 8, {0.0585f}},
        {"thirdDown", 7, {-0.032f}},    {"ramp", 6, pitchRamp(3000)},   {"nanBuild", 5, withNaN},
        {"largest", 12, {0.043f}},      {"largestDown", 12, {-0.071f}},
    };
    for (const ShiftCase& c : cases) {
        const int32_t n = 1 << c.exponent;
        const int64_t length = 5 * n + 700;  // the ring wraps
        const std::vector<float> in = signal(static_cast<size_t>(length));
        for (bool quality : {false, true}) {
            Rig r = shifter(c.exponent, quality);
            r->feedAudio(kInput, in);
            r->feedAudio(kPitch, c.pitch);
            r.run(length);
            expectSameBits(r.output(kOut), modelOutput(n, quality, in, c.pitch, 0, length),
                           std::string(c.name) + (quality ? " cubic" : " linear"));
        }
    }
}

TEST(PitchShifter, BlockCutsDoNotChangeTheOutput) {
    const std::vector<float> in = signal(1500, 7);
    const std::vector<float> pitch = pitchRamp(1500);
    const std::vector<float> expected = modelOutput(64, true, in, pitch, 0, 1500);
    rig::forEachBlockSize([&](int32_t block) {
        Rig r = shifter(6, true, block);
        r->feedAudio(kInput, in);
        r->feedAudio(kPitch, pitch);
        r.run(1500);
        expectSameBits(r.output(kOut), expected, "block " + std::to_string(block));
    });
}

TEST(PitchShifter, UnshiftedSteadyInputComesOutUnderTheOverlappingWindows) {
    for (bool quality : {false, true}) {
        Rig r = shifter(5, quality);
        r->feedAudio(kInput, std::vector<float>(1000, 1.0f));
        r.run(1000);
        const auto& out = r.output(kOut);
        // Silence at the reset, fading in over the first half window.
        EXPECT_EQ(out[0], 0.0f);
        // From sample 160 on the ring of 128 slots is full of ones and both sounding grains were
        // built from it. What remains is the sum of the two window halves, 1 up to rounding.
        for (size_t i = 5 * 32; i < 1000; ++i) ASSERT_NEAR(out[i], 1.0f, 1e-6f) << i;
    }
}

TEST(PitchShifter, WindowExponentIsLimitedAndReportedAsLatency) {
    struct Case {
        int32_t exponent;
        int32_t latency;
    };
    // Exponents are held to 5 through 12, so 4 reports 32 samples and 13 reports 4096.
    for (const Case& c : {Case{-3, 32}, Case{4, 32}, Case{5, 32}, Case{9, 512}, Case{12, 4096},
                          Case{13, 4096}, Case{std::numeric_limits<int32_t>::max(), 4096}}) {
        Rig r = shifter(c.exponent, false);
        // Setting the same exponent again still produces a second report. Sample 100 lies in the
        // block from 64 to 127, so the report carries time 64.
        r->setInt(100, kWindow, c.exponent);
        r.run(200);
        const auto& reports = r.instance().latencyReports();
        ASSERT_EQ(reports.size(), 2u) << c.exponent;
        EXPECT_EQ(reports[0].samples, c.latency);
        EXPECT_EQ(reports[1].samples, c.latency);
        EXPECT_EQ(reports[1].time, 64);  // the block holding the change
    }
}

TEST(PitchShifter, HostWithoutExtensionGetsNoReportAndTheSameSound) {
    const std::vector<float> in = signal(800, 3);
    std::vector<float> outputs[2];
    for (bool extension : {false, true}) {
        Rig r = shifter(6, true, 64, extension);
        r->feedAudio(kInput, in);
        r->holdAudio(kPitch, 0.02f);
        r.run(800);
        EXPECT_EQ(r.instance().latencyReports().size(), extension ? 1u : 0u);
        outputs[extension] = r.output(kOut);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(PitchShifter, DrainsForNSamplesThenStaticAtTheExactSampleAndSleeps) {
    for (int32_t exponent : {5, 12}) {
        const int32_t n = 1 << exponent;
        rig::forEachBlockSize([&](int32_t block) {
            const int64_t stop = 1000;
            const std::vector<float> in = signal(static_cast<size_t>(stop), 5);
            Rig r = shifter(exponent, false, block);
            r->feedAudio(kInput, in);
            r->holdAudio(kPitch, 0.03f);
            // Leaves enough blocks after the drain for the sleep to fall within the run.
            const int64_t end = stop + n + 3 * block + 100;
            r.run(end);
            const std::string what =
                "window " + std::to_string(n) + " block " + std::to_string(block);
            // The drain lasts exactly N samples and ignores block edges: for N = 32 the output
            // turns static at 1000 + 32 = 1032.
            EXPECT_EQ(r.announcements(kOut),
                      std::vector<Announcement>({{0, false}, {0, true}, {stop + n, false}}))
                << what;
            const auto& out = r.output(kOut);
            expectSameBits(slice(out, 0, stop + n), modelOutput(n, false, in, {0.03f}, 0, stop + n),
                           what);
            for (int64_t t = stop + n; t < end; ++t) {
                ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << what << " " << t;
            }
            // Sleep comes at the first block edge at least one block after the output turned
            // static. With N = 32 and blocks of 64, 1032 + 64 = 1096 rounds up to 1152.
            const int64_t sleep = (stop + n + block + block - 1) / block * block;
            EXPECT_EQ(r.sleeps(), std::vector<int64_t>({sleep})) << what;
        });
    }
}

TEST(PitchShifter, RestartDuringTheDrainGoesOnWithoutAReset) {
    const std::vector<float> in = signal(2000, 9);
    Rig r = shifter(6, true, 17);
    r->feedAudio(kInput, in, false);
    r->holdAudio(kPitch, -0.04f);
    r->setStreaming(0, kInput, true);
    r->setStreaming(700, kInput, false);
    r->setStreaming(740, kInput, true);  // within the 64-sample drain
    r.run(1500);
    EXPECT_EQ(r.announcements(kOut), std::vector<Announcement>({{0, false}, {0, true}}));
    // The model runs through without a gap, so the samples that arrived while the input was not
    // streaming must have entered the ring too.
    expectSameBits(r.output(kOut), modelOutput(64, true, in, {-0.04f}, 0, 1500), "restart");
}

TEST(PitchShifter, RestartAfterTheDrainStartsFromAReset) {
    const std::vector<float> in = signal(3000, 11);
    Rig r = shifter(5, false, 64);
    r->feedAudio(kInput, in, false);
    r->holdAudio(kPitch, 0.1f);
    r->setStreaming(0, kInput, true);
    r->setStreaming(500, kInput, false);
    r->setStreaming(1000, kInput, true);
    r.run(1600);
    // The stop at 500 drains for 32 samples to 532. The output then stays static until the input
    // streams again at 1000.
    EXPECT_EQ(r.announcements(kOut),
              std::vector<Announcement>({{0, false}, {0, true}, {532, false}, {1000, true}}));
    const auto& out = r.output(kOut);
    for (int64_t t = 532; t < 1000; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    // The ratio stays from before: the pitch did not change.
    expectSameBits(slice(out, 1000, 1600),
                   modelOutput(32, false, in, {0.1f}, 1000, 1600, 1.0f, 2.0f), "after restart");
}

TEST(PitchShifter, WindowChangeResetsAtOnceAndEndsADrain) {
    const std::vector<float> in = signal(3000, 13);
    {
        Rig r = shifter(5, true, 64);
        r->feedAudio(kInput, in);
        r->holdAudio(kPitch, 0.0585f);
        // Sample 700 lies inside a block, so the model starting there shows that the new window
        // takes effect at that sample. The output keeps streaming, with no announcement.
        r->setInt(700, kWindow, 7);
        r.run(1600);
        EXPECT_EQ(r.announcements(kOut), std::vector<Announcement>({{0, false}, {0, true}}));
        const float pitch = 10.0f * 0.0585f;
        expectSameBits(slice(r.output(kOut), 700, 1600),
                       modelOutput(128, true, in, {0.0585f}, 700, 1600, pitch, vk::exp2Poly(pitch)),
                       "new window");
    }
    {
        Rig r = shifter(7, false, 64);
        r->feedAudio(kInput, std::vector<float>(in.begin(), in.begin() + 1000));
        r->holdAudio(kPitch, 0.0f);
        // Without the change the drain would run to 1128. It ends at 1050 instead, and the samples
        // after it are silent.
        r->setInt(1050, kWindow, 5);  // 50 samples into a 128-sample drain
        r.run(1300);
        EXPECT_EQ(r.announcements(kOut),
                  std::vector<Announcement>({{0, false}, {0, true}, {1050, false}}));
        for (int64_t t = 1050; t < 1300; ++t) {
            ASSERT_EQ(r.output(kOut)[static_cast<size_t>(t)], 0.0f) << t;
        }
        ASSERT_EQ(r.instance().latencyReports().size(), 2u);
        EXPECT_EQ(r.instance().latencyReports()[1].samples, 32);
    }
}

TEST(PitchShifter, RunStartDeclaresStaticAndAStopThenStartsNoDrain) {
    Rig r = shifter(5, false, 64);
    r->feedAudio(kInput, signal(400, 2), false);
    r->setStreaming(0, kInput, true);
    r->setStreaming(300, kInput, false);
    r.run(128);
    // Queued after 128 samples with an offset of 10, so static is declared at 138. The stop at 300
    // then finds no sounding output to drain and adds no announcement.
    r.instance().queueRunStart(10);
    r.run(400);
    EXPECT_EQ(r.announcements(kOut),
              std::vector<Announcement>({{0, false}, {0, true}, {138, false}}));
}

TEST(PitchShifter, InputBeforeAnyWindowWaitsInSilence) {
    const std::vector<float> in = signal(1200, 17);
    Rig r(L"VK_PitchShifter", {.blockSize = 64});
    r->setValue(0, kWindow, {1, 2});  // a value the pin cannot take: no window yet
    r->feedAudio(kInput, in);
    r->holdAudio(kPitch, 0.0f);
    r->setInt(100, kWindow, 6);
    r.run(1200);
    // The input streams from the start, but the output follows only when the window arrives at
    // 100. The model starts there as well, so nothing heard earlier is in the ring.
    EXPECT_EQ(r.announcements(kOut), std::vector<Announcement>({{0, false}, {100, true}}));
    const auto& out = r.output(kOut);
    for (int64_t t = 0; t < 100; ++t) ASSERT_EQ(out[static_cast<size_t>(t)], 0.0f) << t;
    expectSameBits(slice(out, 100, 1200), modelOutput(64, false, in, {0.0f}, 100, 1200),
                   "after the first window");
    ASSERT_EQ(r.instance().latencyReports().size(), 1u);
    EXPECT_EQ(r.instance().latencyReports()[0].samples, 64);
}

TEST(PitchShifter, NaNPitchGivesNaNGrainsThenRecovers) {
    std::vector<float> pitch(2000, 0.02f);
    pitch[10 * 32] = kNaN;  // a build of N = 64 (every 32 samples)
    for (bool quality : {false, true}) {
        Rig r = shifter(6, quality);
        r->feedAudio(kInput, signal(2000, 19));
        r->feedAudio(kPitch, pitch);
        r.run(2000);
        const auto& out = r.output(kOut);
        // The grain built at 320 is NaN and sounds for 64 samples, up to 384. At 352 every lag sum
        // against it is NaN, so the next grain starts at lag 0 with finite cells, and from 12 * 32
        // = 384 on the output is finite.
        EXPECT_TRUE(std::isnan(out[10 * 32 + 1])) << quality;
        for (size_t t = 12 * 32; t < 2000; ++t) ASSERT_TRUE(std::isfinite(out[t])) << t;
    }
}

TEST(PitchShifter, ExtremeInputsStayInsideTheBuffers) {
    const std::vector<float> nasty = {kNaN, kInf, -kInf, 1e30f, -1e30f, 0.0f, 3e38f, -1e-38f};
    std::vector<float> in(6000), pitch(6000);
    for (size_t i = 0; i < in.size(); ++i) {
        // Input values change every 5 samples and pitch values every 37, so over the run the
        // extremes meet in many combinations.
        in[i] = nasty[(i / 5) % nasty.size()];
        pitch[i] = nasty[(i / 37 + 3) % nasty.size()];
    }
    for (int32_t exponent : {5, 12}) {
        for (bool quality : {false, true}) {
            Rig r = shifter(exponent, quality, 64);
            r->feedAudio(kInput, in);
            r->feedAudio(kPitch, pitch);
            r.run(6000 + (1 << exponent) + 64);
            EXPECT_TRUE(r.instance().guardsIntact());
            // Even after such input the drain has its exact length, ending N samples after the
            // 6000 that were fed.
            EXPECT_EQ(r.announcements(kOut).back(), (Announcement{6000 + (1 << exponent), false}));
        }
    }
}

}  // namespace
