// The loops of short_convolver_kernels.h, compiled once per vector path (see CMakeLists.txt).

#include "signal/short_convolver_kernels.h"

#include <cstdint>

#include "signal/vector_lanes.h"

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

namespace vk::VK_VECTOR_PATH {

namespace {

// One vector of outputs' sums, as wide as the vector path's registers; enough of them in flight
// to cover the latency of an addition with the additions there are.
constexpr int32_t kGroups = 8;

// groups × kLanes outputs from history, each sum in its own lane.
template <int32_t groups>
inline void convolveGroups(const float* history, const unsigned char* taps, int32_t length,
                           float* out) {
    Lanes sums[groups];
    for (int32_t g = 0; g < groups; ++g) sums[g] = Lanes{};
    for (int32_t k = length - 1; k >= 0; --k) {
        float tap;
        __builtin_memcpy(&tap, taps + 4 * k, sizeof tap);
        const Lanes taps8 = Lanes{} + tap;
        const float* samples = history + (length - 1 - k);
        for (int32_t g = 0; g < groups; ++g) {
            sums[g] = sums[g] + loadLanes(samples + kLanes * g) * taps8;
        }
    }
    for (int32_t g = 0; g < groups; ++g) storeLanes(out + kLanes * g, sums[g]);
}

void convolve(const float* history, const unsigned char* taps, int32_t length, float* out,
              int32_t n) {
    int32_t j = 0;
    for (; j + kGroups * kLanes <= n; j += kGroups * kLanes) {
        convolveGroups<kGroups>(history + j, taps, length, out + j);
    }
    for (; j + kLanes <= n; j += kLanes) convolveGroups<1>(history + j, taps, length, out + j);
    if (j < n) {
        // The last few outputs as a full group, reading a little past the inputs.
        float last[kLanes];
        convolveGroups<1>(history + j, taps, length, last);
        for (int32_t i = 0; j + i < n; ++i) out[j + i] = last[i];
    }
}

}  // namespace

extern const ShortConvolverKernels kShortConvolverKernels = {
    .convolve = &convolve,
};

}  // namespace vk::VK_VECTOR_PATH
