#pragma once

// Single-precision sine, cosine, arctangent, 2^x and log2 for the per-sample loops of the math
// modules. No tables, no state, no library calls. Every operation is one float rounding in the
// order written (build with -ffp-contract=off), so every caller and every vectorised form gets the
// same bits.
//
// The routines are written without branches: each value is computed unconditionally and picked
// with a select, so that the compiler vectorises loops calling them with baseline SSE2 (a branch,
// a library floor, or arithmetic done only on one side of a test would keep the loop scalar).
//
// The vector kernels compile this header once per vector path (math/vector_path.h). Each path's
// copies live in a namespace of their own, so that the linker never hands one path's out-of-line
// copy to another path's caller, and the header calls compiler built-ins rather than library
// templates, which would be such shared copies in an unoptimised build.

#include <cstdint>

namespace vk {

// The floats nearest the constants that take the base-2 exponential and logarithm to base e and
// base 10.
constexpr float kLog2OfE = __builtin_bit_cast(float, 0x3FB8AA3Bu);     // 1.442695
constexpr float kLog2OfTen = __builtin_bit_cast(float, 0x40549A78u);   // 3.321928
constexpr float kLnOfTwo = __builtin_bit_cast(float, 0x3F317218u);     // 0.6931472
constexpr float kLog10OfTwo = __builtin_bit_cast(float, 0x3E9A209Bu);  // 0.30103

#if defined(__AVX2__)
inline namespace avx2_forms {
#else
inline namespace baseline_forms {
#endif

namespace approx {

constexpr float fromBits(std::uint32_t b) { return __builtin_bit_cast(float, b); }
constexpr std::uint32_t bitsOf(float x) { return __builtin_bit_cast(std::uint32_t, x); }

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

constexpr float kInf = __builtin_inff();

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

constexpr float kWhole = fromBits(0x4B000000u);       // 2^23: every float from here is whole
constexpr float kInt32Limit = fromBits(0x4F000000u);  // 2^31
constexpr std::uint32_t kSignBit = 0x80000000u;

// a when pick is set, else b. Both are computed before the choice and the choice is made on
// their bits, so the compiler cannot move either computation behind a branch; a loop of such
// code stays free of control flow and is vectorised.
inline float select(bool pick, float a, float b) {
    const std::uint32_t mask = 0u - static_cast<std::uint32_t>(pick);
    return fromBits((bitsOf(a) & mask) | (bitsOf(b) & ~mask));
}

// Below 2^23 in magnitude (false for NaN); from 2^23 on every float is a whole number.
inline bool hasFraction(float v) { return __builtin_fabsf(v) < kWhole; }

// The whole number w (|w| < 2^23) as a float carrying the sign of v: a zero result keeps the
// sign of the value it came from.
inline float wholeWithSignOf(std::int32_t w, float v) {
    return fromBits(bitsOf(static_cast<float>(w)) | (bitsOf(v) & kSignBit));
}

// trunc(v) for every float: magnitudes of 2^23 and more, infinities and NaN come back unchanged,
// and a zero keeps the sign of v (-0.5 gives -0.0). With SSE4.1 (the AVX2 path) this is the
// processor's rounding instruction. Without it, below 2^23 the 32-bit conversion is exact
// truncation; other values are kept away from it, where it would be undefined. The two differ
// only in that the instruction quiets a signalling NaN, which every caller's next operation
// does anyway.
inline float truncate(float v) {
#if defined(__SSE4_1__)
    return __builtin_truncf(v);
#else
    const bool small = hasFraction(v);
    const auto whole = static_cast<std::int32_t>(select(small, v, 0.0f));
    return select(small, wholeWithSignOf(whole, v), v);
#endif
}

// floor(v) for every float, with trunc's rules for large values, infinities, NaN and zeros
// (-0.0 stays -0.0, -0.5 gives -1.0). Without SSE4.1: the truncation minus one where it went up,
// in integers.
inline float floorOf(float v) {
#if defined(__SSE4_1__)
    return __builtin_floorf(v);
#else
    const bool small = hasFraction(v);
    const auto whole = static_cast<std::int32_t>(select(small, v, 0.0f));
    const std::int32_t below = whole - static_cast<std::int32_t>(static_cast<float>(whole) > v);
    return select(small, wholeWithSignOf(below, v), v);
#endif
}

// round(v) with halves away from zero, for every float as the library rounds it: magnitudes of
// 2^23 and more, infinities and NaN unchanged, a zero keeping the sign of v (-0.3 gives -0.0).
// Below 2^23 the fraction v - trunc(v) is exact, and so is the step of one away from zero.
inline float roundHalfAway(float v) {
    const float whole = truncate(v);
    const float away = whole + select(v < 0.0f, -1.0f, 1.0f);
    return select(__builtin_fabsf(v - whole) >= 0.5f, away, whole);
}

// q * -1.0 when negative, else q * 1.0. On the wide path this is a flip of the sign bit, one step
// shorter: the same bits, since negative only holds for a comparison that a NaN fails, and the
// polynomial of a number is a number.
inline float timesSign(float q, bool negative) {
#if defined(__SSE4_1__)
    return fromBits(bitsOf(q) ^ (negative ? kSignBit : 0u));
#else
    return q * (negative ? -1.0f : 1.0f);
#endif
}

// Whole turns removed: u in [0, 1].
inline float fractionOfTurn(float t) { return t - floorOf(t); }

// R(r) ~ atan(r) / (2*pi), r in [0, 1].
inline float atanPoly(float r) {
    return ((((((kAtan7 * r - kAtan6) * r + kAtan5) * r - kAtan4) * r - kAtan3) * r - kAtan2) * r +
            kAtan1) *
           r;
}

// p(z) ~ 2^z, z in [0, 1).
inline float exp2PolyMantissa(float z) {
    return ((((((kExp7 * z + kExp6) * z + kExp5) * z + kExp4) * z + kExp3) * z + kExp2) * z +
            kExp1) *
               z +
           1.0f;
}

}  // namespace approx

// sin(2*pi*t), t in turns; within 4e-7 absolute for finite |t| < 2^23.
inline float sinTurns(float t) {
    const float s = approx::fractionOfTurn(t) - 0.5f;
    const float d = __builtin_fabsf(__builtin_fabsf(s) - 0.25f);
    return approx::timesSign(approx::cosPoly(d), s > 0.0f);
}

// cos(2*pi*t), t in turns; within 4e-7 absolute for finite |t| < 2^23.
inline float cosTurns(float t) {
    const float e = __builtin_fabsf(approx::fractionOfTurn(t) - 0.5f) - 0.25f;
    return approx::timesSign(approx::sinPoly(__builtin_fabsf(e)), e <= 0.0f);
}

// sinTurns(t) and cosTurns(t) together, bit for bit, sharing the reduction of the angle.
inline void sinCosTurns(float t, float& sine, float& cosine) {
    const float s = approx::fractionOfTurn(t) - 0.5f;
    const float e = __builtin_fabsf(s) - 0.25f;
    // The sine's | |s| - 0.25 | is the cosine's |e|.
    const float d = __builtin_fabsf(e);
    sine = approx::timesSign(approx::cosPoly(d), s > 0.0f);
    cosine = approx::timesSign(approx::sinPoly(d), e <= 0.0f);
}

// Angle of (x, y) counter-clockwise from +x, in turns in [0, 1] (never wrapped); within 5e-7.
inline float atan2Turns(float x, float y) {
    using approx::select;
    // The lower half turned onto the upper.
    const bool lower = y < 0.0f;
    const float hx = select(lower, -x, x);
    const float hy = select(lower, -y, y);
    // The point turned into the first quadrant: qx > 0 and qy >= 0 unless NaN.
    const bool turned = !((hx > 0.0f) | __builtin_isnan(hx));
    const float qx = select(turned, hy, hx);
    const float qy = select(turned, -hx, hy);
    // The second octant through the difference and sum. Both are >= 0 there; when the sum
    // overflows, halving both (exact for such magnitudes) keeps the ratio instead of collapsing
    // it to 0.
    const bool second = qy >= qx;
    const float sum = qx + qy;
    const bool overflows = (sum == approx::kInf) & (qy < approx::kInf);
    const float difference = select(overflows, qy * 0.5f - qx * 0.5f, qy - qx);
    const float numerator = select(second, difference, qy);
    const float denominator = select(second, select(overflows, qx * 0.5f + qy * 0.5f, sum), qx);
    // Whole eighths of a turn: 0.5 for the lower half, 0.25 turned, 0.125 in the second octant.
    const int eighths =
        4 * static_cast<int>(lower) + 2 * static_cast<int>(turned) + static_cast<int>(second);
    const float base = static_cast<float>(eighths) * 0.125f;
    const float angle = approx::atanPoly(numerator / denominator) + base;
    return select(denominator == 0.0f, 0.0f, angle);  // the origin, either sign of zero
}

// 2^x by polynomial, saturating to +0.0 below -127 and +inf above 128; relative error within
// 1e-7 while the result is normal, subnormal patterns in (-127, -126).
inline float exp2Poly(float x) {
    using approx::select;
#if defined(__SSE4_1__)
    // With the rounding instruction floor(x) takes one step, and x - floor(x) is the same exact
    // value as the fraction below (plus one where truncation went up), rounded once: the same z.
    // (Only x = -0.0 gives z = +0.0 instead of -0.0, and p(+-0) is 1.0 either way.) Outside
    // [-127, 128] the result is chosen at the end; NaN takes i = 0 as below. Either way the
    // conversion stays defined.
    const float floor = approx::floorOf(x);
    const float z = x - floor;
    const auto i = static_cast<std::int32_t>(select(__builtin_fabsf(floor) <= 128.0f, floor, 0.0f));
#else
    // Outside [-127, 128] the result is chosen at the end; NaN takes i = 0 and runs through z and
    // p, leaving the NaN pattern unshifted. Either way the conversion stays defined.
    const bool inRange = (x >= -127.0f) & (x <= 128.0f);
    const auto whole = static_cast<std::int32_t>(select(inRange, x, 0.0f));
    const float fraction = x - static_cast<float>(whole);
    // Truncation went up for negative x: floor(x) = whole - 1, z in [0, 1).
    const bool up = fraction < 0.0f;
    const std::int32_t i = whole - static_cast<std::int32_t>(up);
    const float z = select(up, fraction + 1.0f, fraction);
#endif
    const float p = approx::exp2PolyMantissa(z);
    const float scaled =
        approx::fromBits(approx::bitsOf(p) + (static_cast<std::uint32_t>(i) << 23));
    return select(x < -127.0f, 0.0f, select(x > 128.0f, approx::kInf, scaled));
}

// 2^x by the fast rational form, +inf above 128, clipped at -126 (0x008000A7); relative error
// within 1e-4 over [-126, 128]. NaN gives +0.0.
inline float exp2Fast(float x) {
    using namespace approx;
    const float clipped = select(x < -126.0f, -126.0f, x);
    const float fraction = clipped - truncate(clipped);
    const float z = select(clipped < 0.0f, fraction + 1.0f, fraction);
    float v = kFastA / (kFastB - z);
    v = v + (clipped + kFastC);
    v = v - kFastD * z;
    v = v * kFastScale;
    // Clipped x up to 128 keeps v in [2^23, 255 * 2^23], so the 32-bit conversion is exact
    // truncation and its bits are the low half of the 64-bit one. NaN, whose 64-bit conversion
    // gives 0x8000000000000000 with the +0.0 pattern as its low half, is sent to 0 instead; so
    // are the values above 128, whose result is +inf.
    const float convertible = select(__builtin_fabsf(v) < kInt32Limit, v, 0.0f);
    const auto pattern = static_cast<std::uint32_t>(static_cast<std::int32_t>(convertible));
    return select(x > 128.0f, kInf, fromBits(pattern));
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

}  // inline namespace

}  // namespace vk
