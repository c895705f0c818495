// vkhost draw: runs a module's audio half as render does, hands what it sends to its drawing half
// and writes the drawing half's picture as PNG.

#include <algorithm>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "cli/audio_run.h"
#include "cli/commands.h"
#include "cli/module_setup.h"
#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

// The value stays text because its data type is known only once the graphical half exists;
// drawCommand encodes it then.
struct GuiSetting {
    int32_t pinId;
    std::string value;
};

// The options only draw has; the rest go to the shared parser.
struct DrawOptions {
    // Empty means not given, and drawCommand refuses to go on without a name.
    std::string png;
    int32_t width = 400;
    int32_t height = 300;
    std::vector<GuiSetting> guiSettings;
    bool drawOnce = false;
};

// Serves twice: drawCommand adds these to the shared options so that the splitter accepts them,
// then looks names up here to choose the parser. A new entry also needs a branch in
// applyDrawOption, which ignores names it does not know.
constexpr OptionSpec kDrawOnlySpecs[] = {
    {"--png"}, {"--size"}, {"--gui-set"}, {"--draw-once", false}};

// Called once per option in command-line order, so a repeated --png or --size replaces the earlier
// one, while each --gui-set is added to the list.
void applyDrawOption(DrawOptions& draw, const GivenOption& option) {
    const std::string& value = option.value;
    if (option.name == "--png") {
        if (value.empty()) throw UsageError("--png needs a file name");
        draw.png = value;
    } else if (option.name == "--size") {
        // Splits at the first 'x': "640x480" gives "640" and "480". In "640x480x2" the height text
        // is "480x2", which parseInteger refuses because the whole text must be a number.
        const size_t x = value.find('x');
        if (x == std::string::npos) throw UsageError("--size takes WxH, not '" + value + "'");
        const int64_t w = parseInteger(value.substr(0, x), "--size's width");
        const int64_t h = parseInteger(value.substr(x + 1), "--size's height");
        // Checked while still 64 bits wide, so the casts below cannot change the value.
        if (w < 1 || h < 1 || w > 16384 || h > 16384) {
            throw UsageError("--size must lie in 1x1 ... 16384x16384");
        }
        draw.width = static_cast<int32_t>(w);
        draw.height = static_cast<int32_t>(h);
    } else if (option.name == "--gui-set") {
        // Only the first '=' separates, so the value may contain more: "5=a=b" sets pin 5 to
        // "a=b". "=3" is refused for lack of a pin, while "5=" passes with an empty value, left
        // for encodeValue to judge.
        const size_t equals = value.find('=');
        if (equals == std::string::npos || equals == 0) {
            throw UsageError("--gui-set takes PIN=VALUE, not '" + value + "'");
        }
        const int64_t pin = parseInteger(value.substr(0, equals), "--gui-set's pin");
        if (pin < 0 || pin > INT32_MAX) throw UsageError("--gui-set's pin is out of range");
        draw.guiSettings.push_back({static_cast<int32_t>(pin), value.substr(equals + 1)});
    } else if (option.name == "--draw-once") {
        draw.drawOnce = true;
    }
}

void printDrawHelp() {
    std::cout << "usage: vkhost draw IDENTIFIER --png FILE [--size WxH] [--gui-set PIN=VALUE]...\n"
                 "                   [--draw-once] [render options]\n"
                 "Runs the audio half as render does, hands its frames or messages to the\n"
                 "drawing half, which draws after each one that asks for it (only at the end\n"
                 "with --draw-once), and writes the last picture as PNG (default 400x300).\n\n"
              << renderOptionsHelp() << "\n"
              << exitStatusHelp();
}

}  // namespace

int drawCommand(const Arguments& args) {
    std::vector<OptionSpec> specs(std::begin(kRenderOptionSpecs), std::end(kRenderOptionSpecs));
    specs.insert(specs.end(), std::begin(kDrawOnlySpecs), std::end(kDrawOnlySpecs));
    const CommandLine line = splitCommandLine(args, specs);
    if (line.help) {
        printDrawHelp();
        return 0;
    }
    RenderOptions options;
    DrawOptions draw;
    for (const GivenOption& option : line.options) {
        const bool drawOnly =
            std::any_of(std::begin(kDrawOnlySpecs), std::end(kDrawOnlySpecs),
                        [&](const OptionSpec& s) { return s.name == option.name; });
        if (drawOnly) {
            applyDrawOption(draw, option);
        } else {
            applyRenderOption(options, option);
        }
    }
    // Has to follow the loop, since it checks the shared options against each other and needs all
    // of them applied.
    finishRenderOptions(options);
    if (line.positionals.size() > 1) {
        throw UsageError("unexpected argument \"" + line.positionals[1] +
                         "\" after the identifier " + line.positionals[0]);
    }
    if (line.positionals.empty()) throw UsageError("no module identifier given");
    options.identifier = line.positionals[0];
    // Checked before the module is loaded, so a forgotten file name does not cost a whole audio
    // run.
    if (draw.png.empty()) throw UsageError("draw needs --png FILE");
    const auto library = loadModuleFile(options);
    requireIdentifier(*library, options.identifier);
    const std::wstring identifier = host::widen(options.identifier);
    if (!library->hasPart(identifier, mp::kPartGui)) {
        throw UsageError(options.identifier + " has no graphical half");
    }
    host::SharedMemoryPool pool;
    const auto instance = openAudioPart(*library, options, pool);

    host::CairoDrawing view(draw.width, draw.height);
    auto gui = host::GuiInstance::create(*library, identifier, view.factory());
    if (!gui->draws()) throw UsageError(options.identifier + "'s graphical half draws nothing");
    const host::GuiDescription description = host::guiDescription(identifier);
    // A copy of the description's start values, which the settings below overwrite or extend; when
    // a pin is set twice, the last setting wins.
    std::map<int32_t, std::vector<unsigned char>> initial = description.initialValues;
    for (const GuiSetting& setting : draw.guiSettings) {
        const host::GuiInstance::Pin* pin = gui->pin(setting.pinId);
        if (pin == nullptr) {
            throw UsageError("--gui-set: the graphical half has no pin " +
                             std::to_string(setting.pinId) + " ('vkhost list " +
                             options.identifier + "' lists its pins)");
        }
        // encodeValue sees only the type and the text, so the error is thrown again with the pin
        // number in front.
        try {
            initial[setting.pinId] = encodeValue(pin->dataType, setting.value);
        } catch (const UsageError& e) {
            throw UsageError("--gui-set " + std::to_string(setting.pinId) + ": " + e.what());
        }
    }
    // Clearing first keeps the previous picture from showing through the new one.
    const auto drawView = [&] {
        view.clearView();
        gui->draw(view.drawingHost());
    };
    gui->start({0.0f, 0.0f, static_cast<float>(draw.width), static_cast<float>(draw.height)},
               initial);
    // The graphical half may ask for a picture right after its start, before any audio has run.
    if (!draw.drawOnce && gui->redrawRequested()) drawView();

    runAudioPart(options, instance.get(), [&](const std::vector<host::Delivery>& deliveries) {
        for (const host::Delivery& d : deliveries) {
            // The order of the conditions matters: forwardToGui comes first so that the graphical
            // half gets each delivery even with --draw-once, which suppresses only the drawing in
            // between.
            if (host::forwardToGui(d, description, *gui) && !draw.drawOnce &&
                gui->redrawRequested()) {
                drawView();
            }
        }
    });
    // Drawn without asking redrawRequested, so the file shows the state after the last delivery
    // even if no redraw was ever requested or --draw-once held them all back.
    drawView();
    view.writePng(draw.png);
    return 0;
}

}  // namespace vkhost
