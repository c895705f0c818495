#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/shared_memory.h"

namespace vkhost {

// The module file of --module, else the default one.
std::unique_ptr<host::ModuleLibrary> loadModuleFile(const RenderOptions& options);
std::unique_ptr<host::ModuleLibrary> loadModuleFile(const std::string& modulePath);

// Throws UsageError when the module file registers no identifier of that name; the message names
// the closest registered ones.
void requireIdentifier(const host::ModuleLibrary& library, const std::string& identifier);

// The registered identifiers nearest to a name that is not one (by edit distance, letter case
// ignored), at most three, nearest first.
std::vector<std::string> closestIdentifiers(const host::ModuleLibrary& library,
                                            const std::string& name);

// Creates and opens the audio part of options.identifier at the options' rate, block size and
// extra pins. Throws UsageError for a missing or unknown identifier.
std::unique_ptr<host::HostedInstance> openAudioPart(const host::ModuleLibrary& library,
                                                    const RenderOptions& options,
                                                    host::SharedMemoryPool& pool);

// "pin 3 (in float)" for messages.
std::string describePin(int32_t pinId, const host::PinDescription& pin);

}  // namespace vkhost
