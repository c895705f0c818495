// The loops of short_convolver_kernels.h, compiled once per vector path (see CMakeLists.txt).

#include "signal/short_convolver_kernels.h"

#include <cstdint>

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

namespace vk::VK_VECTOR_PATH {

namespace {

// accumulator[k] += tap[k] * x over one run of slots; the taps are the blob's bytes.
inline void scatter(float* __restrict accumulator, const unsigned char* __restrict taps,
                    int32_t count, float x) {
    for (int32_t k = 0; k < count; ++k) {
        float tap;
        __builtin_memcpy(&tap, taps + 4 * k, sizeof tap);
        accumulator[k] += tap * x;
    }
}

int32_t convolve(float* __restrict accumulator, const unsigned char* __restrict taps,
                 int32_t length, int32_t index, const float* __restrict x, float* __restrict out,
                 int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        // Taps 0 .. length-index-1 reach the slots from index to the end, the rest wrap to the
        // slots from 0.
        const int32_t toEnd = length - index;
        scatter(accumulator + index, taps, toEnd, x[i]);
        scatter(accumulator, taps + 4 * toEnd, index, x[i]);
        out[i] = accumulator[index];
        accumulator[index] = 0.0f;
        index = index + 1 < length ? index + 1 : 0;
    }
    return index;
}

}  // namespace

extern const ShortConvolverKernels kShortConvolverKernels = {
    .convolve = &convolve,
};

}  // namespace vk::VK_VECTOR_PATH
