#pragma once

// The short convolver's scatter loop over whole pieces, compiled once per vector path
// (short_convolver_kernels.cpp).

#include <cstdint>

#include "math/vector_path.h"

namespace vk {

struct ShortConvolverKernels {
    // n samples of the scatter-form convolution with the `length` taps at `taps` (little-endian
    // floats, read in place at any alignment), from accumulator slot `index`: for each input
    // sample x, accumulator[(index + k) mod length] += tap[k] * x for k ascending, then the
    // output is accumulator[index], that slot is cleared and index advances, wrapping at length.
    // Returns the index after the piece. Each slot takes one sum per sample, so adding a run of
    // slots at once gives the same bits as adding them one by one, NaNs aside (which of two NaN
    // operands a vector sum keeps is the compiler's choice; the module runs its own scalar loop
    // while a NaN is about).
    int32_t (*convolve)(float* accumulator, const unsigned char* taps, int32_t length,
                        int32_t index, const float* x, float* out, int32_t n);
};

namespace baseline {
extern const ShortConvolverKernels kShortConvolverKernels;
}  // namespace baseline

namespace avx2 {
extern const ShortConvolverKernels kShortConvolverKernels;
}  // namespace avx2

inline const ShortConvolverKernels& shortConvolverKernels(VectorPath path) {
    return path == VectorPath::avx2 ? avx2::kShortConvolverKernels
                                    : baseline::kShortConvolverKernels;
}

inline const ShortConvolverKernels& shortConvolverKernels() {
    return shortConvolverKernels(vectorPath());
}

}  // namespace vk
