#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "host/hosted_instance.h"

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

// What a module is designed to do that the generic checks would otherwise call a fault.
// Everything not granted gets the full checks.
struct ModuleAllowances {
    // Seeded differently by design: instances agree on announcements, sleep and the times and
    // sizes of what they send, not on the numbers.
    bool seededPerInstance = false;
    // Audio-thread calls that may allocate (text and blob pins copied by value, a frame sized in
    // the handler at a new rate, a handler's temporary buffer).
    std::vector<AudioCall> allocatingCalls;
    // May give a non-finite output (NaN, infinity) on finite input.
    bool nonFiniteOnFiniteInput = false;
    // Where a result depends on how the host cuts blocks.
    bool valuesDependOnBlockSize = false;   // a value output reports the host's block size
    bool announcementsAtPieceEnds = false;  // static announcements fall at the end of a piece
    bool samplesSettlePerPiece = false;     // the output turns silent at the end of a piece
    bool hostStampedTimes = false;          // latency reports and messages take a block's start
    bool sleepCutsResult = false;           // being put to sleep shortens what the module does
    // Free to sleep while an output is announced streaming.
    bool sleepsWithOutputStreaming = false;
    // The value of an output announced static may move without a new announcement.
    bool staticOutputMayMove = false;
};
// One thing a module is designed to do that the generic checks would call a fault.
enum class Grant {
    seededPerInstance,
    allocates,  // in the call named
    nonFiniteOnFiniteInput,
    valuesDependOnBlockSize,
    announcementsAtPieceEnds,
    samplesSettlePerPiece,
    hostStampedTimes,
    sleepCutsResult,
    sleepsWithOutputStreaming,
    staticOutputMayMove,
};

// One such thing granted to a module, with the reason its behaviour is right.
struct Allowance {
    Grant grant;
    std::string reason;
    AudioCall call = AudioCall::runner;  // of an allocation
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
    // What it is designed to do that the host's checks would otherwise call a fault.
    std::vector<Allowance> allowances;
};

// Every described identifier, in the module file's registration order.
const std::vector<ModuleDescription>& moduleDescriptions();
// Null when the host has no description of the identifier.
const ModuleDescription* moduleDescription(const std::wstring& identifier);
const PinRole* findPin(const std::vector<PinRole>& pins, int32_t pinId);

// The allowances of an identifier folded together (none for one the host does not describe).
ModuleAllowances allowancesFor(const std::wstring& identifier);

// The graphical half's links and start values (empty for an identifier without one).
GuiDescription guiDescription(const std::wstring& identifier);

}  // namespace host
