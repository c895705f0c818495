// vkhost validate [IDENTIFIER ...] [--seed N] [--seconds S] [--module FILE] [--no-fork] [--list]
// Runs every check of the validator over the named identifiers (all registered ones when none
// is named) and exits non-zero when any fails.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "commands.h"
#include "host/host_error.h"
#include "host/module_library.h"
#include "host/validator.h"

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: vkhost validate [IDENTIFIER ...] [--seed N] [--seconds S] "
                 "[--module FILE] [--no-fork] [--list]\n"
                 "  --seed N      seed of every random choice (default 1)\n"
                 "  --seconds S   budget per identifier, in seconds of audio at 48 kHz, after the\n"
                 "                fixed pass over every block size and rate (default 1)\n"
                 "  --module FILE the module file (default: the built one, or $VK_DSP_MODULE)\n"
                 "  --no-fork     run in this process (for a debugger; a crash then ends the run)\n"
                 "  --list        print the identifiers that would be validated, and stop\n");
    return 2;
}

bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end != nullptr && *end == '\0';
}

}  // namespace

int vkhost::validateCommand(const Arguments& args) {
    host::ValidatorOptions options;
    options.progress = &std::cerr;
    std::string modulePath = host::ModuleLibrary::defaultPath();
    std::vector<std::wstring> identifiers;
    bool list = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](double& out) {
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], out)) return false;
            ++i;
            return true;
        };
        if (arg == "--seed") {
            double seed = 0;
            if (!value(seed) || seed < 0) return usage();
            options.seed = static_cast<uint64_t>(seed);
        } else if (arg == "--seconds") {
            if (!value(options.seconds) || !(options.seconds >= 0)) return usage();
        } else if (arg == "--module") {
            if (i + 1 >= args.size()) return usage();
            modulePath = args[++i];
        } else if (arg == "--list") {
            list = true;
        } else if (arg == "--no-fork") {
            options.isolate = false;
        } else if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return usage();
        } else {
            identifiers.push_back(host::widen(arg));
        }
    }
    try {
        auto library = host::ModuleLibrary::load(modulePath);
        if (identifiers.empty()) {
            for (const auto& entry : library->identifiers()) identifiers.push_back(entry.name);
        }
        if (list) {
            for (const std::wstring& identifier : identifiers) {
                std::cout << host::narrow(identifier) << "\n";
            }
            return 0;
        }
        host::Validator validator(*library, options);
        int passed = 0;
        int failed = 0;
        for (const std::wstring& identifier : identifiers) {
            const host::ValidationResult result = validator.validate(identifier);
            std::cout << validator.format(result) << std::flush;
            (result.passed ? passed : failed) += 1;
        }
        std::cout << "validate: " << passed << " passed, " << failed << " failed\n";
        return failed == 0 ? 0 : 1;
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "vkhost validate: %s\n", e.what());
        return 1;
    }
}
