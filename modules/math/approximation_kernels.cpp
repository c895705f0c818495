// The loops of approximation_kernels.h. This source is compiled once per vector path, with
// VK_VECTOR_PATH naming the path's namespace (see CMakeLists.txt): plainly for the baseline, with
// AVX2 enabled for the wide path. The loops are written for the compiler's vectoriser, which keeps
// the order of operations, so both compilations give the bits of the scalar rules. On the wide
// path the longer rules first run on packs of four vectors side by side (see Pack below), with the
// same operations lane for lane.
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
#include <type_traits>

#include "math/approximations.h"

#if defined(__AVX2__)
#include <immintrin.h>
#endif

#if !defined(VK_VECTOR_PATH)
#error "VK_VECTOR_PATH names the vector path this compilation is for"
#endif

// The loops' chains are long (a seven-step polynomial): two vectors an iteration halve the loop's
// own instructions, so that more of them fit the processor's window at once.
#define VK_UNROLL_TWICE _Pragma("GCC unroll 2")

#define VK_ALWAYS_INLINE inline __attribute__((always_inline))
// Everything a loop calls inlined into it, its rule's lambdas included.
#define VK_FLATTEN __attribute__((flatten))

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

#if defined(__AVX2__)

// The wide path's loops take their samples a pack at a time: four vectors of eight lanes side by
// side, each step of a rule done on all four before the next. A rule's steps form one long chain
// per vector (a seven-step polynomial after the reduction); written lane by lane the compiler
// emits each vector's chain whole, one after the other, and the processor's scheduler fills with
// steps that wait on the step before. Four chains interleaved keep its pipes busy. Each lane still
// takes the scalar rule's operations in their order, so the bits are those of the scalar forms
// (the SSE4.1 ones of approximations.h, mirrored here step for step). The empty asm after every
// step keeps the compiler from folding the steps back into one tree per vector.
constexpr int32_t kPackVectors = 4;
constexpr int32_t kPackSamples = 8 * kPackVectors;

using Vector = float __attribute__((vector_size(32)));
// Unsigned, so that the integer steps wrap as the scalar forms' unsigned patterns do.
using WholeVector = uint32_t __attribute__((vector_size(32)));
using SignedWholeVector = int32_t __attribute__((vector_size(32)));

#define VK_PACKED VK_ALWAYS_INLINE

struct Pack {
    Vector v[kPackVectors];
};
// Per lane all ones or zero from a comparison, or 32-bit integers.
struct Whole {
    WholeVector v[kPackVectors];
};

VK_PACKED void keep(Vector& v) { asm("" : "+x"(v)); }
VK_PACKED void keep(WholeVector& v) { asm("" : "+x"(v)); }

// r.v[q] = step(q) for every vector, in order, each kept.
template <class Result, class Step>
VK_PACKED Result each(Step step) {
    Result r;
    _Pragma("GCC unroll 4") for (int32_t q = 0; q < kPackVectors; ++q) {
        r.v[q] = step(q);
        keep(r.v[q]);
    }
    return r;
}

VK_PACKED Pack loadPack(const float* from) {
    return each<Pack>(
        [&](int32_t q) { return __builtin_bit_cast(Vector, _mm256_loadu_ps(from + 8 * q)); });
}
VK_PACKED void storePack(float* to, const Pack& p) {
    _Pragma("GCC unroll 4") for (int32_t q = 0; q < kPackVectors; ++q) {
        _mm256_storeu_ps(to + 8 * q, __builtin_bit_cast(__m256, p.v[q]));
    }
}

// Either operand a pack or one float for every lane.
VK_PACKED Vector lane(const Pack& p, int32_t q) { return p.v[q]; }
VK_PACKED WholeVector lane(const Whole& w, int32_t q) { return w.v[q]; }

// A constant operand, as a vector.
struct Broadcast {
    Vector v;
};
struct WholeBroadcast {
    WholeVector v;
};
VK_PACKED Vector lane(const Broadcast& b, int32_t) { return b.v; }
VK_PACKED WholeVector lane(const WholeBroadcast& b, int32_t) { return b.v; }

VK_PACKED const Pack& operand(const Pack& p) { return p; }
VK_PACKED const Whole& operand(const Whole& w) { return w; }
VK_PACKED Broadcast operand(float f) {
    return Broadcast{__builtin_bit_cast(Vector, _mm256_set1_ps(f))};
}
VK_PACKED WholeBroadcast operand(int32_t i) {
    return WholeBroadcast{__builtin_bit_cast(WholeVector, _mm256_set1_epi32(i))};
}

template <class A, class B>
concept PackOperands = (std::is_same_v<A, Pack> || std::is_same_v<B, Pack>)&&(
    std::is_same_v<A, Pack> || std::is_same_v<A, float>)&&(std::is_same_v<B, Pack> ||
                                                           std::is_same_v<B, float>);
template <class A, class B>
concept WholeOperands = (std::is_same_v<A, Whole> || std::is_same_v<B, Whole>)&&(
    std::is_same_v<A, Whole> || std::is_same_v<A, int32_t>)&&(std::is_same_v<B, Whole> ||
                                                              std::is_same_v<B, int32_t>);

#define VK_PACK_OPERATOR(op)                                                                \
    template <class A, class B>                                                             \
    requires PackOperands<A, B> VK_PACKED Pack operator op(const A& a, const B& b) {        \
        const auto& va = operand(a);                                                        \
        const auto& vb = operand(b);                                                        \
        return each<Pack>([&](int32_t q) -> Vector { return lane(va, q) op lane(vb, q); }); \
    }
VK_PACK_OPERATOR(+)
VK_PACK_OPERATOR(-)
VK_PACK_OPERATOR(*)
VK_PACK_OPERATOR(/)
#undef VK_PACK_OPERATOR

#define VK_PACK_COMPARISON(op)                                                        \
    template <class A, class B>                                                       \
    requires PackOperands<A, B> VK_PACKED Whole operator op(const A& a, const B& b) { \
        const auto& va = operand(a);                                                  \
        const auto& vb = operand(b);                                                  \
        return each<Whole>([&](int32_t q) -> WholeVector {                            \
            return __builtin_bit_cast(WholeVector, lane(va, q) op lane(vb, q));       \
        });                                                                           \
    }
VK_PACK_COMPARISON(<)
VK_PACK_COMPARISON(<=)
VK_PACK_COMPARISON(>)
VK_PACK_COMPARISON(>=)
VK_PACK_COMPARISON(==)
VK_PACK_COMPARISON(!=)
#undef VK_PACK_COMPARISON

#define VK_WHOLE_OPERATOR(op)                                                                     \
    template <class A, class B>                                                                   \
    requires WholeOperands<A, B> VK_PACKED Whole operator op(const A& a, const B& b) {            \
        const auto& va = operand(a);                                                              \
        const auto& vb = operand(b);                                                              \
        return each<Whole>([&](int32_t q) -> WholeVector { return lane(va, q) op lane(vb, q); }); \
    }
VK_WHOLE_OPERATOR(&)
VK_WHOLE_OPERATOR(|)
VK_WHOLE_OPERATOR(^)
VK_WHOLE_OPERATOR(+)
VK_WHOLE_OPERATOR(-)
#undef VK_WHOLE_OPERATOR

VK_PACKED Whole operator<<(const Whole& a, int32_t shift) {
    return each<Whole>([&](int32_t q) -> WholeVector { return a.v[q] << shift; });
}
// Logical shift, as the scalar forms shift the unsigned pattern.
VK_PACKED Whole shiftRight(const Whole& a, int32_t shift) {
    return each<Whole>([&](int32_t q) -> WholeVector {
        return __builtin_bit_cast(WholeVector,
                                  _mm256_srli_epi32(__builtin_bit_cast(__m256i, a.v[q]), shift));
    });
}

VK_PACKED Whole bitsOf(const Pack& p) {
    return each<Whole>([&](int32_t q) { return __builtin_bit_cast(WholeVector, p.v[q]); });
}
VK_PACKED Pack fromBits(const Whole& w) {
    return each<Pack>([&](int32_t q) { return __builtin_bit_cast(Vector, w.v[q]); });
}
VK_PACKED Pack magnitude(const Pack& p) { return fromBits(bitsOf(p) & 0x7FFFFFFF); }
// Either operand a pack or one float; the comparison's mask picks a.
template <class A, class B>
VK_PACKED Pack select(const Whole& pick, const A& a, const B& b) {
    const auto& pa = operand(a);
    const auto& pb = operand(b);
    return each<Pack>([&](int32_t q) -> Vector {
        const Vector va = lane(pa, q);
        const Vector vb = lane(pb, q);
        return __builtin_bit_cast(
            Vector, _mm256_blendv_ps(__builtin_bit_cast(__m256, vb), __builtin_bit_cast(__m256, va),
                                     __builtin_bit_cast(__m256, pick.v[q])));
    });
}
VK_PACKED Pack floorOf(const Pack& p) {
    return each<Pack>([&](int32_t q) {
        return __builtin_bit_cast(Vector, _mm256_floor_ps(__builtin_bit_cast(__m256, p.v[q])));
    });
}
VK_PACKED Pack truncate(const Pack& p) {
    return each<Pack>([&](int32_t q) {
        return __builtin_bit_cast(Vector, _mm256_round_ps(__builtin_bit_cast(__m256, p.v[q]),
                                                          _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC));
    });
}
// The processor's truncating conversion: 0x80000000 for NaN and out of range.
VK_PACKED Whole convertTruncating(const Pack& p) {
    return each<Whole>([&](int32_t q) {
        return __builtin_bit_cast(WholeVector,
                                  _mm256_cvttps_epi32(__builtin_bit_cast(__m256, p.v[q])));
    });
}
VK_PACKED Pack toFloat(const Whole& w) {
    return each<Pack>([&](int32_t q) {
        return __builtin_convertvector(__builtin_bit_cast(SignedWholeVector, w.v[q]), Vector);
    });
}
// Whether any lane of the packs holds a NaN, accumulated over a piece: an unordered comparison
// takes two vectors at once.
class NaNsSeen {
public:
    VK_PACKED void note(const Pack& p) {
        _Pragma("GCC unroll 4") for (int32_t q = 0; q < kPackVectors; q += 2) {
            seen_ |= __builtin_bit_cast(
                WholeVector, _mm256_cmp_ps(__builtin_bit_cast(__m256, p.v[q]),
                                           __builtin_bit_cast(__m256, p.v[q + 1]), _CMP_UNORD_Q));
        }
    }
    VK_PACKED int32_t flag() const {
        const __m256i bits = __builtin_bit_cast(__m256i, seen_);
        return -static_cast<int32_t>(_mm256_testz_si256(bits, bits) == 0);
    }

private:
    WholeVector seen_{};
};

constexpr int32_t kSignBitPattern = static_cast<int32_t>(0x80000000u);

// The forms of approximations.h on packs, step for step as their SSE4.1 forms.
VK_PACKED Pack cosPoly(const Pack& d) {
    using namespace approx;
    Pack p = kCos7 * d - kCos6;
    p = p * d + kCos5;
    p = p * d + kCos4;
    p = p * d + kCos3;
    p = p * d - kCos2;
    p = p * d + kCos1;
    return p * d + 1.0f;
}

VK_PACKED Pack sinPoly(const Pack& a) {
    using namespace approx;
    Pack p = kSin7 * a - kSin6;
    p = p * a + kSin5;
    p = p * a - kSin4;
    p = p * a - kSin3;
    p = p * a - kSin2;
    p = p * a + kSin1;
    return p * a;
}

VK_PACKED Pack timesSign(const Pack& q, const Whole& negative) {
    return fromBits(bitsOf(q) ^ (negative & kSignBitPattern));
}

VK_PACKED Pack sinTurns(const Pack& t) {
    const Pack s = (t - floorOf(t)) - 0.5f;
    const Pack d = magnitude(magnitude(s) - 0.25f);
    return timesSign(cosPoly(d), s > 0.0f);
}

VK_PACKED Pack cosTurns(const Pack& t) {
    const Pack e = magnitude((t - floorOf(t)) - 0.5f) - 0.25f;
    return timesSign(sinPoly(magnitude(e)), e <= 0.0f);
}

// The conversion's 0x80000000 for |floor| > 128 and NaN shifts to 0, as the scalar form's 0 does;
// beyond 128 the result is chosen at the end either way. So the processor's conversion stands for
// the scalar form's guarded one.
VK_PACKED Pack exp2Poly(const Pack& x) {
    using namespace approx;
    const Pack floor = floorOf(x);
    const Pack z = x - floor;
    const Whole i = convertTruncating(floor);
    Pack p = kExp7 * z + kExp6;
    p = p * z + kExp5;
    p = p * z + kExp4;
    p = p * z + kExp3;
    p = p * z + kExp2;
    p = p * z + kExp1;
    p = p * z + 1.0f;
    const Pack scaled = fromBits(bitsOf(p) + (i << 23));
    return select(x < -127.0f, 0.0f, select(x > 128.0f, approx::kInf, scaled));
}

VK_PACKED Pack exp2Fast(const Pack& x) {
    using namespace approx;
    const Pack clipped = select(x < -126.0f, -126.0f, x);
    const Pack fraction = clipped - truncate(clipped);
    const Pack z = select(clipped < 0.0f, fraction + 1.0f, fraction);
    Pack v = kFastA / (kFastB - z);
    v = v + (clipped + kFastC);
    v = v - kFastD * z;
    v = v * kFastScale;
    const Pack convertible = select(magnitude(v) < kInt32Limit, v, 0.0f);
    return select(x > 128.0f, kInf, fromBits(convertTruncating(convertible)));
}

VK_PACKED Pack log2Rational(const Pack& x) {
    using namespace approx;
    const Whole b = bitsOf(x);
    const Pack m = fromBits((b & static_cast<int32_t>(0x807FFFFFu)) | 0x3F000000) - 0.75f;
    const Pack e = toFloat((shiftRight(b, 23) & 0xFF) - 126);
    const Pack num = ((kLogNum3 * m + kLogNum2) * m + kLogNum1) * m - kLogNum0;
    const Pack den = ((kLogDen3 * m + kLogDen2) * m + 2.0f) * m + 1.0f;
    return e + num / den;
}

VK_PACKED Pack log2Quadratic(const Pack& x) {
    using namespace approx;
    const Whole b = bitsOf(x);
    const Pack m = fromBits((b & static_cast<int32_t>(0x807FFFFFu)) + 0x3F800000);
    const Pack e = toFloat((shiftRight(b, 23) & 0xFF) - 128);
    return e + ((6.0f - m) * m - 2.0f) * kThird;
}

#endif

// Each rule below is written once for a float and for a pack: the loops run it on whole packs
// first (on the wide path), then sample by sample for the rest of the piece, which the compiler
// vectorises as before.
using vk::cosTurns;
using vk::exp2Fast;
using vk::exp2Poly;
using vk::log2Quadratic;
using vk::log2Rational;
using vk::sinTurns;

// Whether a loop takes whole packs first on the wide path. The arctangent holds more values than
// the registers take for four vectors at once, and the quadratic logarithm is too short to gain:
// both run faster lane by lane.
enum class Packing { packs, lanes };

// out[i] = rule(in[i]) from i = first on, lane by lane; true when a NaN was written (only noted
// on the wide path).
template <class Rule>
VK_FLATTEN bool mapLanesNoting(const float* __restrict in, float* __restrict out, int32_t first,
                               int32_t n, Rule rule) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = first; i < n; ++i) nans |= nanFlag(out[i] = rule(in[i]));
    return nans != 0;
}

template <class Rule>
VK_FLATTEN bool mapLanesNoting(const float* __restrict a, const float* __restrict b,
                               float* __restrict out, int32_t first, int32_t n, Rule rule) {
    int32_t nans = 0;
    VK_UNROLL_TWICE
    for (int32_t i = first; i < n; ++i) nans |= nanFlag(out[i] = rule(a[i], b[i]));
    return nans != 0;
}

// The rest of a piece after its packs, in a routine of its own: inlined, its loop's constants
// would be set up at every call, rest or none.
template <class... Arguments>
[[gnu::noinline]] bool mapRestNoting(Arguments... arguments) {
    return mapLanesNoting(arguments...);
}

// out[i] = rule(in[i]); true when a NaN was written (only noted on the wide path).
template <Packing packing, class Rule>
VK_FLATTEN bool mapNoting(const float* __restrict in, float* __restrict out, int32_t n, Rule rule) {
#if defined(__AVX2__)
    if constexpr (packing == Packing::packs) {
        int32_t i = 0;
        NaNsSeen seen;
        for (; i + kPackSamples <= n; i += kPackSamples) {
            const Pack y = rule(loadPack(in + i));
            storePack(out + i, y);
            seen.note(y);
        }
        bool nans = seen.flag() != 0;
        if (i < n) nans |= mapRestNoting(in, out, i, n, rule);
        return nans;
    }
#endif
    return mapLanesNoting(in, out, 0, n, rule);
}

// out[i] = rule(a[i], b[i]), noting NaNs as mapNoting.
template <Packing packing, class Rule>
VK_FLATTEN bool mapPairsNoting(const float* __restrict a, const float* __restrict b,
                               float* __restrict out, int32_t n, Rule rule) {
#if defined(__AVX2__)
    if constexpr (packing == Packing::packs) {
        int32_t i = 0;
        NaNsSeen seen;
        for (; i + kPackSamples <= n; i += kPackSamples) {
            const Pack y = rule(loadPack(a + i), loadPack(b + i));
            storePack(out + i, y);
            seen.note(y);
        }
        bool nans = seen.flag() != 0;
        if (i < n) nans |= mapRestNoting(a, b, out, i, n, rule);
        return nans;
    }
#endif
    return mapLanesNoting(a, b, out, 0, n, rule);
}

// The approximations as types: the form, and whether the modules' loops over it take packs.
#define VK_FORM_TYPE(form, formPacking)                                           \
    struct form##Form {                                                           \
        [[maybe_unused]] static constexpr Packing packing = Packing::formPacking; \
        template <class T>                                                        \
        VK_ALWAYS_INLINE static T of(const T& x) {                                \
            return form(x);                                                       \
        }                                                                         \
    }
VK_FORM_TYPE(sinTurns, packs);
VK_FORM_TYPE(cosTurns, packs);
VK_FORM_TYPE(exp2Poly, packs);
VK_FORM_TYPE(exp2Fast, packs);
VK_FORM_TYPE(log2Rational, packs);
VK_FORM_TYPE(log2Quadratic, lanes);
#undef VK_FORM_TYPE

// The approximations by themselves, for the benchmarks and the identity tests: they give the
// reference's bits for every number, and a NaN for every NaN, whose payload the wide path leaves
// as its own (no module writes these). Over a long run the lane loop keeps its constants in
// registers throughout, and keeps up with packs for the rational 2^x and the logarithms.
template <class Form, Packing packing>
VK_FLATTEN void mapEach(const float* __restrict in, float* __restrict out, int32_t n) {
    int32_t i = 0;
#if defined(__AVX2__)
    if constexpr (packing == Packing::packs) {
        for (; i + kPackSamples <= n; i += kPackSamples)
            storePack(out + i, Form::of(loadPack(in + i)));
    }
#endif
    VK_UNROLL_TWICE
    for (; i < n; ++i) out[i] = Form::of(in[i]);
}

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
    return mapNoting<Packing::packs>(in, out, n,
                                     [scale](const auto& t) { return cosTurns(t * scale) * 0.1f; });
}

bool sine(const float* __restrict in, float* __restrict out, int32_t n, float scale) {
    return mapNoting<Packing::packs>(in, out, n,
                                     [scale](const auto& t) { return sinTurns(t * scale) * 0.1f; });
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
    return mapLanesNoting(x, y, out, 0, n,
                          [scale](float a, float b) { return atan2Turns(a, b) * scale; });
}

template <class Exp2>
bool exp2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapNoting<Exp2::packing>(in, out, n,
                                    [](const auto& x) { return Exp2::of(x * 10.0f) * 0.1f; });
}

template <class Exp2>
bool exp2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    return mapNoting<Exp2::packing>(
        in, out, n, [factor](const auto& x) { return Exp2::of(x * 10.0f * factor) * 0.1f; });
}

// No logarithm at or below 0 V; NaN reaches the form.
template <class Log2>
bool log2Volts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapNoting<Log2::packing>(in, out, n, [](const auto& x) {
        const auto y = x * 10.0f;
        return select(y <= 0.0f, kMinusInf, Log2::of(y) * 0.1f);
    });
}

template <class Log2>
bool log2VoltsScaled(const float* __restrict in, float* __restrict out, int32_t n, float factor) {
    return mapNoting<Log2::packing>(in, out, n, [factor](const auto& x) {
        const auto y = x * 10.0f;
        return select(y <= 0.0f, kMinusInf, Log2::of(y) * factor * 0.1f);
    });
}

// A zero base is not tested: its logarithm is -127.
bool powerFast(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    return mapPairsNoting<Packing::packs>(a, b, out, n, [](const auto& base, const auto& exponent) {
        const auto power = exp2Fast(log2Quadratic(base * 10.0f) * (exponent * 10.0f)) * 0.1f;
        return select(base < 0.0f, 0.0f, power);
    });
}

bool powerPoly(const float* __restrict a, const float* __restrict b, float* __restrict out,
               int32_t n) {
    return mapPairsNoting<Packing::packs>(a, b, out, n, [](const auto& base, const auto& exponent) {
        const auto power = exp2Poly(log2Rational(base * 10.0f) * (exponent * 10.0f)) * 0.1f;
        return select(base < 0.0f, 0.0f, power);
    });
}

bool truncateVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapLanesNoting(in, out, 0, n,
                          [](float x) { return approx::truncate(x * 10.0f) * 0.1f; });
}

bool roundVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapLanesNoting(in, out, 0, n,
                          [](float x) { return approx::roundHalfAway(x * 10.0f) * 0.1f; });
}

bool fractionVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapLanesNoting(in, out, 0, n, [](float x) {
        const float y = x * 10.0f;
        return (y - approx::truncate(y)) * 0.1f;
    });
}

bool wrap(const float* __restrict x, const float* __restrict r, float* __restrict out, int32_t n) {
    return mapLanesNoting(x, r, out, 0, n, [](float a, float range) {
        const float v = a - approx::floorOf(a / range) * range;
        return select(range <= 0.0f, 0.0f, select(v < 0.0f, v + range, v));
    });
}

// The converters' constants are the floats nearest log10 2 and log2 10.
constexpr float kLog10OfTwo = 0.30103f;
constexpr float kLog2OfTen = 3.321928f;

bool voltsToDecibels(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapNoting<Packing::packs>(in, out, n, [](const auto& x) {
        return select(x <= 0.0f, kMinusInf, log2Rational(x) * kLog10OfTwo * 2.0f);
    });
}

bool decibelsToVolts(const float* __restrict in, float* __restrict out, int32_t n) {
    return mapNoting<Packing::packs>(in, out, n,
                                     [](const auto& d) { return exp2Poly(d * 0.5f * kLog2OfTen); });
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
    .sinTurns = &mapEach<sinTurnsForm, Packing::packs>,
    .cosTurns = &mapEach<cosTurnsForm, Packing::packs>,
    .exp2Poly = &mapEach<exp2PolyForm, Packing::packs>,
    .exp2Fast = &mapEach<exp2FastForm, Packing::lanes>,
    .log2Rational = &mapEach<log2RationalForm, Packing::lanes>,
    .log2Quadratic = &mapEach<log2QuadraticForm, Packing::lanes>,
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
    .exp2PolyVolts = kernel<&exp2Volts<exp2PolyForm>, &MK::exp2PolyVolts>,
    .exp2PolyVoltsScaled = kernel<&exp2VoltsScaled<exp2PolyForm>, &MK::exp2PolyVoltsScaled>,
    .exp2FastVolts = kernel<&exp2Volts<exp2FastForm>, &MK::exp2FastVolts>,
    .exp2FastVoltsScaled = kernel<&exp2VoltsScaled<exp2FastForm>, &MK::exp2FastVoltsScaled>,
    .log2RationalVolts = kernel<&log2Volts<log2RationalForm>, &MK::log2RationalVolts>,
    .log2RationalVoltsScaled =
        kernel<&log2VoltsScaled<log2RationalForm>, &MK::log2RationalVoltsScaled>,
    .log2QuadraticVolts = kernel<&log2Volts<log2QuadraticForm>, &MK::log2QuadraticVolts>,
    .log2QuadraticVoltsScaled =
        kernel<&log2VoltsScaled<log2QuadraticForm>, &MK::log2QuadraticVoltsScaled>,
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
