// The loops of approximation_kernels.h. This source is compiled once per vector path, with
// VK_VECTOR_PATH naming the path's namespace (see CMakeLists.txt): plainly for the baseline, with
// AVX2 enabled for the wide path. The loops are written for the compiler's vectoriser, which keeps
// the order of operations, so both compilations give the bits of the scalar rules.
//
// Except for NaNs: which of two NaN operands a result carries, and the sign of a NaN, are left to
// the compiler, which decides them differently for each instruction set, and for a vector loop and
// its tail. So on the wide path the modules' loops note whether they wrote a NaN, and a piece that
// holds one is computed again by the baseline kernel: every path gives the modules the baseline's
// bits, NaNs included, for one comparison a vector more on ordinary audio.
//
// Only this file's tables leave it; everything it compiles is inlined or local to it.

#include "math/approximation_kernels.h"

#include <cstdint>

#include "math/approximations.h"

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

// The loops' chains are long (a seven-step polynomial): two vectors an iteration halve the loop's
// own instructions, so that more of them fit the processor's window at once.
#define VK_UNROLL_TWICE _Pragma("GCC unroll 2")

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

// On the wide path the loops note whether they wrote a NaN, so that the piece can be computed
// again by the baseline kernel (see above); on the baseline this is nothing.
#if defined(__AVX2__)
constexpr bool kNotesNaNs = true;
#else
constexpr bool kNotesNaNs = false;
#endif

// All ones for a NaN, so that the vectorised loop ORs the comparison's mask as it stands.
inline int32_t nanFlag(float y) { return kNotesNaNs ? -static_cast<int32_t>(y != y) : 0; }

// The approximations by themselves, for the benchmarks and the identity tests: they give the
// reference's bits for every number, and a NaN for every NaN, whose payload the wide path leaves
// as its own (no module writes these).
template <float (*f)(float)>
void mapEach(const float* __restrict in, float* __restrict out, int32_t n) {
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) out[i] = f(in[i]);
}

void sinCosEach(const float* __restrict in, float* __restrict sine, float* __restrict cosine,
                int32_t n) {
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) sinCosTurns(in[i], sine[i], cosine[i]);
}

void atan2Each(const float* __restrict x, const float* __restrict y, float* __restrict out,
               int32_t n) {
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) out[i] = atan2Turns(x[i], y[i]);
}

bool cosine(const float* __restrict in, float* __restrict out, int32_t n, float scale) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) nans |= nanFlag(out[i] = cosTurns(in[i] * scale) * 0.1f);
    return nans != 0;
}

bool sine(const float* __restrict in, float* __restrict out, int32_t n, float scale) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) nans |= nanFlag(out[i] = sinTurns(in[i] * scale) * 0.1f);
    return nans != 0;
}

bool polarToCartesian(const float* __restrict radius, const float* __restrict angle,
                      float* __restrict x, float* __restrict y, int32_t n, float scale) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        float s, c;
        sinCosTurns(angle[i] * scale, s, c);
        const float r = radius[i];
        x[i] = productFirstNaN(c, r);
        y[i] = productFirstNaN(s, r);
        nans |= nanFlag(x[i]) | nanFlag(y[i]);
    }
    return nans != 0;
}

bool cartesianToPolar(const float* __restrict x, const float* __restrict y,
                      float* __restrict radius, float* __restrict angle, int32_t n, float scale) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float a = x[i];
        const float b = y[i];
        radius[i] = __builtin_sqrtf(sumFirstNaN(a * a, b * b));
        angle[i] = atan2Turns(a, b) * scale;
        nans |= nanFlag(radius[i]) | nanFlag(angle[i]);
    }
    return nans != 0;
}

bool angle(const float* __restrict x, const float* __restrict y, float* __restrict out, int32_t n,
           float scale) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) nans |= nanFlag(out[i] = atan2Turns(x[i], y[i]) * scale);
    return nans != 0;
}

template <float (*exp2Form)(float)>
bool exp2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) nans |= nanFlag(out[i] = exp2Form(in[i] * 10.0f) * 0.1f);
    return nans != 0;
}

template <float (*exp2Form)(float)>
bool exp2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i)
        nans |= nanFlag(out[i] = exp2Form(in[i] * 10.0f * factor) * 0.1f);
    return nans != 0;
}

// No logarithm at or below 0 V; NaN reaches the form.
template <float (*log2Form)(float)>
bool log2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        nans |= nanFlag(out[i] = select(y <= 0.0f, kMinusInf, log2Form(y) * 0.1f));
    }
    return nans != 0;
}

template <float (*log2Form)(float)>
bool log2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        nans |= nanFlag(out[i] = select(y <= 0.0f, kMinusInf, log2Form(y) * factor * 0.1f));
    }
    return nans != 0;
}

// A zero base is not tested: its logarithm is -127.
bool powerFast(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float power = exp2Fast(log2Quadratic(a[i] * 10.0f) * (b[i] * 10.0f)) * 0.1f;
        nans |= nanFlag(out[i] = select(a[i] < 0.0f, 0.0f, power));
    }
    return nans != 0;
}

bool powerPoly(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float power = exp2Poly(log2Rational(a[i] * 10.0f) * (b[i] * 10.0f)) * 0.1f;
        nans |= nanFlag(out[i] = select(a[i] < 0.0f, 0.0f, power));
    }
    return nans != 0;
}

bool truncateVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i)
        nans |= nanFlag(out[i] = approx::truncate(in[i] * 10.0f) * 0.1f);
    return nans != 0;
}

bool roundVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i)
        nans |= nanFlag(out[i] = approx::roundHalfAway(in[i] * 10.0f) * 0.1f);
    return nans != 0;
}

bool fractionVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float y = in[i] * 10.0f;
        nans |= nanFlag(out[i] = (y - approx::truncate(y)) * 0.1f);
    }
    return nans != 0;
}

bool wrap(const float* __restrict x, const float* __restrict r, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float v = x[i] - approx::floorOf(x[i] / r[i]) * r[i];
        nans |= nanFlag(out[i] = select(r[i] <= 0.0f, 0.0f, select(v < 0.0f, v + r[i], v)));
    }
    return nans != 0;
}

// The converters' constants are the floats nearest log10 2 and log2 10.
constexpr float kLog10OfTwo = 0.30103f;
constexpr float kLog2OfTen = 3.321928f;

bool voltsToDecibels(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) {
        const float x = in[i];
        nans |=
            nanFlag(out[i] = select(x <= 0.0f, kMinusInf, log2Rational(x) * kLog10OfTwo * 2.0f));
    }
    return nans != 0;
}

bool decibelsToVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = 0; i < n; ++i) nans |= nanFlag(out[i] = exp2Poly(in[i] * 0.5f * kLog2OfTen));
    return nans != 0;
}

#if defined(__AVX2__)

template <class Table>
const Table& baselineTable();
template <>
const AudioMathKernels& baselineTable() {
    return baseline::kAudioMathKernels;
}

#endif

// A table entry: the loop, and on the wide path the baseline kernel of the same entry for a piece
// where the loop wrote a NaN.
template <auto loop, auto entry>
struct Kernel;

template <class... Arguments, bool (*loop)(Arguments...), class Table,
          void (*Table::*entry)(Arguments...)>
struct Kernel<loop, entry> {
    static void run(Arguments... arguments) {
        if (loop(arguments...) && kNotesNaNs) {
#if defined(__AVX2__)
            (baselineTable<Table>().*entry)(arguments...);
#endif
        }
    }
};

template <auto loop, auto entry>
constexpr auto kernel = &Kernel<loop, entry>::run;

using MK = AudioMathKernels;

}  // namespace

extern const ApproximationKernels kApproximationKernels = {
    .sinTurns = &mapEach<sinTurns>,
    .cosTurns = &mapEach<cosTurns>,
    .exp2Poly = &mapEach<exp2Poly>,
    .exp2Fast = &mapEach<exp2Fast>,
    .log2Rational = &mapEach<log2Rational>,
    .log2Quadratic = &mapEach<log2Quadratic>,
    .truncate = &mapEach<approx::truncate>,
    .floorOf = &mapEach<approx::floorOf>,
    .roundHalfAway = &mapEach<approx::roundHalfAway>,
    .sinCosTurns = &sinCosEach,
    .atan2Turns = &atan2Each,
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
