#pragma once

// The short convolver's scatter loop over whole pieces, compiled once per vector path
// (short_convolver_kernels.cpp).

#include <cstdint>

#include "math/vector_path.h"

namespace vk {

// The accumulator as the kernels keep it: a window sliding along a buffer of kMaxConvolverTaps +
// kConvolverSlide floats. The pending sums of the next `length` outputs are accumulator[start ..
// start + length), the current output's first, and every slot after them is 0; each sample moves
// the window on by one, and when its start reaches kConvolverSlide the window is moved back to the
// front. Against a ring of `length` slots this spares every sample the split at the ring's end.
inline constexpr int32_t kMaxConvolverTaps = 1024;
inline constexpr int32_t kConvolverSlide = 1024;

struct ShortConvolverKernels {
    // n samples of the scatter-form convolution with the `length` taps at `taps` (little-endian
    // floats, read in place at any alignment): for each input sample x, the slot k after the
    // window's start takes tap[k] * x for k ascending, the output is the start's slot, and the
    // window moves on. Returns the window's start after the piece. Each slot takes one sum per
    // sample, so adding a run of slots at once gives the same bits as adding them one by one,
    // NaNs aside (which of two NaN operands a vector sum keeps is the compiler's choice; the
    // module runs its own scalar loop while a NaN is about).
    int32_t (*convolve)(float* accumulator, int32_t start, const unsigned char* taps,
                        int32_t length, const float* x, float* out, int32_t n);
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
