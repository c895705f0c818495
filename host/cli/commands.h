#pragma once

#include <string_view>

#include "cli/cli_options.h"

namespace vkhost {

// A subcommand: gets the arguments after its name, returns the exit code, throws CliError (or
// host::HostError) for main to print. A new command is a function here and a row in main.cpp.
using CommandFunction = int (*)(const Arguments& args);

int drawCommand(const Arguments& args);
int listCommand(const Arguments& args);
int renderCommand(const Arguments& args);
int validateCommand(const Arguments& args);

}  // namespace vkhost
