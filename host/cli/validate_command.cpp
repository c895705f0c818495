// vkhost validate [IDENTIFIER ...] [--seed N] [--seconds S] [--long] [--module FILE] [--no-fork]
// [--list]
// Runs every check of the validator over the named identifiers (all registered ones when none
// is named) and exits non-zero when any fails.

#include <cmath>
#include <iostream>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/module_setup.h"
#include "host/host_error.h"
#include "host/module_library.h"
#include "host/validator.h"

namespace vkhost {

namespace {

// A day of audio per identifier: far beyond any useful run, and well inside what the budget's
// sample count can hold.
constexpr double kMaxValidateSeconds = 86400.0;

// The entries with false are plain switches; the loop in validateCommand reads a value just for
// --seed, --seconds and --module.
constexpr OptionSpec kValidateSpecs[] = {{"--seed"},        {"--seconds"},
                                         {"--module"},      {"--no-fork", false},
                                         {"--list", false}, {"--long", false}};

void printValidateHelp() {
    std::cout << "usage: vkhost validate [IDENTIFIER ...] [--seed N] [--seconds S] [--long] "
                 "[--module FILE] [--no-fork] [--list]\n"
                 "Runs every check of the validator over the identifiers named (all of them\n"
                 "when none is); prints one line per identifier that passes and the fault with\n"
                 "a reproduction for one that fails.\n\n"
                 "  --seed N      seed of every random choice, a whole number from 0 to 2^64 - 1\n"
                 "                (default 1)\n"
                 "  --seconds S   budget per identifier, in seconds of audio at 48 kHz, after the\n"
                 "                fixed pass over every block size and rate: above 0, at most "
              << kMaxValidateSeconds
              << " (default 1)\n"
                 "  --long        one more scenario per identifier, of 2^25 samples (about 11\n"
                 "                minutes at 48 kHz), for faults that show after millions of\n"
                 "                samples\n"
                 "  --module FILE the module file (default: the built one, or $VK_DSP_MODULE)\n"
                 "  --no-fork     run in this process (for a debugger; a crash then ends the run)\n"
                 "  --list        print the identifiers that would be validated, and stop\n\n"
                 "exit status: 0 every identifier passed, 1 a fault was found (or the module\n"
                 "file failed to load), 2 a mistake on the command line, 128 + N ended by\n"
                 "signal N\n";
}

double parseValidateSeconds(const std::string& text) {
    const double seconds = parseReal(text, "--seconds");
    // Zero, negative numbers, infinities and NaN are refused; exactly 86400 is accepted.
    if (!std::isfinite(seconds) || !(seconds > 0.0) || seconds > kMaxValidateSeconds) {
        // The limit is cast to an integer because std::to_string on the double would print
        // 86400.000000.
        throw UsageError("--seconds " + text + " is out of range (above 0, at most " +
                         std::to_string(static_cast<int64_t>(kMaxValidateSeconds)) + ")");
    }
    return seconds;
}

}  // namespace

// Works in a fixed order: read all options, load the module file, settle the identifiers, then
// list or validate them. Command-line mistakes thus surface before any check has run.
int validateCommand(const Arguments& args) {
    const CommandLine line = splitCommandLine(args, kValidateSpecs);
    if (line.help) {
        printValidateHelp();
        return 0;
    }
    host::ValidatorOptions options;
    // Progress goes to standard error, which leaves standard output to the results and the final
    // count.
    options.progress = &std::cerr;
    std::string modulePath;
    bool list = false;
    // Options are applied in turn, so when one is repeated the later entry replaces the earlier.
    for (const GivenOption& option : line.options) {
        if (option.name == "--seed") {
            options.seed = parseUnsigned(option.value, "--seed");
        } else if (option.name == "--seconds") {
            options.seconds = parseValidateSeconds(option.value);
        } else if (option.name == "--module") {
            // Refused here because loadModuleFile takes an empty path to mean the default file,
            // and the run would quietly test a different module file than the user asked for.
            if (option.value.empty()) throw UsageError("--module needs a file name");
            modulePath = option.value;
        } else if (option.name == "--list") {
            list = true;
        } else if (option.name == "--no-fork") {
            options.isolate = false;
        } else if (option.name == "--long") {
            options.longSamples = host::kLongScenarioSamples;
        }
    }

    const auto library = loadModuleFile(modulePath);
    std::vector<std::wstring> identifiers;
    // Every name is checked before the first validation, so a typo in the last one does not cost a
    // long run. A name given twice is kept twice, and is validated and counted twice.
    for (const std::string& name : line.positionals) {
        requireIdentifier(*library, name);
        identifiers.push_back(host::widen(name));
    }
    // With no names given, all registered identifiers are taken in the library's order.
    if (identifiers.empty()) {
        for (const auto& entry : library->identifiers()) identifiers.push_back(entry.name);
    }
    // Placed after the name checks, so --list with an unknown name still ends in a usage error.
    if (list) {
        for (const std::wstring& identifier : identifiers) {
            std::cout << host::narrow(identifier) << "\n";
        }
        return 0;
    }
    // Built on the library, which is declared earlier and therefore outlives it.
    host::Validator validator(*library, options);
    int passed = 0;
    int failed = 0;
    for (const std::wstring& identifier : identifiers) {
        const host::ValidationResult result = validator.validate(identifier);
        // Flushed after each identifier so that finished results survive a crash during a later
        // one, which under --no-fork ends this process. Text left in the buffer would also be
        // copied into a forked child and could be printed twice.
        std::cout << validator.format(result) << std::flush;
        (result.passed ? passed : failed) += 1;
    }
    std::cout << "validate: " << passed << " passed, " << failed << " failed\n";
    // One fault is enough to fail the run: four passes and one failure print "4 passed, 1 failed"
    // and return kExitFailure. A module file that registers nothing gives two zeros and status 0.
    return failed == 0 ? 0 : kExitFailure;
}

}  // namespace vkhost
