#pragma once

// The approximations and the audio-rate math routines as loops over whole pieces, compiled once
// per vector path (approximation_kernels.cpp). Each table gives the same bits on every path.

#include <cstdint>

#include "math/vector_path.h"

namespace vk {

// One approximation over n values: out[i] = f(in[i]) (atan2: f(x[i], y[i])). For the benchmarks
// and for the tests that hold every path to the frozen reference: a NaN result is a NaN on every
// path, its payload the path's own.
struct ApproximationKernels {
    using Unary = void (*)(const float* in, float* out, int32_t n);
    Unary sinTurns;
    Unary cosTurns;
    Unary exp2Poly;
    Unary exp2Fast;
    Unary log2Rational;
    Unary log2Quadratic;
    Unary truncate;
    Unary floorOf;
    Unary roundHalfAway;
    void (*sinCosTurns)(const float* in, float* sine, float* cosine, int32_t n);
    void (*atan2Turns)(const float* x, const float* y, float* out, int32_t n);
};

// The per-sample rules of the audio-rate math modules and the audio volt/decibel converters, in
// the order of operations those modules give; volts means the input is scaled by 10 first and
// the result by 0.1.
struct AudioMathKernels {
    using Map = void (*)(const float* in, float* out, int32_t n);
    using ScaledMap = void (*)(const float* in, float* out, int32_t n, float factor);
    using Pair = void (*)(const float* a, const float* b, float* out, int32_t n);

    // cosTurns(in * scale) * 0.1, sinTurns(in * scale) * 0.1.
    ScaledMap cosine;
    ScaledMap sine;
    // x = cosTurns(angle * scale) * radius, y = sinTurns(angle * scale) * radius.
    void (*polarToCartesian)(const float* radius, const float* angle, float* x, float* y, int32_t n,
                             float scale);
    // radius = sqrt(x * x + y * y), angle = atan2Turns(x, y) * scale.
    void (*cartesianToPolar)(const float* x, const float* y, float* radius, float* angle, int32_t n,
                             float scale);
    void (*angle)(const float* x, const float* y, float* out, int32_t n, float scale);
    // exp2(x * 10) * 0.1 and exp2(x * 10 * factor) * 0.1, by either form.
    Map exp2PolyVolts;
    ScaledMap exp2PolyVoltsScaled;
    Map exp2FastVolts;
    ScaledMap exp2FastVoltsScaled;
    // y = x * 10; -inf when y <= 0, else log2(y) * 0.1 or log2(y) * factor * 0.1, by either form.
    Map log2RationalVolts;
    ScaledMap log2RationalVoltsScaled;
    Map log2QuadraticVolts;
    ScaledMap log2QuadraticVoltsScaled;
    // 0 for a negative base, else exp2Fast(log2Quadratic(a * 10) * (b * 10)) * 0.1, or
    // exp2Poly(log2Rational(a * 10) * (b * 10)) * 0.1.
    Pair powerFast;
    Pair powerPoly;
    // trunc(x * 10) * 0.1, round(x * 10) * 0.1 (halves away from zero), (y - trunc(y)) * 0.1.
    Map truncateVolts;
    Map roundVolts;
    Map fractionVolts;
    // 0 when r <= 0, else v = x - floor(x / r) * r, plus r when v < 0.
    Pair wrap;
    // -inf when x <= 0, else log2Rational(x) * 0.30103 * 2; exp2Poly(d * 0.5 * 3.321928).
    Map voltsToDecibels;
    Map decibelsToVolts;
};

namespace baseline {
extern const ApproximationKernels kApproximationKernels;
extern const AudioMathKernels kAudioMathKernels;
}  // namespace baseline

namespace avx2 {
extern const ApproximationKernels kApproximationKernels;
extern const AudioMathKernels kAudioMathKernels;
}  // namespace avx2

inline const ApproximationKernels& approximationKernels(VectorPath path) {
    return path == VectorPath::avx2 ? avx2::kApproximationKernels : baseline::kApproximationKernels;
}

inline const AudioMathKernels& audioMathKernels(VectorPath path) {
    return path == VectorPath::avx2 ? avx2::kAudioMathKernels : baseline::kAudioMathKernels;
}

// The tables of this process's path.
inline const ApproximationKernels& approximationKernels() {
    return approximationKernels(vectorPath());
}
inline const AudioMathKernels& audioMathKernels() { return audioMathKernels(vectorPath()); }

}  // namespace vk
