#pragma once

#include <cmath>
#include <cstdint>

// The pitch shifter's cubic read as scalar rules, one float step at a time, for the tests that
// hold the module and its vector kernels to them.

namespace rig {

// The whole part of a read position; a NaN position reads from slot 0.
inline int32_t wholeSlot(float position) {
    return std::isnan(position) ? 0 : static_cast<int32_t>(position);
}

// The Catmull-Rom value at fraction m between p1 and p2, with the neighbours p0 and p3.
inline float catmullRom(float m, float p0, float p1, float p2, float p3) {
    float c = (m * 0.5f) * ((p1 - p2) * 3.0f + (p3 - p0));
    c = c + p0;
    c = c - 2.5f * p1;
    c = c + p2;
    c = c + p2;
    c = c - p3 * 0.5f;
    return (c * m + (p2 - p0) * 0.5f) * m + p1;
}

}  // namespace rig
