// The settle count of a resonating output, taken a block at a time, against the same samples
// counted one at a time.

#include "signal/quiet_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using vk::QuietCounter;

// Runs of quiet and loud samples around the settle length, a NaN among them.
std::vector<float> quietAndLoudRuns() {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> samples;
    const struct {
        int32_t length;
        float value;
    } runs[] = {{4999, 0.0f},   {1, 0.5f},   {5000, -9e-6f}, {3, 0.0f}, {1, nan},
                {12000, 1e-6f}, {1, -1e-5f}, {4998, 0.0f},   {2, 0.0f}, {700, 0.0f}};
    for (const auto& run : runs) samples.insert(samples.end(), run.length, run.value);
    return samples;
}

TEST(QuietCounter, ABlockAtATimeSettlesWhereOneSampleAtATimeDoes) {
    const std::vector<float> samples = quietAndLoudRuns();
    for (int32_t blockLength : {1, 7, 64, 4999, 5000, 5001, 16384}) {
        SCOPED_TRACE("block length " + std::to_string(blockLength));
        QuietCounter byBlock;
        QuietCounter bySample;
        for (size_t start = 0; start < samples.size(); start += blockLength) {
            const auto count =
                static_cast<int32_t>(std::min<size_t>(blockLength, samples.size() - start));
            byBlock.processBlock(samples.data() + start, count);
            for (int32_t i = 0; i < count; ++i) bySample.process(samples[start + i]);
            ASSERT_EQ(byBlock.settled(), bySample.settled()) << "block at " << start;
        }
    }
}

}  // namespace
