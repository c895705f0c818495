// The pitch shifter's grain reads and lag search on every vector path against the scalar rules
// written out one step at a time: every window, every start a grain can have, and ratios from the
// pitch range, from the extremes, next to 1 and with few mantissa bits (where stepping a position
// rounds exactly half way). The positions are stepped serially here, by runs in the kernels.

#include "signal/pitch_shifter_kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "math/approximations.h"
#include "math/vector_path.h"
#include "rig/cubic_read.h"

namespace {

constexpr int32_t kTaps = vk::kHalfBandTaps;

// The ring as the shifter holds it: 4N slots with the padding the kernels read.
struct Ring {
    // The four extra cells are slot -1 in front and three slots behind the last one, so a
    // four-point read around any position from 0 to the ring length needs no wrapping.
    explicit Ring(int32_t n) : length(4 * n), cells(static_cast<size_t>(4 * n + 4)) {}
    // Fills the slots with their own index, where a read from a wrong position shows in the value,
    // or with xorshift noise between -0.5 and 0.5. The seed must not be zero, because xorshift
    // never leaves zero.
    void fill(bool ramp, uint32_t seed) {
        uint32_t s = seed;
        for (int32_t i = 0; i < length; ++i) {
            s ^= s << 13;
            s ^= s >> 17;
            s ^= s << 5;
            at(i) = ramp ? static_cast<float>(i) : static_cast<float>(s) * 0x1p-32f - 0.5f;
        }
        // The padding copies finished slots, so it has to follow the loop.
        cells[0] = at(length - 1);
        for (int32_t w = 0; w < 3; ++w) at(length + w) = at(w);
    }
    float& at(int32_t slot) { return cells[static_cast<size_t>(slot + 1)]; }
    // The remainder of a negative number is negative in C++, hence the second addition: with 128
    // slots, -1 becomes 127 and 129 becomes 1.
    float wrappedAt(int32_t slot) { return at(((slot % length) + length) % length); }
    // The view starts one cell in, so index -1 is readable. It points into cells and is valid only
    // as long as this ring keeps its storage.
    vk::PitchRing view() { return {cells.data() + 1, length}; }

    int32_t length;
    std::vector<float> cells;
};

// One addition is enough because no caller goes back further than a ring length. A tiny negative f
// can round up to ringLength itself; with 128 slots the cubic read then reaches slot 130, the last
// padding slot.
float wrapped(float f, float ringLength) { return f < 0.0f ? f + ringLength : f; }

float catmullRom(Ring& ring, float f) {
    const int32_t o = rig::wholeSlot(f);
    const float m = f - static_cast<float>(o);
    return rig::catmullRom(m, ring.wrappedAt(o - 1), ring.wrappedAt(o), ring.wrappedAt(o + 1),
                           ring.wrappedAt(o + 2));
}

// Builds one side of a symmetric filter: alternating signs over odd multiples of pi, under a
// raised cosine. The first tap is (cos(1/60 turn) + 1) * 0.5 / pi, about 0.317. The divisor grows
// by repeated addition, and computing it afresh for each tap could round differently and break the
// bit comparison.
std::vector<float> halfBandTaps() {
    std::vector<float> taps(kTaps);
    float s = 0.5f;
    float d = 3.1415927410125732f;
    for (int32_t j = 0; j < kTaps; ++j) {
        const float t = static_cast<float>(2 * j + 1) * 0.01666666753590107f;
        taps[static_cast<size_t>(j)] = ((vk::cosTurns(t) + 1.0f) * s) / d;
        s = -s;
        d = d + 6.2831854820251465f;
    }
    return taps;
}

// The cubic read as the rules give it: positions accumulated step by step, and above a ratio of 1
// the scatter of each half step into the cells around it.
std::vector<float> referenceCubic(Ring& ring, int32_t start, float ratio,
                                  const std::vector<float>& taps, int32_t length) {
    const auto ringLength = static_cast<float>(ring.length);
    // The scatter reaches from cell -kTaps, at c = 0, to cell length + kTaps - 2, at the last c.
    // The margins catch what falls outside the grain, and the return drops them.
    std::vector<float> padded(static_cast<size_t>(length + 2 * kTaps), 0.0f);
    const auto cell = [&](int32_t c) -> float& { return padded[static_cast<size_t>(c + kTaps)]; };
    float f = static_cast<float>(start);
    if (ratio < 1.0f) {
        for (int32_t k = 0; k < length; ++k) {
            // Cells are filled from the end: k = 0 reads at the start position and lands in the
            // last cell, and later steps go back through the ring. Each position comes from the
            // rounded one before it, so the rounding accumulates and is part of the expected bits.
            cell(length - 1 - k) = catmullRom(ring, f);
            f = wrapped(f - ratio, ringLength);
        }
    } else {
        // Each cell advances by two half steps, at ratio 1.5 by 0.75 each. The read at the whole
        // step goes in at half weight, and the read between lies at c - 0.5, so its taps spread
        // evenly to both sides, starting with cells c and c - 1.
        const float x = ratio * 0.5f;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t c = length - 1 - k;
            cell(c) += 0.5f * catmullRom(ring, f);
            const float g = wrapped(f - x, ringLength);
            const float r = catmullRom(ring, g);
            for (int32_t j = 0; j < kTaps; ++j) {
                cell(c + j) += taps[static_cast<size_t>(j)] * r;
                cell(c - j - 1) += taps[static_cast<size_t>(j)] * r;
            }
            f = wrapped(g - x, ringLength);
        }
    }
    return {padded.begin() + kTaps, padded.begin() + kTaps + length};
}

std::vector<float> referenceLinear(Ring& ring, int32_t start, float ratio, int32_t length) {
    std::vector<float> cells(static_cast<size_t>(length));
    for (int32_t k = 0; k < length; ++k) {
        // Unlike the cubic read, each position is one product and one subtraction from the start,
        // with no accumulated rounding. The furthest step back is under 3N slots at ratio 2, less
        // than the 4N of the ring, so a single wrap is enough.
        const float f = wrapped(static_cast<float>(start) - static_cast<float>(k) * ratio,
                                static_cast<float>(ring.length));
        const int32_t j = rig::wholeSlot(f);
        const float a = f - static_cast<float>(j);
        cells[static_cast<size_t>(length - 1 - k)] =
            a * ring.wrappedAt(j + 1) + (1.0f - a) * ring.wrappedAt(j);
    }
    return cells;
}

// Ratios from the pitch range and the ones where stepping is most delicate.
std::vector<float> ratios() {
    std::vector<float> values = {0.5f,
                                 2.0f,
                                 std::nextafter(1.0f, 0.0f),
                                 std::nextafter(1.0f, 2.0f),
                                 std::nextafter(0.5f, 1.0f),
                                 std::nextafter(2.0f, 1.0f),
                                 0.75f,
                                 1.5f,
                                 1.25f,
                                 0.625f,
                                 1.0f + 0x1p-10f,
                                 1.0f + 0x1p-13f + 0x1p-20f,
                                 0.5f + 0x1p-12f,
                                 1.75f + 0x1p-16f,
                                 vk::exp2Poly(0.5f),
                                 vk::exp2Poly(-0.5f)};
    // Covers -1 to +1 octave in steps of a twentieth.
    for (int32_t i = 0; i <= 40; ++i) values.push_back(vk::exp2Poly(-1.0f + 0.05f * i));
    uint32_t s = 0x1234567u;
    for (int32_t i = 0; i < 40; ++i) {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        // The top 24 bits of s scale to a fraction between 0 and 1, which spreads the ratio over
        // 0.5 to 2.
        values.push_back(0.5f + static_cast<float>(s >> 8) * 0x1p-24f * 1.5f);
        // A few mantissa bits only: halves of a step's unit come up in several binades.
        values.push_back(1.0f + static_cast<float>(s >> 20) * 0x1p-12f);
        values.push_back(0.5f + static_cast<float>(s >> 22) * 0x1p-11f);
    }
    return values;
}

// Comparing bytes is stricter than ==: it tells -0 from +0, and equal NaN patterns pass.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

class PitchShifterKernels : public testing::TestWithParam<vk::VectorPath> {
protected:
    void SetUp() override {
        if (GetParam() == vk::VectorPath::avx2 && !vk::processorHasAvx2()) {
            GTEST_SKIP() << "this processor has no AVX2";
        }
    }
    const vk::PitchShifterKernels& kernels() const { return vk::pitchShifterKernels(GetParam()); }
};

TEST_P(PitchShifterKernels, GrainReadsMatchTheStepByStepRules) {
    const std::vector<float> taps = halfBandTaps();
    const std::vector<float> allRatios = ratios();
    // Only mismatches are counted, since && skips the increment on a match. Five are reported, and
    // no larger window is begun once five have been seen.
    int32_t failures = 0;
    for (int32_t n = 32; n <= 4096 && failures < 5; n *= 2) {
        const int32_t half = n / 2;
        const int32_t length = n + half;
        Ring ring(n);
        std::vector<float> positions(static_cast<size_t>(2 * length));
        std::vector<float> full(static_cast<size_t>(length));
        std::vector<float> halves(static_cast<size_t>(length + 2 * kTaps), 0.0f);
        std::vector<float> cells(static_cast<size_t>(length));
        for (bool ramp : {true, false}) {
            ring.fill(ramp, static_cast<uint32_t>(n));
            // Eight starts, half a window apart: for N = 32 these are 0, 16, up to 112. The low
            // ones make the read wrap past slot 0.
            for (int32_t start = 0; start < ring.length; start += half) {
                // Fewer ratios for the longest windows, which take the longest.
                const size_t every = n >= 2048 ? 4 : 1;
                for (size_t r = 0; r < allRatios.size(); r += every) {
                    const float ratio = allRatios[r];
                    // The cubic rules written out here cover ratios below and above 1 only; the
                    // linear read below is checked at 1 as well.
                    if (ratio != 1.0f) {
                        // This call fills both halves of positions, which readGrainCubic then
                        // takes as input, so the order of the two calls is fixed.
                        kernels().cubicPositions(start, ratio, ring.length, positions.data(),
                                                 positions.data() + length, length);
                        kernels().readGrainCubic(
                            ring.view(), ratio, positions.data(), positions.data() + length,
                            taps.data(), cells.data(), length, {full.data(), halves.data()});
                        const std::vector<float> expected =
                            referenceCubic(ring, start, ratio, taps, length);
                        if (!sameBits(cells, expected) && ++failures <= 5) {
                            ADD_FAILURE()
                                << "cubic: window " << n << " start " << start << " ratio "
                                << std::hexfloat << ratio << (ramp ? " ramp" : " noise");
                        }
                    }
                    kernels().readGrainLinear(ring.view(), start, ratio, cells.data(), length);
                    if (!sameBits(cells, referenceLinear(ring, start, ratio, length)) &&
                        ++failures <= 5) {
                        ADD_FAILURE() << "linear: window " << n << " start " << start << " ratio "
                                      << std::hexfloat << ratio;
                    }
                }
            }
        }
    }
}

TEST_P(PitchShifterKernels, LagSearchTakesTheLastSmallestSum) {
    for (int32_t n = 32; n <= 4096; n *= 2) {
        const int32_t half = n / 2;
        // The stride grows with the window, so each sum has 16 terms at every size: 16 / 1 for N =
        // 32 and 2048 / 128 for N = 4096.
        const int32_t stride = n / 32;
        std::vector<float> old(static_cast<size_t>(n));
        std::vector<float> cells(static_cast<size_t>(n + half));
        uint32_t s = 99;
        for (float& v : old) v = static_cast<float>((s = s * 1664525u + 1013904223u) >> 8) * 1e-7f;
        for (float& v : cells)
            v = static_cast<float>((s = s * 1664525u + 1013904223u) >> 8) * 1e-7f;
        // A copy of the old grain's second half at the first lag and at the last: the later tie
        // wins.
        for (int32_t m = 0; m < half; ++m) {
            cells[static_cast<size_t>(m)] = old[static_cast<size_t>(half + m)];
            cells[static_cast<size_t>(half + m)] = old[static_cast<size_t>(half + m)];
        }
        std::vector<float> sums(static_cast<size_t>(half + 16));
        float best = __builtin_inff();
        int32_t expected = 0;
        // Lag half is a candidate too, making half + 1 lags. The last cell read is d + m = N - 1
        // at most.
        for (int32_t d = 0; d <= half; ++d) {
            float sum = 0.0f;
            for (int32_t m = 0; m < half; m += stride) {
                sum += std::fabs(old[static_cast<size_t>(half + m)] -
                                 cells[static_cast<size_t>(d + m)]);
            }
            // Both copies give a sum of exactly 0, at lag 0 and at lag half. With <= the later one
            // replaces the earlier; with < the answer would be 0.
            if (sum <= best) {
                best = sum;
                expected = d;
            }
        }
        EXPECT_EQ(kernels().findBestLag(old.data(), cells.data(), half, stride, sums.data()),
                  expected)
            << "window " << n;
        // Checks the test data itself: if the tie were lost, the comparison above could agree
        // without testing it.
        EXPECT_EQ(expected, half);
    }
}

}  // namespace

namespace vk {
// GoogleTest finds PrintTo through argument-dependent lookup, so it has to stand in the namespace
// of VectorPath and not in the unnamed one.
void PrintTo(VectorPath path, std::ostream* out) { *out << vectorPathName(path); }
}  // namespace vk

namespace {

INSTANTIATE_TEST_SUITE_P(Paths, PitchShifterKernels,
                         testing::Values(vk::VectorPath::baseline, vk::VectorPath::avx2),
                         [](const testing::TestParamInfo<vk::VectorPath>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and each must be unique in the suite.
                             return std::string(vk::vectorPathName(info.param));
                         });

}  // namespace
