#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "host/hosted_instance.h"

namespace vkhost {

using Arguments = std::vector<std::string>;

// A problem a command reports (a mistake on the command line, a pin the module does not have, a
// file that cannot be read or written): main prints the message on one line and exits non-zero.
class CliError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr int32_t kDefaultRate = 48000;
inline constexpr int32_t kMaxRate = 10'000'000;
inline constexpr int32_t kDefaultBlock = 64;
inline constexpr int32_t kMaxBlock = 65536;
inline constexpr int64_t kMaxLength = int64_t{1} << 40;
inline constexpr int32_t kMaxExtraPins = 4096;

// --set PIN=VALUE[@SAMPLE]: the value stays text until the module's pin map gives its type.
struct ValueSetting {
    int32_t pinId;
    std::string value;
    int64_t time;
};

// --in PIN=FILE, --out PIN=FILE.
struct FileBinding {
    int32_t pinId;
    std::string path;
};

// --const PIN=VALUE.
struct ConstantInput {
    int32_t pinId;
    float value;
};

// The options shared by the commands that run one audio part (render, and any later command that
// drives a module the same way).
struct RenderOptions {
    std::string identifier;
    int32_t rate = kDefaultRate;
    int32_t block = kDefaultBlock;
    std::optional<int64_t> length;
    std::optional<double> seconds;
    std::vector<ValueSetting> settings;
    std::vector<FileBinding> inputs;
    std::vector<ConstantInput> constants;
    std::vector<FileBinding> outputs;
    std::vector<host::PinDescription> extraPins;
    std::string tracePath;
    std::string modulePath;
    bool help = false;
};

// Every option name the shared parser knows, as written on the command line.
inline constexpr std::string_view kAllRenderOptions[] = {
    "--rate",  "--block", "--length", "--seconds", "--set",   "--in",
    "--const", "--out",   "--extra",  "--trace",   "--module"};

// Parses the arguments after the command name: one positional identifier and the options in
// accepted (all of them when empty). "--name value" and "--name=value" both work; --help / -h
// sets help. Throws CliError naming the offending argument.
RenderOptions parseRenderOptions(const Arguments& args,
                                 std::initializer_list<std::string_view> accepted = {});

// The usage lines of the shared options, for a command's --help.
std::string renderOptionsHelp();

// Value bytes for a control input of the given data type, from the command line's text: float,
// int and list as 4 little-endian bytes, bool from true/false/1/0 as one byte, text from UTF-8
// to UTF-16 units, blob from hex digit pairs. Throws CliError when the text does not parse.
std::vector<unsigned char> encodeValue(int32_t dataType, const std::string& text);

// "audio", "float", ... or the number for codes without a name.
std::string dataTypeName(int32_t dataType);
std::string directionName(int32_t direction);

// Exact number parsers: the whole text must be the number. Throw CliError naming what.
int64_t parseInteger(const std::string& text, const std::string& what);
double parseReal(const std::string& text, const std::string& what);
float parseFloat(const std::string& text, const std::string& what);

// The run's length in samples: --length, --seconds at the rate, or the fallback.
int64_t runLength(const RenderOptions& options, int64_t fallback);

}  // namespace vkhost
