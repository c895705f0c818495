#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace rig {

inline constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
inline constexpr float kInf = std::numeric_limits<float>::infinity();

inline uint32_t bitsOf(float value) { return std::bit_cast<uint32_t>(value); }

// A NaN expectation accepts any NaN; everything else must match bit for bit.
inline void expectSameBits(float expected, float actual) {
    if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(actual)) << "got " << actual;
    } else {
        EXPECT_EQ(bitsOf(expected), bitsOf(actual))
            << "expected " << expected << ", got " << actual;
    }
}

}  // namespace rig
