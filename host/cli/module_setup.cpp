#include "module_setup.h"

#include "host/host_error.h"
#include "sdk/events.h"

namespace vkhost {

std::unique_ptr<host::ModuleLibrary> loadModuleFile(const RenderOptions& options) {
    if (options.modulePath.empty())
        return host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    // dlopen searches the library path for a bare name; --module means a file.
    const bool bare = options.modulePath.find('/') == std::string::npos;
    return host::ModuleLibrary::load(bare ? "./" + options.modulePath : options.modulePath);
}

std::unique_ptr<host::HostedInstance> openAudioPart(const host::ModuleLibrary& library,
                                                    const RenderOptions& options,
                                                    host::SharedMemoryPool& pool) {
    if (options.identifier.empty()) throw CliError("no module identifier given");
    const std::wstring identifier = host::widen(options.identifier);
    if (!library.hasPart(identifier, mp::kPartAudio)) {
        throw CliError("unknown identifier " + options.identifier +
                       " (vkhost list shows the module file's identifiers)");
    }
    host::InstanceOptions instanceOptions;
    instanceOptions.sampleRate = static_cast<float>(options.rate);
    instanceOptions.blockSize = options.block;
    instanceOptions.extraPins = options.extraPins;
    return host::HostedInstance::create(library, identifier, instanceOptions, pool);
}

std::string describePin(int32_t pinId, const host::PinDescription& pin) {
    return "pin " + std::to_string(pinId) + " (" + directionName(pin.direction) + " " +
           dataTypeName(pin.dataType) + ")";
}

}  // namespace vkhost
