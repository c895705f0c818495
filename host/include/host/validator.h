#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "host/hosted_instance.h"
#include "host/module_descriptions.h"
#include "host/module_library.h"
#include "host/shared_memory.h"

namespace host {

// Which rule a module broke.
enum class FaultKind {
    unknownIdentifier,
    createFailed,
    exception,
    crash,
    memoryLeak,
    writePastEnd,
    writePastBlock,
    inputChanged,
    unwrittenOutput,
    nonFiniteOutput,
    staticOutputChanged,
    allocation,
    deliveryOutsideBlock,
    deliveriesOutOfOrder,
    ranWhileAsleep,
    sentWhileAsleep,
    outputChangedWhileAsleep,
    sleepChangesResult,
    instancesDiffer,
    blockCutsDisagree,
    guiCreateFailed,
    drawFailed,
    drawingObjectsNotReleased,
    drawingReferenceKept,
};
// The rule in a few words, as reports print it.
const char* faultName(FaultKind kind);

struct Fault {
    FaultKind kind = FaultKind::crash;
    std::string detail;
    int64_t time = -1;  // sample at whose block it showed, -1 when not in a block
};

// One timeline of events for a few identical instances, in absolute samples.
struct ScenarioEvent {
    enum class Kind { value, midi, runStart, guiMessage, input };
    // What an audio input carries from the event on; a static input holds one constant value.
    enum class Signal { silence, constant, noise, wild };

    int64_t time = 0;
    Kind kind = Kind::value;
    int32_t pinId = -1;
    int32_t dataType = -1;             // of the value, as the generator meant it
    std::vector<unsigned char> bytes;  // value, MIDI or message bytes; message id in pinId
    Signal signal = Signal::silence;
    float level = 0.0f;  // the constant, or the noise amplitude
    bool streaming = false;
};

struct Scenario {
    uint64_t seed = 0;  // of the noise on the inputs
    int32_t index = 0;  // within its identifier's run, for the report
    float sampleRate = 48000.0f;
    int32_t blockSize = 64;
    std::vector<int32_t> blockLengths;  // cycled; empty: every block full
    std::vector<PinDescription> extraPins;
    int64_t length = 0;
    int32_t copies = 2;                 // instances side by side, compared with each other
    std::vector<ScenarioEvent> events;  // by time
    // A second run of the same events under another host block size and other cuts, which must
    // agree; 0: none.
    int32_t cutBlockSize = 0;
    std::vector<int32_t> cutBlockLengths;
    // Runs an instance the host never lets sleep beside the others, which must agree.
    bool sleepless = true;
};

using AllowanceLookup = std::function<ModuleAllowances(const std::wstring&)>;

// Runs a scenario over fresh instances with every per-block check; the first fault, if any.
std::optional<Fault> runScenario(const ModuleLibrary& library, const std::wstring& identifier,
                                 const Scenario& scenario, SharedMemoryPool& sharedMemory,
                                 const AllowanceLookup& allowances = allowancesFor);
std::string describeScenario(const Scenario& scenario);

struct ValidatorOptions {
    uint64_t seed = 1;
    // Budget per identifier, in seconds of audio at 48 kHz, past the fixed pass over every
    // block size and sample rate; a graphical half gets 2 rounds of steps plus 4 per second.
    double seconds = 1.0;
    // Adds one long scenario per identifier, of this many samples (0: none).
    int64_t longSamples = 0;
    // Each identifier in a child process, so that a crash is reported and shrunk like any fault.
    bool isolate = true;
    // Where to say what runs (null: quiet).
    std::ostream* progress = nullptr;
    // What each identifier is allowed; the module-description table unless a test gives its own.
    AllowanceLookup allowances = allowancesFor;
};

// The length of --long's scenario: about 11 minutes at 48 kHz.
inline constexpr int64_t kLongScenarioSamples = int64_t{1} << 25;

struct ValidationResult {
    std::wstring identifier;
    bool passed = true;
    Fault fault;
    int32_t scenarioIndex = -1;
    // The smallest failing scenario found, printable; empty when the fault is not in a scenario.
    std::string reproduction;
    int32_t scenarios = 0;
    int64_t samples = 0;
    // The graphical half's checks: rounds of steps, each round a fresh half; a fault found there
    // has its round in scenarioIndex.
    bool graphicalFault = false;
    int32_t guiRounds = 0;
    int64_t guiSteps = 0;
    std::vector<std::string> notes;  // checks skipped, with why
};

class Validator {
public:
    Validator(const ModuleLibrary& library, ValidatorOptions options);
    ValidationResult validate(const std::wstring& identifier);
    // The report of one result, one line when it passed, as the command prints it.
    std::string format(const ValidationResult& result) const;

private:
    void validateAudio(const std::wstring& identifier, ValidationResult& result);
    void shrinkScenario(const std::wstring& identifier, ValidationResult& result);
    void validateGraphical(const std::wstring& identifier, bool audio, ValidationResult& result);
    void shrinkGuiScript(const std::wstring& identifier, bool audio, ValidationResult& result);

    const ModuleLibrary& library_;
    ValidatorOptions options_;
};

}  // namespace host
