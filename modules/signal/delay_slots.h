#pragma once

#include <cstdint>

namespace vk {

// The slot arithmetic of a delay line of kLength cells, written once per sample at a write slot
// that moves on by one. The lines keep their cells and write slot themselves, so that a process
// routine can hold them in locals through its loop.
template <int32_t kLength>
struct DelaySlots {
    // The slot `distance` (0 … kLength) slots before `slot`.
    static constexpr int32_t before(int32_t slot, int32_t distance) {
        const int32_t s = slot - distance;
        return s < 0 ? s + kLength : s;
    }
    // The slot after `slot`: the first after the last.
    static constexpr int32_t after(int32_t slot) { return slot == kLength - 1 ? 0 : slot + 1; }
};

}  // namespace vk
