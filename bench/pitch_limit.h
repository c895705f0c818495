#pragma once

// The pitch shifter's arithmetic limit: the floating-point work of one grain of the cubic read
// above a ratio of 1 (the Catmull-Rom values at the full and half steps, the half-band
// decimation, the lag search and the overlap-add of half a window) on data laid out contiguously,
// so that no neighbours are gathered and no positions stepped. Compiled per vector path
// (pitch_limit_kernels.cpp), as the shifter's own kernels are.

#include <cstdint>
#include <vector>

#include "math/vector_path.h"

namespace bench {

struct PitchGrainData {
    explicit PitchGrainData(int32_t windowLength);
    int32_t n;
    // Fractions and the four neighbours of 2 * 1.5 N read positions, in order.
    std::vector<float> fraction, p0, p1, p2, p3;
    std::vector<float> values;  // their Catmull-Rom values: full steps, then half steps
    std::vector<float> halves;  // half steps with the filter's margins
    std::vector<float> cells, taps, old, grain, window, out, sums;
};

using PitchGrainArithmetic = void (*)(PitchGrainData& data);

PitchGrainArithmetic pitchGrainArithmetic(vk::VectorPath path);

}  // namespace bench
