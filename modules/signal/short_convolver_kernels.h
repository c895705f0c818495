#pragma once

// The short convolver's dot products over whole pieces, compiled once per vector path
// (short_convolver_kernels.cpp).

#include <cstdint>

#include "math/vector_path.h"

namespace vk {

inline constexpr int32_t kMaxConvolverTaps = 1024;
// How far past the last input a call may read (the values read there do not reach any output).
inline constexpr int32_t kConvolverReadPast = 8;

struct ShortConvolverKernels {
    // n outputs of the convolution with the `length` taps at `taps` (little-endian floats, read in
    // place at any alignment). history holds the length − 1 input samples before the first output
    // and then the n inputs; output j is the sum, from 0, of history[j + length − 1 − k] * tap[k]
    // added for k from length − 1 down to 0: each output's sum in the order the samples came in,
    // several outputs computed side by side. NaNs aside (which of two NaN operands a vector
    // product or sum keeps is the compiler's choice; the module works out its own sums while a NaN
    // is about), that gives the same bits as summing each output alone.
    void (*convolve)(const float* history, const unsigned char* taps, int32_t length, float* out,
                     int32_t n);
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
