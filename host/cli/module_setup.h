#pragma once

#include <memory>
#include <string>

#include "cli_options.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/shared_memory.h"

namespace vkhost {

// The module file of --module, else the default one.
std::unique_ptr<host::ModuleLibrary> loadModuleFile(const RenderOptions& options);

// Creates and opens the audio part of options.identifier at the options' rate, block size and
// extra pins. Throws CliError for a missing or unknown identifier.
std::unique_ptr<host::HostedInstance> openAudioPart(const host::ModuleLibrary& library,
                                                    const RenderOptions& options,
                                                    host::SharedMemoryPool& pool);

// "pin 3 (in float)" for messages.
std::string describePin(int32_t pinId, const host::PinDescription& pin);

}  // namespace vkhost
