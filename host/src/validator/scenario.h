#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/validator.h"
#include "validator/random_values.h"

namespace host::validator {

// The pins of one instance: the module's own map and the host's list.
struct PinMap {
    std::map<int32_t, PinDescription> bound;
    std::vector<PinDescription> hostList;
};

using PinProbe =
    std::function<PinMap(float sampleRate, int32_t blockSize, const std::vector<PinDescription>&)>;

PinMap probeDirectly(const ModuleLibrary& library, const std::wstring& identifier, float sampleRate,
                     int32_t blockSize, const std::vector<PinDescription>& extraPins);

std::vector<PinDescription> randomExtraPins(Random& random);

// Scenario index of the scenario run with many instances side by side; the fixed pass over every
// rate and block size follows it.
inline constexpr int32_t kManyInstancesScenario = 1;
inline constexpr int32_t kFixedPassScenarios = 11;
// Scenarios always run, past the lifecycle checks (index 0).
inline constexpr int32_t kAlwaysRunScenarios = 1 + kManyInstancesScenario + kFixedPassScenarios;

// The index of --long's scenario, after every other.
inline constexpr int32_t kLongScenario = 1'000'000;

// The scenario of an index, the same for the same seed, identifier and index.
Scenario generateScenario(uint64_t seed, const std::wstring& identifier, int32_t index,
                          const PinProbe& probe);
// One scenario of length samples at 48 kHz with ordinary inputs and a few events a second, for
// faults that show only after millions of samples.
Scenario generateLongScenario(uint64_t seed, const std::wstring& identifier, int32_t index,
                              int64_t length, const PinProbe& probe);

// The sample an audio input carries at time, in the state its last input event set.
float inputSample(const ScenarioEvent& state, uint64_t seed, int32_t pinId, int64_t time);

// The first sample from which the scenario's inputs are no longer all ordinary (finite and of
// ordinary size), judged by the pins as bound; its length when they stay ordinary.
int64_t ordinaryUntil(const Scenario& scenario, const std::map<int32_t, PinDescription>& pins);

}  // namespace host::validator
