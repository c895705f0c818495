#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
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

// A mistake on the command line itself (an unknown option or identifier, a value that does not
// parse or lies out of range, a pin the module does not have): exit status 2.
class UsageError : public CliError {
public:
    using CliError::CliError;
};

// The run was ended by a signal after its temporary files were removed: exit status 128 + signal.
class Interrupted : public CliError {
public:
    explicit Interrupted(int signal);
    int signal() const { return signal_; }

private:
    int signal_;
};

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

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

// The options shared by the commands that run one audio part (render, and draw under its drawing
// half).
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
    // --check-allocations: a heap allocation on the audio thread that the module's description
    // does not allow ends the run with an error.
    bool checkAllocations = false;
    bool help = false;
};

// One option a command accepts, as written on the command line.
struct OptionSpec {
    std::string_view name;
    bool takesValue = true;
};

struct GivenOption {
    std::string name;
    std::string value;  // empty for an option without a value
};

// The arguments after the command name, split but not yet interpreted.
struct CommandLine {
    std::vector<std::string> positionals;
    std::vector<GivenOption> options;  // in the order given
    bool help = false;
};

// The one grammar of every command: "--name value" and "--name=value" for options with a value,
// "--name" alone for the others, --help / -h anywhere, everything else positional. Throws
// UsageError for an option not in accepted, a missing value or a value given to a flag.
CommandLine splitCommandLine(const Arguments& args, std::span<const OptionSpec> accepted);

// Every option the commands that run an audio part share.
inline constexpr OptionSpec kRenderOptionSpecs[] = {
    {"--rate"},  {"--block"}, {"--length"}, {"--seconds"},
    {"--set"},   {"--in"},    {"--const"},  {"--out"},
    {"--extra"}, {"--trace"}, {"--module"}, {"--check-allocations", false}};

// Parses the arguments after the command name: one positional identifier and the shared options
// in accepted (all of them when empty). Throws UsageError naming the offending argument.
RenderOptions parseRenderOptions(const Arguments& args,
                                 std::initializer_list<std::string_view> accepted = {});

// For commands with options of their own beside the shared ones: takes one shared option into
// options, then checks what the options say together (finishRenderOptions).
void applyRenderOption(RenderOptions& options, const GivenOption& option);
void finishRenderOptions(RenderOptions& options);

// The usage lines of the shared options, for a command's --help.
std::string renderOptionsHelp();
// The lines on what the exit status means.
std::string exitStatusHelp();

// Value bytes for a control input of the given data type, from the command line's text: float,
// int and list as 4 little-endian bytes, bool from true/false/1/0 as one byte, text from UTF-8
// to UTF-16 units, blob from hex digit pairs. Throws UsageError when the text does not parse or
// the number lies outside the type's range (a float beyond 3.4028235e38 in magnitude; inf, -inf
// and nan written as such are values).
std::vector<unsigned char> encodeValue(int32_t dataType, const std::string& text);

// "audio", "float", ... or the number for codes without a name.
std::string dataTypeName(int32_t dataType);
std::string directionName(int32_t direction);

// Exact number parsers: the whole text must be the number. Throw UsageError naming what.
int64_t parseInteger(const std::string& text, const std::string& what);
// Digits only, 0 to 2^64 - 1.
uint64_t parseUnsigned(const std::string& text, const std::string& what);
double parseReal(const std::string& text, const std::string& what);
// Refuses numbers that overflow the float range; underflow rounds to a subnormal or zero.
float parseFloat(const std::string& text, const std::string& what);

// The run's length in samples: --length, --seconds at the rate, or the fallback.
int64_t runLength(const RenderOptions& options, int64_t fallback);

}  // namespace vkhost
