// vkhost list: every registered identifier with its part kinds, in first-registration order, or
// the pins of one with their roles as the host's description table gives them.

#include <cstring>
#include <iostream>
#include <string>

#include "cli/commands.h"
#include "cli/module_setup.h"
#include "host/gui_instance.h"
#include "host/host_error.h"
#include "host/module_descriptions.h"
#include "sdk/events.h"

namespace vkhost {

namespace {

void printListHelp() {
    std::cout << "usage: vkhost list [IDENTIFIER] [--module FILE]\n"
                 "Without an identifier: one line per identifier of the module file, the\n"
                 "identifier, then its part kinds (0 audio, 2 graphical).\n"
                 "With one: every pin of its audio part and of its graphical half, each with its\n"
                 "id, direction, data type and role, and what the values of a list pin mean.\n"
                 "Every input starts at 0, false or empty until it is set.\n";
}

// Joins the choices into one line, such as "0 = off, 1 = on"; the separator is left out while the
// text is still empty.
std::string choicesText(const host::PinRole& role) {
    std::string text;
    for (const host::ListChoice& choice : role.choices) {
        text += (text.empty() ? "" : ", ") + choice.values + " = " + choice.meaning;
    }
    return text;
}

// Only floats and ints of exactly 4 bytes are shown as numbers; other types or sizes give just
// their byte count, such as "12 bytes".
std::string startText(const std::vector<unsigned char>& bytes, int32_t dataType) {
    if (dataType == mp::kTypeFloat && bytes.size() == 4) {
        float value = 0.0f;
        std::memcpy(&value, bytes.data(), 4);
        // std::to_string writes six decimals, so 0.5 starts as "0.500000" and is cut to "0.5". For
        // 100 the erasing stops at the point, leaving "100.", and the next line drops the point.
        // Values that round to zero at six decimals show as zero.
        std::string text = std::to_string(value);
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') text.pop_back();
        return text;
    }
    if (dataType == mp::kTypeInt && bytes.size() == 4) {
        int32_t value = 0;
        std::memcpy(&value, bytes.data(), 4);
        return std::to_string(value);
    }
    return std::to_string(bytes.size()) + " bytes";
}

// Takes the id as text because the row for extra pins prints an id followed by dots. A null role
// means the description table says nothing about this pin.
void printPin(const std::string& idText, int32_t direction, int32_t dataType,
              const host::PinRole* role, const std::string& extra) {
    std::string typeText = dataTypeName(dataType);
    // Pads the id to 5 characters and the type to 7, with at least one space: "12" gets three
    // spaces, "12345" gets one. Longer texts push the columns right but never run together.
    std::cout << "  " << idText << std::string(idText.size() < 5 ? 5 - idText.size() : 1, ' ')
              << directionName(direction) << (direction == mp::kDirectionIn ? "   " : "  ")
              << typeText << std::string(typeText.size() < 7 ? 7 - typeText.size() : 1, ' ');
    if (role == nullptr) {
        std::cout << "(no description)";
    } else {
        std::cout << role->role;
        if (!role->choices.empty()) std::cout << ": " << choicesText(*role);
    }
    std::cout << extra << '\n';
}

void describeIdentifier(const host::ModuleLibrary& library, const std::string& name) {
    requireIdentifier(library, name);
    const std::wstring identifier = host::widen(name);
    // Null when the host has no description for this identifier; the pins are still listed then,
    // without roles, links or start values, so each use below tests it.
    const host::ModuleDescription* description = host::moduleDescription(identifier);
    const bool audio = library.hasPart(identifier, mp::kPartAudio);
    const bool gui = library.hasPart(identifier, mp::kPartGui);
    std::cout << name << ": "
              << (audio && gui ? "audio part and graphical half"
                  : audio      ? "audio part"
                               : "graphical half")
              << '\n';
    if (audio) {
        // Declared before the instance so that it is destroyed after it.
        host::SharedMemoryPool pool;
        // The pins are read from a live instance, so listing really creates the audio part, with
        // default options.
        const auto instance =
            host::HostedInstance::create(library, identifier, host::InstanceOptions{}, pool);
        std::cout << "audio part pins:\n";
        for (const auto& [id, pin] : instance->boundPins()) {
            std::string extra;
            if (description != nullptr) {
                for (const auto& link : description->gui.links) {
                    // The text is assigned, not appended, so if several links start at this audio
                    // pin only the last one is shown.
                    if (link.audioPin == id) {
                        extra =
                            " (to the graphical half's pin " + std::to_string(link.guiPin) + ")";
                    }
                }
            }
            printPin(std::to_string(id), pin.direction, pin.dataType,
                     description ? host::findPin(description->audioPins, id) : nullptr, extra);
        }
        // One row stands for the whole run of extra pins: a first id of 8 prints as "8...", and
        // the note shows the --extra form that render takes for them.
        if (description != nullptr && description->extraPins) {
            const host::ExtraPins& more = *description->extraPins;
            const host::PinRole role{
                more.firstId, more.direction, more.dataType, more.role + ", " + more.rule, {}};
            printPin(std::to_string(more.firstId) + "...", more.direction, more.dataType, &role,
                     " (render --extra " + directionName(more.direction) + ":" +
                         dataTypeName(more.dataType) + "xN)");
        }
    }
    if (gui) {
        // No drawing factory is passed, unlike in the draw command, because only the pin list is
        // needed.
        const auto half = host::GuiInstance::create(library, identifier, nullptr);
        std::cout << "graphical half pins:\n";
        for (const host::GuiInstance::Pin& pin : half->pins()) {
            const host::PinRole* role =
                description ? host::findPin(description->guiPins, pin.id) : nullptr;
            std::string extra;
            if (description != nullptr) {
                const auto start = description->gui.initialValues.find(pin.id);
                if (start != description->gui.initialValues.end()) {
                    extra = " (starts at " + startText(start->second, pin.dataType) + ")";
                }
            }
            // The direction comes from the description's role; a pin without one is shown as an
            // input.
            printPin(std::to_string(pin.id), role ? role->direction : mp::kDirectionIn,
                     pin.dataType, role, extra);
        }
    }
}

}  // namespace

int listCommand(const Arguments& args) {
    // Accepts only --module of the shared options, so --rate, for example, is a usage error here.
    const RenderOptions options = parseRenderOptions(args, {"--module"});
    if (options.help) {
        printListHelp();
        return 0;
    }
    const auto library = loadModuleFile(options);
    // An empty identifier means none was given, which selects the listing of the whole module
    // below.
    if (!options.identifier.empty()) {
        describeIdentifier(*library, options.identifier);
        return 0;
    }
    for (const auto& entry : library->identifiers()) {
        std::cout << host::narrow(entry.name);
        // Each kind follows the name after a space, so an identifier with both halves prints as
        // its name and "0 2" if the library gives the kinds in that order.
        for (int32_t kind : entry.partKinds) std::cout << ' ' << kind;
        std::cout << '\n';
    }
    return 0;
}

}  // namespace vkhost
