/*
 * Turns command-line choices into a loaded module library and an opened audio part. openAudioPart
 * first has requireIdentifier check the name against the library, then checks for an audio part,
 * and only then creates the instance. A name that is not registered goes through
 * closestIdentifiers, which ranks the registered ones by edit distance for the error message.
 * Mistakes in the identifier leave as UsageError, which callers let pass.
 */
#include "cli/module_setup.h"

#include <algorithm>
#include <cctype>

#include "host/host_error.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

// Levenshtein distance in a single row: before step i, row[j] is the cost of turning the first i -
// 1 characters of a into the first j of b. For "ab" and "b" the row goes from 0 1 to 1 1 to 2 1,
// so the answer is 1.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            // Saved before row[j] is overwritten, since the next column needs it as its diagonal.
            const size_t above = row[j];
            // The cast matters: std::tolower is undefined for negative values, which a plain char
            // can hold for non-ASCII bytes.
            const bool same = std::tolower(static_cast<unsigned char>(a[i - 1])) ==
                              std::tolower(static_cast<unsigned char>(b[j - 1]));
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

}  // namespace

std::unique_ptr<host::ModuleLibrary> loadModuleFile(const std::string& modulePath) {
    if (modulePath.empty()) return host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    // dlopen searches the library path for a bare name; --module means a file.
    const bool bare = modulePath.find('/') == std::string::npos;
    // "synth.so" becomes "./synth.so"; a path with a slash is passed on as given.
    return host::ModuleLibrary::load(bare ? "./" + modulePath : modulePath);
}

std::unique_ptr<host::ModuleLibrary> loadModuleFile(const RenderOptions& options) {
    return loadModuleFile(options.modulePath);
}

std::vector<std::string> closestIdentifiers(const host::ModuleLibrary& library,
                                            const std::string& name) {
    std::vector<std::pair<size_t, std::string>> ranked;
    for (const auto& entry : library.identifiers()) {
        const std::string identifier = host::narrow(entry.name);
        ranked.emplace_back(editDistance(name, identifier), identifier);
    }
    // Stable, so identifiers at equal distance keep the library's order.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> closest;
    // The list is sorted, so the first entry beyond the limit ends the search. The limit is 2 for
    // a name of 3 characters and 6 for one of 12.
    for (const auto& [distance, identifier] : ranked) {
        // Past half the name's length a suggestion is a guess, not a correction.
        if (closest.size() == 3 || distance > std::max<size_t>(2, name.size() / 2)) break;
        closest.push_back(identifier);
    }
    return closest;
}

void requireIdentifier(const host::ModuleLibrary& library, const std::string& identifier) {
    const std::wstring wide = host::widen(identifier);
    for (const auto& entry : library.identifiers()) {
        // The match is exact, letter case included. A name wrong only in case is refused here but
        // has distance 0 as a suggestion, so it ranks first.
        if (entry.name == wide) return;
    }
    const std::vector<std::string> closest = closestIdentifiers(library, identifier);
    std::string hint;
    for (const std::string& name : closest) hint += (hint.empty() ? "" : ", ") + name;
    throw UsageError("unknown identifier " + identifier +
                     (hint.empty() ? "" : " (closest: " + hint + ")") +
                     "; vkhost list shows the module file's identifiers");
}

std::unique_ptr<host::HostedInstance> openAudioPart(const host::ModuleLibrary& library,
                                                    const RenderOptions& options,
                                                    host::SharedMemoryPool& pool) {
    // Tested before the lookup so that a missing name is not reported as an unknown one.
    if (options.identifier.empty()) throw UsageError("no module identifier given");
    requireIdentifier(library, options.identifier);
    const std::wstring identifier = host::widen(options.identifier);
    if (!library.hasPart(identifier, mp::kPartAudio)) {
        throw UsageError(options.identifier + " has no audio part");
    }
    host::InstanceOptions instanceOptions;
    instanceOptions.sampleRate = static_cast<float>(options.rate);
    instanceOptions.blockSize = options.block;
    instanceOptions.extraPins = options.extraPins;
    instanceOptions.watchCalls = options.checkAllocations;
    return host::HostedInstance::create(library, identifier, instanceOptions, pool);
}

std::string describePin(int32_t pinId, const host::PinDescription& pin) {
    return "pin " + std::to_string(pinId) + " (" + directionName(pin.direction) + " " +
           dataTypeName(pin.dataType) + ")";
}

}  // namespace vkhost
