#pragma once

#include <cstdint>

namespace vk {

// The samples a delaying module still plays out after its input stopped streaming, before it
// announces its output static.
class TailCountdown {
public:
    // A tail of `samples`, from 1 on.
    void start(int32_t samples) { remaining_ = samples; }
    void cancel() { remaining_ = 0; }
    bool running() const { return remaining_ != 0; }
    // How many of the next `count` samples come before the tail's end, its last sample included:
    // all of them while no tail runs or it ends later.
    int32_t samplesBeforeEnd(int32_t count) const {
        return running() && remaining_ < count ? remaining_ : count;
    }
    // Counts off `count` samples, at most samplesBeforeEnd(count); true when they end the tail.
    bool countOff(int32_t count) {
        if (!running()) return false;
        remaining_ -= count;
        return remaining_ == 0;
    }

private:
    int32_t remaining_ = 0;
};

}  // namespace vk
