/*
 * Computes sine, cosine and the angle of a point in turns, 2 to the power x in two ways and the
 * base 2 logarithm in two ways. The functions first reduce the input to a short interval, then
 * evaluate a polynomial or a quotient there, and last put back the sign, octant or exponent. They
 * keep no state. Coefficients are given as bit patterns so that no decimal conversion can alter
 * them, and the order of the float operations is part of the result, since each one rounds.
 */
#pragma once

// A frozen scalar copy of the approximations, written step by step from their definitions with the
// library's floor and trunc and plain branches. It never includes math/approximations.h: the
// identity tests hold every optimised form of the header, scalar or vectorised, to these bits.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace reference {

constexpr float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
constexpr std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

constexpr float kInf = std::numeric_limits<float>::infinity();

// Q(d) ~ cos(2*pi*d).
inline float cosPoly(float d) {
    // The steps must stay separate and in this order: regrouping them would change the last bits.
    // At d = 0 every product vanishes and the result is exactly 1.
    float q = fromBits(0x4255CAE0u) * d;
    q = (q - fromBits(0x42D42021u)) * d;
    q = (q + fromBits(0x4089F95Eu)) * d;
    q = (q + fromBits(0x4280D759u)) * d;
    q = (q + fromBits(0x3D10CC75u)) * d;
    q = (q - fromBits(0x419DEC72u)) * d;
    q = (q + fromBits(0x378E7D5Fu)) * d;
    return q + 1.0f;
}

// P(a) ~ sin(2*pi*a).
inline float sinPoly(float a) {
    float p = fromBits(0xC255CAE0u) * a;
    p = (p - fromBits(0x414874E9u)) * a;
    p = (p + fromBits(0x42A94379u)) * a;
    p = (p - fromBits(0x3EC9D1A2u)) * a;
    p = (p - fromBits(0x42254108u)) * a;
    p = (p - fromBits(0x3A85F77Au)) * a;
    return (p + fromBits(0x40C90FF9u)) * a;
}

// Measures the distance d from the nearest peak or trough, 0 to 0.25 turn, and so needs the cosine
// polynomial. For t = 0.75, s is 0.25, d is 0 and the sign is negative, which gives -1. Floor
// rather than trunc brings a negative t into the same range: -0.25 also becomes 0.75.
inline float sinTurns(float t) {
    const float u = t - std::floor(t);
    const float s = u - 0.5f;
    const float sign = s > 0.0f ? -1.0f : 1.0f;
    const float d = std::fabs(std::fabs(s) - 0.25f);
    return cosPoly(d) * sign;
}

// Measures the distance from the nearest zero crossing, so here the sine polynomial serves. At t =
// 0.25, e is 0 and takes the negative sign, so the result is -0.0, which a bit comparison tells
// from +0.0.
inline float cosTurns(float t) {
    const float u = t - std::floor(t);
    const float e = std::fabs(u - 0.5f) - 0.25f;
    const float sign = e <= 0.0f ? -1.0f : 1.0f;
    return sinPoly(std::fabs(e)) * sign;
}

// Returns the angle of (x, y) as a fraction of a turn. A point with negative y is turned by half a
// turn, one with x <= 0 by a further quarter, and one beyond the diagonal by an eighth. The base
// adds these back: (-1, -1) becomes (1, 1), whose ratio is 0, and the result is 0.625.
inline float atan2Turns(float x, float y) {
    float b0 = 0.0f;
    float b1 = 0.125f;
    float b2 = 0.25f;
    float b3 = 0.375f;
    if (y < 0.0f) {
        x = -x;
        y = -y;
        b0 = 0.5f;
        b1 = 0.625f;
        b2 = 0.75f;
        b3 = 0.875f;
    }
    float bx;
    float by;
    float low;
    float high;
    // A NaN x must take this branch. With y = 0 the other one would divide by 0 and return 0
    // instead of NaN.
    if (x > 0.0f || std::isnan(x)) {
        bx = x;
        by = y;
        low = b0;
        high = b1;
    } else {
        bx = y;
        by = -x;
        low = b2;
        high = b3;
    }
    float numerator;
    float denominator;
    float base;
    if (by >= bx) {
        numerator = by - bx;
        denominator = bx + by;
        base = high;
        // The sum of two large finite values can overflow, so both are halved, which leaves their
        // ratio as it was. An infinite by is not rescued and ends as infinity over infinity, a
        // NaN.
        if (denominator == kInf && by < kInf) {
            numerator = by * 0.5f - bx * 0.5f;
            denominator = bx * 0.5f + by * 0.5f;
        }
    } else {
        numerator = by;
        denominator = bx;
        base = low;
    }
    // Both parts are 0 only for the origin, which has no angle and gets 0 without the base.
    if (denominator == 0.0f) {
        return 0.0f;
    }
    const float r = numerator / denominator;
    float a = fromBits(0x3C103DE8u) * r;
    a = (a - fromBits(0x3D17036Au)) * r;
    a = (a + fromBits(0x3D55C3B0u)) * r;
    a = (a - fromBits(0x3BC991FCu)) * r;
    a = (a - fromBits(0x3D55352Bu)) * r;
    a = (a - fromBits(0x38A0DF0Cu)) * r;
    a = (a + fromBits(0x3E22FA07u)) * r;
    return a + base;
}

inline float exp2Poly(float x) {
    if (x < -127.0f) {
        return 0.0f;
    }
    if (x > 128.0f) {
        return kInf;
    }
    // Whole part 0 for a NaN, which then runs through the polynomial with the exponent untouched.
    std::int32_t i = std::isnan(x) ? 0 : static_cast<std::int32_t>(std::trunc(x));
    float z = x - static_cast<float>(i);
    // Trunc rounds towards zero, but the polynomial needs a fraction from 0 up. For x = -1.25 the
    // parts -1 and -0.25 become -2 and 0.75.
    if (z < 0.0f) {
        i = i - 1;
        z = z + 1.0f;
    }
    float p = fromBits(0x37B5773Au) * z;
    p = (p + fromBits(0x3915DEDDu)) * z;
    p = (p + fromBits(0x3AB0114Eu)) * z;
    p = (p + fromBits(0x3C1D8078u)) * z;
    p = (p + fromBits(0x3D6359BDu)) * z;
    p = (p + fromBits(0x3E75FDE3u)) * z;
    p = (p + fromBits(0x3F317218u)) * z;
    p = p + 1.0f;
    // Adds the whole part to the exponent field. For x = 3 the bits 0x3F800000 grow by 3 *
    // 0x800000 to 0x41000000, which is 8. A negative part works through unsigned wraparound.
    return fromBits(bitsOf(p) + static_cast<std::uint32_t>(i) * 0x800000u);
}

inline float exp2Fast(float x) {
    if (x > 128.0f) {
        return kInf;
    }
    // Smaller inputs are held at -126, so the result stays near 2^-126 and does not drop to 0 as
    // in exp2Poly.
    if (x < -126.0f) {
        x = -126.0f;
    }
    float z = x - std::trunc(x);
    // The test is on x, not on z, so a negative whole number gets z = 1 and not 0.
    if (x < 0.0f) {
        z = z + 1.0f;
    }
    float v = fromBits(0x41DDD2FEu) / (fromBits(0x409AF5F8u) - z);
    v = v + (x + fromBits(0x42F28C51u));
    v = v - fromBits(0x3FBEBC8Du) * z;
    // v is now the biased exponent plus a fraction, and 2^23 moves it to its place in the float's
    // bits: 130 becomes 0x41000000, which is 8.
    v = v * 8388608.0f;
    // A NaN converts to 0x8000000000000000 on the hardware, whose low half is +0.0.
    if (std::isnan(v)) {
        return 0.0f;
    }
    return fromBits(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
}

inline float log2Rational(float x) {
    const std::uint32_t b = bitsOf(x);
    // The mantissa is rescaled to 0.5 up to 1 and centred, so m runs from -0.25 to 0.25 for
    // positive x. For x = 8, e is 4 and the quotient is about -1, giving 3. Zero and infinity have
    // no branch and come out finite, near -127 and 128.
    const float m = fromBits((b & 0x807FFFFFu) | 0x3F000000u) - 0.75f;
    const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) & 0xFFu) - 126);
    float num = fromBits(0x3F13E809u) * m;
    num = (num + fromBits(0x4007D03Cu)) * m;
    num = (num + fromBits(0x3F8BF869u)) * m;
    num = num - fromBits(0x3ED47FCCu);
    float den = fromBits(0x3DF2B9D6u) * m;
    den = (den + fromBits(0x3F888889u)) * m;
    den = (den + 2.0f) * m;
    den = den + 1.0f;
    return e + num / den;
}

inline float log2Quadratic(float x) {
    const std::uint32_t b = bitsOf(x);
    const float m = fromBits((b & 0x807FFFFFu) + 0x3F800000u);
    // The quadratic gives 1, not 0, at m = 1, so 128 is subtracted instead of the exponent bias
    // 127. For x = 8, e is 2 and the sum is 3.
    const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) & 0xFFu) - 128);
    return e + ((6.0f - m) * m - 2.0f) * fromBits(0x3EAAAAABu);
}

}  // namespace reference
