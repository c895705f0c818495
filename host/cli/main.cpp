// vkhost: lists, runs, draws and validates the module file's modules from the command line.

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "cli/commands.h"

namespace {

// Pairs a subcommand's name with its function and summary. printUsage and run both walk the table
// built from it, so one new row is enough to list and dispatch a command.
struct Command {
    std::string_view name;
    vkhost::CommandFunction run;
    std::string_view summary;
};

// One row per subcommand; each lives in its own source file.
constexpr Command kCommands[] = {
    {"list", &vkhost::listCommand,
     "list the identifiers of the module file, or describe one identifier's pins"},
    {"render", &vkhost::renderCommand, "run one audio part over files and values"},
    {"draw", &vkhost::drawCommand, "run a module with a drawing half and write its picture as PNG"},
    {"validate", &vkhost::validateCommand, "run every check of the validator over identifiers"},
};

void printUsage(std::ostream& out) {
    out << "usage: vkhost COMMAND [ARGS]\n"
           "       vkhost --version\n\ncommands:\n";
    // Each summary starts after 14 characters: two spaces, then the name padded to 12. "draw" gets
    // 8 spaces after it, "validate" gets 4.
    for (const Command& command : kCommands) {
        out << "  " << command.name
            << std::string(std::max<size_t>(2, 12 - command.name.size()), ' ') << command.summary
            << '\n';
    }
    out << "\n'vkhost COMMAND --help' describes a command.\n\n"
           "vkhost render IDENTIFIER [options]\n"
        << vkhost::renderOptionsHelp() << '\n'
        << vkhost::exitStatusHelp();
}

void printError(std::string_view command, std::string message) {
    // Line breaks become spaces so that one error stays one line on standard error.
    std::replace(message.begin(), message.end(), '\n', ' ');
    std::fprintf(stderr, "vkhost %.*s: %s\n", static_cast<int>(command.size()), command.data(),
                 message.c_str());
}

// Standard output is checked once at the end: a write that failed (a full disk, a closed pipe)
// turns a successful run into a failure.
int checkStandardOutput(std::string_view command, int status) {
    // Cleared first so that an old, unrelated errno is not reported as the reason. std::cout is
    // flushed before stdout because its text may pass through stdout's buffer.
    errno = 0;
    std::cout.flush();
    const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0 || !std::cout;
    if (!failed) return status;
    const int error = errno;
    printError(command, std::string("cannot write standard output") +
                            (error != 0 ? std::string(": ") + std::strerror(error) : ""));
    // A status that already tells of a failure is kept; only 0 is replaced.
    return status == 0 ? vkhost::kExitFailure : status;
}

int run(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return vkhost::kExitUsage;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    if (name == "--version") {
        std::cout << "vkhost (VK_DSP) " << VK_DSP_VERSION << '\n';
        return 0;
    }
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        // Commands report failure by throwing, and the exception type picks the exit status.
        // Handlers are tried in order, so the general one stands last. Each flushes std::cout
        // first, so earlier results appear before the error when both streams share a terminal.
        try {
            return command.run(vkhost::Arguments(argv + 2, argv + argc));
        } catch (const vkhost::Interrupted& e) {
            std::cout.flush();
            printError(name, e.what());
            // The shell convention for a run ended by a signal: SIGINT, number 2, gives 130.
            return 128 + e.signal();
        } catch (const vkhost::UsageError& e) {
            std::cout.flush();
            printError(name, e.what());
            return vkhost::kExitUsage;
        } catch (const std::exception& e) {
            std::cout.flush();
            printError(name, e.what());
            return vkhost::kExitFailure;
        }
    }
    std::fprintf(stderr, "vkhost: unknown command \"%s\" (vkhost --help lists the commands)\n",
                 argv[1]);
    return vkhost::kExitUsage;
}

}  // namespace

// The output check runs after every path through run, including help and caught exceptions.
// Without arguments there is no argv[1] to name, hence the empty command.
int main(int argc, char** argv) {
    const int status = run(argc, argv);
    return checkStandardOutput(argc >= 2 ? std::string_view(argv[1]) : std::string_view(), status);
}
