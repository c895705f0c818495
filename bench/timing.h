#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double nanosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

// Copies each of the given 64-sample buffers once into L1-resident scratch: the reference cost a
// module's block is measured against.
class BufferCopy {
public:
    explicit BufferCopy(std::vector<const float*> buffers, int32_t samples)
        : buffers_(std::move(buffers)),
          samples_(samples),
          scratch_(buffers_.size() * static_cast<size_t>(samples)) {}

    void run() {
        float* out = scratch_.data();
        for (const float* buffer : buffers_) {
            std::memcpy(out, buffer, sizeof(float) * static_cast<size_t>(samples_));
            out += samples_;
        }
        benchmark::DoNotOptimize(scratch_.data());
        benchmark::ClobberMemory();
    }

private:
    std::vector<const float*> buffers_;
    int32_t samples_;
    std::vector<float> scratch_;
};

}  // namespace bench
