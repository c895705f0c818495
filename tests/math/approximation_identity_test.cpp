// The approximations of math/approximations.h against the frozen scalar reference, bit for bit:
// called one value at a time and from loops the compiler vectorises, over whole octaves, a thinned
// sweep of every pattern (infinities, NaNs, subnormals and -0.0 included) and the edge values.
// Each check runs on the header compiled into this test and on the module file's kernels of every
// vector path this processor has (math/approximation_kernels.h), where the single value goes
// through the kernel's tail loop. A NaN must stay a NaN; its payload may differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "math/approximation_kernels.h"
#include "math/approximations.h"
#include "math/vector_path.h"
#include "rig/approximation_reference.h"

namespace {

using reference::bitsOf;
using reference::fromBits;

bool sameResult(float expected, float actual) {
    if (std::isnan(expected)) return std::isnan(actual);
    return bitsOf(expected) == bitsOf(actual);
}

struct PatternRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
};

PatternRange every(float from, float to) { return {bitsOf(from), bitsOf(to), 1}; }

constexpr std::uint32_t kSweepStep = 61;

const std::vector<PatternRange> kSweep = {
    every(1.0f, std::nextafter(2.0f, 0.0f)),
    every(0.5f, std::nextafter(1.0f, 0.0f)),
    every(-1.0f, -2.0f),
    {0, 0xFFFFFFFFu, kSweepStep},
};

// Values where a branch-free form could go wrong: zeros, subnormals, the 2^23 edge of whole
// numbers, the 32-bit conversion limits, the exponentials' clips, infinities, quiet and signalling
// NaNs of both signs; each with both signs and its neighbouring patterns.
std::vector<float> edgeValues() {
    const float centres[] = {
        0.0f,
        fromBits(1),
        fromBits(0x007FFFFFu),
        fromBits(0x00800000u),
        1e-30f,
        1e-7f,
        0.1f,
        0.25f,
        0.5f,
        0.75f,
        1.0f,
        1.5f,
        2.0f,
        10.0f,
        0x1p22f,
        0x1p22f + 0.5f,
        0x1p23f,
        0x1p23f + 1,
        0x1p24f,
        0x1p31f,
        0x1p32f,
        1e30f,
        126.0f,
        126.5f,
        127.0f,
        127.5f,
        128.0f,
        128.5f,
        130.0f,
        3e38f,
        std::numeric_limits<float>::max(),
        fromBits(0x7F800000u),  // inf
        fromBits(0x7FC00000u),  // quiet NaN
        fromBits(0x7F800001u),  // signalling NaN
        fromBits(0x7FBFFFFFu),
        fromBits(0x7FFFFFFFu),
    };
    std::vector<float> values;
    for (float c : centres) {
        for (std::uint32_t sign : {0u, 0x80000000u}) {
            const std::uint32_t b = bitsOf(c) | sign;
            for (std::uint32_t neighbour : {b - 1, b, b + 1}) {
                // Below zero's pattern the neighbour wraps into the other sign's NaNs; keep it.
                values.push_back(fromBits(neighbour));
            }
        }
    }
    return values;
}

// Runs body(first, count) over the inputs in chunks spread across all cores.
template <class Body>
void inParallel(std::uint64_t count, Body body) {
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            const std::uint64_t end = count * (k + 1) / threads;
            for (std::uint64_t n = count * k / threads; n < end;) {
                const std::uint64_t chunk = std::min<std::uint64_t>(end - n, 1024);
                body(n, chunk);
                n += chunk;
            }
        });
    }
    for (std::thread& t : pool) t.join();
}

// Mismatches found by the threads: counted, the first few kept as text.
class Failures {
public:
    void add(const std::string& what) {
        ++count_;
        std::lock_guard<std::mutex> lock(mutex_);
        if (examples_.size() < 8) examples_.push_back(what);
    }
    std::uint64_t count() const { return count_; }
    std::string examples() const {
        std::ostringstream text;
        for (const std::string& e : examples_) text << e << "\n";
        return text.str();
    }

private:
    std::atomic<std::uint64_t> count_{0};
    std::mutex mutex_;
    std::vector<std::string> examples_;
};

std::string describe(const char* form, std::initializer_list<float> inputs, float expected,
                     float actual) {
    std::ostringstream text;
    text << form << "(";
    for (float x : inputs) text << std::hexfloat << x << " [0x" << std::hex << bitsOf(x) << "] ";
    text << ") expected 0x" << std::hex << bitsOf(expected) << " got 0x" << bitsOf(actual);
    return text.str();
}

// Where the routines under test come from: the header compiled into this test, or the kernels
// of one vector path of the module file.
struct Source {
    const char* name;
    bool kernels;
    vk::VectorPath path;
};

void PrintTo(const Source& source, std::ostream* out) { *out << source.name; }

const Source kInlined = {"inlined", false, vk::VectorPath::baseline};
const Source kBaselineKernels = {"baseline", true, vk::VectorPath::baseline};
const Source kAvx2Kernels = {"avx2", true, vk::VectorPath::avx2};

using Loop = void (*)(const float*, float*, int32_t);
using Single = float (*)(float);

// One routine in the three ways the modules call it. The loops are what the compiler vectorises;
// noinline keeps the single call scalar.
struct Unary {
    const char* name;
    float (*reference)(float);
    Single scalar;
    Loop loop;
    // The kernel of the routine; none for the test's own compositions.
    vk::ApproximationKernels::Unary vk::ApproximationKernels::*kernel;
};

template <float (*f)(float)>
[[gnu::noinline]] float scalarCall(float x) {
    return f(x);
}

template <float (*f)(float)>
[[gnu::noinline]] void loopCall(const float* __restrict in, float* __restrict out, int32_t n) {
    for (int32_t i = 0; i < n; ++i) out[i] = f(in[i]);
}

template <float (*f)(float)>
Unary unary(const char* name, float (*ref)(float),
            vk::ApproximationKernels::Unary vk::ApproximationKernels::*kernel = nullptr) {
    return {name, ref, &scalarCall<f>, &loopCall<f>, kernel};
}

// The scale the modules apply before the routine, so the vectorised loops see a multiply first.
float sinOfScaled(float x) { return vk::sinTurns(x * 10.0f); }
float cosOfScaled(float x) { return vk::cosTurns(x * 10.0f); }
float referenceSinOfScaled(float x) { return reference::sinTurns(x * 10.0f); }
float referenceCosOfScaled(float x) { return reference::cosTurns(x * 10.0f); }

// The library's rounding functions are the definition the branch-free forms follow.
float libraryTrunc(float x) { return std::trunc(x); }
float libraryFloor(float x) { return std::floor(x); }
float libraryRound(float x) { return std::round(x); }

using K = vk::ApproximationKernels;

const Unary kUnary[] = {
    unary<vk::approx::truncate>("truncate", libraryTrunc, &K::truncate),
    unary<vk::approx::floorOf>("floorOf", libraryFloor, &K::floorOf),
    unary<vk::approx::roundHalfAway>("roundHalfAway", libraryRound, &K::roundHalfAway),
    unary<vk::sinTurns>("sinTurns", reference::sinTurns, &K::sinTurns),
    unary<vk::cosTurns>("cosTurns", reference::cosTurns, &K::cosTurns),
    unary<sinOfScaled>("sinTurns(10x)", referenceSinOfScaled),
    unary<cosOfScaled>("cosTurns(10x)", referenceCosOfScaled),
    unary<vk::exp2Poly>("exp2Poly", reference::exp2Poly, &K::exp2Poly),
    unary<vk::exp2Fast>("exp2Fast", reference::exp2Fast, &K::exp2Fast),
    unary<vk::log2Rational>("log2Rational", reference::log2Rational, &K::log2Rational),
    unary<vk::log2Quadratic>("log2Quadratic", reference::log2Quadratic, &K::log2Quadratic),
};

// The routine's loop and single call as the source gives them.
struct Calls {
    Loop loop;
    std::function<float(float)> single;
};

Calls callsOf(const Unary& u, const Source& source) {
    if (!source.kernels) return {u.loop, u.scalar};
    const Loop kernel = vk::approximationKernels(source.path).*(u.kernel);
    return {kernel, [kernel](float x) {
                float out = 0.0f;
                kernel(&x, &out, 1);
                return out;
            }};
}

void checkUnary(const Unary& u, const Calls& calls, const std::vector<float>& inputs,
                Failures& failures) {
    inParallel(inputs.size(), [&](std::uint64_t first, std::uint64_t count) {
        const int n = static_cast<int>(count);
        std::vector<float> out(count);
        calls.loop(inputs.data() + first, out.data(), n);
        for (int i = 0; i < n; ++i) {
            const float x = inputs[first + static_cast<std::uint64_t>(i)];
            const float expected = u.reference(x);
            if (!sameResult(expected, out[static_cast<size_t>(i)])) {
                failures.add(describe("loop", {x}, expected, out[static_cast<size_t>(i)]));
            }
            const float scalar = calls.single(x);
            if (!sameResult(expected, scalar)) {
                failures.add(describe("scalar", {x}, expected, scalar));
            }
        }
    });
}

void checkUnary(const Unary& u, const Calls& calls, const PatternRange& range, Failures& failures) {
    const std::uint64_t count = (std::uint64_t{range.last} - range.first) / range.step + 1;
    inParallel(count, [&](std::uint64_t first, std::uint64_t chunk) {
        const int n = static_cast<int>(chunk);
        std::vector<float> in(chunk);
        std::vector<float> out(chunk);
        for (int i = 0; i < n; ++i) {
            in[static_cast<size_t>(i)] =
                fromBits(static_cast<std::uint32_t>(range.first + (first + i) * range.step));
        }
        calls.loop(in.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            const float x = in[static_cast<size_t>(i)];
            const float expected = u.reference(x);
            if (!sameResult(expected, out[static_cast<size_t>(i)])) {
                failures.add(describe("loop", {x}, expected, out[static_cast<size_t>(i)]));
            }
            const float scalar = calls.single(x);
            if (!sameResult(expected, scalar)) {
                failures.add(describe("scalar", {x}, expected, scalar));
            }
        }
    });
}

class ApproximationIdentity : public testing::TestWithParam<Source> {
protected:
    void SetUp() override {
        if (GetParam().path == vk::VectorPath::avx2 && !vk::processorHasAvx2()) {
            GTEST_SKIP() << "this processor has no AVX2";
        }
    }
};

void checkUnaryOver(const std::vector<PatternRange>& ranges, const Source& source) {
    for (const Unary& u : kUnary) {
        if (source.kernels && u.kernel == nullptr) continue;
        SCOPED_TRACE(u.name);
        const Calls calls = callsOf(u, source);
        Failures failures;
        checkUnary(u, calls, edgeValues(), failures);
        for (const PatternRange& range : ranges) checkUnary(u, calls, range, failures);
        EXPECT_EQ(failures.count(), 0u) << failures.examples();
    }
}

TEST_P(ApproximationIdentity, UnaryRoutinesMatchTheReference) {
    checkUnaryOver(kSweep, GetParam());
}

// Every one of the 2^32 patterns; minutes rather than seconds, so run on request
// (--gtest_also_run_disabled_tests).
TEST_P(ApproximationIdentity, DISABLED_UnaryRoutinesMatchTheReferenceOnEveryPattern) {
    checkUnaryOver({{0, 0xFFFFFFFFu, 1}}, GetParam());
}

[[gnu::noinline]] void sinCosLoop(const float* __restrict in, float* __restrict sine,
                                  float* __restrict cosine, int n) {
    for (int i = 0; i < n; ++i) vk::sinCosTurns(in[i], sine[i], cosine[i]);
}

[[gnu::noinline]] void sinCosScalar(float t, float& sine, float& cosine) {
    vk::sinCosTurns(t, sine, cosine);
}

TEST_P(ApproximationIdentity, SinCosTurnsMatchesTheReferenceSineAndCosine) {
    const Source source = GetParam();
    const auto loop = source.kernels ? vk::approximationKernels(source.path).sinCosTurns
                                     : [](const float* in, float* sine, float* cosine, int32_t n) {
                                           sinCosLoop(in, sine, cosine, n);
                                       };
    const auto single = [&](float t, float& sine, float& cosine) {
        if (source.kernels) {
            loop(&t, &sine, &cosine, 1);
        } else {
            sinCosScalar(t, sine, cosine);
        }
    };
    const std::vector<float> edges = edgeValues();
    Failures failures;
    const auto check = [&](const float* in, int n) {
        std::vector<float> sine(static_cast<size_t>(n));
        std::vector<float> cosine(static_cast<size_t>(n));
        loop(in, sine.data(), cosine.data(), n);
        for (int i = 0; i < n; ++i) {
            const float t = in[i];
            const float s = reference::sinTurns(t);
            const float c = reference::cosTurns(t);
            float scalarSine = 0.0f;
            float scalarCosine = 0.0f;
            single(t, scalarSine, scalarCosine);
            if (!sameResult(s, sine[static_cast<size_t>(i)]) || !sameResult(s, scalarSine)) {
                failures.add(describe("sine", {t}, s, sine[static_cast<size_t>(i)]));
            }
            if (!sameResult(c, cosine[static_cast<size_t>(i)]) || !sameResult(c, scalarCosine)) {
                failures.add(describe("cosine", {t}, c, cosine[static_cast<size_t>(i)]));
            }
        }
    };
    check(edges.data(), static_cast<int>(edges.size()));
    for (const PatternRange& range : kSweep) {
        const std::uint64_t count = (std::uint64_t{range.last} - range.first) / range.step + 1;
        inParallel(count, [&](std::uint64_t first, std::uint64_t chunk) {
            std::vector<float> in(chunk);
            for (std::uint64_t i = 0; i < chunk; ++i) {
                in[i] =
                    fromBits(static_cast<std::uint32_t>(range.first + (first + i) * range.step));
            }
            check(in.data(), static_cast<int>(chunk));
        });
    }
    EXPECT_EQ(failures.count(), 0u) << failures.examples();
}

[[gnu::noinline]] void atanLoop(const float* __restrict x, const float* __restrict y,
                                float* __restrict out, int n) {
    for (int i = 0; i < n; ++i) out[i] = vk::atan2Turns(x[i], y[i]);
}

[[gnu::noinline]] float atanScalar(float x, float y) { return vk::atan2Turns(x, y); }

using AtanLoop = void (*)(const float*, const float*, float*, int32_t);

// Checks the points point(n) for n in [0, count), made chunk by chunk by each thread.
template <class Point>
void checkAtan(const Source& source, std::uint64_t count, Point point, Failures& failures) {
    const AtanLoop loop = source.kernels ? vk::approximationKernels(source.path).atan2Turns
                                         : [](const float* x, const float* y, float* out,
                                              int32_t n) { atanLoop(x, y, out, n); };
    const auto single = [&](float x, float y) {
        if (!source.kernels) return atanScalar(x, y);
        float out = 0.0f;
        loop(&x, &y, &out, 1);
        return out;
    };
    inParallel(count, [&](std::uint64_t first, std::uint64_t chunk) {
        std::vector<float> x(chunk);
        std::vector<float> y(chunk);
        std::vector<float> out(chunk);
        for (std::uint64_t i = 0; i < chunk; ++i) point(first + i, x[i], y[i]);
        loop(x.data(), y.data(), out.data(), static_cast<int32_t>(chunk));
        for (std::uint64_t i = 0; i < chunk; ++i) {
            const float expected = reference::atan2Turns(x[i], y[i]);
            if (!sameResult(expected, out[i])) {
                failures.add(describe("loop", {x[i], y[i]}, expected, out[i]));
            }
            const float scalar = single(x[i], y[i]);
            if (!sameResult(expected, scalar)) {
                failures.add(describe("scalar", {x[i], y[i]}, expected, scalar));
            }
        }
    });
}

// A second coordinate for a swept first one: unrelated, equal, opposite, or one pattern apart,
// so both octant edges and the quadrant turns are crossed from every side.
float partner(std::uint32_t bits, std::uint64_t n) {
    switch (n % 5) {
        case 0:
            return fromBits(bits * 2654435761u + 0x9E3779B9u);
        case 1:
            return fromBits(bits);
        case 2:
            return fromBits(bits ^ 0x80000000u);
        case 3:
            return fromBits(bits + 1);
        default:
            return fromBits((bits - 1) ^ 0x80000000u);
    }
}

TEST_P(ApproximationIdentity, Atan2TurnsMatchesTheReference) {
    Failures failures;
    const std::vector<float> edges = edgeValues();
    checkAtan(
        GetParam(), edges.size() * edges.size(),
        [&](std::uint64_t n, float& x, float& y) {
            x = edges[n / edges.size()];
            y = edges[n % edges.size()];
        },
        failures);
    for (const PatternRange& range : kSweep) {
        const std::uint64_t count = (std::uint64_t{range.last} - range.first) / range.step + 1;
        const auto swept = [&](std::uint64_t n) {
            return static_cast<std::uint32_t>(range.first + n * range.step);
        };
        checkAtan(
            GetParam(), count,
            [&](std::uint64_t n, float& x, float& y) {
                x = fromBits(swept(n));
                y = partner(swept(n), n);
            },
            failures);
        // And with the swept value second.
        checkAtan(
            GetParam(), count,
            [&](std::uint64_t n, float& x, float& y) {
                x = partner(swept(n), n);
                y = fromBits(swept(n));
            },
            failures);
    }
    EXPECT_EQ(failures.count(), 0u) << failures.examples();
}

INSTANTIATE_TEST_SUITE_P(Sources, ApproximationIdentity,
                         testing::Values(kInlined, kBaselineKernels, kAvx2Kernels),
                         [](const testing::TestParamInfo<Source>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
