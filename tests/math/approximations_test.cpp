#include "math/approximations.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <thread>
#include <vector>

#include "rig/bits.h"

namespace {

using rig::kInf;
using rig::kNaN;
constexpr float kMax = std::numeric_limits<float>::max();
constexpr double kTwoPi = 2.0 * std::numbers::pi;

std::uint32_t bitsOf(float x) { return std::bit_cast<std::uint32_t>(x); }
float fromBits(std::uint32_t b) { return std::bit_cast<float>(b); }

using rig::expectSameBits;

// Float patterns first, first + step, ... up to last inclusive (patterns count up in magnitude, so
// a negative range runs from its smaller magnitude to its larger).
struct PatternRange {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t step;
};

PatternRange every(float from, float to) { return {bitsOf(from), bitsOf(to), 1}; }

constexpr std::uint32_t kSweepStep = 61;  // odd, so the sweep visits every low mantissa bit

struct Worst {
    double error = 0.0;
    std::uint32_t bits = 0;
};

// Largest errorAt(pattern) over the range, spread across all cores; a NaN error counts as infinite.
template <typename ErrorAt>
Worst worstOver(PatternRange range, ErrorAt errorAt) {
    const std::uint64_t count = (std::uint64_t{range.last} - range.first) / range.step + 1;
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    std::vector<Worst> perThread(threads);
    std::vector<std::thread> pool;
    for (unsigned k = 0; k < threads; ++k) {
        pool.emplace_back([&, k] {
            Worst worst;
            const std::uint64_t end = count * (k + 1) / threads;
            for (std::uint64_t n = count * k / threads; n < end; ++n) {
                const auto bits = static_cast<std::uint32_t>(range.first + n * range.step);
                double error = errorAt(bits);
                if (std::isnan(error)) {
                    error = std::numeric_limits<double>::infinity();
                }
                if (error > worst.error) {
                    worst = {error, bits};
                }
            }
            perThread[k] = worst;
        });
    }
    for (std::thread& t : pool) {
        t.join();
    }
    return *std::max_element(perThread.begin(), perThread.end(),
                             [](const Worst& a, const Worst& b) { return a.error < b.error; });
}

template <typename ErrorAt>
void expectWithin(double bound, const std::vector<PatternRange>& ranges, ErrorAt errorAt) {
    for (const PatternRange& range : ranges) {
        const Worst worst = worstOver(range, errorAt);
        EXPECT_LE(worst.error, bound) << "at x = " << fromBits(worst.bits) << std::hexfloat << " ("
                                      << fromBits(worst.bits) << ")";
    }
}

double fractionOfTurn(float t) { return double{t} - std::floor(double{t}); }

// Every float below 2^23 in magnitude, both signs, thinned by kSweepStep.
const std::vector<PatternRange> kTurnSweep = {{0, bitsOf(0x1p23f) - 1, kSweepStep},
                                              {bitsOf(-0.0f), bitsOf(-0x1p23f) - 1, kSweepStep}};

struct TurnCase {
    float t;
    float sine;
    float cosine;
};

const TurnCase kTurnCases[] = {
    {0.0f, 0.0f, 1.0f},    {-0.0f, 0.0f, 1.0f},    {0.25f, 1.0f, -0.0f},   {0.5f, 0.0f, -1.0f},
    {0.75f, -1.0f, -0.0f}, {1.0f, 0.0f, 1.0f},     {-0.25f, -1.0f, -0.0f}, {3.5f, 0.0f, -1.0f},
    {0x1p23f, 0.0f, 1.0f}, {-0x1p23f, 0.0f, 1.0f}, {0x1p30f, 0.0f, 1.0f},  {kMax, 0.0f, 1.0f},
    {-kMax, 0.0f, 1.0f},   {kNaN, kNaN, kNaN},     {kInf, kNaN, kNaN},     {-kInf, kNaN, kNaN},
};

TEST(SinCosTurnsTest, EdgeValues) {
    for (const TurnCase& c : kTurnCases) {
        SCOPED_TRACE(c.t);
        expectSameBits(c.sine, vk::sinTurns(c.t));
        expectSameBits(c.cosine, vk::cosTurns(c.t));
        float sine = 0.0f;
        float cosine = 0.0f;
        vk::sinCosTurns(c.t, sine, cosine);
        expectSameBits(c.sine, sine);
        expectSameBits(c.cosine, cosine);
    }
}

// [1, 2) and (-2, -1] are each one whole turn; [0.5, 1) adds the finer grid of the second half.
const std::vector<PatternRange> kWholeTurns = {every(1.0f, std::nextafter(2.0f, 0.0f)),
                                               every(-1.0f, std::nextafter(-2.0f, 0.0f)),
                                               every(0.5f, std::nextafter(1.0f, 0.0f))};

TEST(SinCosTurnsTest, WithinBoundOnEveryFloatOfWholeTurns) {
    const auto sinError = [](std::uint32_t bits) {
        const float t = fromBits(bits);
        return std::fabs(vk::sinTurns(t) - std::sin(kTwoPi * fractionOfTurn(t)));
    };
    const auto cosError = [](std::uint32_t bits) {
        const float t = fromBits(bits);
        return std::fabs(vk::cosTurns(t) - std::cos(kTwoPi * fractionOfTurn(t)));
    };
    expectWithin(4e-7, kWholeTurns, sinError);
    expectWithin(4e-7, kWholeTurns, cosError);
    expectWithin(4e-7, kTurnSweep, sinError);
    expectWithin(4e-7, kTurnSweep, cosError);
}

TEST(SinCosTurnsTest, SharedReductionGivesSameBitsAsSeparateRoutines) {
    const auto mismatch = [](std::uint32_t bits) {
        const float t = fromBits(bits);
        float sine = 0.0f;
        float cosine = 0.0f;
        vk::sinCosTurns(t, sine, cosine);
        const bool same =
            bitsOf(sine) == bitsOf(vk::sinTurns(t)) && bitsOf(cosine) == bitsOf(vk::cosTurns(t));
        return same ? 0.0 : 1.0;
    };
    // The thinned sweep over all patterns also reaches huge angles, infinities and NaNs.
    const std::vector<PatternRange> ranges = {kWholeTurns[0], {0, 0xFFFFFFFFu, 257}};
    expectWithin(0.0, ranges, mismatch);
}

struct AtanCase {
    float x;
    float y;
    float turns;
};

const AtanCase kAtanCases[] = {
    {1.0f, 0.0f, 0.0f},   {0.0f, 1.0f, 0.25f},   {-1.0f, 0.0f, 0.5f},    {0.0f, -1.0f, 0.75f},
    {1.0f, 1.0f, 0.125f}, {-1.0f, 1.0f, 0.375f}, {-1.0f, -1.0f, 0.625f}, {1.0f, -1.0f, 0.875f},
    {0.0f, 0.0f, 0.0f},   {-0.0f, 0.0f, 0.0f},   {0.0f, -0.0f, 0.0f},    {-0.0f, -0.0f, 0.0f},
    {1.0f, -1e-7f, 1.0f}, {kNaN, 1.0f, kNaN},    {1.0f, kNaN, kNaN},     {kNaN, kNaN, kNaN},
    {kNaN, 0.0f, kNaN},   {0.0f, kNaN, kNaN},    {kNaN, -1.0f, kNaN},    {-1.0f, kNaN, kNaN},
};

TEST(Atan2TurnsTest, EdgeValues) {
    for (const AtanCase& c : kAtanCases) {
        SCOPED_TRACE(testing::Message() << "(" << c.x << ", " << c.y << ")");
        expectSameBits(c.turns, vk::atan2Turns(c.x, c.y));
    }
}

// Distance from the exact angle of (x, y), modulo one turn; results outside [0, 1] fail.
double atanError(float x, float y) {
    const float turns = vk::atan2Turns(x, y);
    if (!(turns >= 0.0f && turns <= 1.0f)) {
        return std::numeric_limits<double>::infinity();
    }
    const double diff = turns - std::atan2(double{y}, double{x}) / kTwoPi;
    return std::fabs(diff - std::round(diff));
}

// Points at every float angle of one turn, on a circle of the given radius.
double circleError(std::uint32_t angleBits, double radius) {
    const double angle = kTwoPi * fractionOfTurn(fromBits(angleBits));
    return atanError(static_cast<float>(radius * std::cos(angle)),
                     static_cast<float>(radius * std::sin(angle)));
}

TEST(Atan2TurnsTest, WithinBoundAroundWholeCircle) {
    expectWithin(5e-7, {kWholeTurns[0]}, [](std::uint32_t bits) { return circleError(bits, 1.0); });
    // Tiny and huge radii: subnormal coordinates, and sums x + y beyond the float range.
    const std::vector<PatternRange> thinned = {{bitsOf(1.0f), bitsOf(2.0f) - 1, 7}};
    expectWithin(5e-7, thinned, [](std::uint32_t bits) { return circleError(bits, 3e38); });
    expectWithin(5e-7, thinned, [](std::uint32_t bits) { return circleError(bits, 1e-30); });
}

TEST(Atan2TurnsTest, WithinBoundForEveryRatioInEveryOctant) {
    // (1, r) for every float r in [0.5, 1] reaches the octant edges (r = 1) from inside, and its
    // eight mirror images visit each octant and both rotations.
    const auto mirrors = [](float r) {
        return std::max({atanError(1.0f, r), atanError(r, 1.0f), atanError(-r, 1.0f),
                         atanError(-1.0f, r), atanError(-1.0f, -r), atanError(-r, -1.0f),
                         atanError(r, -1.0f), atanError(1.0f, -r)});
    };
    const auto error = [&](std::uint32_t bits) { return mirrors(fromBits(bits)); };
    expectWithin(5e-7, {every(0.5f, 1.0f), {0, bitsOf(1.0f), kSweepStep}}, error);
}

TEST(Atan2TurnsTest, WithinBoundOnSubnormalGrid) {
    // Multiples of the smallest subnormal: the sums and differences stay exact.
    const float tiny = std::numeric_limits<float>::denorm_min();
    for (int i = -40; i <= 40; ++i) {
        for (int j = -40; j <= 40; ++j) {
            if (i == 0 && j == 0) {
                continue;
            }
            EXPECT_LE(atanError(static_cast<float>(i) * tiny, static_cast<float>(j) * tiny), 5e-7)
                << "(" << i << ", " << j << ") * denorm_min";
        }
    }
}

struct ValueCase {
    float x;
    float result;
};

const ValueCase kExp2PolyCases[] = {
    {-130.0f, 0.0f}, {-kInf, 0.0f}, {-127.0f, 0.0f}, {-126.5f, 4.869056741527834e-39f},
    {0.0f, 1.0f},    {-0.0f, 1.0f}, {1.0f, 2.0f},    {128.0f, kInf},
    {128.5f, kInf},  {kInf, kInf},  {kNaN, kNaN},
};

TEST(Exp2PolyTest, EdgeValues) {
    for (const ValueCase& c : kExp2PolyCases) {
        SCOPED_TRACE(c.x);
        expectSameBits(c.result, vk::exp2Poly(c.x));
    }
}

TEST(Exp2PolyTest, ExactAtWholeExponents) {
    for (int k = -126; k <= 127; ++k) {
        EXPECT_EQ(bitsOf(std::ldexp(1.0f, k)), bitsOf(vk::exp2Poly(static_cast<float>(k))))
            << "2^" << k;
    }
}

double relativeExp2Error(float result, float x) {
    const double exact = std::exp2(double{x});
    return std::fabs(result - exact) / exact;
}

// Whole unit intervals of both signs (every fraction the split into whole and fractional part
// gives there), then the thinned sweep over [-126, 128] where results are normal.
const std::vector<PatternRange> kExpRanges = {
    every(0.5f, std::nextafter(1.0f, 0.0f)),
    every(1.0f, std::nextafter(2.0f, 0.0f)),
    every(-1.0f, -2.0f),
    {0, bitsOf(128.0f), kSweepStep},
    {bitsOf(-0.0f), bitsOf(-126.0f), kSweepStep},
};

TEST(Exp2PolyTest, RelativeErrorWithinBoundWhereResultNormal) {
    expectWithin(1e-7, kExpRanges, [](std::uint32_t bits) {
        const float x = fromBits(bits);
        // 2^128 itself overflows to +inf, as it must.
        return x == 128.0f ? 0.0 : relativeExp2Error(vk::exp2Poly(x), x);
    });
}

const ValueCase kExp2FastCases[] = {
    {0.0f, 1.0f},
    {1.0f, 2.0f},
    {-1.0f, 0.5000114440917969f},
    {0.5f, 1.4142227172851562f},
    {-126.0f, 1.1755177525066417e-38f},
    {-130.0f, 1.1755177525066417e-38f},
    {-kInf, 1.1755177525066417e-38f},
    {128.0f, 3.402797707725092e+38f},
    {128.5f, kInf},
    {kInf, kInf},
    {kNaN, 0.0f},
};

TEST(Exp2FastTest, EdgeValues) {
    for (const ValueCase& c : kExp2FastCases) {
        SCOPED_TRACE(c.x);
        expectSameBits(c.result, vk::exp2Fast(c.x));
    }
}

TEST(Exp2FastTest, RelativeErrorWithinBound) {
    expectWithin(1e-4, kExpRanges, [](std::uint32_t bits) {
        const float x = fromBits(bits);
        return relativeExp2Error(vk::exp2Fast(x), x);
    });
}

const ValueCase kLog2RationalCases[] = {
    {1.0f, 8.344650268554688e-07f},
    {2.0f, 1.0000008344650269f},
    {10.0f, 3.321928024291992f},
    {0.0f, -127.0f},
    {kInf, 128.0f},
};

TEST(Log2RationalTest, EdgeValues) {
    for (const ValueCase& c : kLog2RationalCases) {
        SCOPED_TRACE(c.x);
        expectSameBits(c.result, vk::log2Rational(c.x));
    }
}

const ValueCase kLog2QuadraticCases[] = {
    {1.0f, 0.0f},    {2.0f, 1.0f},   {0.5f, -1.0f},  {10.0f, 3.3125f},
    {0.0f, -127.0f}, {-1.0f, -4.0f}, {kInf, 128.0f},
};

TEST(Log2QuadraticTest, EdgeValues) {
    for (const ValueCase& c : kLog2QuadraticCases) {
        SCOPED_TRACE(c.x);
        expectSameBits(c.result, vk::log2Quadratic(c.x));
    }
}

TEST(Log2Test, NaNIsReadAsItsPattern) {
    EXPECT_NEAR(vk::log2Rational(kNaN), 128.6, 0.05);
    EXPECT_NEAR(vk::log2Quadratic(kNaN), 128.6, 0.05);
}

TEST(Log2QuadraticTest, ExactAtPowersOfTwo) {
    for (int k = -126; k <= 127; ++k) {
        EXPECT_EQ(bitsOf(static_cast<float>(k)), bitsOf(vk::log2Quadratic(std::ldexp(1.0f, k))))
            << "2^" << k;
    }
}

// The error repeats per octave: two whole octaves, then every positive normal thinned.
const std::vector<PatternRange> kLogRanges = {
    every(0.5f, std::nextafter(1.0f, 0.0f)),
    every(1.0f, std::nextafter(2.0f, 0.0f)),
    {bitsOf(std::numeric_limits<float>::min()), bitsOf(kMax), kSweepStep},
};

double log2Error(float result, float x) { return std::fabs(result - std::log2(double{x})); }

TEST(Log2RationalTest, WithinBoundForPositiveNormals) {
    expectWithin(2e-6, kLogRanges, [](std::uint32_t bits) {
        const float x = fromBits(bits);
        const float result = vk::log2Rational(x);
        // Far from x = 1 the last addition rounds to a float whose half ulp alone exceeds 2e-6
        // (up to 7.6e-6 near +-128); the bound covers the error on top of that rounding.
        const float magnitude = std::fabs(result);
        const double halfUlp = (std::nextafter(magnitude, kInf) - magnitude) / 2.0;
        return log2Error(result, x) - halfUlp;
    });
}

TEST(Log2QuadraticTest, WithinBoundForPositiveNormals) {
    expectWithin(0.01, kLogRanges, [](std::uint32_t bits) {
        const float x = fromBits(bits);
        return log2Error(vk::log2Quadratic(x), x);
    });
}

}  // namespace
