#pragma once

// The lanes of the vector path a kernel source is compiled for: four floats on the baseline, eight
// with AVX2. Only the per-path kernel sources include it; everything here has internal linkage, so
// that no path's object hands its code to another's caller.

#include <cstdint>

namespace vk {
namespace {

#if defined(__AVX2__)
constexpr int32_t kLanes = 8;
#else
constexpr int32_t kLanes = 4;
#endif

using Lanes = float __attribute__((vector_size(4 * kLanes)));
using WholeLanes = int32_t __attribute__((vector_size(4 * kLanes)));

inline Lanes loadLanes(const float* from) {
    Lanes v;
    __builtin_memcpy(&v, from, sizeof v);
    return v;
}

inline void storeLanes(float* to, Lanes v) { __builtin_memcpy(to, &v, sizeof v); }

inline Lanes magnitude(Lanes v) {
    return __builtin_bit_cast(Lanes, __builtin_bit_cast(WholeLanes, v) & 0x7fffffff);
}

}  // namespace
}  // namespace vk
