#pragma once

#include <cstdint>

namespace vk {

// Counting modes shared by the audio-rate and the control-rate counter.
enum CountMode : int32_t { kCountStep = 0, kCountToLimit = 1, kCountWrap = 2, kCountPingPong = 3 };

// Integer counts wrap modulo 2^32 instead of overflowing.
inline int32_t wrappingAdd(int32_t count, int32_t delta) {
    return static_cast<int32_t>(static_cast<uint32_t>(count) + static_cast<uint32_t>(delta));
}

// One counted event. countingDown is the ping-pong direction (false: toward the limit, true:
// toward 0). Unknown modes leave the count alone.
inline int32_t countStep(int32_t mode, int32_t count, int32_t limit, bool& countingDown) {
    switch (mode) {
        case kCountStep:
            // No bound: a count that passes the largest integer wraps round to the smallest.
            if (limit > 0) return wrappingAdd(count, 1);
            if (limit < 0) return wrappingAdd(count, -1);
            return count;
        case kCountToLimit:
            if (count < limit) return count + 1;
            if (count > limit) return count - 1;
            return count;
        case kCountWrap:
            if (count < limit) return count + 1;
            if (count > limit) return count - 1;
            return 0;
        case kCountPingPong: {
            const int32_t target = countingDown ? 0 : limit;
            if (count == target) {
                countingDown = !countingDown;
                return count;
            }
            const int32_t next = count < target ? count + 1 : count - 1;
            if (next == target) countingDown = !countingDown;
            return next;
        }
        default:
            return count;
    }
}

}  // namespace vk
