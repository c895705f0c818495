#include <cstdio>
#include <string>

#include "host/host_error.h"
#include "host/module_library.h"

int runValidateCommand(int argc, char** argv);

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "validate")
        return runValidateCommand(argc - 1, argv + 1);
    try {
        auto library = host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
        for (const auto& entry : library->identifiers()) {
            std::printf("%s", host::narrow(entry.name).c_str());
            for (int32_t kind : entry.partKinds) std::printf(" %d", kind);
            std::printf("\n");
        }
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "vkhost: %s\n", e.what());
        return 1;
    }
    return 0;
}
