#pragma once

// The pitch shifter's grain reads and lag search, compiled once per vector path
// (pitch_shifter_kernels.cpp). Every path gives the bits of the shifter's scalar rules for finite
// input; the module keeps to the baseline while a value that is not finite is about.

#include <cstdint>

#include "math/vector_path.h"

namespace vk {

// The input history as the grain reads see it: ringLength = 4N slots from `cells`, with the slot
// before the first (cells[-1]) holding the last slot and the three after the last
// (cells[ringLength .. ringLength + 2]) holding the first three, so that a read of four
// neighbours never wraps.
struct PitchRing {
    const float* cells;
    int32_t ringLength;
};

// Scratch arrays for the cubic read: full and half step positions of `length` cells each, the
// halves with kHalfStepMargin cells on either side.
struct PitchScratch {
    float* fullSteps;
    float* halfSteps;
};

inline constexpr int32_t kHalfBandTaps = 15;
inline constexpr int32_t kHalfStepMargin = kHalfBandTaps;

struct PitchShifterKernels {
    // cells[length - 1 - n] = the linear read at f = start - n * ratio (plus the ring length when
    // negative), for n = 0 .. length - 1; length a multiple of 16.
    void (*readGrainLinear)(PitchRing ring, int32_t start, float ratio, float* cells,
                            int32_t length);
    // The read positions of the cubic read for a ratio other than 1, stepped from `start` with
    // the wrap: below a ratio of 1, fulls[length - 1 - k] is k steps of the ratio back; above 1
    // (also NaN), steps of half the ratio alternate between fulls[length - 1 - k] (the full steps)
    // and halves[length - 1 - k] (the half steps after them).
    void (*cubicPositions)(int32_t start, float ratio, int32_t ringLength, float* fulls,
                           float* halves, int32_t length);
    // The cubic read at those positions: the Catmull-Rom values, and above a ratio of 1 their
    // half-band decimation with `taps`; length a multiple of 16.
    void (*readGrainCubic)(PitchRing ring, float ratio, const float* fullPositions,
                           const float* halfPositions, const float* taps, float* cells,
                           int32_t length, PitchScratch scratch);
    // The lag d in 0 .. half whose sum of |old[half + m] - cells[d + m]| over m = 0, stride,
    // 2 stride, ... below half is smallest (ties to the later lag, NaN sums never win, 0 when all
    // are NaN). `sums` holds half + 16 floats of scratch.
    int32_t (*findBestLag)(const float* old, const float* cells, int32_t half, int32_t stride,
                           float* sums);
};

namespace baseline {
extern const PitchShifterKernels kPitchShifterKernels;
}  // namespace baseline

namespace avx2 {
extern const PitchShifterKernels kPitchShifterKernels;
}  // namespace avx2

inline const PitchShifterKernels& pitchShifterKernels(VectorPath path) {
    return path == VectorPath::avx2 ? avx2::kPitchShifterKernels : baseline::kPitchShifterKernels;
}

inline const PitchShifterKernels& pitchShifterKernels() {
    return pitchShifterKernels(vectorPath());
}

}  // namespace vk
