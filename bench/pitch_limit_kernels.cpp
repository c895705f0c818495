// One grain of the pitch shifter's arithmetic (bench/pitch_limit.h), compiled once per vector path
// with VK_VECTOR_PATH naming it. The operations are those of the shifter's kernels, lane for lane.

#include <cstdint>

#include "bench/pitch_limit.h"
#include "signal/vector_lanes.h"

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

namespace bench::VK_VECTOR_PATH {

namespace {

using vk::kLanes;
using vk::Lanes;
using vk::loadLanes;
using vk::magnitude;
using vk::storeLanes;
using vk::WholeLanes;

// Must match the number of taps and the margins that PitchGrainData allocates.
constexpr int32_t kTaps = 15;
// Work is done in runs of 16 or 32 values, so kLanes must divide 16.
constexpr int32_t kRun = 16;

// Computes vectors * kLanes cells from p on. Cell c is half of fulls[c] plus each taps[j] times
// halves[c + j + 1] and halves[c - j], a filter symmetric about the full step. It reads halves
// from c - 14 to c + 15, which is why the margins are needed.
template <int32_t vectors>
inline void decimate(const float* fulls, const float* halves, const float* taps, float* cells,
                     int32_t p) {
    Lanes sums[vectors] = {};
    for (int32_t j = kTaps - 1; j >= 0; --j) {
        for (int32_t q = 0; q < vectors; ++q) {
            sums[q] += taps[j] * loadLanes(halves + p + j + 1 + kLanes * q);
        }
    }
    for (int32_t q = 0; q < vectors; ++q) sums[q] += 0.5f * loadLanes(fulls + p + kLanes * q);
    for (int32_t j = 0; j < kTaps; ++j) {
        for (int32_t q = 0; q < vectors; ++q) {
            sums[q] += taps[j] * loadLanes(halves + p - j + kLanes * q);
        }
    }
    for (int32_t q = 0; q < vectors; ++q) storeLanes(cells + p + kLanes * q, sums[q]);
}

// Scores many lags at once: lane k sums |reference[m] - cells[k + m]| over every stride-th m, so
// the smallest sum marks the best match.
template <int32_t vectors>
inline void lagRun(float* sums, const float* reference, const float* cells, int32_t half,
                   int32_t stride) {
    Lanes run[vectors] = {};
    for (int32_t m = 0; m < half; m += stride) {
        for (int32_t q = 0; q < vectors; ++q) {
            run[q] += magnitude(reference[m] - loadLanes(cells + m + kLanes * q));
        }
    }
    for (int32_t q = 0; q < vectors; ++q) storeLanes(sums + kLanes * q, run[q]);
}

// Runs the stages in order, each reading what the one before stored. The window length must be a
// multiple of 32: the runs of 16 and 32 then cover the arrays exactly, and the stride is never 0.
void grain(PitchGrainData& d) {
    const int32_t n = d.n;
    const int32_t half = n / 2;
    const int32_t length = n + half;
    // Catmull-Rom values of the full and the half steps.
    for (int32_t i = 0; i < 2 * length; i += kLanes) {
        const Lanes m = loadLanes(d.fraction.data() + i);
        const Lanes p0 = loadLanes(d.p0.data() + i);
        const Lanes p1 = loadLanes(d.p1.data() + i);
        const Lanes p2 = loadLanes(d.p2.data() + i);
        const Lanes p3 = loadLanes(d.p3.data() + i);
        const Lanes cubic =
            (m * 0.5f) * ((p1 - p2) * 3.0f + (p3 - p0)) + p0 - 2.5f * p1 + p2 + p2 - p3 * 0.5f;
        // Nested form of the cubic: a fraction of 0 gives p1, and a fraction of 1 gives p2.
        storeLanes(d.values.data() + i, (cubic * m + (p2 - p0) * 0.5f) * m + p1);
    }
    // The half steps where the filter reads them, margins kept at zero.
    float* halves = d.halves.data() + kTaps;
    for (int32_t c = 0; c < length; ++c) halves[c] = d.values[length + c];
    const float* fulls = d.values.data();
    int32_t p = 0;
    // A length of 48 takes one run of 32 and then one of 16; 1536 takes 48 full runs and leaves
    // nothing.
    for (; p + 2 * kRun <= length; p += 2 * kRun) {
        decimate<2 * kRun / kLanes>(fulls, halves, d.taps.data(), d.cells.data(), p);
    }
    if (p < length) decimate<kRun / kLanes>(fulls, halves, d.taps.data(), d.cells.data(), p);
    // The lag search.
    const int32_t stride = n / 32;
    int32_t lag = 0;
    for (; lag + 2 * kRun <= half; lag += 2 * kRun) {
        lagRun<2 * kRun / kLanes>(d.sums.data() + lag, d.old.data() + half, d.cells.data() + lag,
                                  half, stride);
    }
    if (lag < half) {
        lagRun<kRun / kLanes>(d.sums.data() + lag, d.old.data() + half, d.cells.data() + lag, half,
                              stride);
    }
    // The runs end at lag half - 1, so this vector supplies lag half. Its other lanes land in the
    // padding of sums.
    lagRun<1>(d.sums.data() + half, d.old.data() + half, d.cells.data() + half, half, stride);
    float best = __builtin_inff();
    int32_t bestLag = 0;
    for (int32_t k = 0; k <= half; ++k) {
        // With <= the largest of equally good lags wins: sums of 3, 1, 1 choose lag 2.
        if (d.sums[k] <= best) {
            best = d.sums[k];
            bestLag = k;
        }
    }
    // The grain and half a window of output.
    for (int32_t j = 0; j < n; ++j) d.grain[j] = d.cells[bestLag + j];
    for (int32_t s = 0; s < half; ++s) {
        // Fades the new grain in over the old one's second half: for a window of 32, out[0] is
        // window[0] * grain[0] + window[16] * old[16]. old is not replaced, so each call does the
        // same work.
        d.out[s] = d.window[s] * d.grain[s] + d.window[half + s] * d.old[half + s];
    }
}

}  // namespace

extern const PitchGrainArithmetic kPitchGrainArithmetic = &grain;

}  // namespace bench::VK_VECTOR_PATH
