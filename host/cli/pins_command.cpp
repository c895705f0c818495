/*
 * Prints the pins of an opened audio part by merging two lists: the host's pin list, indexed by
 * id, and the pins the module bound. The instance is opened but no audio is run. A pin found in
 * just one of the lists is marked as such.
 */
#include <algorithm>
#include <iostream>

#include "commands.h"
#include "module_setup.h"

namespace vkhost {

// vkhost pins IDENTIFIER: the host's pin list and the pins the module bound after open.
int pinsCommand(const Arguments& args) {
    const RenderOptions options =
        parseRenderOptions(args, {"--module", "--rate", "--block", "--extra"});
    if (options.help) {
        std::cout << "usage: vkhost pins IDENTIFIER [--extra DIR:TYPE[xN],...] [--rate HZ]\n"
                     "                   [--block N] [--module FILE]\n"
                     "One line per pin after the module's open step: id, direction, data type;\n"
                     "\"unbound\" marks an entry of the host's pin list the module did not bind,\n"
                     "\"unlisted\" a bound pin beyond the host's list.\n";
        return 0;
    }
    // Declared before the instance so that the library and the pool are destroyed after it.
    const auto library = loadModuleFile(options);
    host::SharedMemoryPool pool;
    const auto instance = openAudioPart(*library, options, pool);
    const auto& listed = instance->pinList();
    const auto& bound = instance->boundPins();
    int32_t end = static_cast<int32_t>(listed.size());
    // boundPins is ordered by id, so its last key is the highest. With 4 listed pins and a bound
    // pin 5, end is 6: id 4 is skipped and 5 prints as unlisted.
    if (!bound.empty()) end = std::max(end, bound.rbegin()->first + 1);
    for (int32_t id = 0; id < end; ++id) {
        const host::PinDescription* pin = instance->boundPin(id);
        const bool inList = id < static_cast<int32_t>(listed.size());
        if (pin == nullptr && !inList) continue;
        const host::PinDescription& shown = pin != nullptr ? *pin : listed[id];
        std::cout << id << ' ' << directionName(shown.direction) << ' '
                  << dataTypeName(shown.dataType);
        if (pin == nullptr) std::cout << " unbound";
        if (!inList) std::cout << " unlisted";
        std::cout << '\n';
    }
    return 0;
}

}  // namespace vkhost
