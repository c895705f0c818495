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

int32_t convolve(float* __restrict accumulator, int32_t start, const unsigned char* __restrict taps,
                 int32_t length, const float* __restrict x, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        scatter(accumulator + start, taps, length, x[i]);
        out[i] = accumulator[start];
        if (++start == kConvolverSlide) {
            // Back to the front; what the window passed over is cleared behind it.
            for (int32_t k = 0; k < length; ++k) accumulator[k] = accumulator[kConvolverSlide + k];
            for (int32_t k = length; k < kConvolverSlide + length; ++k) accumulator[k] = 0.0f;
            start = 0;
        }
    }
    return start;
}

}  // namespace

extern const ShortConvolverKernels kShortConvolverKernels = {
    .convolve = &convolve,
};

}  // namespace vk::VK_VECTOR_PATH
