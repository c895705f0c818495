// The loops of approximation_kernels.h. This source is compiled once per vector path, with
// VK_VECTOR_PATH naming the path's namespace (see CMakeLists.txt): plainly for the baseline, with
// AVX2 enabled for the wide path. The loops are written for the compiler's vectoriser, which keeps
// the order of operations, so both compilations give the bits of the scalar rules.
//
// Except for NaNs: which of two NaN operands a result carries, and the sign of a NaN, are left to
// the compiler, which decides them differently for each instruction set, and for a vector loop and
// its tail. So on the wide path every piece whose outputs hold a NaN is computed again by the
// baseline kernel, and every path gives the baseline's bits, NaNs included; a piece free of NaNs
// (all ordinary audio) costs one pass over its outputs more.
//
// Only this file's tables leave it; everything it compiles is inlined or local to it.

#include "math/approximation_kernels.h"

#include <cstdint>

#include "math/approximations.h"

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

namespace vk::VK_VECTOR_PATH {

namespace {

using approx::select;

constexpr float kMinusInf = -__builtin_inff();

// a * b and a + b for an a that is the result of an operation (so never a signalling NaN), giving
// a's NaN when both are NaN, as the processor gives for the operands in the order written,
// whichever order the compiler puts them in. Where two inputs can bring NaNs of different
// payloads into one operation, this makes the result's bits independent of where a block is cut.
inline float productFirstNaN(float a, float b) { return select(__builtin_isnan(a), a, a * b); }
inline float sumFirstNaN(float a, float b) { return select(__builtin_isnan(a), a, a + b); }

template <float (*f)(float)>
void mapEach(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = f(in[i]);
}

void sinCosEach(const float* __restrict in, float* __restrict sine, float* __restrict cosine,
                int32_t n) {
    for (int32_t i = 0; i < n; ++i) sinCosTurns(in[i], sine[i], cosine[i]);
}

void atan2Each(const float* __restrict x, const float* __restrict y, float* __restrict out,
               int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = atan2Turns(x[i], y[i]);
}

void cosine(const float* __restrict in, float* __restrict out, int32_t n, float scale) {
    for (int32_t i = 0; i < n; ++i) out[i] = cosTurns(in[i] * scale) * 0.1f;
}

void sine(const float* __restrict in, float* __restrict out, int32_t n, float scale) {
    for (int32_t i = 0; i < n; ++i) out[i] = sinTurns(in[i] * scale) * 0.1f;
}

void polarToCartesian(const float* __restrict radius, const float* __restrict angle,
                      float* __restrict x, float* __restrict y, int32_t n, float scale) {
    for (int32_t i = 0; i < n; ++i) {
        float s, c;
        sinCosTurns(angle[i] * scale, s, c);
        const float r = radius[i];
        x[i] = productFirstNaN(c, r);
        y[i] = productFirstNaN(s, r);
    }
}

void cartesianToPolar(const float* __restrict x, const float* __restrict y,
                      float* __restrict radius, float* __restrict angle, int32_t n, float scale) {
    for (int32_t i = 0; i < n; ++i) {
        const float a = x[i];
        const float b = y[i];
        radius[i] = __builtin_sqrtf(sumFirstNaN(a * a, b * b));
        angle[i] = atan2Turns(a, b) * scale;
    }
}

void angle(const float* __restrict x, const float* __restrict y, float* __restrict out, int32_t n,
           float scale) {
    for (int32_t i = 0; i < n; ++i) out[i] = atan2Turns(x[i], y[i]) * scale;
}

template <float (*exp2Form)(float)>
void exp2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = exp2Form(in[i] * 10.0f) * 0.1f;
}

template <float (*exp2Form)(float)>
void exp2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    for (int32_t i = 0; i < n; ++i) out[i] = exp2Form(in[i] * 10.0f * factor) * 0.1f;
}

// No logarithm at or below 0 V; NaN reaches the form.
template <float (*log2Form)(float)>
void log2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        out[i] = select(y <= 0.0f, kMinusInf, log2Form(y) * 0.1f);
    }
}

template <float (*log2Form)(float)>
void log2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        out[i] = select(y <= 0.0f, kMinusInf, log2Form(y) * factor * 0.1f);
    }
}

// A zero base is not tested: its logarithm is -127.
void powerFast(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float power = exp2Fast(log2Quadratic(a[i] * 10.0f) * (b[i] * 10.0f)) * 0.1f;
        out[i] = select(a[i] < 0.0f, 0.0f, power);
    }
}

void powerPoly(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float power = exp2Poly(log2Rational(a[i] * 10.0f) * (b[i] * 10.0f)) * 0.1f;
        out[i] = select(a[i] < 0.0f, 0.0f, power);
    }
}

void truncateVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = approx::truncate(in[i] * 10.0f) * 0.1f;
}

void roundVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = approx::roundHalfAway(in[i] * 10.0f) * 0.1f;
}

void fractionVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        out[i] = (y - approx::truncate(y)) * 0.1f;
    }
}

void wrap(const float* __restrict x, const float* __restrict r, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float v = x[i] - approx::floorOf(x[i] / r[i]) * r[i];
        out[i] = select(r[i] <= 0.0f, 0.0f, select(v < 0.0f, v + r[i], v));
    }
}

// The converters' constants are the floats nearest log10 2 and log2 10.
constexpr float kLog10OfTwo = 0.30103f;
constexpr float kLog2OfTen = 3.321928f;

void voltsToDecibels(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        out[i] = select(x <= 0.0f, kMinusInf, log2Rational(x) * kLog10OfTwo * 2.0f);
    }
}

void decibelsToVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = exp2Poly(in[i] * 0.5f * kLog2OfTen);
}

#if defined(__AVX2__)

bool anyNaN(const float* __restrict v, int32_t n) {
    int32_t found = 0;
    for (int32_t i = 0; i < n; ++i) found |= static_cast<int32_t>(v[i] != v[i]);
    return found != 0;
}

// The outputs among a kernel's arguments are its float pointers that are not const; n is its one
// count.
inline bool outputHasNaN(float* out, int32_t n) { return anyNaN(out, n); }
template <class Argument>
bool outputHasNaN(Argument, int32_t) {
    return false;
}
inline int32_t countOf(int32_t n) { return n; }
template <class Argument>
int32_t countOf(Argument) {
    return 0;
}

template <class Table>
const Table& baselineTable();
template <>
const ApproximationKernels& baselineTable() {
    return baseline::kApproximationKernels;
}
template <>
const AudioMathKernels& baselineTable() {
    return baseline::kAudioMathKernels;
}

// The wide kernel, and the baseline kernel of the same table entry where it left a NaN.
template <auto wide, auto entry>
struct Checked;

template <class... Arguments, void (*wide)(Arguments...), class Table,
          void (*Table::*entry)(Arguments...)>
struct Checked<wide, entry> {
    static void run(Arguments... arguments) {
        wide(arguments...);
        const int32_t n = (countOf(arguments) + ...);
        if ((outputHasNaN(arguments, n) || ...)) (baselineTable<Table>().*entry)(arguments...);
    }
};

template <auto wide, auto entry>
constexpr auto kernel = &Checked<wide, entry>::run;

#else

template <auto baselineLoop, auto entry>
constexpr auto kernel = baselineLoop;

#endif

using AK = ApproximationKernels;
using MK = AudioMathKernels;

}  // namespace

extern const ApproximationKernels kApproximationKernels = {
    .sinTurns = kernel<&mapEach<sinTurns>, &AK::sinTurns>,
    .cosTurns = kernel<&mapEach<cosTurns>, &AK::cosTurns>,
    .exp2Poly = kernel<&mapEach<exp2Poly>, &AK::exp2Poly>,
    .exp2Fast = kernel<&mapEach<exp2Fast>, &AK::exp2Fast>,
    .log2Rational = kernel<&mapEach<log2Rational>, &AK::log2Rational>,
    .log2Quadratic = kernel<&mapEach<log2Quadratic>, &AK::log2Quadratic>,
    .truncate = kernel<&mapEach<approx::truncate>, &AK::truncate>,
    .floorOf = kernel<&mapEach<approx::floorOf>, &AK::floorOf>,
    .roundHalfAway = kernel<&mapEach<approx::roundHalfAway>, &AK::roundHalfAway>,
    .sinCosTurns = kernel<&sinCosEach, &AK::sinCosTurns>,
    .atan2Turns = kernel<&atan2Each, &AK::atan2Turns>,
};

extern const AudioMathKernels kAudioMathKernels = {
    .cosine = kernel<&cosine, &MK::cosine>,
    .sine = kernel<&sine, &MK::sine>,
    .polarToCartesian = kernel<&polarToCartesian, &MK::polarToCartesian>,
    .cartesianToPolar = kernel<&cartesianToPolar, &MK::cartesianToPolar>,
    .angle = kernel<&angle, &MK::angle>,
    .exp2PolyVolts = kernel<&exp2Volts<exp2Poly>, &MK::exp2PolyVolts>,
    .exp2PolyVoltsScaled = kernel<&exp2VoltsScaled<exp2Poly>, &MK::exp2PolyVoltsScaled>,
    .exp2FastVolts = kernel<&exp2Volts<exp2Fast>, &MK::exp2FastVolts>,
    .exp2FastVoltsScaled = kernel<&exp2VoltsScaled<exp2Fast>, &MK::exp2FastVoltsScaled>,
    .log2RationalVolts = kernel<&log2Volts<log2Rational>, &MK::log2RationalVolts>,
    .log2RationalVoltsScaled = kernel<&log2VoltsScaled<log2Rational>, &MK::log2RationalVoltsScaled>,
    .log2QuadraticVolts = kernel<&log2Volts<log2Quadratic>, &MK::log2QuadraticVolts>,
    .log2QuadraticVoltsScaled =
        kernel<&log2VoltsScaled<log2Quadratic>, &MK::log2QuadraticVoltsScaled>,
    .powerFast = kernel<&powerFast, &MK::powerFast>,
    .powerPoly = kernel<&powerPoly, &MK::powerPoly>,
    .truncateVolts = kernel<&truncateVolts, &MK::truncateVolts>,
    .roundVolts = kernel<&roundVolts, &MK::roundVolts>,
    .fractionVolts = kernel<&fractionVolts, &MK::fractionVolts>,
    .wrap = kernel<&wrap, &MK::wrap>,
    .voltsToDecibels = kernel<&voltsToDecibels, &MK::voltsToDecibels>,
    .decibelsToVolts = kernel<&decibelsToVolts, &MK::decibelsToVolts>,
};

}  // namespace vk::VK_VECTOR_PATH
