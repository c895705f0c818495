// vkhost: runs the module file's audio parts from the command line.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "commands.h"

namespace {

struct Command {
    std::string_view name;
    vkhost::CommandFunction run;
    std::string_view summary;
};

// One row per subcommand; each lives in its own source file.
constexpr Command kCommands[] = {
    {"list", &vkhost::listCommand, "list the identifiers of the module file and their part kinds"},
    {"render", &vkhost::renderCommand, "run one audio part over files and values"},
    {"draw", &vkhost::drawCommand, "run a module with a drawing half and write its picture as PNG"},
    {"validate", &vkhost::validateCommand, "run every check of the validator over identifiers"},
};

void printUsage(std::ostream& out) {
    out << "usage: vkhost COMMAND [ARGS]\n\ncommands:\n";
    for (const Command& command : kCommands) {
        out << "  " << command.name;
        for (size_t i = command.name.size(); i < 8; ++i) out << ' ';
        out << command.summary << '\n';
    }
    out << "\n'vkhost COMMAND --help' describes a command.\n\n"
           "vkhost render IDENTIFIER [options]\n"
        << vkhost::renderOptionsHelp();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        printUsage(std::cerr);
        return 2;
    }
    const std::string_view name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        printUsage(std::cout);
        return 0;
    }
    for (const Command& command : kCommands) {
        if (command.name != name) continue;
        try {
            return command.run(vkhost::Arguments(argv + 2, argv + argc));
        } catch (const std::exception& e) {
            std::cout.flush();
            std::string message = e.what();
            std::replace(message.begin(), message.end(), '\n', ' ');
            std::fprintf(stderr, "vkhost %s: %s\n", argv[1], message.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "vkhost: unknown command \"%s\" (vkhost --help lists the commands)\n",
                 argv[1]);
    return 2;
}
