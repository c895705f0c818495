#include "cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "host/host_error.h"
#include "host/session.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

struct TypeName {
    std::string_view name;
    int32_t code;
};

constexpr TypeName kTypeNames[] = {
    {"list", mp::kTypeList}, {"text", mp::kTypeText},   {"midi", mp::kTypeMidi},
    {"bool", mp::kTypeBool}, {"audio", mp::kTypeAudio}, {"float", mp::kTypeFloat},
    {"int", mp::kTypeInt},   {"blob", mp::kTypeBlob},
};

bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int32_t parsePinId(const std::string& text, const std::string& option) {
    if (!isDigits(text)) {
        throw CliError(option + ": the pin id \"" + text + "\" is not a number");
    }
    const int64_t id = parseInteger(text, option + " pin id");
    if (id > INT32_MAX) throw CliError(option + ": the pin id " + text + " is out of range");
    return static_cast<int32_t>(id);
}

// PIN=REST, split at the first '='.
std::pair<int32_t, std::string> splitPinAssignment(const std::string& text,
                                                   const std::string& option) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        throw CliError(option + " " + text + ": expected PIN=VALUE");
    }
    return {parsePinId(text.substr(0, equals), option), text.substr(equals + 1)};
}

// VALUE[@SAMPLE]: the part after the last '@' is the sample position, so a text value holding
// an '@' is written with an explicit position (name@host@0).
ValueSetting parseSetting(const std::string& text) {
    auto [pinId, rest] = splitPinAssignment(text, "--set");
    ValueSetting setting{pinId, rest, 0};
    const size_t at = rest.rfind('@');
    if (at == std::string::npos) return setting;
    const std::string position = rest.substr(at + 1);
    setting.value = rest.substr(0, at);
    if (!position.empty() && position[0] == '-' && isDigits(position.substr(1))) {
        throw CliError("--set " + text + ": the sample position " + position + " is negative");
    }
    if (!isDigits(position)) {
        throw CliError("--set " + text + ": the sample position \"" + position +
                       "\" does not parse (a whole number of samples from 0)");
    }
    setting.time = parseInteger(position, "--set sample position");
    return setting;
}

int32_t parseTypeCode(const std::string& text, const std::string& entry) {
    for (const TypeName& type : kTypeNames) {
        if (text == type.name) return type.code;
    }
    if (isDigits(text)) {
        const int64_t code = parseInteger(text, "--extra type code");
        if (code <= INT32_MAX) return static_cast<int32_t>(code);
    }
    throw CliError("--extra " + entry + ": unknown data type \"" + text +
                   "\" (list, text, midi, bool, audio, float, int, blob or a numeric code)");
}

// DIR:TYPE[xN],...
void parseExtraPins(const std::string& text, std::vector<host::PinDescription>& pins) {
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string entry =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            throw CliError("--extra " + entry + ": expected DIR:TYPE[xN]");
        }
        const std::string direction = entry.substr(0, colon);
        std::string type = entry.substr(colon + 1);
        int32_t directionCode = 0;
        if (direction == "in") {
            directionCode = mp::kDirectionIn;
        } else if (direction == "out") {
            directionCode = mp::kDirectionOut;
        } else {
            throw CliError("--extra " + entry + ": the direction \"" + direction +
                           "\" is neither in nor out");
        }
        int64_t count = 1;
        const size_t x = type.rfind('x');
        if (x != std::string::npos && x > 0 && isDigits(std::string_view(type).substr(x + 1))) {
            count = parseInteger(type.substr(x + 1), "--extra count");
            type.resize(x);
        }
        const int32_t dataType = parseTypeCode(type, entry);
        if (count < 1 || count + static_cast<int64_t>(pins.size()) > kMaxExtraPins) {
            throw CliError("--extra " + entry + ": the count is out of range (1 to " +
                           std::to_string(kMaxExtraPins) + " extra pins in all)");
        }
        for (int64_t i = 0; i < count; ++i) pins.push_back({directionCode, dataType});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

int64_t parseInRange(const std::string& text, const std::string& option, int64_t low,
                     int64_t high) {
    const int64_t value = parseInteger(text, option);
    if (value < low || value > high) {
        throw CliError(option + " " + text + " is out of range (" + std::to_string(low) + " to " +
                       std::to_string(high) + ")");
    }
    return value;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

[[noreturn]] void failValue(const std::string& text, const std::string& what) {
    throw CliError("the value \"" + text + "\" does not parse as " + what);
}

}  // namespace

int64_t parseInteger(const std::string& text, const std::string& what) {
    if (text.empty()) throw CliError(what + ": an empty number does not parse");
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0]))) {
        throw CliError(what + ": \"" + text + "\" does not parse as a whole number");
    }
    if (errno == ERANGE) throw CliError(what + ": " + text + " is out of range");
    return value;
}

double parseReal(const std::string& text, const std::string& what) {
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        throw CliError(what + ": \"" + text + "\" does not parse as a number");
    }
    return value;
}

float parseFloat(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const float value = std::strtof(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        throw CliError(what + ": \"" + text + "\" does not parse as a float");
    }
    return value;
}

RenderOptions parseRenderOptions(const Arguments& args,
                                 std::initializer_list<std::string_view> accepted) {
    RenderOptions options;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            if (!arg.empty() && arg[0] == '-') throw CliError("unknown option " + arg);
            if (!options.identifier.empty()) {
                throw CliError("unexpected argument \"" + arg + "\" after the identifier " +
                               options.identifier);
            }
            options.identifier = arg;
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const bool known = std::find(std::begin(kAllRenderOptions), std::end(kAllRenderOptions),
                                     name) != std::end(kAllRenderOptions);
        const bool allowed = accepted.size() == 0 ||
                             std::find(accepted.begin(), accepted.end(), name) != accepted.end();
        if (!known || !allowed) throw CliError("unknown option " + name);
        std::string value;
        if (inlineValue) {
            value = *inlineValue;
        } else {
            if (i + 1 >= args.size()) throw CliError(name + " needs a value");
            value = args[++i];
        }

        if (name == "--rate") {
            options.rate = static_cast<int32_t>(parseInRange(value, "--rate", 1, kMaxRate));
        } else if (name == "--block") {
            options.block = static_cast<int32_t>(parseInRange(value, "--block", 1, kMaxBlock));
        } else if (name == "--length") {
            options.length = parseInRange(value, "--length", 1, kMaxLength);
        } else if (name == "--seconds") {
            const double seconds = parseReal(value, "--seconds");
            if (!(seconds > 0.0) || !std::isfinite(seconds)) {
                throw CliError("--seconds " + value + " is out of range (above 0)");
            }
            options.seconds = seconds;
        } else if (name == "--set") {
            options.settings.push_back(parseSetting(value));
        } else if (name == "--in") {
            auto [pinId, path] = splitPinAssignment(value, "--in");
            if (path.empty()) throw CliError("--in " + value + ": no file name");
            options.inputs.push_back({pinId, path});
        } else if (name == "--const") {
            auto [pinId, number] = splitPinAssignment(value, "--const");
            options.constants.push_back({pinId, parseFloat(number, "--const " + value)});
        } else if (name == "--out") {
            auto [pinId, path] = splitPinAssignment(value, "--out");
            if (path.empty()) throw CliError("--out " + value + ": no file name");
            options.outputs.push_back({pinId, path});
        } else if (name == "--extra") {
            parseExtraPins(value, options.extraPins);
        } else if (name == "--trace") {
            if (value.empty()) throw CliError("--trace needs a file name");
            options.tracePath = value;
        } else if (name == "--module") {
            if (value.empty()) throw CliError("--module needs a file name");
            options.modulePath = value;
        }
    }
    if (options.length && options.seconds) {
        throw CliError("--length and --seconds are both given; give one");
    }
    if (options.seconds && runLength(options, 1) > kMaxLength) {
        throw CliError("--seconds is out of range (the run would exceed " +
                       std::to_string(kMaxLength) + " samples)");
    }
    return options;
}

int64_t runLength(const RenderOptions& options, int64_t fallback) {
    if (options.length) return *options.length;
    if (options.seconds) {
        const double samples = std::round(*options.seconds * options.rate);
        if (samples > static_cast<double>(kMaxLength)) return kMaxLength + 1;
        return std::max<int64_t>(1, static_cast<int64_t>(samples));
    }
    return fallback;
}

std::string renderOptionsHelp() {
    return "  --rate HZ              sample rate, whole hertz (default 48000)\n"
           "  --block N              block size in samples (default 64, at most 65536)\n"
           "  --length SAMPLES       run length in samples\n"
           "  --seconds S            run length in seconds (default for both: the longest --in\n"
           "                         file, else 1 s)\n"
           "  --set PIN=VALUE[@SAMPLE]\n"
           "                         value of a control input at an absolute sample (default 0),\n"
           "                         parsed by the pin's type: float, int, list (integer), bool\n"
           "                         (true/false/1/0), text (UTF-8), blob (hex pairs, e.g. 0aff);\n"
           "                         a text holding '@' needs an explicit @SAMPLE\n"
           "  --in PIN=FILE          audio input from a mono file at the run's rate; streams "
           "while\n"
           "                         the file lasts, then holds its last sample, static\n"
           "  --const PIN=VALUE      audio input held static at a value (inputs given neither\n"
           "                         --in nor --const hold 0)\n"
           "  --out PIN=FILE.wav     audio output as 32-bit float WAV (repeatable)\n"
           "  --extra DIR:TYPE[xN],...\n"
           "                         extra pins of the host's pin list: DIR in/out, TYPE list,\n"
           "                         text, midi, bool, audio, float, int, blob or a numeric code\n"
           "  --trace FILE           JSON Lines, one object per delivery of the module, in order\n"
           "  --module FILE          the module file to load (default: the built VK_DSP.so,\n"
           "                         or $VK_DSP_MODULE)\n";
}

std::vector<unsigned char> encodeValue(int32_t dataType, const std::string& text) {
    switch (dataType) {
        case mp::kTypeFloat: {
            char* end = nullptr;
            const float value = std::strtof(text.c_str(), &end);
            if (text.empty() || end != text.c_str() + text.size() ||
                std::isspace(static_cast<unsigned char>(text[0]))) {
                failValue(text, "a float");
            }
            return host::floatBytes(value);
        }
        case mp::kTypeInt:
        case mp::kTypeList: {
            const char* what = dataType == mp::kTypeInt ? "an int (32-bit whole number)"
                                                        : "a list choice (32-bit whole number)";
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
                std::isspace(static_cast<unsigned char>(text[0])) || value < INT32_MIN ||
                value > INT32_MAX) {
                failValue(text, what);
            }
            return host::intBytes(static_cast<int32_t>(value));
        }
        case mp::kTypeBool:
            if (text == "true" || text == "1") return {1};
            if (text == "false" || text == "0") return {0};
            failValue(text, "a bool (true, false, 1 or 0)");
        case mp::kTypeText: {
            const std::wstring wide = host::widen(text);
            if (host::narrow(wide) != text) failValue(text, "text (it is not valid UTF-8)");
            return host::textBytes(wide);
        }
        case mp::kTypeBlob: {
            if (text.size() % 2 != 0) failValue(text, "a blob (an even number of hex digits)");
            std::vector<unsigned char> bytes;
            for (size_t i = 0; i < text.size(); i += 2) {
                const int high = hexDigit(text[i]);
                const int low = hexDigit(text[i + 1]);
                if (high < 0 || low < 0) failValue(text, "a blob (hex digit pairs)");
                bytes.push_back(static_cast<unsigned char>(high * 16 + low));
            }
            return bytes;
        }
        default:
            throw CliError("cannot encode a value for data type " + dataTypeName(dataType));
    }
}

std::string dataTypeName(int32_t dataType) {
    for (const TypeName& type : kTypeNames) {
        if (type.code == dataType) return std::string(type.name);
    }
    return std::to_string(dataType);
}

std::string directionName(int32_t direction) {
    if (direction == mp::kDirectionIn) return "in";
    if (direction == mp::kDirectionOut) return "out";
    return std::to_string(direction);
}

}  // namespace vkhost
