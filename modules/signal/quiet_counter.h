#pragma once

#include <cmath>
#include <cstdint>

namespace vk {

// Tells when a resonating output has settled: it counts the consecutive samples below 1e-5 in
// magnitude (a NaN breaks the run) and stops counting at the settle length, so that the count never
// wraps however long the output stays quiet.
class QuietCounter {
public:
    static constexpr int32_t kSettleLength = 5000;
    static constexpr float kQuietLevel = 1e-5f;

    void process(float sample) {
        if (std::fabs(sample) < kQuietLevel) {
            if (count_ < kSettleLength) ++count_;
        } else {
            count_ = 0;
        }
    }
    // process() over each of `count` samples in turn, found from the run of quiet samples at their
    // end: a loud sample before it starts the count over.
    void processBlock(const float* samples, int32_t count) {
        int32_t trailing = 0;
        while (trailing < count && trailing < kSettleLength &&
               std::fabs(samples[count - 1 - trailing]) < kQuietLevel) {
            ++trailing;
        }
        if (trailing < count && trailing < kSettleLength) {
            count_ = trailing;
        } else {
            count_ = count_ + trailing < kSettleLength ? count_ + trailing : kSettleLength;
        }
    }
    // The last kSettleLength samples were all quiet.
    bool settled() const { return count_ >= kSettleLength; }
    void restart() { count_ = 0; }

private:
    int32_t count_ = 0;
};

}  // namespace vk
