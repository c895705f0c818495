// The approximations of math/approximations.h against the frozen scalar reference, bit for bit:
// called one value at a time and from loops the compiler vectorises, over whole octaves, a thinned
// sweep of every pattern (infinities, NaNs, subnormals and -0.0 included) and the edge values.
// A NaN must stay a NaN; its payload may differ.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "math/approximations.h"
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

// One routine in the three ways the modules call it. The loops are what the compiler vectorises;
// noinline keeps the single call scalar.
struct Unary {
    const char* name;
    float (*reference)(float);
    float (*scalar)(float);
    void (*loop)(const float*, float*, int);
};

template <float (*f)(float)>
[[gnu::noinline]] float scalarCall(float x) {
    return f(x);
}

template <float (*f)(float)>
[[gnu::noinline]] void loopCall(const float* __restrict in, float* __restrict out, int n) {
    for (int i = 0; i < n; ++i) out[i] = f(in[i]);
}

template <float (*f)(float)>
Unary unary(const char* name, float (*ref)(float)) {
    return {name, ref, &scalarCall<f>, &loopCall<f>};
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

const Unary kUnary[] = {
    unary<vk::approx::truncate>("truncate", libraryTrunc),
    unary<vk::approx::floorOf>("floorOf", libraryFloor),
    unary<vk::approx::roundHalfAway>("roundHalfAway", libraryRound),
    unary<vk::sinTurns>("sinTurns", reference::sinTurns),
    unary<vk::cosTurns>("cosTurns", reference::cosTurns),
    unary<sinOfScaled>("sinTurns(10x)", referenceSinOfScaled),
    unary<cosOfScaled>("cosTurns(10x)", referenceCosOfScaled),
    unary<vk::exp2Poly>("exp2Poly", reference::exp2Poly),
    unary<vk::exp2Fast>("exp2Fast", reference::exp2Fast),
    unary<vk::log2Rational>("log2Rational", reference::log2Rational),
    unary<vk::log2Quadratic>("log2Quadratic", reference::log2Quadratic),
};

void checkUnary(const Unary& u, const std::vector<float>& inputs, Failures& failures) {
    inParallel(inputs.size(), [&](std::uint64_t first, std::uint64_t count) {
        const int n = static_cast<int>(count);
        std::vector<float> out(count);
        u.loop(inputs.data() + first, out.data(), n);
        for (int i = 0; i < n; ++i) {
            const float x = inputs[first + static_cast<std::uint64_t>(i)];
            const float expected = u.reference(x);
            if (!sameResult(expected, out[static_cast<size_t>(i)])) {
                failures.add(describe("loop", {x}, expected, out[static_cast<size_t>(i)]));
            }
            const float scalar = u.scalar(x);
            if (!sameResult(expected, scalar)) {
                failures.add(describe("scalar", {x}, expected, scalar));
            }
        }
    });
}

void checkUnary(const Unary& u, const PatternRange& range, Failures& failures) {
    const std::uint64_t count = (std::uint64_t{range.last} - range.first) / range.step + 1;
    inParallel(count, [&](std::uint64_t first, std::uint64_t chunk) {
        const int n = static_cast<int>(chunk);
        std::vector<float> in(chunk);
        std::vector<float> out(chunk);
        for (int i = 0; i < n; ++i) {
            in[static_cast<size_t>(i)] =
                fromBits(static_cast<std::uint32_t>(range.first + (first + i) * range.step));
        }
        u.loop(in.data(), out.data(), n);
        for (int i = 0; i < n; ++i) {
            const float x = in[static_cast<size_t>(i)];
            const float expected = u.reference(x);
            if (!sameResult(expected, out[static_cast<size_t>(i)])) {
                failures.add(describe("loop", {x}, expected, out[static_cast<size_t>(i)]));
            }
            const float scalar = u.scalar(x);
            if (!sameResult(expected, scalar)) {
                failures.add(describe("scalar", {x}, expected, scalar));
            }
        }
    });
}

void checkUnaryOver(const std::vector<PatternRange>& ranges) {
    for (const Unary& u : kUnary) {
        SCOPED_TRACE(u.name);
        Failures failures;
        checkUnary(u, edgeValues(), failures);
        for (const PatternRange& range : ranges) checkUnary(u, range, failures);
        EXPECT_EQ(failures.count(), 0u) << failures.examples();
    }
}

TEST(ApproximationIdentity, UnaryRoutinesMatchTheReference) { checkUnaryOver(kSweep); }

// Every one of the 2^32 patterns; minutes rather than seconds, so run on request
// (--gtest_also_run_disabled_tests).
TEST(ApproximationIdentity, DISABLED_UnaryRoutinesMatchTheReferenceOnEveryPattern) {
    checkUnaryOver({{0, 0xFFFFFFFFu, 1}});
}

[[gnu::noinline]] void sinCosLoop(const float* __restrict in, float* __restrict sine,
                                  float* __restrict cosine, int n) {
    for (int i = 0; i < n; ++i) vk::sinCosTurns(in[i], sine[i], cosine[i]);
}

[[gnu::noinline]] void sinCosScalar(float t, float& sine, float& cosine) {
    vk::sinCosTurns(t, sine, cosine);
}

TEST(ApproximationIdentity, SinCosTurnsMatchesTheReferenceSineAndCosine) {
    const std::vector<float> edges = edgeValues();
    Failures failures;
    const auto check = [&](const float* in, int n) {
        std::vector<float> sine(static_cast<size_t>(n));
        std::vector<float> cosine(static_cast<size_t>(n));
        sinCosLoop(in, sine.data(), cosine.data(), n);
        for (int i = 0; i < n; ++i) {
            const float t = in[i];
            const float s = reference::sinTurns(t);
            const float c = reference::cosTurns(t);
            float scalarSine = 0.0f;
            float scalarCosine = 0.0f;
            sinCosScalar(t, scalarSine, scalarCosine);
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

// Checks the points point(n) for n in [0, count), made chunk by chunk by each thread.
template <class Point>
void checkAtan(std::uint64_t count, Point point, Failures& failures) {
    inParallel(count, [&](std::uint64_t first, std::uint64_t chunk) {
        std::vector<float> x(chunk);
        std::vector<float> y(chunk);
        std::vector<float> out(chunk);
        for (std::uint64_t i = 0; i < chunk; ++i) point(first + i, x[i], y[i]);
        atanLoop(x.data(), y.data(), out.data(), static_cast<int>(chunk));
        for (std::uint64_t i = 0; i < chunk; ++i) {
            const float expected = reference::atan2Turns(x[i], y[i]);
            if (!sameResult(expected, out[i])) {
                failures.add(describe("loop", {x[i], y[i]}, expected, out[i]));
            }
            const float scalar = atanScalar(x[i], y[i]);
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

TEST(ApproximationIdentity, Atan2TurnsMatchesTheReference) {
    Failures failures;
    const std::vector<float> edges = edgeValues();
    checkAtan(
        edges.size() * edges.size(),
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
            count,
            [&](std::uint64_t n, float& x, float& y) {
                x = fromBits(swept(n));
                y = partner(swept(n), n);
            },
            failures);
        // And with the swept value second.
        checkAtan(
            count,
            [&](std::uint64_t n, float& x, float& y) {
                x = partner(swept(n), n);
                y = fromBits(swept(n));
            },
            failures);
    }
    EXPECT_EQ(failures.count(), 0u) << failures.examples();
}

}  // namespace
