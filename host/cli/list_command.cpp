#include <iostream>

#include "commands.h"
#include "host/host_error.h"
#include "module_setup.h"

namespace vkhost {

// vkhost list: every registered identifier with its part kinds, in first-registration order.
int listCommand(const Arguments& args) {
    const RenderOptions options = parseRenderOptions(args, {"--module"});
    if (options.help) {
        std::cout << "usage: vkhost list [--module FILE]\n"
                     "One line per identifier of the module file: the identifier, then its part\n"
                     "kinds (0 audio, 2 graphical).\n";
        return 0;
    }
    if (!options.identifier.empty()) {
        throw CliError("unexpected argument \"" + options.identifier + "\" for list");
    }
    const auto library = loadModuleFile(options);
    for (const auto& entry : library->identifiers()) {
        std::cout << host::narrow(entry.name);
        for (int32_t kind : entry.partKinds) std::cout << ' ' << kind;
        std::cout << '\n';
    }
    return 0;
}

}  // namespace vkhost
