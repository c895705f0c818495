#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace host {

// What the values of a list pin mean: values is one value ("0"), a range ("5 ... 12") or
// "other" for every value not named before it.
struct ListChoice {
    std::string values;
    std::string meaning;
};

// One pin as the host describes it: the direction and data type the module binds it with, its
// role in a few lower-case words and, for a list pin, what its values mean.
struct PinRole {
    int32_t id;
    int32_t direction;
    int32_t dataType;
    std::string role;
    std::vector<ListChoice> choices;
};

// The pins a module makes in its open step from the host's pin list, one per listed pin that the
// rule says: each bound from firstId on with the direction and data type given.
struct ExtraPins {
    int32_t firstId;
    int32_t direction;
    int32_t dataType;
    std::string role;
    std::string rule;
};

// What the host passes between the two halves of a module with a graphical half: which audio
// outputs reach which of its pins, and the values its pins start with where 0, false or empty
// would not do.
struct GuiDescription {
    struct Link {
        int32_t audioPin;
        int32_t guiPin;
    };
    std::vector<Link> links;
    std::map<int32_t, std::vector<unsigned char>> initialValues;
};

// Everything the host knows of one identifier beyond what the module file tells it: the pins of
// its audio part and of its graphical half, described, and how the two halves meet. Facts the
// host needs about particular identifiers belong here, one entry per identifier.
struct ModuleDescription {
    std::wstring identifier;
    std::vector<PinRole> audioPins;
    std::optional<ExtraPins> extraPins;
    std::vector<PinRole> guiPins;
    GuiDescription gui;
};

// Every described identifier, in the module file's registration order.
const std::vector<ModuleDescription>& moduleDescriptions();
// Null when the host has no description of the identifier.
const ModuleDescription* moduleDescription(const std::wstring& identifier);
const PinRole* findPin(const std::vector<PinRole>& pins, int32_t pinId);

// The graphical half's links and start values (empty for an identifier without one).
GuiDescription guiDescription(const std::wstring& identifier);

}  // namespace host
