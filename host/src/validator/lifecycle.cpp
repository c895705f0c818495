/*
 * Repeats a module's whole lifetime under varied settings and returns the first failure as a
 * fault, or nothing once all cycles pass. One seeded generator supplies the settings, so the same
 * seed and identifier replay the same cycles.
 */
#include "validator/lifecycle.h"

#include "host/host_error.h"
#include "validator/random_values.h"
#include "validator/scenario.h"

namespace host::validator {

std::optional<Fault> checkLifecycle(const ModuleLibrary& library, const std::wstring& identifier,
                                    uint64_t seed, SharedMemoryPool& pool) {
    Random random(mix(seed ^ hashText(identifier) ^ 0x11FEull));
    for (int32_t cycle = 0; cycle < 100; ++cycle) {
        InstanceOptions options;
        options.sampleRate = random.pick(kRates);
        options.blockSize = random.pick(kBlockSizes);
        options.extraPins = randomExtraPins(random);
        options.watchCalls = true;
        // Built before the try, so that the catch can name the settings too.
        const std::string where = "create, open and destroy, cycle " + std::to_string(cycle + 1) +
                                  " of 100 (rate " + std::to_string(options.sampleRate) +
                                  ", block size " + std::to_string(options.blockSize) + ", " +
                                  std::to_string(options.extraPins.size()) + " extra host pins)";
        try {
            auto instance = HostedInstance::create(library, identifier, options, pool);
            // Cycles 10, 20 and so on to 100 also run a full block and then a single sample; the
            // guards are read while the instance still exists.
            if (cycle % 10 == 9) {
                instance->processBlock(options.blockSize);
                instance->processBlock(1);
                if (!instance->guardsIntact()) return Fault{FaultKind::writePastEnd, where};
            }
        } catch (const HostError& e) {
            return Fault{FaultKind::createFailed, where + ": " + e.what()};
        }
    }
    return std::nullopt;
}

}  // namespace host::validator
