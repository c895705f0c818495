#pragma once

// Times to whole sample counts: one rule for every family that counts samples.

#include <cstdint>
#include <limits>

namespace vk {

// A time in samples, truncated toward zero. A count past the largest 32-bit integer becomes that
// integer (about 12 hours at 48 kHz, as good as never); NaN and negative counts become 0.
inline int32_t truncateToSampleCount(float samples) {
    if (!(samples > 0.0f)) return 0;
    if (samples >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(samples);
}

// Milliseconds to samples, in 32-bit float and in this order: ms × 0.001 × rate.
inline int32_t millisecondsToSamples(float milliseconds, float sampleRate) {
    return truncateToSampleCount(milliseconds * 0.001f * sampleRate);
}

}  // namespace vk
