#pragma once

// Single-precision sine, cosine, arctangent, 2^x and log2 for the per-sample loops of the math
// modules. No tables, no state, no library calls in optimised builds. Every operation is one float
// rounding in the order written (build with -ffp-contract=off), so every caller and every
// vectorised form gets the same bits.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace vk {

namespace approx {

constexpr float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }
constexpr std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }

// cos(2*pi*d) for d in [0, 0.25]; the two subtracted terms are stored positive.
constexpr float kCos7 = fromBits(0x4255CAE0u);  // 53.4481201171875
constexpr float kCos6 = fromBits(0x42D42021u);  // 106.06275177001953, subtracted
constexpr float kCos5 = fromBits(0x4089F95Eu);  // 4.311690330505371
constexpr float kCos4 = fromBits(0x4280D759u);  // 64.42060089111328
constexpr float kCos3 = fromBits(0x3D10CC75u);  // 0.035351235419511795
constexpr float kCos2 = fromBits(0x419DEC72u);  // 19.74045181274414, subtracted
constexpr float kCos1 = fromBits(0x378E7D5Fu);  // 1.6986099581117742e-05

// sin(2*pi*a) for a in [0, 0.25]. kSin1 is deliberately not the float nearest 2*pi.
constexpr float kSin7 = fromBits(0xC255CAE0u);  // -53.4481201171875
constexpr float kSin6 = fromBits(0x414874E9u);  // 12.528542518615723, subtracted
constexpr float kSin5 = fromBits(0x42A94379u);  // 84.63178253173828
constexpr float kSin4 = fromBits(0x3EC9D1A2u);  // 0.39417749643325806, subtracted
constexpr float kSin3 = fromBits(0x42254108u);  // 41.313507080078125, subtracted
constexpr float kSin2 = fromBits(0x3A85F77Au);  // 0.0010220848489552736, subtracted
constexpr float kSin1 = fromBits(0x40C90FF9u);  // 6.283199787139893

// atan(r) / (2*pi) for r in [0, 1].
constexpr float kAtan7 = fromBits(0x3C103DE8u);  // 0.008803822100162506
constexpr float kAtan6 = fromBits(0x3D17036Au);  // 0.036868490278720856, subtracted
constexpr float kAtan5 = fromBits(0x3D55C3B0u);  // 0.05218857526779175
constexpr float kAtan4 = fromBits(0x3BC991FCu);  // 0.006151435896754265, subtracted
constexpr float kAtan3 = fromBits(0x3D55352Bu);  // 0.052052658051252365, subtracted
constexpr float kAtan2 = fromBits(0x38A0DF0Cu);  // 7.670940249226987e-05, subtracted
constexpr float kAtan1 = fromBits(0x3E22FA07u);  // 0.1591569036245346

// 2^z for z in [0, 1).
constexpr float kExp7 = fromBits(0x37B5773Au);  // 2.1632400603266433e-05
constexpr float kExp6 = fromBits(0x3915DEDDu);  // 0.00014292770356405526
constexpr float kExp5 = fromBits(0x3AB0114Eu);  // 0.0013432891573756933
constexpr float kExp4 = fromBits(0x3C1D8078u);  // 0.009613148868083954
constexpr float kExp3 = fromBits(0x3D6359BDu);  // 0.055505502969026566
constexpr float kExp2 = fromBits(0x3E75FDE3u);  // 0.24022631347179413
constexpr float kExp1 = fromBits(0x3F317218u);  // 0.6931471824645996

// Rational 2^x: v = kFastA / (kFastB - z) + (x + kFastC) - kFastD * z, scaled into the pattern.
constexpr float kFastA = fromBits(0x41DDD2FEu);      // 27.728023529052734
constexpr float kFastB = fromBits(0x409AF5F8u);      // 4.842525482177734
constexpr float kFastC = fromBits(0x42F28C51u);      // 121.27405548095703
constexpr float kFastD = fromBits(0x3FBEBC8Du);      // 1.4901291131973267
constexpr float kFastScale = fromBits(0x4B000000u);  // 2^23

// log2 of the mantissa: numerator and denominator in m = mantissa - 0.75.
constexpr float kLogNum3 = fromBits(0x3F13E809u);  // 0.577759325504303
constexpr float kLogNum2 = fromBits(0x4007D03Cu);  // 2.122084617614746
constexpr float kLogNum1 = fromBits(0x3F8BF869u);  // 1.0935183763504028
constexpr float kLogNum0 = fromBits(0x3ED47FCCu);  // 0.41503751277923584, subtracted
constexpr float kLogDen3 = fromBits(0x3DF2B9D6u);  // 0.11851851642131805
constexpr float kLogDen2 = fromBits(0x3F888889u);  // 1.0666667222976685

constexpr float kThird = fromBits(0x3EAAAAABu);  // 0.3333333432674408

constexpr float kInf = std::numeric_limits<float>::infinity();

// Q(d) ~ cos(2*pi*d), d in [0, 0.25].
inline float cosPoly(float d) {
    return ((((((kCos7 * d - kCos6) * d + kCos5) * d + kCos4) * d + kCos3) * d - kCos2) * d +
            kCos1) *
               d +
           1.0f;
}

// P(a) ~ sin(2*pi*a), a in [0, 0.25].
inline float sinPoly(float a) {
    return ((((((kSin7 * a - kSin6) * a + kSin5) * a - kSin4) * a - kSin3) * a - kSin2) * a +
            kSin1) *
           a;
}

// Whole turns removed: u in [0, 1]. std::floor keeps -0.0, huge values, inf and NaN as they are,
// and compiles to plain instructions in optimised builds.
inline float fractionOfTurn(float t) { return t - std::floor(t); }

}  // namespace approx

// sin(2*pi*t), t in turns; within 4e-7 absolute for finite |t| < 2^23.
inline float sinTurns(float t) {
    const float s = approx::fractionOfTurn(t) - 0.5f;
    const float sign = s > 0.0f ? -1.0f : 1.0f;
    const float d = std::fabs(std::fabs(s) - 0.25f);
    return approx::cosPoly(d) * sign;
}

// cos(2*pi*t), t in turns; within 4e-7 absolute for finite |t| < 2^23.
inline float cosTurns(float t) {
    const float e = std::fabs(approx::fractionOfTurn(t) - 0.5f) - 0.25f;
    const float sign = e <= 0.0f ? -1.0f : 1.0f;
    return approx::sinPoly(std::fabs(e)) * sign;
}

// sinTurns(t) and cosTurns(t) together, bit for bit, sharing the reduction of the angle.
inline void sinCosTurns(float t, float& sine, float& cosine) {
    const float s = approx::fractionOfTurn(t) - 0.5f;
    const float e = std::fabs(s) - 0.25f;
    // The sine's | |s| - 0.25 | is the cosine's |e|.
    const float d = std::fabs(e);
    sine = approx::cosPoly(d) * (s > 0.0f ? -1.0f : 1.0f);
    cosine = approx::sinPoly(d) * (e <= 0.0f ? -1.0f : 1.0f);
}

// Angle of (x, y) counter-clockwise from +x, in turns in [0, 1] (never wrapped); within 5e-7.
inline float atan2Turns(float x, float y) {
    float base = 0.0f;  // first octant of the upper half
    if (y < 0.0f) {
        x = -x;
        y = -y;
        base = 0.5f;
    }
    // The point turned into the first quadrant: qx > 0 and qy >= 0 unless NaN.
    float qx = x;
    float qy = y;
    if (!(x > 0.0f || std::isnan(x))) {
        qx = y;
        qy = -x;
        base += 0.25f;
    }
    float numerator = qy;
    float denominator = qx;
    if (qy >= qx) {
        numerator = qy - qx;
        denominator = qx + qy;
        base += 0.125f;
        // Both are >= 0 here; when their sum overflows, halving both (exact for such magnitudes)
        // keeps the ratio instead of collapsing it to 0.
        if (denominator == approx::kInf && qy < approx::kInf) {
            numerator = qy * 0.5f - qx * 0.5f;
            denominator = qx * 0.5f + qy * 0.5f;
        }
    }
    if (denominator == 0.0f) {
        return 0.0f;  // the origin, either sign of zero
    }
    const float r = numerator / denominator;
    using namespace approx;
    return ((((((kAtan7 * r - kAtan6) * r + kAtan5) * r - kAtan4) * r - kAtan3) * r - kAtan2) * r +
            kAtan1) *
               r +
           base;
}

// 2^x by polynomial, saturating to +0.0 below -127 and +inf above 128; relative error within
// 1e-7 while the result is normal, subnormal patterns in (-127, -126).
inline float exp2Poly(float x) {
    if (x < -127.0f) {
        return 0.0f;
    }
    if (x > 128.0f) {
        return approx::kInf;
    }
    // |x| <= 128 here unless NaN, whose conversion would be undefined; i = 0 lets the NaN run
    // through z and p and leaves the NaN pattern unshifted.
    std::int32_t i = std::isnan(x) ? 0 : static_cast<std::int32_t>(x);
    float z = x - static_cast<float>(i);
    if (z < 0.0f) {
        i = i - 1;
        z = z + 1.0f;
    }
    using namespace approx;
    const float p =
        ((((((kExp7 * z + kExp6) * z + kExp5) * z + kExp4) * z + kExp3) * z + kExp2) * z + kExp1) *
            z +
        1.0f;
    return fromBits(bitsOf(p) + (static_cast<std::uint32_t>(i) << 23));
}

// 2^x by the fast rational form, +inf above 128, clipped at -126 (0x008000A7); relative error
// within 1e-4 over [-126, 128]. NaN gives +0.0.
inline float exp2Fast(float x) {
    if (x > 128.0f) {
        return approx::kInf;
    }
    if (x < -126.0f) {
        x = -126.0f;
    }
    float z = x - std::trunc(x);
    if (x < 0.0f) {
        z = z + 1.0f;
    }
    using namespace approx;
    float v = kFastA / (kFastB - z);
    v = v + (x + kFastC);
    v = v - kFastD * z;
    v = v * kFastScale;
    // Finite x stays in [-126, 128], so v lies in [2^23, 2^31) and the conversion is exact
    // truncation. Only a NaN is left, whose conversion would be undefined; the hardware's 64-bit
    // conversion gives 0x8000000000000000 there, whose low half is the +0.0 pattern.
    const std::uint32_t pattern =
        std::isnan(v) ? 0u : static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
    return fromBits(pattern);
}

// log2(x) by a rational form on the mantissa; within 2e-6 absolute for positive normal x, plus
// the final rounding of the sum (half an ulp of the result: 7.6e-6 near +-128). The argument is
// not checked: 0 gives -127, +inf 128, other inputs follow from their bits.
inline float log2Rational(float x) {
    using namespace approx;
    const std::uint32_t b = bitsOf(x);
    const float m = fromBits((b & 0x807FFFFFu) | 0x3F000000u) - 0.75f;
    const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) & 0xFFu) - 126);
    const float num = ((kLogNum3 * m + kLogNum2) * m + kLogNum1) * m - kLogNum0;
    const float den = ((kLogDen3 * m + kLogDen2) * m + 2.0f) * m + 1.0f;
    return e + num / den;
}

// log2(x) by a quadratic on the mantissa; within 0.01 for positive normal x, exact at powers of
// two. The argument is not checked, as for log2Rational.
inline float log2Quadratic(float x) {
    using namespace approx;
    const std::uint32_t b = bitsOf(x);
    const float m = fromBits((b & 0x807FFFFFu) + 0x3F800000u);
    const float e = static_cast<float>(static_cast<std::int32_t>((b >> 23) & 0xFFu) - 128);
    return e + ((6.0f - m) * m - 2.0f) * kThird;
}

}  // namespace vk
