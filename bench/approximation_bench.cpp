// The approximations, as the module file runs them (the kernels of this process's vector path),
// against the standard library's functions over the same inputs, timed in the same loop:
// speed-up = library time / approximation time. The goal is a speed-up of 8.

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/goals.h"
#include "bench/timing.h"
#include "math/approximation_kernels.h"

namespace {

// The count passed to every kernel call and the length of the shared output buffer, so inputs and
// outputs always match in size.
constexpr size_t kValues = 1024;
constexpr double kSpeedUpGoal = 8.0;

// Fills kValues floats from a xorshift generator, so a given seed yields the same inputs on every
// run. The seed must not be 0: the shifts and xors would keep it at 0 and every value would equal
// low. The logarithmic form takes log2 of both ends, so they must be positive.
std::vector<float> inputs(float low, float high, bool logarithmic, uint32_t seed) {
    std::vector<float> values(kValues);
    uint32_t state = seed;
    for (float& value : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        // The top 24 bits convert to float exactly, which keeps unit in [0, 1): 0x800000 gives
        // 0.5.
        const float unit = static_cast<float>(state >> 8) * 0x1p-24f;
        // The logarithmic form spreads values evenly over the exponents: for 1e-6 to 1e6, unit 0.5
        // gives about 1, where the linear form would give about 500000.
        value = logarithmic ? std::exp2(std::log2(low) + unit * (std::log2(high) - std::log2(low)))
                            : low + unit * (high - low);
    }
    return values;
}

// Times approximation(out) and library(out) alternately, each over the kValues inputs.
template <class Approximation, class Library>
void compare(benchmark::State& state, const std::string& name, Approximation approximation,
             Library library) {
    std::vector<float> out(kValues);
    double approximationNs = 0.0;
    double libraryNs = 0.0;
    // Taking turns within each iteration lets a change in clock speed during the run fall on both
    // sides alike.
    for (auto _ : state) {
        auto start = bench::Clock::now();
        approximation(out.data());
        // The pointer escapes and memory counts as read, so the compiler must really perform the
        // stores before the clock is read again.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        approximationNs += bench::nanosecondsSince(start);
        start = bench::Clock::now();
        library(out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        libraryNs += bench::nanosecondsSince(start);
    }
    const double values = static_cast<double>(state.iterations()) * kValues;
    // A zero time gives 0 instead of a division by zero, which counts as missed against the lower
    // bound.
    const double speedUp = approximationNs > 0.0 ? libraryNs / approximationNs : 0.0;
    state.counters["approx_ns"] = approximationNs / values;
    state.counters["library_ns"] = libraryNs / values;
    state.counters["speedup"] = speedUp;
    bench::recordGoal(std::string("approximations on the ") + vk::vectorPathName(vk::vectorPath()) +
                          " path, speed-up over the library",
                      name, speedUp, kSpeedUpGoal, bench::Bound::atLeast);
}

using Kernel = vk::ApproximationKernels::Unary vk::ApproximationKernels::*;

// The input vector is held by value here and captured by reference below, which works because
// compare finishes before this returns.
void unary(benchmark::State& state, const char* name, Kernel kernel, float (*library)(float),
           std::vector<float> in) {
    // The kernel is looked up once, outside the timed loop.
    const auto run = vk::approximationKernels().*kernel;
    compare(
        state, name, [&](float* out) { run(in.data(), out, kValues); },
        [&](float* out) {
            for (size_t i = 0; i < kValues; ++i) out[i] = library(in[i]);
        });
}

using K = vk::ApproximationKernels;

void sinTurnsVsSinf(benchmark::State& state) {
    unary(state, "sinTurns vs sinf", &K::sinTurns, sinf, inputs(-4.0f, 4.0f, false, 0x9E3779B9u));
}
void cosTurnsVsCosf(benchmark::State& state) {
    unary(state, "cosTurns vs cosf", &K::cosTurns, cosf, inputs(-4.0f, 4.0f, false, 0x9E3779B9u));
}
void exp2PolyVsExp2f(benchmark::State& state) {
    // Results stay between 2^-30 and 2^30, so exp2f meets neither overflow nor subnormal results.
    unary(state, "exp2Poly vs exp2f", &K::exp2Poly, exp2f,
          inputs(-30.0f, 30.0f, false, 0x9E3779B9u));
}
void exp2FastVsExp2f(benchmark::State& state) {
    unary(state, "exp2Fast vs exp2f", &K::exp2Fast, exp2f,
          inputs(-30.0f, 30.0f, false, 0x9E3779B9u));
}
void log2RationalVsLog2f(benchmark::State& state) {
    unary(state, "log2Rational vs log2f", &K::log2Rational, log2f,
          inputs(1e-6f, 1e6f, true, 0x9E3779B9u));
}
void log2QuadraticVsLog2f(benchmark::State& state) {
    unary(state, "log2Quadratic vs log2f", &K::log2Quadratic, log2f,
          inputs(1e-6f, 1e6f, true, 0x9E3779B9u));
}

// Points all round the circle; atan2Turns takes (x, y), atan2f (y, x).
void atan2TurnsVsAtan2f(benchmark::State& state) {
    const std::vector<float> x = inputs(-1.0f, 1.0f, false, 0x9E3779B9u);
    // The second seed matters: with the same one y would equal x and every point would lie on one
    // diagonal.
    const std::vector<float> y = inputs(-1.0f, 1.0f, false, 0x2545F491u);
    const auto run = vk::approximationKernels().atan2Turns;
    compare(
        state, "atan2Turns vs atan2f", [&](float* out) { run(x.data(), y.data(), out, kValues); },
        [&](float* out) {
            for (size_t i = 0; i < kValues; ++i) out[i] = atan2f(y[i], x[i]);
        });
}

BENCHMARK(sinTurnsVsSinf)->Name("approximation/sinTurns_vs_sinf");
BENCHMARK(cosTurnsVsCosf)->Name("approximation/cosTurns_vs_cosf");
BENCHMARK(exp2PolyVsExp2f)->Name("approximation/exp2Poly_vs_exp2f");
BENCHMARK(exp2FastVsExp2f)->Name("approximation/exp2Fast_vs_exp2f");
BENCHMARK(log2RationalVsLog2f)->Name("approximation/log2Rational_vs_log2f");
BENCHMARK(log2QuadraticVsLog2f)->Name("approximation/log2Quadratic_vs_log2f");
BENCHMARK(atan2TurnsVsAtan2f)->Name("approximation/atan2Turns_vs_atan2f");

}  // namespace
