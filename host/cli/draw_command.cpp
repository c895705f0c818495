// vkhost draw: runs a module's audio half, hands what it sends to its drawing half and writes the
// drawing half's picture as PNG.

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "host/host_error.h"
#include "host/hosted_instance.h"
#include "host/module_library.h"
#include "host/session.h"
#include "host/shared_memory.h"

namespace {

constexpr const char* kUsage =
    "usage: vkhost draw IDENTIFIER --png FILE [--size WxH] [--rate HZ] [--block N]\n"
    "                  [--length SAMPLES | --seconds S] [--set PIN=VALUE[@SAMPLE]]...\n"
    "                  [--const PIN=VALUE]... [--in PIN=FILE]... [--gui-set PIN=VALUE]...\n"
    "                  [--draw-once]\n";

// A mistake in the command line: reported with the usage, exit code 2.
struct UsageError {
    std::string message;
};

struct Assignment {
    int32_t pin;
    std::string value;
    int64_t time = 0;
};

struct Options {
    std::wstring identifier;
    std::string png;
    int32_t width = 400;
    int32_t height = 300;
    float rate = 48000.0f;
    int32_t block = 64;
    std::optional<int64_t> length;
    std::optional<double> seconds;
    std::vector<Assignment> sets;
    std::vector<Assignment> consts;
    std::vector<Assignment> inputs;
    std::vector<Assignment> guiSets;
    bool drawOnce = false;
};

int64_t parseInteger(const std::string& text, const std::string& what) {
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE) {
        throw UsageError{what + " must be an integer, not '" + text + "'"};
    }
    return value;
}

double parseNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0') {
        throw UsageError{what + " must be a number, not '" + text + "'"};
    }
    return value;
}

// PIN=VALUE, with @SAMPLE after the value when timed.
Assignment parseAssignment(const std::string& option, const std::string& text, bool timed) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0) {
        throw UsageError{option + " takes PIN=VALUE, not '" + text + "'"};
    }
    Assignment a;
    const int64_t pin = parseInteger(text.substr(0, equals), option + "'s pin");
    if (pin < 0 || pin > 1'000'000) throw UsageError{option + "'s pin is out of range"};
    a.pin = static_cast<int32_t>(pin);
    a.value = text.substr(equals + 1);
    if (timed) {
        const size_t at = a.value.rfind('@');
        if (at != std::string::npos) {
            a.time = parseInteger(a.value.substr(at + 1), option + "'s sample");
            if (a.time < 0) throw UsageError{option + "'s sample must not be negative"};
            a.value = a.value.substr(0, at);
        }
    }
    return a;
}

Options parseOptions(int argc, char** argv) {
    Options o;
    if (argc < 2) throw UsageError{"draw needs an identifier"};
    o.identifier = host::widen(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string option = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError{option + " needs a value"};
            return argv[++i];
        };
        if (option == "--png") {
            o.png = value();
        } else if (option == "--size") {
            const std::string size = value();
            const size_t x = size.find('x');
            if (x == std::string::npos) throw UsageError{"--size takes WxH, not '" + size + "'"};
            const int64_t w = parseInteger(size.substr(0, x), "--size's width");
            const int64_t h = parseInteger(size.substr(x + 1), "--size's height");
            if (w < 1 || h < 1 || w > 16384 || h > 16384) {
                throw UsageError{"--size must lie in 1x1 … 16384x16384"};
            }
            o.width = static_cast<int32_t>(w);
            o.height = static_cast<int32_t>(h);
        } else if (option == "--rate") {
            o.rate = static_cast<float>(parseNumber(value(), "--rate"));
        } else if (option == "--block") {
            const int64_t block = parseInteger(value(), "--block");
            if (block < 1 || block > 1 << 20) throw UsageError{"--block must lie in 1 … 1048576"};
            o.block = static_cast<int32_t>(block);
        } else if (option == "--length") {
            o.length = parseInteger(value(), "--length");
            if (*o.length < 0) throw UsageError{"--length must not be negative"};
        } else if (option == "--seconds") {
            o.seconds = parseNumber(value(), "--seconds");
            if (!(*o.seconds >= 0.0 && *o.seconds <= 3600.0)) {
                throw UsageError{"--seconds must lie in 0 … 3600"};
            }
        } else if (option == "--set") {
            o.sets.push_back(parseAssignment(option, value(), true));
        } else if (option == "--const") {
            o.consts.push_back(parseAssignment(option, value(), false));
        } else if (option == "--in") {
            o.inputs.push_back(parseAssignment(option, value(), false));
        } else if (option == "--gui-set") {
            o.guiSets.push_back(parseAssignment(option, value(), false));
        } else if (option == "--draw-once") {
            o.drawOnce = true;
        } else {
            throw UsageError{"unknown option " + option};
        }
    }
    if (o.png.empty()) throw UsageError{"draw needs --png FILE"};
    if (o.length && o.seconds) throw UsageError{"give --length or --seconds, not both"};
    return o;
}

// The bytes of a value as a pin of this data type takes it.
std::vector<unsigned char> valueBytes(int32_t dataType, const std::string& text,
                                      const std::string& where) {
    switch (dataType) {
        case mp::kTypeFloat:
            return host::floatBytes(static_cast<float>(parseNumber(text, where)));
        case mp::kTypeInt:
        case mp::kTypeList: {
            const int64_t value = parseInteger(text, where);
            if (value < INT32_MIN || value > INT32_MAX)
                throw UsageError{where + " is out of range"};
            return host::intBytes(static_cast<int32_t>(value));
        }
        case mp::kTypeBool:
            if (text == "true" || text == "on" || text == "1") return {1};
            if (text == "false" || text == "off" || text == "0") return {0};
            throw UsageError{where + " must be true or false, not '" + text + "'"};
        case mp::kTypeText:
            return host::textBytes(host::widen(text));
        default:
            throw UsageError{where + ": values of this pin's type cannot be given here"};
    }
}

std::vector<float> readSoundFile(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) throw host::HostError("cannot read " + path + ": " + sf_strerror(nullptr));
    std::vector<float> interleaved(static_cast<size_t>(info.frames) *
                                   static_cast<size_t>(info.channels));
    const sf_count_t read = sf_readf_float(file, interleaved.data(), info.frames);
    sf_close(file);
    std::vector<float> first(static_cast<size_t>(read));
    for (sf_count_t i = 0; i < read; ++i) {
        first[static_cast<size_t>(i)] = interleaved[static_cast<size_t>(i * info.channels)];
    }
    return first;
}

int run(const Options& o) {
    auto library = host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    if (!library->hasPart(o.identifier, mp::kPartAudio)) {
        throw host::HostError(host::narrow(o.identifier) + ": unknown identifier (no audio part)");
    }
    if (!library->hasPart(o.identifier, mp::kPartGui)) {
        throw host::HostError(host::narrow(o.identifier) + " has no graphical half");
    }
    host::SharedMemoryPool pool;
    host::InstanceOptions instanceOptions;
    instanceOptions.sampleRate = o.rate;
    instanceOptions.blockSize = o.block;
    auto instance = host::HostedInstance::create(*library, o.identifier, instanceOptions, pool);
    host::Session session(*instance);

    auto audioInput = [&](int32_t pin) {
        const host::PinDescription* d = instance->boundPin(pin);
        return d != nullptr && d->dataType == mp::kTypeAudio && d->direction == mp::kDirectionIn;
    };
    auto controlInput = [&](int32_t pin, const std::string& option) -> const host::PinDescription& {
        const host::PinDescription* d = instance->boundPin(pin);
        if (d == nullptr || d->direction != mp::kDirectionIn || d->dataType == mp::kTypeAudio ||
            d->dataType == mp::kTypeMidi) {
            throw UsageError{option + ": pin " + std::to_string(pin) +
                             " is not a control input of the audio half"};
        }
        return *d;
    };
    for (const Assignment& a : o.inputs) {
        if (!audioInput(a.pin)) {
            throw UsageError{"--in: pin " + std::to_string(a.pin) + " is not an audio input"};
        }
        session.feedAudio(a.pin, readSoundFile(a.value));
    }
    for (const Assignment& a : o.consts) {
        const std::string where = "--const " + std::to_string(a.pin);
        if (audioInput(a.pin)) {
            session.holdAudio(a.pin, static_cast<float>(parseNumber(a.value, where)));
        } else {
            session.setValue(0, a.pin,
                             valueBytes(controlInput(a.pin, "--const").dataType, a.value, where));
        }
    }
    for (const Assignment& a : o.sets) {
        const std::string where = "--set " + std::to_string(a.pin);
        session.setValue(a.time, a.pin,
                         valueBytes(controlInput(a.pin, "--set").dataType, a.value, where));
    }

    host::CairoDrawing view(o.width, o.height);
    auto gui = host::GuiInstance::create(*library, o.identifier, view.factory());
    if (!gui->draws())
        throw host::HostError(host::narrow(o.identifier) + "'s graphical half draws nothing");
    const host::GuiDescription description = host::guiDescription(o.identifier);
    std::map<int32_t, std::vector<unsigned char>> initial = description.initialValues;
    for (const Assignment& a : o.guiSets) {
        const host::GuiInstance::Pin* pin = gui->pin(a.pin);
        if (pin == nullptr) {
            throw UsageError{"--gui-set: the graphical half has no pin " + std::to_string(a.pin)};
        }
        initial[a.pin] = valueBytes(pin->dataType, a.value, "--gui-set " + std::to_string(a.pin));
    }
    auto drawView = [&] {
        view.clearView();
        gui->draw(view.drawingHost());
    };
    gui->start({0.0f, 0.0f, static_cast<float>(o.width), static_cast<float>(o.height)}, initial);
    if (!o.drawOnce && gui->redrawRequested()) drawView();

    const int64_t length =
        o.length ? *o.length
                 : static_cast<int64_t>(std::llround((o.seconds ? *o.seconds : 1.0) * o.rate));
    for (int64_t done = 0; done < length;) {
        const int64_t piece = std::min<int64_t>(o.block, length - done);
        session.run(piece);
        done += piece;
        for (const host::Delivery& d : instance->deliveries()) {
            if (host::forwardToGui(d, description, *gui) && !o.drawOnce && gui->redrawRequested()) {
                drawView();
            }
        }
        instance->clearDeliveries();
    }
    drawView();
    view.writePng(o.png);
    return 0;
}

}  // namespace

int runDrawCommand(int argc, char** argv) {
    try {
        return run(parseOptions(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "vkhost draw: %s\n%s", e.message.c_str(), kUsage);
        return 2;
    } catch (const host::HostError& e) {
        std::fprintf(stderr, "vkhost draw: %s\n", e.what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vkhost draw: %s\n", e.what());
        return 1;
    }
}
