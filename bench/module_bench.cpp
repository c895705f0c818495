// Per identifier of the module file: the cost of a 64-sample block through runBlock with every
// audio input streaming noise, as ns per sample and as a ratio to copying the same buffers.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/timing.h"
#include "host/host_error.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"

namespace {

constexpr int32_t kBlock = 64;
constexpr int32_t kBlocksPerTiming = 32;

void moduleBlock(benchmark::State& state, const host::ModuleLibrary* library,
                 std::wstring identifier) {
    host::SharedMemoryPool pool;
    host::InstanceOptions options;
    options.blockSize = kBlock;
    options.sampleRate = 48000.0f;
    std::unique_ptr<host::HostedInstance> instance;
    try {
        instance = host::HostedInstance::create(*library, identifier, options, pool);
    } catch (const host::HostError& e) {
        state.SkipWithError(e.what());
        return;
    }
    std::vector<const float*> buffers;
    uint32_t noise = 0x12345678u;
    for (const auto& [id, pin] : instance->boundPins()) {
        if (pin.dataType != mp::kTypeAudio) continue;
        float* buffer = instance->audioBuffer(id);
        buffers.push_back(buffer);
        if (pin.direction != mp::kDirectionIn) continue;
        instance->queueStreaming(0, id, true);
        for (int32_t i = 0; i < kBlock; ++i) {
            noise ^= noise << 13;
            noise ^= noise >> 17;
            noise ^= noise << 5;
            buffer[i] = static_cast<float>(noise) * 0x1p-31f - 1.0f;
        }
    }
    std::vector<float> fallback(kBlock, 0.5f);
    if (buffers.empty()) buffers.push_back(fallback.data());
    instance->processBlock(kBlock);
    mp::IMpPlugin2& plugin = instance->plugin();
    bench::BufferCopy copy(buffers, kBlock);

    double moduleNs = 0.0;
    double copyNs = 0.0;
    for (auto _ : state) {
        auto start = bench::Clock::now();
        for (int32_t k = 0; k < kBlocksPerTiming; ++k) plugin.runBlock(kBlock, nullptr, 0);
        moduleNs += bench::nanosecondsSince(start);
        start = bench::Clock::now();
        for (int32_t k = 0; k < kBlocksPerTiming; ++k) copy.run();
        copyNs += bench::nanosecondsSince(start);
        if (instance->deliveries().size() > 4096) instance->clearDeliveries();
    }
    const double samples = static_cast<double>(state.iterations()) * kBlocksPerTiming * kBlock;
    state.counters["ns_per_sample"] = moduleNs / samples;
    state.counters["ratio_to_copy"] = copyNs > 0.0 ? moduleNs / copyNs : 0.0;
    state.counters["buffers"] = static_cast<double>(buffers.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<host::ModuleLibrary> library;
    try {
        library = host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "vk_bench: %s\n", e.what());
        return 1;
    }
    for (const auto& entry : library->identifiers()) {
        if (!library->hasPart(entry.name, mp::kPartAudio)) continue;
        benchmark::RegisterBenchmark(("module/" + host::narrow(entry.name)).c_str(), moduleBlock,
                                     library.get(), entry.name);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
