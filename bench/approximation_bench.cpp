// The approximations against the standard library's functions over the same inputs, timed in the
// same loop: speedup = library time / approximation time.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "bench/timing.h"
#include "math/approximations.h"

namespace {

constexpr size_t kValues = 1024;

std::vector<float> inputs(float low, float high, bool logarithmic) {
    std::vector<float> values(kValues);
    uint32_t state = 0x9E3779B9u;
    for (float& value : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        const float unit = static_cast<float>(state >> 8) * 0x1p-24f;
        value = logarithmic ? std::exp2(std::log2(low) + unit * (std::log2(high) - std::log2(low)))
                            : low + unit * (high - low);
    }
    return values;
}

template <class Approximation, class Library>
void compare(benchmark::State& state, std::vector<float> in, Approximation approximation,
             Library library) {
    std::vector<float> out(kValues);
    double approximationNs = 0.0;
    double libraryNs = 0.0;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        for (size_t i = 0; i < kValues; ++i) out[i] = approximation(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        approximationNs += bench::nanosecondsSince(start);
        start = bench::Clock::now();
        for (size_t i = 0; i < kValues; ++i) out[i] = library(in[i]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        libraryNs += bench::nanosecondsSince(start);
    }
    const double values = static_cast<double>(state.iterations()) * kValues;
    state.counters["approx_ns"] = approximationNs / values;
    state.counters["library_ns"] = libraryNs / values;
    state.counters["speedup"] = approximationNs > 0.0 ? libraryNs / approximationNs : 0.0;
}

void sinTurnsVsSinf(benchmark::State& state) {
    compare(
        state, inputs(-4.0f, 4.0f, false), [](float x) { return vk::sinTurns(x); },
        [](float x) { return sinf(x); });
}
void cosTurnsVsCosf(benchmark::State& state) {
    compare(
        state, inputs(-4.0f, 4.0f, false), [](float x) { return vk::cosTurns(x); },
        [](float x) { return cosf(x); });
}
void exp2PolyVsExp2f(benchmark::State& state) {
    compare(
        state, inputs(-30.0f, 30.0f, false), [](float x) { return vk::exp2Poly(x); },
        [](float x) { return exp2f(x); });
}
void exp2FastVsExp2f(benchmark::State& state) {
    compare(
        state, inputs(-30.0f, 30.0f, false), [](float x) { return vk::exp2Fast(x); },
        [](float x) { return exp2f(x); });
}
void log2RationalVsLog2f(benchmark::State& state) {
    compare(
        state, inputs(1e-6f, 1e6f, true), [](float x) { return vk::log2Rational(x); },
        [](float x) { return log2f(x); });
}

BENCHMARK(sinTurnsVsSinf)->Name("approximation/sinTurns_vs_sinf");
BENCHMARK(cosTurnsVsCosf)->Name("approximation/cosTurns_vs_cosf");
BENCHMARK(exp2PolyVsExp2f)->Name("approximation/exp2Poly_vs_exp2f");
BENCHMARK(exp2FastVsExp2f)->Name("approximation/exp2Fast_vs_exp2f");
BENCHMARK(log2RationalVsLog2f)->Name("approximation/log2Rational_vs_log2f");

}  // namespace
