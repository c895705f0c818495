/*
 * Turns command-line words into a checked RenderOptions, and value texts into the bytes a pin
 * takes. parseRenderOptions drives the first part: it selects the accepted options, splits the
 * arguments, applies each option in the order given and then checks those that depend on each
 * other. Mistakes are thrown as UsageError with the offending text in the message. Checks that
 * need the module's pins or the input files are left to the caller, which uses encodeValue and
 * runLength for them. The integer parsers clear errno before each conversion, because they tell
 * overflow by it.
 */
#include "cli/cli_options.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "cli/audio_file.h"
#include "host/data_types.h"
#include "host/host_error.h"
#include "host/session.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

// Stricter than the strto functions, which also accept leading spaces and a sign. Empty text is
// not a number here.
bool isDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The digit test refuses signs, so an id is never negative. parseInteger stops what does not fit
// 64 bits, and the last check what does not fit 32, such as 2147483648.
int32_t parsePinId(const std::string& text, const std::string& option) {
    if (!isDigits(text)) {
        throw UsageError(option + ": the pin id \"" + text + "\" is not a number");
    }
    const int64_t id = parseInteger(text, option + " pin id");
    if (id > INT32_MAX) throw UsageError(option + ": the pin id " + text + " is out of range");
    return static_cast<int32_t>(id);
}

// PIN=REST, split at the first '='.
std::pair<int32_t, std::string> splitPinAssignment(const std::string& text,
                                                   const std::string& option) {
    // Only the first '=' splits, so 2=a=b.wav is pin 2 with the file a=b.wav. The part after it
    // may be empty: --in and --out refuse that themselves, while --set can use it for an empty
    // text.
    const size_t equals = text.find('=');
    if (equals == std::string::npos) {
        throw UsageError(option + " " + text + ": expected PIN=VALUE");
    }
    return {parsePinId(text.substr(0, equals), option), text.substr(equals + 1)};
}

// VALUE[@SAMPLE]: the part after the last '@' is the sample position, so a text value holding
// an '@' is written with an explicit position (name@host@0).
ValueSetting parseSetting(const std::string& text) {
    auto [pinId, rest] = splitPinAssignment(text, "--set");
    ValueSetting setting{pinId, rest, 0};
    // With 0.5@4800 the value is 0.5 and the time 4800. A text such as name@host without a
    // position fails below, because host is not a number.
    const size_t at = rest.rfind('@');
    if (at == std::string::npos) return setting;
    const std::string position = rest.substr(at + 1);
    setting.value = rest.substr(0, at);
    // Only gives a negative position its own message; the digit test below would refuse it anyway.
    if (!position.empty() && position[0] == '-' && isDigits(position.substr(1))) {
        throw UsageError("--set " + text + ": the sample position " + position + " is negative");
    }
    if (!isDigits(position)) {
        throw UsageError("--set " + text + ": the sample position \"" + position +
                         "\" does not parse (a whole number of samples from 0)");
    }
    // Whether the position lies within the run is checked in runAudioPart, once the length is
    // known.
    setting.time = parseInteger(position, "--set sample position");
    return setting;
}

// Tries the type names first, then a plain number, so types without a name can still be given. The
// error lists the known names.
int32_t parseTypeCode(const std::string& text, const std::string& entry) {
    if (const host::DataTypeName* type = host::findDataType(std::string_view(text))) {
        return type->code;
    }
    if (isDigits(text)) {
        const int64_t code = parseInteger(text, "--extra type code");
        // A code too large for 32 bits falls through to the unknown type error.
        if (code <= INT32_MAX) return static_cast<int32_t>(code);
    }
    std::string names;
    for (const host::DataTypeName& type : host::kDataTypeNames) {
        names += (names.empty() ? "" : ", ") + std::string(type.name);
    }
    throw UsageError("--extra " + entry + ": unknown data type \"" + text + "\" (" + names +
                     " or a numeric code)");
}

// DIR:TYPE[xN],...
void parseExtraPins(const std::string& text, std::vector<host::PinDescription>& pins) {
    // Takes one entry per pass, so in:float,out:audiox2 adds one input and two outputs. An empty
    // entry, as after a trailing comma, has no colon and is refused.
    size_t start = 0;
    while (true) {
        const size_t comma = text.find(',', start);
        const std::string entry =
            text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            throw UsageError("--extra " + entry + ": expected DIR:TYPE[xN]");
        }
        const std::string direction = entry.substr(0, colon);
        std::string type = entry.substr(colon + 1);
        int32_t directionCode = 0;
        if (direction == "in") {
            directionCode = mp::kDirectionIn;
        } else if (direction == "out") {
            directionCode = mp::kDirectionOut;
        } else {
            throw UsageError("--extra " + entry + ": the direction \"" + direction +
                             "\" is neither in nor out");
        }
        int64_t count = 1;
        // The count is split off only where digits follow the last x. In text the x is followed by
        // t, so the name stays whole, while textx3 gives three text pins. An x in first place is
        // left for parseTypeCode to refuse.
        const size_t x = type.rfind('x');
        if (x != std::string::npos && x > 0 && isDigits(std::string_view(type).substr(x + 1))) {
            count = parseInteger(type.substr(x + 1), "--extra count");
            type.resize(x);
        }
        const int32_t dataType = parseTypeCode(type, entry);
        // pins already holds what earlier entries and earlier --extra options added, so the limit
        // applies to their sum. A count of 0 is refused too.
        if (count < 1 || count + static_cast<int64_t>(pins.size()) > kMaxExtraPins) {
            throw UsageError("--extra " + entry + ": the count is out of range (1 to " +
                             std::to_string(kMaxExtraPins) + " extra pins in all)");
        }
        for (int64_t i = 0; i < count; ++i) pins.push_back({directionCode, dataType});
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

// Both bounds are included. Callers that narrow the result to 32 bits rely on this check coming
// first.
int64_t parseInRange(const std::string& text, const std::string& option, int64_t low,
                     int64_t high) {
    const int64_t value = parseInteger(text, option);
    if (value < low || value > high) {
        throw UsageError(option + " " + text + " is out of range (" + std::to_string(low) + " to " +
                         std::to_string(high) + ")");
    }
    return value;
}

// Takes either letter case. Returns -1 for other characters, which the caller must test before
// combining digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Declared noreturn because encodeValue's cases rely on it to end them without a return or break.
[[noreturn]] void failValue(const std::string& text, const std::string& what) {
    throw UsageError("the value \"" + text + "\" does not parse as " + what);
}

// The float a whole text spells, rounded to nearest; an overflow comes back as an infinity.
std::optional<float> floatFromText(const std::string& text) {
    // strtof would skip leading spaces, so they are refused by hand.
    if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) return std::nullopt;
    char* end = nullptr;
    // Converts straight to float. Going through double would round twice and could end on a
    // neighbouring value.
    const float value = std::strtof(text.c_str(), &end);
    // The conversion must use up the whole text: 0.5x stops at the x and is refused.
    if (end != text.c_str() + text.size()) return std::nullopt;
    return value;
}

// Whether the text spells an infinity itself ("inf", "-Infinity") rather than a number too
// large for a float.
bool namesInfinity(const std::string& text) {
    // Both 1e99 and inf convert to an infinity, and only the spelling tells them apart. Callers
    // ask this after finding an infinity, to refuse the first and keep the second.
    std::string word = text;
    if (!word.empty() && (word[0] == '+' || word[0] == '-')) word.erase(0, 1);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return word == "inf" || word == "infinity";
}

const char* signalName(int signal) {
    switch (signal) {
        case SIGHUP:
            return "SIGHUP";
        case SIGINT:
            return "SIGINT";
        case SIGTERM:
            return "SIGTERM";
        case SIGPIPE:
            return "SIGPIPE";
        default:
            return "a signal";
    }
}

}  // namespace

// Keeps the signal number beside the message, since the exit status for an interrupted run is 128
// plus that number.
Interrupted::Interrupted(int signal)
    : CliError(std::string("ended by ") + signalName(signal) +
               "; its unfinished output files were removed"),
      signal_(signal) {}

// Reads a decimal number with an optional sign. Callers that want no sign test with isDigits
// first.
int64_t parseInteger(const std::string& text, const std::string& what) {
    if (text.empty()) throw UsageError(what + ": an empty number does not parse");
    // strtoll sets errno on overflow but does not clear it on success, so an old ERANGE would be
    // mistaken for one from this call.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // Refuses trailing characters, as in 12a, and the leading spaces that strtoll skips.
    if (end != text.c_str() + text.size() || std::isspace(static_cast<unsigned char>(text[0]))) {
        throw UsageError(what + ": \"" + text + "\" does not parse as a whole number");
    }
    // On overflow strtoll returns the nearest limit, which looks like a valid number, so errno has
    // to be checked.
    if (errno == ERANGE) throw UsageError(what + ": " + text + " is out of range");
    return value;
}

uint64_t parseUnsigned(const std::string& text, const std::string& what) {
    // Needed because strtoull accepts a minus sign and wraps: -1 would come back as
    // 18446744073709551615. With digits only, no end pointer is needed either.
    if (!isDigits(text)) {
        throw UsageError(what + ": \"" + text +
                         "\" does not parse as a whole number from 0 to 18446744073709551615");
    }
    errno = 0;
    const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
    if (errno == ERANGE) {
        throw UsageError(what + ": " + text + " is out of range (0 to 18446744073709551615)");
    }
    return value;
}

// Lets infinities and nan through, including the infinity that 1e999 overflows to, so a caller
// that needs a finite number must check for it.
double parseReal(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() ||
        std::isspace(static_cast<unsigned char>(text[0]))) {
        throw UsageError(what + ": \"" + text + "\" does not parse as a number");
    }
    return value;
}

float parseFloat(const std::string& text, const std::string& what) {
    const std::optional<float> value = floatFromText(text);
    if (!value) throw UsageError(what + ": \"" + text + "\" does not parse as a float");
    // An infinity is accepted only when the text spells one; 1e39 is refused as too large for a
    // float.
    if (std::isinf(*value) && !namesInfinity(text)) {
        throw UsageError(what + ": " + text + " is out of range for a float (at most " +
                         "3.4028235e38 in magnitude; inf, -inf and nan are written as such)");
    }
    return *value;
}

// Sorts arguments into positionals and options, keeping the order of each. Values are not
// interpreted here, only matched with the options that take them.
CommandLine splitCommandLine(const Arguments& args, std::span<const OptionSpec> accepted) {
    CommandLine line;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Works at any place except as another option's value, and needs no entry in accepted.
        // Parsing goes on, so a later mistake is still reported.
        if (arg == "--help" || arg == "-h") {
            line.help = true;
            continue;
        }
        // A single - counts as a positional, as does an empty argument.
        if (arg.size() < 2 || arg[0] != '-') {
            line.positionals.push_back(arg);
            continue;
        }
        std::string name = arg;
        std::optional<std::string> inlineValue;
        // Splits at the first '=' only, so --in=2=a.wav is the option --in with the value 2=a.wav.
        if (const size_t equals = arg.find('='); equals != std::string::npos) {
            name = arg.substr(0, equals);
            inlineValue = arg.substr(equals + 1);
        }
        const auto spec = std::find_if(accepted.begin(), accepted.end(),
                                       [&](const OptionSpec& s) { return s.name == name; });
        if (spec == accepted.end()) {
            throw UsageError("unknown option " + name + " (--help lists the options)");
        }
        // A flag is stored with an empty value. Writing it with an inline value is a mistake, even
        // an empty one.
        if (!spec->takesValue) {
            if (inlineValue) throw UsageError(name + " takes no value");
            line.options.push_back({name, ""});
            continue;
        }
        if (inlineValue) {
            line.options.push_back({name, *inlineValue});
            continue;
        }
        if (i + 1 >= args.size()) throw UsageError(name + " needs a value");
        // The next argument is taken as it stands, even if it starts with a dash, which lets
        // --trace - name standard output. Advancing i keeps it from being read again as an
        // argument.
        line.options.push_back({name, args[++i]});
    }
    return line;
}

// When an option is repeated, a single value such as --rate is replaced by the later one, while
// --set, --in, --const, --out and --extra add to their lists.
void applyRenderOption(RenderOptions& options, const GivenOption& option) {
    const std::string& name = option.name;
    const std::string& value = option.value;
    if (name == "--rate") {
        options.rate = static_cast<int32_t>(parseInRange(value, "--rate", 1, kMaxRate));
    } else if (name == "--block") {
        options.block = static_cast<int32_t>(parseInRange(value, "--block", 1, kMaxBlock));
    } else if (name == "--length") {
        options.length = parseInRange(value, "--length", 1, kMaxLength);
    } else if (name == "--seconds") {
        const double seconds = parseReal(value, "--seconds");
        // Written as a negated comparison so that nan, which compares false with everything, is
        // refused along with 0 and negative numbers.
        if (!(seconds > 0.0) || !std::isfinite(seconds)) {
            throw UsageError("--seconds " + value + " is out of range (above 0)");
        }
        options.seconds = seconds;
    } else if (name == "--set") {
        options.settings.push_back(parseSetting(value));
    } else if (name == "--in") {
        auto [pinId, path] = splitPinAssignment(value, "--in");
        if (path.empty()) throw UsageError("--in " + value + ": no file name");
        options.inputs.push_back({pinId, path});
    } else if (name == "--const") {
        auto [pinId, number] = splitPinAssignment(value, "--const");
        options.constants.push_back({pinId, parseFloat(number, "--const " + value)});
    } else if (name == "--out") {
        auto [pinId, path] = splitPinAssignment(value, "--out");
        if (path.empty()) throw UsageError("--out " + value + ": no file name");
        options.outputs.push_back({pinId, path});
    } else if (name == "--extra") {
        parseExtraPins(value, options.extraPins);
    } else if (name == "--trace") {
        if (value.empty()) throw UsageError("--trace needs a file name");
        options.tracePath = value;
    } else if (name == "--module") {
        if (value.empty()) throw UsageError("--module needs a file name");
        options.modulePath = value;
    } else if (name == "--check-allocations") {
        options.checkAllocations = true;
    } else {
        throw UsageError("unknown option " + name + " (--help lists the options)");
    }
}

// Must run after all options are applied: the length in samples depends on --rate, which may come
// after --seconds.
void finishRenderOptions(RenderOptions& options) {
    if (options.length && options.seconds) {
        throw UsageError("--length and --seconds are both given; give one");
    }
    // The fallback of 1 is not used, as --seconds is set. A run that is too long comes back as
    // kMaxLength + 1 and is caught here.
    if (options.seconds && runLength(options, 1) > kMaxLength) {
        throw UsageError("--seconds is out of range (the run would exceed " +
                         std::to_string(kMaxLength) + " samples)");
    }
}

// An empty accepted list allows every render option. Otherwise an option left out of it is
// reported as unknown.
RenderOptions parseRenderOptions(const Arguments& args,
                                 std::initializer_list<std::string_view> accepted) {
    std::vector<OptionSpec> specs;
    for (const OptionSpec& spec : kRenderOptionSpecs) {
        if (accepted.size() == 0 ||
            std::find(accepted.begin(), accepted.end(), spec.name) != accepted.end()) {
            specs.push_back(spec);
        }
    }
    const CommandLine line = splitCommandLine(args, specs);
    RenderOptions options;
    options.help = line.help;
    // A missing identifier is no error here; the field keeps its default and the caller decides
    // what that means.
    if (!line.positionals.empty()) options.identifier = line.positionals.front();
    if (line.positionals.size() > 1) {
        throw UsageError("unexpected argument \"" + line.positionals[1] +
                         "\" after the identifier " + options.identifier);
    }
    for (const GivenOption& option : line.options) applyRenderOption(options, option);
    finishRenderOptions(options);
    return options;
}

// --length wins over --seconds, and the fallback applies when neither is given.
int64_t runLength(const RenderOptions& options, int64_t fallback) {
    if (options.length) return *options.length;
    if (options.seconds) {
        // Rounds to the nearest sample: 0.5 s at 48000 Hz is 24000, and 1.00001 s at 44100 Hz is
        // 44100.
        const double samples = std::round(*options.seconds * options.rate);
        // Compared as a double, because converting one too large for the integer type is
        // undefined. The result is one past the limit, so the callers' range checks refuse it.
        if (samples > static_cast<double>(kMaxLength)) return kMaxLength + 1;
        // A very short time still gives one sample: 0.000001 s at 48000 Hz rounds to 0 and becomes
        // 1.
        return std::max<int64_t>(1, static_cast<int64_t>(samples));
    }
    return fallback;
}

// The defaults and limits are written out as plain text, so a change to the rate, block size or
// accepted types has to be repeated here. Only the format lines are fetched, from
// outputFormatsHelp().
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
           "                         a text holding '@' needs an explicit @SAMPLE; every input\n"
           "                         not set holds 0, false or empty\n"
           "  --in PIN=FILE          audio input from a mono file at the run's rate, any format\n"
           "                         libsndfile reads (- is standard input; a pipe needs --length\n"
           "                         or --seconds); streams while the file lasts, then holds its\n"
           "                         last sample, static\n"
           "  --const PIN=VALUE      audio input held static at a value (inputs given neither\n"
           "                         --in nor --const hold 0)\n"
           "  --out PIN=FILE         audio output, mono at the run's rate (repeatable), in the\n"
           "                         format its extension names (any letter case):\n" +
           outputFormatsHelp() +
           "                         (FLAC holds no floats; 24 bits is the most it takes);\n"
           "                         - writes a 32-bit float WAV to standard output; to a pipe\n"
           "                         its header gives no length (sizes 0xFFFFFFFF)\n"
           "  --extra DIR:TYPE[xN],...\n"
           "                         extra pins of the host's pin list: DIR in/out, TYPE list,\n"
           "                         text, midi, bool, audio, float, int, blob or a numeric code\n"
           "  --trace FILE           JSON Lines, one object per delivery of the module, in order\n"
           "                         (- is standard output)\n"
           "  --module FILE          the module file to load (default: the built VK_DSP.so,\n"
           "                         or $VK_DSP_MODULE)\n"
           "  --check-allocations    fail on a heap allocation on the audio thread (pin values,\n"
           "                         handlers, MIDI, run start, messages, routines) beyond what\n"
           "                         the module's description allows\n"
           "Standard output takes one of --out and --trace at a time.\n";
}

std::string exitStatusHelp() {
    return "exit status: 0 done, 1 failed (a file, the module file or the module), 2 a mistake\n"
           "on the command line, 128 + N ended by signal N (unfinished files removed)\n";
}

// Chooses the byte form by the pin's data type. Its errors do not name the option, which the
// caller adds.
std::vector<unsigned char> encodeValue(int32_t dataType, const std::string& text) {
    switch (dataType) {
        case mp::kTypeFloat: {
            const std::optional<float> value = floatFromText(text);
            if (!value) failValue(text, "a float");
            if (std::isinf(*value) && !namesInfinity(text)) {
                throw UsageError("the value " + text + " is out of range for a float (at most " +
                                 "3.4028235e38 in magnitude; inf, -inf and nan are written as " +
                                 "such)");
            }
            return host::floatBytes(*value);
        }
        // Both types are encoded as the same 32-bit integer and differ only in the wording of the
        // error.
        case mp::kTypeInt:
        case mp::kTypeList: {
            const char* what = dataType == mp::kTypeInt ? "an int (32-bit whole number)"
                                                        : "a list choice (32-bit whole number)";
            errno = 0;
            char* end = nullptr;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            // The text is read as a wider integer, so a number just outside 32 bits, such as
            // 2147483648, is refused instead of wrapping to a negative one.
            if (text.empty() || end != text.c_str() + text.size() || errno == ERANGE ||
                std::isspace(static_cast<unsigned char>(text[0])) || value < INT32_MIN ||
                value > INT32_MAX) {
                failValue(text, what);
            }
            return host::intBytes(static_cast<int32_t>(value));
        }
        case mp::kTypeBool:
            // Only these exact lower-case spellings count. The value is a single byte.
            if (text == "true" || text == "1") return {1};
            if (text == "false" || text == "0") return {0};
            failValue(text, "a bool (true, false, 1 or 0)");
        case mp::kTypeText: {
            const std::wstring wide = host::widen(text);
            // Converts to wide characters and back: text that is not valid UTF-8 does not survive
            // the round trip unchanged.
            if (host::narrow(wide) != text) failValue(text, "text (it is not valid UTF-8)");
            return host::textBytes(wide);
        }
        case mp::kTypeBlob: {
            // Each byte takes two digits. Empty text passes and gives an empty blob.
            if (text.size() % 2 != 0) failValue(text, "a blob (an even number of hex digits)");
            std::vector<unsigned char> bytes;
            for (size_t i = 0; i < text.size(); i += 2) {
                const int high = hexDigit(text[i]);
                const int low = hexDigit(text[i + 1]);
                if (high < 0 || low < 0) failValue(text, "a blob (hex digit pairs)");
                // The first digit of a pair is the high half: 0aff gives the bytes 10 and 255.
                bytes.push_back(static_cast<unsigned char>(high * 16 + low));
            }
            return bytes;
        }
        default:
            // Reached by types that have no text form here, such as audio.
            throw UsageError("cannot encode a value for data type " + dataTypeName(dataType));
    }
}

// Codes without a name are shown as numbers, so messages also work for the numeric types --extra
// accepts.
std::string dataTypeName(int32_t dataType) {
    const host::DataTypeName* type = host::findDataType(dataType);
    return type != nullptr ? std::string(type->name) : std::to_string(dataType);
}

// Falls back to the number, so that an unexpected direction code still shows up in a message.
std::string directionName(int32_t direction) {
    if (direction == mp::kDirectionIn) return "in";
    if (direction == mp::kDirectionOut) return "out";
    return std::to_string(direction);
}

}  // namespace vkhost
