// Modules of the module file through the SDK's block runner, 64-sample blocks:
//  - module/<identifier>: every identifier with every audio input streaming noise and every control
//    at 0, as a ratio to copying the same buffers;
//  - working/<name>: the generators, the convolver and the pitch shifter with the controls that
//  make
//    them work (at 0 some only idle);
//  - goal/<name>: the modules that carry a speed goal, each against its reference measured in the
//    same run: the stateless math against copying its buffers, the recurrences against the same
//    recurrence written in locals over the same buffers, the convolver against copying its
//    accumulator once per sample.
// After the run, every goal is printed as a ratio with met or missed.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/goals.h"
#include "bench/pitch_limit.h"
#include "bench/recurrences.h"
#include "bench/timing.h"
#include "host/host_error.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/session.h"
#include "math/vector_path.h"

namespace {

constexpr int32_t kBlock = bench::kBlock;
// One timing spans 32 blocks of 64, or 2048 samples, which keeps the cost of reading the clock a
// small share.
constexpr int32_t kBlocksPerTiming = 32;

// Not owned. main sets it before any benchmark runs and keeps the library alive until they have
// finished.
const host::ModuleLibrary* theLibrary = nullptr;

// Controls and audio inputs of one run. Audio inputs not named hold noise in [-1, 1).
struct Setup {
    // Raw bytes queued as the value of a pin, by pin id.
    std::vector<std::pair<int32_t, std::vector<unsigned char>>> values;
    // Audio input pins, by id, whose whole buffer holds one number instead of noise.
    std::map<int32_t, float> constants;
};

// One instance after its first block, its inputs streaming.
class Prepared {
public:
    // Creates the instance, fills its audio inputs, queues the control values and runs one block,
    // in that order, so that block already sees the full setup. A HostError from creation passes
    // through to withModule.
    Prepared(const std::wstring& identifier, const Setup& setup) {
        host::InstanceOptions options;
        options.blockSize = kBlock;
        options.sampleRate = 48000.0f;
        instance_ = host::HostedInstance::create(*theLibrary, identifier, options, pool_);
        // One generator runs on across all the pins, so two noise inputs do not carry the same
        // signal.
        uint32_t noise = 0x12345678u;
        for (const auto& [id, pin] : instance_->boundPins()) {
            if (pin.dataType != mp::kTypeAudio) continue;
            float* buffer = instance_->audioBuffer(id);
            // Outputs are collected as well as inputs, so the copy used as reference covers both.
            buffers_.push_back(buffer);
            if (pin.direction != mp::kDirectionIn) continue;
            instance_->queueStreaming(0, id, true);
            const auto constant = setup.constants.find(id);
            for (int32_t i = 0; i < kBlock; ++i) {
                noise ^= noise << 13;
                noise ^= noise >> 17;
                noise ^= noise << 5;
                // Maps the 32-bit state onto the audio range: 0x80000000 becomes 0. A named
                // constant takes precedence.
                buffer[i] = constant != setup.constants.end()
                                ? constant->second
                                : static_cast<float>(noise) * 0x1p-31f - 1.0f;
            }
        }
        for (const auto& [id, bytes] : setup.values) instance_->queueValue(0, id, bytes);
        // This first block handles the queued events outside the timing; later blocks run with
        // none.
        instance_->processBlock(kBlock);
        // A module without audio pins still needs something to be compared with, so the reference
        // copies this one buffer.
        if (buffers_.empty()) buffers_.push_back(fallback_.data());
    }

    // Calls the plug-in directly with no events, so the host's own block handling is not part of
    // the measurement. Inputs are not refilled: each block reads the same buffers again.
    void runBlocks(int32_t count) {
        mp::IMpPlugin2& plugin = instance_->plugin();
        for (int32_t k = 0; k < count; ++k) plugin.runBlock(kBlock, nullptr, 0);
        // Deliveries pile up over a long run. Clearing them only past 4096 bounds the memory while
        // most calls pay just for the size check.
        if (instance_->deliveries().size() > 4096) instance_->clearDeliveries();
    }

    const std::vector<const float*>& buffers() const { return buffers_; }
    const float* buffer(int32_t pinId) { return instance_->audioBuffer(pinId); }

private:
    // Declared before the instance, so it is destroyed after the instance that was created with
    // it.
    host::SharedMemoryPool pool_;
    std::unique_ptr<host::HostedInstance> instance_;
    std::vector<const float*> buffers_;
    // Member initialisers run before the constructor's body, so the pointer taken there is already
    // valid.
    std::vector<float> fallback_ = std::vector<float>(kBlock, 0.5f);
};

// Times the module's blocks and the reference's alternately; returns module / reference.
template <class Reference>
double timeAgainst(benchmark::State& state, Prepared& module, Reference& reference) {
    double moduleNs = 0.0;
    double referenceNs = 0.0;
    // Both sides process the same number of samples in each turn, which makes the plain quotient
    // of the two times a per-sample ratio.
    for (auto _ : state) {
        auto start = bench::Clock::now();
        module.runBlocks(kBlocksPerTiming);
        moduleNs += bench::nanosecondsSince(start);
        start = bench::Clock::now();
        for (int32_t k = 0; k < kBlocksPerTiming; ++k) reference.run();
        referenceNs += bench::nanosecondsSince(start);
    }
    // For example, 1000 iterations make 1000 * 32 * 64 = 2048000 samples, and 4096000 ns over them
    // reads as 2 ns per sample.
    const double samples = static_cast<double>(state.iterations()) * kBlocksPerTiming * kBlock;
    state.counters["ns_per_sample"] = moduleNs / samples;
    state.counters["reference_ns_per_sample"] = referenceNs / samples;
    const double ratio = referenceNs > 0.0 ? moduleNs / referenceNs : 0.0;
    state.counters["ratio"] = ratio;
    return ratio;
}

// Runs body with a prepared instance, or reports why there is none.
template <class Body>
void withModule(benchmark::State& state, const std::wstring& identifier, const Setup& setup,
                Body body) {
    // Only the construction sits inside the try block; an exception thrown by body is not turned
    // into a skip.
    std::unique_ptr<Prepared> module;
    try {
        module = std::make_unique<Prepared>(identifier, setup);
    } catch (const host::HostError& e) {
        state.SkipWithError(e.what());
        // A state that was skipped with an error must not go on to its timing loop, so body is not
        // called.
        return;
    }
    body(*module);
}

// Arguments come by value because the registered benchmark keeps its own copies and may run
// several times. With an empty onRatio the ratio appears only among the counters; the goal
// benchmarks pass a function that records it.
void againstCopy(benchmark::State& state, std::wstring identifier, Setup setup,
                 std::function<void(double)> onRatio) {
    withModule(state, identifier, setup, [&](Prepared& module) {
        bench::BufferCopy copy(module.buffers(), kBlock);
        const double ratio = timeAgainst(state, module, copy);
        state.counters["buffers"] = static_cast<double>(module.buffers().size());
        if (onRatio) onRatio(ratio);
    });
}

std::vector<unsigned char> floatValue(float v) { return host::floatBytes(v); }
std::vector<unsigned char> intValue(int32_t v) { return host::intBytes(v); }
std::vector<unsigned char> boolValue(bool v) { return {static_cast<unsigned char>(v ? 1 : 0)}; }

// Builds filter taps of small noise, about -0.05 to 0.05, from a fixed seed, so each run convolves
// with the same response.
std::vector<float> response(int32_t taps) {
    std::vector<float> values(static_cast<size_t>(taps));
    uint32_t state = 0xC0FFEEu;
    for (float& v : values) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        v = (static_cast<float>(state) * 0x1p-32f - 0.5f) * 0.1f;
    }
    return values;
}

// The taps as raw floats in the machine's own byte order, four bytes each: 64 taps make 256 bytes.
std::vector<unsigned char> responseBlob(const std::vector<float>& taps) {
    std::vector<unsigned char> bytes(taps.size() * 4);
    std::memcpy(bytes.data(), taps.data(), bytes.size());
    return bytes;
}

std::string narrow(const std::wstring& text) { return host::narrow(text); }

// These texts serve as both printed headings and keys: goals recorded with an equal text are
// listed together.
const std::string kStatelessGroup =
    "stateless audio math, 64-sample blocks through the SDK, against copying the same buffers";
const std::string kRecurrenceGroup =
    "modules with running state against their recurrence written in locals";
const std::string kConvolverGroup =
    "short convolver against copying its accumulator once per sample";
const std::string kPitchGroup =
    "pitch shifter (cubic, half an octave up) against its arithmetic on contiguous data";

// The stateless modules: each routine that carries its own arithmetic, at the list values that
// select it (the double-precision power is the library's pow and has no goal).
struct StatelessCase {
    // The same identifier may appear in several cases, but name must be unique, since it forms the
    // benchmark's name and the goal's key. Each pair in lists is a pin id and the integer queued
    // for it.
    const wchar_t* identifier;
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> lists;
};

const std::vector<StatelessCase> kStateless = {
    {L"VK_AudioCos", "VK_AudioCos", {}},
    {L"VK_AudioSin", "VK_AudioSin", {}},
    {L"VK_AudioP2C", "VK_AudioP2C", {}},
    {L"VK_AudioC2P", "VK_AudioC2P", {}},
    {L"VK_AudioAngle", "VK_AudioAngle", {}},
    {L"VK_AudioRadius", "VK_AudioRadius", {}},
    {L"VK_AudioExp", "VK_AudioExp fast", {{2, 0}}},
    {L"VK_AudioExp", "VK_AudioExp polynomial", {{2, 1}}},
    {L"VK_AudioLog", "VK_AudioLog quadratic", {{2, 0}}},
    {L"VK_AudioLog", "VK_AudioLog rational", {{2, 1}}},
    {L"VK_AudioPow", "VK_AudioPow fast", {{2, 0}}},
    {L"VK_AudioPow", "VK_AudioPow polynomial", {{2, 1}}},
    {L"VK_AudioSqrt", "VK_AudioSqrt", {}},
    {L"VK_AudioRound", "VK_AudioRound truncate", {{1, 0}}},
    {L"VK_AudioRound", "VK_AudioRound round", {{1, 1}}},
    {L"VK_AudioFrac", "VK_AudioFrac", {}},
    {L"VK_AudioWrap", "VK_AudioWrap", {}},
    {L"VK_AudioClip", "VK_AudioClip both", {{3, 2}}},
    {L"VK_AudioMax", "VK_AudioMax", {}},
    {L"VK_AudioMin", "VK_AudioMin", {}},
    {L"VK_AudioRngScal", "VK_AudioRngScal", {}},
    {L"VK_V2dB_Audio", "VK_V2dB_Audio", {}},
    {L"VK_dB2V_Audio", "VK_dB2V_Audio", {}},
};

// Upper limits on module time over reference time: 4.0 lets a module take up to four times as long
// as copying its buffers.
constexpr double kStatelessGoal = 4.0;
constexpr double kRecurrenceGoal = 1.5;
constexpr double kConvolverGoal = 2.0;
constexpr double kPitchGoal = 1.5;

// The pitch shifter's arithmetic limit over the same samples: one grain's arithmetic for every
// half window.
class PitchArithmetic {
public:
    // The kernel follows this process's vector path, so the limit is not measured with a different
    // instruction set from the one reported at start-up.
    explicit PitchArithmetic(int32_t window)
        : data_(window), grain_(bench::pitchGrainArithmetic(vk::vectorPath())) {}
    void run() {
        // Samples add up until a half window is due. A window of 32 needs four grains per
        // 64-sample block; one of 1024 needs a single grain every eight blocks, so the 32 blocks
        // of a timing hold four. The remainder carries over to the next call.
        pending_ += kBlock;
        while (pending_ >= data_.n / 2) {
            grain_(data_);
            pending_ -= data_.n / 2;
        }
        benchmark::DoNotOptimize(data_.out.data());
        benchmark::ClobberMemory();
    }

private:
    bench::PitchGrainData data_;
    bench::PitchGrainArithmetic grain_;
    int32_t pending_ = 0;
};

// Builds the recurrence on the prepared module, so both read the very same input buffers, then
// records the ratio as a goal. The recurrence keeps pointers into those buffers and must not
// outlive the module. When the instance cannot be created, no goal is recorded.
template <class Recurrence>
void againstRecurrence(benchmark::State& state, std::wstring identifier, Setup setup,
                       std::string name) {
    withModule(state, identifier, setup, [&](Prepared& module) {
        Recurrence recurrence(module);
        const double ratio = timeAgainst(state, module, recurrence);
        bench::recordGoal(kRecurrenceGroup, name, ratio, kRecurrenceGoal, bench::Bound::atMost);
    });
}

// Per sample, one copy of as many floats as the accumulator holds.
class AccumulatorCopy {
public:
    explicit AccumulatorCopy(int32_t taps)
        : from_(static_cast<size_t>(taps), 0.25f), to_(static_cast<size_t>(taps)) {}
    void run() {
        for (int32_t i = 0; i < kBlock; ++i) {
            // The barriers after each copy stop the compiler from merging 64 identical copies into
            // one. With 64 taps each copy moves 256 bytes.
            std::memcpy(to_.data(), from_.data(), sizeof(float) * to_.size());
            benchmark::DoNotOptimize(to_.data());
            benchmark::ClobberMemory();
        }
    }

private:
    std::vector<float> from_;
    std::vector<float> to_;
};

// Registers every benchmark, to be run later from main. The lambdas outlive this function's
// locals, so they capture names and sizes by value.
void registerAll(const host::ModuleLibrary& library) {
    for (const auto& entry : library.identifiers()) {
        // Identifiers without an audio part have no blocks to time.
        if (!library.hasPart(entry.name, mp::kPartAudio)) continue;
        // The nullptr becomes an empty onRatio: these runs report a ratio but carry no goal.
        benchmark::RegisterBenchmark(("module/" + narrow(entry.name)).c_str(), againstCopy,
                                     entry.name, Setup{}, nullptr);
    }

    // Working paths of the modules whose controls at 0 leave them idle or silent.
    const auto working = [](const char* name, const wchar_t* identifier, Setup setup) {
        benchmark::RegisterBenchmark((std::string("working/") + name).c_str(), againstCopy,
                                     identifier, std::move(setup), nullptr);
    };
    // The first list holds control values by pin id, the second holds constants for audio inputs.
    // Here audio pin 2 stays at 0.0123, while an audio input in neither list would get noise.
    working("VK_DWG", L"VK_DWG",
            {{{0, boolValue(true)},
              {3, intValue(0)},
              {7, floatValue(2.0f)},
              {8, boolValue(true)},
              {10, boolValue(true)},
              {11, boolValue(true)},
              {12, floatValue(0.5f)}},
             {{2, 0.0123f}, {5, 1.0f}, {6, 0.099f}, {9, 0.5f}}});
    working("VK_DiracOsc band-limited", L"VK_DiracOsc",
            {{{0, boolValue(true)}, {4, intValue(0)}, {5, boolValue(true)}, {6, boolValue(true)}},
             {{1, 0.5f}, {3, 0.044f}}});
    // Differs from the case above in pin 5, which is false here; pin 6 is left unset.
    working("VK_DiracOsc naive", L"VK_DiracOsc",
            {{{0, boolValue(true)}, {4, intValue(0)}, {5, boolValue(false)}},
             {{1, 0.5f}, {3, 0.044f}}});
    working("VK_NoiseGen white", L"VK_NoiseGen",
            {{{0, intValue(0)}, {1, boolValue(true)}, {2, intValue(1)}}, {}});
    working("VK_NoiseGen pink", L"VK_NoiseGen",
            {{{0, intValue(1)}, {1, boolValue(true)}, {2, intValue(1)}}, {}});
    // Four cases: windows of 32 and 1024, each with linear and cubic reading.
    for (int32_t exponent : {5, 10}) {
        for (bool cubic : {false, true}) {
            const std::string name = "VK_PitchShifter window 2^" + std::to_string(exponent) +
                                     (cubic ? " cubic" : " linear") + " half an octave up";
            working(name.c_str(), L"VK_PitchShifter",
                    {{{0, intValue(exponent)}, {1, boolValue(cubic)}}, {{3, 0.05f}}});
        }
    }

    for (const StatelessCase& c : kStateless) {
        Setup setup;
        // The list choices are queued as integers before the first block, so the selected routine
        // is already active when timing starts.
        for (const auto& [pin, value] : c.lists) setup.values.emplace_back(pin, intValue(value));
        const std::string name = c.name;
        benchmark::RegisterBenchmark(("goal/" + name).c_str(), againstCopy, c.identifier, setup,
                                     [name](double ratio) {
                                         bench::recordGoal(kStatelessGroup, name, ratio,
                                                           kStatelessGoal, bench::Bound::atMost);
                                     });
    }

    for (int32_t taps : {64, 1024}) {
        const std::string name = "VK_ShortConv " + std::to_string(taps) + " taps";
        benchmark::RegisterBenchmark(
            ("goal/" + name).c_str(), [taps, name](benchmark::State& state) {
                // The response is rebuilt for each run, before the timing loop begins.
                const Setup setup{{{1, responseBlob(response(taps))}}, {}};
                withModule(state, L"VK_ShortConv", setup, [&](Prepared& module) {
                    AccumulatorCopy copy(taps);
                    const double ratio = timeAgainst(state, module, copy);
                    // Reads the counter that timeAgainst has just set, so it must come after that
                    // call: 32 ns per sample over 64 taps is 0.5 ns per tap.
                    state.counters["ns_per_tap"] = state.counters["ns_per_sample"] / taps;
                    bench::recordGoal(kConvolverGroup, name, ratio, kConvolverGoal,
                                      bench::Bound::atMost);
                });
            });
    }

    for (int32_t exponent : {5, 10}) {
        const std::string name = "VK_PitchShifter window 2^" + std::to_string(exponent);
        benchmark::RegisterBenchmark(
            ("goal/" + name).c_str(), [exponent, name](benchmark::State& state) {
                // Pin 1 is true because the reference does the cubic arithmetic; a linear read
                // would be compared with work it does not do.
                const Setup setup{{{0, intValue(exponent)}, {1, boolValue(true)}}, {{3, 0.05f}}};
                withModule(state, L"VK_PitchShifter", setup, [&](Prepared& module) {
                    // The exponent becomes a window length: 5 gives 32, 10 gives 1024.
                    PitchArithmetic limit(1 << exponent);
                    const double ratio = timeAgainst(state, module, limit);
                    bench::recordGoal(kPitchGroup, name, ratio, kPitchGoal, bench::Bound::atMost);
                });
            });
    }

    // The controls of these goals must agree with the constants inside each recurrence, or the two
    // sides would compute different things. The pole of 0.995 here is pole_ there.
    benchmark::RegisterBenchmark("goal/VK_DCBlocker", againstRecurrence<bench::DcBlockerRecurrence>,
                                 L"VK_DCBlocker", Setup{{{1, floatValue(0.995f)}}, {}},
                                 "VK_DCBlocker pole 0.995");
    // 12000 Hz at a sample rate of 48000 is the recurrence's step of 0.25, and 8 bits match its
    // mask of the top eight bits.
    benchmark::RegisterBenchmark(
        "goal/VK_Crusher", againstRecurrence<bench::CrusherRecurrence>, L"VK_Crusher",
        Setup{{{1, floatValue(12000.0f)}, {2, intValue(8)}}, {}}, "VK_Crusher 12 kHz, 8 bits");
    // The leak is an audio input, held at 0.999; the recurrence reads it from the same buffer,
    // sample by sample.
    benchmark::RegisterBenchmark("goal/VK_Integrator",
                                 againstRecurrence<bench::IntegratorRecurrence>, L"VK_Integrator",
                                 Setup{{}, {{1, 0.999f}}}, "VK_Integrator leak 0.999");
    // A time input of 0.01 is scaled by 10 to 0.1 s. Pin 3 at 0 stays below the jump threshold of
    // 0.5, so the glide itself is timed.
    benchmark::RegisterBenchmark("goal/VK_Glider", againstRecurrence<bench::GliderRecurrence>,
                                 L"VK_Glider", Setup{{{2, intValue(0)}}, {{1, 0.01f}, {3, 0.0f}}},
                                 "VK_Glider 0.1 s, constant time");
    // Pins 1 and 2 give 0.1 s up and 0.2 s down after scaling by 10, and pin 4 holds the jump
    // input off.
    benchmark::RegisterBenchmark("goal/VK_Glider2",
                                 againstRecurrence<bench::RiseFallGliderRecurrence>, L"VK_Glider2",
                                 Setup{{{3, intValue(1)}}, {{1, 0.01f}, {2, 0.02f}, {4, 0.0f}}},
                                 "VK_Glider2 0.1 s / 0.2 s, constant rate");
    // The recurrence has this delay built in as 2 whole samples plus a coefficient for the
    // remaining half.
    benchmark::RegisterBenchmark(
        "goal/VK_FracDelay", againstRecurrence<bench::FractionalDelayRecurrence>, L"VK_FracDelay",
        Setup{{{1, floatValue(2.5f)}}, {}}, "VK_FracDelay 2.5 samples");
    // The delay input is scaled by 10, so 9.6 stands for 96 samples.
    benchmark::RegisterBenchmark("goal/VK_CombFlt", againstRecurrence<bench::CombRecurrence>,
                                 L"VK_CombFlt", Setup{{{2, intValue(0)}}, {{1, 9.6f}, {3, 0.5f}}},
                                 "VK_CombFlt 96 samples, mix 0.5");
}

}  // namespace

int main(int argc, char** argv) {
    std::unique_ptr<host::ModuleLibrary> library;
    try {
        // Without the module file there is nothing to measure, so the program ends here with exit
        // code 1.
        library = host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "vk_bench: %s\n", e.what());
        return 1;
    }
    // Must precede the run, because each Prepared dereferences it.
    theLibrary = library.get();
    registerAll(*library);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows from argv; anything left over is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Written to stderr, apart from the results on stdout.
    std::fprintf(stderr, "vk_bench: module file %s; this process's vector path: %s\n",
                 host::ModuleLibrary::defaultPath().c_str(), vk::vectorPathName(vk::vectorPath()));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Goals are recorded while the benchmarks run, so they can only be printed now. A missed goal
    // is shown but leaves the exit code at 0.
    bench::printGoals(stdout);
    return 0;
}
