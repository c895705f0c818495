// vkhost draw: runs a module's audio half as render does, hands what it sends to its drawing half
// and writes the drawing half's picture as PNG.

#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "audio_run.h"
#include "commands.h"
#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "module_setup.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

struct GuiSetting {
    int32_t pinId;
    std::string value;
};

// The options only draw has; the rest go to the shared parser.
struct DrawOptions {
    std::string png;
    int32_t width = 400;
    int32_t height = 300;
    std::vector<GuiSetting> guiSettings;
    bool drawOnce = false;
};

DrawOptions takeDrawOptions(Arguments& args) {
    DrawOptions draw;
    Arguments rest;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string name = args[i];
        std::string value;
        bool inlineValue = false;
        if (const size_t equals = name.find('='); name.rfind("--", 0) == 0 && equals != name.npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        const auto takeValue = [&] {
            if (inlineValue) return value;
            if (i + 1 >= args.size()) throw CliError(name + " needs a value");
            return args[++i];
        };
        if (name == "--png") {
            draw.png = takeValue();
        } else if (name == "--size") {
            const std::string size = takeValue();
            const size_t x = size.find('x');
            if (x == std::string::npos) throw CliError("--size takes WxH, not '" + size + "'");
            const int64_t w = parseInteger(size.substr(0, x), "--size's width");
            const int64_t h = parseInteger(size.substr(x + 1), "--size's height");
            if (w < 1 || h < 1 || w > 16384 || h > 16384) {
                throw CliError("--size must lie in 1x1 ... 16384x16384");
            }
            draw.width = static_cast<int32_t>(w);
            draw.height = static_cast<int32_t>(h);
        } else if (name == "--gui-set") {
            const std::string setting = takeValue();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) {
                throw CliError("--gui-set takes PIN=VALUE, not '" + setting + "'");
            }
            const int64_t pin = parseInteger(setting.substr(0, equals), "--gui-set's pin");
            if (pin < 0 || pin > INT32_MAX) throw CliError("--gui-set's pin is out of range");
            draw.guiSettings.push_back({static_cast<int32_t>(pin), setting.substr(equals + 1)});
        } else if (name == "--draw-once") {
            draw.drawOnce = true;
        } else {
            rest.push_back(args[i]);
        }
    }
    args = std::move(rest);
    return draw;
}

void printDrawHelp() {
    std::cout << "usage: vkhost draw IDENTIFIER --png FILE [--size WxH] [--gui-set PIN=VALUE]...\n"
                 "                   [--draw-once] [render options]\n"
                 "Runs the audio half as render does, hands its frames or messages to the\n"
                 "drawing half, which draws after each one that asks for it (only at the end\n"
                 "with --draw-once), and writes the last picture as PNG (default 400x300).\n\n"
              << renderOptionsHelp();
}

}  // namespace

int drawCommand(const Arguments& arguments) {
    Arguments args = arguments;
    const DrawOptions draw = takeDrawOptions(args);
    const RenderOptions options = parseRenderOptions(args);
    if (options.help) {
        printDrawHelp();
        return 0;
    }
    if (draw.png.empty()) throw CliError("draw needs --png FILE");
    const auto library = loadModuleFile(options);
    const std::wstring identifier = host::widen(options.identifier);
    if (library->hasPart(identifier, mp::kPartAudio) &&
        !library->hasPart(identifier, mp::kPartGui)) {
        throw CliError(options.identifier + " has no graphical half");
    }
    host::SharedMemoryPool pool;
    const auto instance = openAudioPart(*library, options, pool);

    host::CairoDrawing view(draw.width, draw.height);
    auto gui = host::GuiInstance::create(*library, identifier, view.factory());
    if (!gui->draws()) throw CliError(options.identifier + "'s graphical half draws nothing");
    const host::GuiDescription description = host::guiDescription(identifier);
    std::map<int32_t, std::vector<unsigned char>> initial = description.initialValues;
    for (const GuiSetting& setting : draw.guiSettings) {
        const host::GuiInstance::Pin* pin = gui->pin(setting.pinId);
        if (pin == nullptr) {
            throw CliError("--gui-set: the graphical half has no pin " +
                           std::to_string(setting.pinId));
        }
        try {
            initial[setting.pinId] = encodeValue(pin->dataType, setting.value);
        } catch (const CliError& e) {
            throw CliError("--gui-set " + std::to_string(setting.pinId) + ": " + e.what());
        }
    }
    const auto drawView = [&] {
        view.clearView();
        gui->draw(view.drawingHost());
    };
    gui->start({0.0f, 0.0f, static_cast<float>(draw.width), static_cast<float>(draw.height)},
               initial);
    if (!draw.drawOnce && gui->redrawRequested()) drawView();

    runAudioPart(options, instance.get(), [&](const std::vector<host::Delivery>& deliveries) {
        for (const host::Delivery& d : deliveries) {
            if (host::forwardToGui(d, description, *gui) && !draw.drawOnce &&
                gui->redrawRequested()) {
                drawView();
            }
        }
    });
    drawView();
    view.writePng(draw.png);
    return 0;
}

}  // namespace vkhost
