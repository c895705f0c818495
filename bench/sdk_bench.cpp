// The SDK's own cost per module: an event-free block, a block with 8 value events, and a
// sleeping module's block in the host. Each also as a ratio to copying one 64-sample buffer.

#include <benchmark/benchmark.h>

#include <memory>

#include "bench/timing.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/session.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Measures time per 64-sample block for two tiny modules registered in this executable and reached
// through its own factory. Static initialisation registers the module classes and the benchmarks,
// and the library is wrapped on first use, when a benchmark runs. Each benchmark creates an
// instance, runs one untimed block, then hands a callable to a shared timing loop that alternates
// it with a buffer copy and reports both counters.
extern "C" int32_t MP_GetFactory(void** factory);

namespace {

constexpr int32_t kBlock = 64;
// Calls between two clock readings, so that the cost of reading the clock is spread over 64
// blocks.
constexpr int32_t kRepeats = 64;

// Pins of a small audio module, a routine that does nothing.
class Empty : public MpBase2 {
public:
    Empty() {
        bindPin(in);
        bindPin(level);
        bindPin(out);
        selectProcessRoutine(&Empty::processNothing);
    }
    void processNothing(int32_t) {}
    AudioInPin in;
    MpControlPin<float, 0, 6> level;
    AudioOutPin out;
};

// No audio pins: asleep after its first block.
class Sleeper : public MpBase2 {
public:
    Sleeper() { bindPin(level); }
    MpControlPin<float, 0, 6> level;
};

const bool registered = [] {
    registerModuleClass(L"BenchEmpty", mp::kPartAudio, &createModule<Empty>);
    registerModuleClass(L"BenchSleeper", mp::kPartAudio, &createModule<Sleeper>);
    return true;
}();

const host::ModuleLibrary& own() {
    static const auto library = host::ModuleLibrary::wrap(&MP_GetFactory);
    return *library;
}

// Body and copy alternate within each iteration, so both meet similar machine conditions. The
// library's own time column covers the two together; only the counters separate them. With 10
// iterations there are 640 blocks, so a bodyNs of 64000 gives 100 ns per block.
template <class Body>
void timeAgainstCopy(benchmark::State& state, Body body) {
    std::vector<float> buffer(kBlock, 0.25f);
    bench::BufferCopy copy({buffer.data()}, kBlock);
    double bodyNs = 0.0;
    double copyNs = 0.0;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        for (int32_t k = 0; k < kRepeats; ++k) body();
        bodyNs += bench::nanosecondsSince(start);
        start = bench::Clock::now();
        for (int32_t k = 0; k < kRepeats; ++k) copy.run();
        copyNs += bench::nanosecondsSince(start);
    }
    const double blocks = static_cast<double>(state.iterations()) * kRepeats;
    state.counters["ns_per_block"] = bodyNs / blocks;
    // Both totals cover the same number of calls, so they divide directly; a copy time of zero
    // reports 0.
    state.counters["ratio_to_copy64"] = copyNs > 0.0 ? bodyNs / copyNs : 0.0;
}

// Callers declare the pool before the instance, so it is destroyed after it.
std::unique_ptr<host::HostedInstance> make(const wchar_t* identifier,
                                           host::SharedMemoryPool& pool) {
    host::InstanceOptions options;
    options.blockSize = kBlock;
    auto instance = host::HostedInstance::create(own(), identifier, options, pool);
    instance->queueStreaming(0, 0, true);
    instance->processBlock(kBlock);
    return instance;
}

void eventFreeBlock(benchmark::State& state) {
    host::SharedMemoryPool pool;
    auto instance = make(L"BenchEmpty", pool);
    mp::IMpPlugin2& plugin = instance->plugin();
    // Calls the plugin directly, leaving the host's processBlock out of the measurement.
    timeAgainstCopy(state, [&] { plugin.runBlock(kBlock, nullptr, 0); });
}

void blockWithEightEvents(benchmark::State& state) {
    host::SharedMemoryPool pool;
    auto instance = make(L"BenchEmpty", pool);
    mp::IMpPlugin2& plugin = instance->plugin();
    const float value = 0.5f;
    std::vector<mp::HostEvent> events;
    // Times run 0, 8, up to 56, all inside the block. The events point at the local value, which
    // outlives the timing loop.
    for (int32_t i = 0; i < 8; ++i) events.push_back({i * 8, mp::kEventPinValue, 1, 4, &value});
    timeAgainstCopy(state, [&] { plugin.runBlock(kBlock, events.data(), 8); });
}

void sleepingModuleInHost(benchmark::State& state) {
    host::SharedMemoryPool pool;
    host::InstanceOptions options;
    options.blockSize = kBlock;
    auto instance = host::HostedInstance::create(own(), L"BenchSleeper", options, pool);
    instance->processBlock(kBlock);
    // An awake module would be timed under the wrong name, so the run ends with an error instead.
    if (!instance->isAsleep()) {
        state.SkipWithError("the module did not go to sleep");
        return;
    }
    timeAgainstCopy(state, [&] { instance->processBlock(kBlock); });
}

BENCHMARK(eventFreeBlock)->Name("sdk/event_free_block");
BENCHMARK(blockWithEightEvents)->Name("sdk/block_with_8_events");
BENCHMARK(sleepingModuleInHost)->Name("sdk/sleeping_module_in_host");

}  // namespace
