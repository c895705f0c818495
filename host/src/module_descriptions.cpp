/*
 * Holds what is known beforehand about a fixed set of modules: the roles of the pins of their
 * audio and graphical halves, links and initial values for the graphical half, and behaviour that
 * the host's checks must excuse. buildDescriptions() writes the table in two passes, first the
 * modules through add(), then the grants through allow(), which finds modules by identifier.
 * moduleDescriptions() keeps the one built copy, and the lookups after it hand out pointers into
 * that copy or fold an entry into a small result.
 */
#include "host/module_descriptions.h"

#include <utility>

#include "host/session.h"
#include "sdk/events.h"

namespace host {

namespace {

using Choices = std::vector<ListChoice>;

// The helpers below fix direction and data type and pass the rest on to here, so that a table
// entry names only id and role. Strings and choices are taken by value and moved along.
PinRole pin(int32_t id, int32_t direction, int32_t dataType, std::string role,
            Choices choices = {}) {
    return {id, direction, dataType, std::move(role), std::move(choices)};
}

PinRole audioIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeAudio, std::move(role));
}
PinRole audioOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeAudio, std::move(role));
}
PinRole floatIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeFloat, std::move(role));
}
PinRole floatOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeFloat, std::move(role));
}
PinRole intIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeInt, std::move(role));
}
PinRole intOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeInt, std::move(role));
}
PinRole boolIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeBool, std::move(role));
}
PinRole boolOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeBool, std::move(role));
}
// The choices have no default here, unlike in pin(): the numbers of a list pin mean nothing
// without them.
PinRole listIn(int32_t id, std::string role, Choices choices) {
    return pin(id, mp::kDirectionIn, mp::kTypeList, std::move(role), std::move(choices));
}
PinRole textIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeText, std::move(role));
}
PinRole blobIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeBlob, std::move(role));
}
PinRole blobOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeBlob, std::move(role));
}
PinRole midiIn(int32_t id, std::string role) {
    return pin(id, mp::kDirectionIn, mp::kTypeMidi, std::move(role));
}
PinRole midiOut(int32_t id, std::string role) {
    return pin(id, mp::kDirectionOut, mp::kTypeMidi, std::move(role));
}

// Keys are text for a reader and need not be numbers. "other" stands for whatever the entries
// before it leave over, so here 2, 7 and -1 all mean turns; further down there are ranges such as
// "5 ... 12". Code that reads the keys must not expect each to convert to an integer.
const Choices kAngleUnit = {{"0", "radians"}, {"1", "degrees"}, {"other", "turns"}};
const Choices kBase = {{"0", "2"}, {"1", "e"}, {"other", "10"}};
const Choices kPrecision = {{"0", "fast"}, {"other", "accurate"}};
const Choices kComparison = {{"0", "by value"}, {"other", "by magnitude"}};
const Choices kLimits = {{"0", "low limit only"}, {"1", "high limit only"}, {"other", "both"}};
// 2.7 gives 2 by the first choice and 3 by the second; -2.5 gives -2 and -3.
const Choices kRounding = {{"0", "toward zero"},
                           {"other", "to the nearest, halves away from zero"}};
const Choices kCurve = {{"0", "linear"}, {"other", "shaped"}};
// With a glide time of 2 s, a jump of 3 v takes 2 s by constant time and 6 s by constant rate.
const Choices kGlideLaw = {{"0", "constant time"}, {"other", "constant rate, 1 v per glide time"}};

// Modes 0 to 3 are common to the two counters. What a value outside them does differs, so each
// counter passes its own text for it.
Choices counterModes(std::string other) {
    return {{"0", "step: up for a positive limit, down for a negative one"},
            {"1", "count to the limit and stay"},
            {"2", "count to the limit, then back to 0"},
            {"3", "ping-pong between 0 and the limit"},
            {"other", std::move(other)}};
}

// The drawing halves' colour pins, 1 to count: colour texts, empty for the default.
std::vector<PinRole> colourPins(std::vector<std::string> names) {
    std::vector<PinRole> pins;
    for (size_t i = 0; i < names.size(); ++i) {
        // Id 0 is left for the pin that the caller puts in front. Five names take ids 1 to 5, and
        // pins appended after them go on from 6.
        pins.push_back(textIn(static_cast<int32_t>(i + 1), names[i] + " colour"));
    }
    return pins;
}

// The first list is taken by value, extended and returned, so a shared second list, such as the
// colours of the scopes, stays as it is.
std::vector<PinRole> concat(std::vector<PinRole> a, const std::vector<PinRole>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A new module goes into the first part with add(), its exceptions into the last part with
// allow(). The order written here is the order moduleDescriptions() shows, and if two entries had
// the same identifier, the lookups would find the first.
std::vector<ModuleDescription> buildDescriptions() {
    std::vector<ModuleDescription> d;
    // Returns the entry just appended so that its optional parts can be set. The reference holds
    // only until the next add(), because push_back may move the vector's entries to new storage.
    const auto add = [&](std::wstring identifier, std::vector<PinRole> audioPins) -> auto& {
        d.push_back({std::move(identifier), std::move(audioPins), std::nullopt, {}, {}});
        return d.back();
    };
    // Used by both scopes as graphical ids 1 to 5. A sixth colour would take id 6, which each
    // scope already gives to another pin, so their later pins would have to move as well.
    const std::vector<PinRole> scopeColours =
        colourPins({"background top", "background bottom", "trace", "grid", "axes"});

    // Control, timing, routing and display.
    add(L"VK_Context", {boolOut(0, "true outside the host's editor"), boolOut(1, "the same value")})
        .guiPins = {boolIn(0, "value to relay"), boolOut(1, "relayed value, sent to the host")};
    // Audio pins carry tenths of a volt figure: 1.0 is 10 v, so 0.1 per step is 1 v per step, and
    // a count of 7 reads 0.7.
    add(L"VK_AudioCounter",
        {audioIn(0, "signal whose edges are counted"), audioIn(1, "reset, while above 0"),
         listIn(2, "edges counted", {{"0", "rising"}, {"other", "falling"}}),
         listIn(3, "counting mode", counterModes("ignored: the mode before stays")),
         intIn(4, "limit"), audioOut(5, "count, 0.1 per step")});
    add(L"VK_DSPCounter", {boolIn(0, "trigger: counts when true"), boolIn(1, "reset to 0"),
                           listIn(2, "counting mode", counterModes("counts nothing")),
                           intIn(3, "limit"), intOut(4, "count")});
    add(L"VK_MemoryReset",
        {audioIn(0, "input a"), audioIn(1, "input b"),
         audioIn(2, "set: to input b at 0.5 and above"),
         audioIn(3, "reset: back to input a at 0.5 and above"), audioOut(4, "output")});
    // The same pins as VK_MemoryReset, but set and reset act on the rise and not on the level. A
    // set pin held at 1.0 asks for input b once here, and for as long as it is held there.
    add(L"VK_MemoryReset2",
        {audioIn(0, "input a"), audioIn(1, "input b"),
         audioIn(2, "set: to input b on a rise to 0.5"),
         audioIn(3, "reset: back to input a on a rise to 0.5"), audioOut(4, "output")});
    add(L"VK_MIDISwitch11Bool", {boolIn(0, "gate: open while true"), midiIn(1, "midi input"),
                                 boolIn(2, "all notes off on closing"), midiOut(3, "midi output")});
    // The gate is a list here and a bool in the entry above; any value but 0 opens it.
    add(L"VK_MIDISwitch11List",
        {listIn(0, "gate", {{"0", "closed"}, {"other", "open"}}), midiIn(1, "midi input"),
         boolIn(2, "all notes off on closing"), midiOut(3, "midi output")});
    // Extra pins start at id 3, the first id after the fixed pins, so choice k stands for pin 3 +
    // k: choice 2 selects id 5. With n extra pins, a choice of n or more selects none.
    add(L"VK_MIDISwitch1Many",
        {listIn(0, "selected output",
                {{"0 ... n - 1", "extra output k"}, {"other", "none: messages dropped"}}),
         midiIn(1, "midi input"), boolIn(2, "all notes off on switching")})
        .extraPins = ExtraPins{3, mp::kDirectionOut, mp::kTypeMidi, "midi output k",
                               "one per output pin of the host's pin list"};
    // The mirror image of the entry above: fixed pin 1 is the output and the extra pins are
    // inputs. No fixed pin is a midi input, so counting the midi inputs in the host's list counts
    // the extra pins alone.
    add(L"VK_MIDISwitchMany1",
        {listIn(0, "selected input",
                {{"0 ... n - 1", "extra input k passes"}, {"other", "none passes"}}),
         midiOut(1, "midi output"), boolIn(2, "all notes off on switching")})
        .extraPins = ExtraPins{3, mp::kDirectionIn, mp::kTypeMidi, "midi input k",
                               "one per midi input pin of the host's pin list"};
    // The trigger sits on the graphical half, whose pin ids are counted separately: graphical pin
    // 0 fires the pulse, while audio pin 0 sets its length.
    add(L"VK_PC2Trig", {floatIn(0, "pulse length in milliseconds"),
                        boolIn(1, "invert: rest at 1, pulse at 0"), audioOut(2, "trigger output")})
        .guiPins = {intIn(0, "watched panel value: a change fires a pulse")};
    add(L"VK_AudioSwitch", {audioIn(0, "signal"), boolIn(1, "on"), audioOut(2, "output")});
    add(L"VK_OFFDelay", {audioIn(0, "input a, while the gate is low"),
                         audioIn(1, "input b, while the gate is high and held"),
                         floatIn(2, "hold time in milliseconds"), audioIn(3, "gate, high above 0"),
                         audioOut(4, "output")});
    // The list has a real "none": a value outside 0 to 2 is not read as one of the directions, so
    // no pulse comes.
    add(L"VK_ZXDet", {audioIn(0, "signal"),
                      listIn(1, "crossing direction",
                             {{"0", "rising"}, {"1", "falling"}, {"2", "both"}, {"other", "none"}}),
                      audioOut(2, "pulse at each crossing")});
    add(L"VK_BlockSize", {intOut(0, "the host's block size")});
    // Times a and b are read in the unit chosen on pin 2: an a of 48 is 48 ms under unit 0 and 48
    // samples under any other. The modes share the two time pins; the clock needs both, one for
    // each half of its cycle.
    add(L"VK_DSPTimer", {boolIn(0, "trigger"),
                         listIn(1, "mode",
                                {{"0", "on-delay"},
                                 {"1", "off-delay"},
                                 {"2", "one-shot on rise"},
                                 {"3", "one-shot on fall"},
                                 {"4", "toggle"},
                                 {"5", "clock"},
                                 {"other", "triggers ignored"}}),
                         listIn(2, "time unit", {{"0", "milliseconds"}, {"other", "samples"}}),
                         intIn(3, "time a: delay, clock high time"),
                         intIn(4, "time b: pulse, clock low time"), boolOut(5, "output")});
    {
        // The reference is kept inside a block of its own, so it is out of scope before the next
        // add() can move the entry it refers to.
        auto& scope =
            add(L"VK_Oscilloscope", {audioIn(0, "x input"), audioIn(1, "y input"),
                                     listIn(2, "mode", {{"0", "sweep"}, {"other", "x against y"}}),
                                     floatIn(3, "sweep frequency in hz"),
                                     boolIn(4, "clear the trace"), blobOut(5, "point frames")});
        // The ids written on the pins have to fit together: 0 for the frames, 1 to 5 from
        // scopeColours, then 6 onward for the pins pushed one by one.
        scope.guiPins = concat({blobIn(0, "point frames")}, scopeColours);
        scope.guiPins.push_back(floatIn(6, "horizontal divisions, 0 to 20"));
        scope.guiPins.push_back(floatIn(7, "vertical divisions, 0 to 20"));
        scope.guiPins.push_back(floatIn(8, "persistence"));
        // Audio pin 5 feeds graphical pin 0; both carry the point frames. The link names bare ids,
        // so it must be changed along with either pin. VK_Oscilloscope2 has no clear pin, which is
        // why its link starts from 4.
        scope.gui.links = {{5, 0}};
        // Persistence: a trace of about 2000 points, so a frame fades out over the next one.
        scope.gui.initialValues[8] = floatBytes(200.0f);
    }
    {
        // Close to the first scope, but its graphical ids are not interchangeable with it: id 8 is
        // the trail fraction here and the persistence there, and the divisions move from 6 and 7
        // to 9 and 10. An initial value copied from one scope to the other would land on a pin
        // with a different role.
        auto& scope = add(L"VK_Oscilloscope2",
                          {audioIn(0, "x input"), audioIn(1, "y input"),
                           listIn(2, "mode", {{"0", "sweep"}, {"other", "x against y"}}),
                           floatIn(3, "sweep frequency in hz"), blobOut(4, "point frames")});
        scope.guiPins = concat({blobIn(0, "point frames")}, scopeColours);
        scope.guiPins.push_back(intIn(6, "line width"));
        scope.guiPins.push_back(boolIn(7, "draw all segments, not only rightward"));
        scope.guiPins.push_back(floatIn(8, "trail: fraction of the frame that fades"));
        scope.guiPins.push_back(floatIn(9, "horizontal divisions, 0 to 20"));
        scope.guiPins.push_back(floatIn(10, "vertical divisions, 0 to 20"));
        scope.gui.links = {{4, 0}};
        // Line width 1, trail over the whole frame.
        scope.gui.initialValues[6] = intBytes(1);
        scope.gui.initialValues[8] = floatBytes(1.0f);
    }
    // The hold pin takes graphical id 0 and the four colours follow as 1 to 4. No link is set,
    // because the chart's data reaches the drawing half as messages and not through a pin.
    add(L"VK_Plotter", {audioIn(0, "signal"), floatIn(1, "period in milliseconds, one column each"),
                        floatIn(2, "range in volts, the level at the top edge")})
        .guiPins = concat({boolIn(0, "hold: freeze the chart")},
                          colourPins({"background top", "background bottom", "trace", "grid"}));

    // Audio-rate math: 1.0 is 10 v, angles 1 v per unit.
    const auto angleUnit = [](int32_t id) { return listIn(id, "angle unit", kAngleUnit); };
    // At 1 v per unit, 90 degrees is 90 v and reads 9.0 on the pin; with the unit set to turns, a
    // quarter turn is 0.25 v and reads 0.025.
    add(L"VK_AudioCos", {audioIn(0, "angle"), angleUnit(1), audioOut(2, "cosine")});
    add(L"VK_AudioSin", {audioIn(0, "angle"), angleUnit(1), audioOut(2, "sine")});
    add(L"VK_AudioExp", {audioIn(0, "exponent x"), listIn(1, "base", kBase),
                         listIn(2, "precision", kPrecision), audioOut(3, "base to the power x")});
    add(L"VK_AudioRound",
        {audioIn(0, "x"), listIn(1, "rounding", kRounding), audioOut(2, "rounded x")});
    add(L"VK_AudioFrac", {audioIn(0, "x"), audioOut(1, "fractional part of x")});
    // The range ends are audio inputs, so they may move from sample to sample. An x halfway
    // between the input ends gives the middle of the output range. Equal input ends leave nothing
    // to divide by, which a grant near the end of this function excuses.
    add(L"VK_AudioRngScal",
        {audioIn(0, "x"), audioIn(1, "input range start"), audioIn(2, "input range end"),
         audioIn(3, "output range start"), audioIn(4, "output range end"),
         audioOut(5, "x mapped to the output range")});
    add(L"VK_AudioLog", {audioIn(0, "x"), listIn(1, "base", kBase),
                         listIn(2, "precision", kPrecision), audioOut(3, "logarithm of x")});
    add(L"VK_AudioMax", {audioIn(0, "a"), audioIn(1, "b"), listIn(2, "comparison", kComparison),
                         audioOut(3, "larger of a and b")});
    add(L"VK_AudioMin", {audioIn(0, "a"), audioIn(1, "b"), listIn(2, "comparison", kComparison),
                         audioOut(3, "smaller of a and b")});
    // This list is not kPrecision: 1 means polynomial here and accurate there, and the double
    // version needs a value other than 0 and 1.
    add(L"VK_AudioPow",
        {audioIn(0, "base a"), audioIn(1, "exponent b"),
         listIn(2, "precision", {{"0", "fast"}, {"1", "polynomial"}, {"other", "double"}}),
         audioOut(3, "a to the power b")});
    add(L"VK_AudioSqrt", {audioIn(0, "x"), audioOut(1, "square root of x")});
    // With r = 1.0, an x of 1.25 comes out as 0.25.
    add(L"VK_AudioWrap",
        {audioIn(0, "x"), audioIn(1, "range r"), audioOut(2, "x wrapped into 0 ... r")});
    // Both limit pins exist in each mode, but the list may switch one off. With limits 0 and 0.5,
    // an x of 0.9 passes unchanged under "low limit only" and becomes 0.5 under the other two.
    add(L"VK_AudioClip", {audioIn(0, "x"), audioIn(1, "low limit"), audioIn(2, "high limit"),
                          listIn(3, "limits", kLimits), audioOut(4, "clipped x")});
    add(L"VK_AudioP2C", {audioIn(0, "radius"), audioIn(1, "angle"), angleUnit(2), audioOut(3, "x"),
                         audioOut(4, "y")});
    add(L"VK_AudioC2P", {audioIn(0, "x"), audioIn(1, "y"), angleUnit(2), audioOut(3, "radius"),
                         audioOut(4, "angle, 0 to 1 turn")});
    add(L"VK_AudioRadius", {audioIn(0, "x"), audioIn(1, "y"), audioOut(2, "radius")});
    add(L"VK_AudioAngle",
        {audioIn(0, "x"), audioIn(1, "y"), angleUnit(2), audioOut(3, "angle, 0 to 1 turn")});

    // Float math.
    add(L"VK_BoolInverter", {boolIn(0, "input"), boolOut(1, "negated input")});
    // Serves the entries that have just two inputs called a and b. Those whose inputs need other
    // names, or that have a list pin besides, are written out with add().
    const auto binaryFloat = [&](std::wstring identifier, std::string result) {
        add(std::move(identifier), {floatIn(0, "a"), floatIn(1, "b"), floatOut(2, result)});
    };
    add(L"VK_FloatAbs", {floatIn(0, "x"), floatOut(1, "magnitude of x")});
    binaryFloat(L"VK_FloatAdd", "a + b");
    add(L"VK_FloatCos", {floatIn(0, "angle"), angleUnit(1), floatOut(2, "cosine")});
    add(L"VK_FloatSin", {floatIn(0, "angle"), angleUnit(1), floatOut(2, "sine")});
    add(L"VK_FloatDiv", {floatIn(0, "dividend a"), floatIn(1, "divisor b"), floatOut(2, "a / b")});
    add(L"VK_FloatExp",
        {floatIn(0, "exponent x"), listIn(1, "base", kBase), floatOut(2, "base to the power x")});
    add(L"VK_FloatRound",
        {floatIn(0, "x"), listIn(1, "rounding", kRounding), floatOut(2, "rounded x")});
    add(L"VK_FloatFrac", {floatIn(0, "x"), floatOut(1, "x less its whole part")});
    add(L"VK_FloatInvert", {floatIn(0, "x"), floatOut(1, "-x")});
    add(L"VK_FloatRngScal", {floatIn(0, "x"), floatIn(1, "input low"), floatIn(2, "input high"),
                             floatIn(3, "output low"), floatIn(4, "output high"),
                             floatOut(5, "x mapped to the output range")});
    add(L"VK_FloatLog", {floatIn(0, "x"), listIn(1, "base", kBase), floatOut(2, "logarithm of x")});
    add(L"VK_FloatMax", {floatIn(0, "a"), floatIn(1, "b"), listIn(2, "comparison", kComparison),
                         floatOut(3, "larger of a and b")});
    add(L"VK_FloatMin", {floatIn(0, "a"), floatIn(1, "b"), listIn(2, "comparison", kComparison),
                         floatOut(3, "smaller of a and b")});
    binaryFloat(L"VK_FloatMul", "a * b");
    add(L"VK_FloatPow",
        {floatIn(0, "base a"), floatIn(1, "exponent b"), floatOut(2, "a to the power b")});
    add(L"VK_FloatSqrt", {floatIn(0, "x"), floatOut(1, "square root of x")});
    binaryFloat(L"VK_FloatSub", "a - b");
    add(L"VK_FloatWrap",
        {floatIn(0, "x"), floatIn(1, "range r"), floatOut(2, "x wrapped into 0 ... r")});
    add(L"VK_FloatClip", {floatIn(0, "x"), floatIn(1, "low limit"), floatIn(2, "high limit"),
                          listIn(3, "limits", kLimits), floatOut(4, "clipped x")});
    add(L"VK_FloatC2P", {floatIn(0, "x"), floatIn(1, "y"), angleUnit(2), floatOut(3, "radius"),
                         floatOut(4, "angle")});
    add(L"VK_FloatP2C", {floatIn(0, "radius"), floatIn(1, "angle"), angleUnit(2), floatOut(3, "x"),
                         floatOut(4, "y")});
    add(L"VK_FloatRadius", {floatIn(0, "x"), floatIn(1, "y"), floatOut(2, "radius")});
    add(L"VK_FloatAngle", {floatIn(0, "x"), floatIn(1, "y"), angleUnit(2), floatOut(3, "angle")});

    // Integer math and logic.
    const auto binaryInt = [&](std::wstring identifier, std::string result) {
        add(std::move(identifier), {intIn(0, "a"), intIn(1, "b"), intOut(2, result)});
    };
    add(L"VK_IntAbs", {intIn(0, "x"), intOut(1, "magnitude of x")});
    // Wrapping means that the largest integer plus 1 gives the smallest, so a sum past the range
    // is a defined result and not an error.
    binaryInt(L"VK_IntAdd", "a + b, wrapping");
    // -7 / 2 gives -3, not -4, and the 0 divisor has a result of its own, so a host can send one
    // without expecting a failure.
    add(L"VK_IntDiv", {intIn(0, "dividend a"), intIn(1, "divisor b"),
                       intOut(2, "a / b toward zero, 0 when b is 0")});
    // The smallest integer has no positive counterpart, so it comes back unchanged.
    add(L"VK_IntInvert", {intIn(0, "x"), intOut(1, "-x, wrapping")});
    add(L"VK_IntMax", {intIn(0, "a"), intIn(1, "b"), listIn(2, "comparison", kComparison),
                       intOut(3, "larger of a and b")});
    add(L"VK_IntMin", {intIn(0, "a"), intIn(1, "b"), listIn(2, "comparison", kComparison),
                       intOut(3, "smaller of a and b")});
    binaryInt(L"VK_IntMul", "a * b, wrapping");
    binaryInt(L"VK_IntSub", "a - b, wrapping");
    // The result stays at 0 or above for a negative x as well: -1 with r = 5 gives 4, where the
    // C++ remainder would be -1.
    add(L"VK_IntWrap", {intIn(0, "x"), intIn(1, "range r"), intOut(2, "x modulo r, 0 ... r - 1")});
    add(L"VK_IntClip", {intIn(0, "x"), intIn(1, "low limit"), intIn(2, "high limit"),
                        listIn(3, "limits", kLimits), intOut(4, "clipped x")});
    add(L"VK_IntLogic",
        {intIn(0, "a"), intIn(1, "b"),
         listIn(2, "bitwise operation", {{"0", "and"}, {"1", "or"}, {"other", "exclusive or"}}),
         intOut(3, "result")});
    // The input has the integer type although the identifier speaks of a list, so the host must
    // send it as an integer value.
    add(L"VK_List2Int", {intIn(0, "integer"), intOut(1, "the same integer")});
    // The fixed pins take ids 0 to 2, so gate inputs start at 3. They are counted by their place
    // in the host's list and not by type: whatever stands after the third place counts as a gate
    // input.
    add(L"VK_LogicGate", {listIn(0, "gate", {{"0", "and"}, {"other", "or"}}),
                          boolIn(1, "invert the result"), boolOut(2, "gate output")})
        .extraPins = ExtraPins{3, mp::kDirectionIn, mp::kTypeBool, "gate input",
                               "one per pin of the host's pin list after the third"};
    // The fixed pins are all outputs, so the audio inputs in the host's list are just the extra
    // pins, the first with id 4. Their numbers are sent as audio levels, 0.1 each, so input number
    // 3 reads 0.3.
    add(L"VK_MinMaxIndex",
        {audioOut(0, "minimum of the inputs"), audioOut(1, "number of its input, 0.1 each"),
         audioOut(2, "maximum of the inputs"), audioOut(3, "number of its input, 0.1 each")})
        .extraPins = ExtraPins{4, mp::kDirectionIn, mp::kTypeAudio, "compared input",
                               "one per audio input of the host's pin list, its id its position"};
    // With limits 0 and 1.0, an input of 1.25 gives 1.0 when clipped and 0.75 when folded back.
    add(L"VK_RngClp",
        {audioIn(0, "signal"), audioIn(1, "low limit"), audioIn(2, "high limit"),
         listIn(3, "mode", {{"0", "clip"}, {"other", "fold back"}}), audioOut(4, "result")});
    add(L"VK_MinMax", {audioIn(0, "signal"), boolIn(1, "reset to 0"),
                       audioOut(2, "running minimum"), audioOut(3, "running maximum")});
    add(L"VK_SignSplit", {audioIn(0, "signal"), boolIn(1, "negate the negative part"),
                          audioOut(2, "positive part"), audioOut(3, "negative part")});
    // The sample text stands for three bytes: 10, 255 and 16. The size of the blob follows the
    // text, which is why this module gets allocation grants below.
    add(L"VK_Text2Blob", {textIn(0, "hex bytes, e.g. 0a ff 10"), blobOut(1, "the bytes")});
    // A level of 1.0 is 10 v, or 0 db, and reads 0 on the output; -20 db reads -2.0 and stands for
    // 1 v, a level of 0.1. The float pair below uses plain numbers instead: -20 for the decibels
    // and 1 for the volts.
    add(L"VK_V2dB_Audio",
        {audioIn(0, "level, 1.0 is 10 v"), audioOut(1, "decibels to 10 v, 0.1 per db")});
    add(L"VK_dB2V_Audio",
        {audioIn(0, "decibels to 10 v, 0.1 per db"), audioOut(1, "level, 1.0 is 10 v")});
    add(L"VK_dB2V_Float", {floatIn(0, "decibels to 10 v"), floatOut(1, "level in volts")});
    add(L"VK_V2dB_Float", {floatIn(0, "level in volts"), floatOut(1, "decibels to 10 v")});

    // Signal processing and generators.
    add(L"VK_CombFlt", {audioIn(0, "signal"), audioIn(1, "delay: 1 v per sample, or per khz"),
                        listIn(2, "delay mode", {{"1", "frequency"}, {"other", "samples"}}),
                        audioIn(3, "mix of the delayed signal"), audioOut(4, "filter output")});
    add(L"VK_DCBlocker",
        {audioIn(0, "signal"), floatIn(1, "pole, 0 to 1"), audioOut(2, "signal without dc")});
    // A hold rate of 0 switches the holding off, which leaves only the bit depth at work.
    add(L"VK_Crusher", {audioIn(0, "signal"), floatIn(1, "hold rate in hz, 0 every sample"),
                        intIn(2, "bits, 1 to 32"), audioOut(3, "crushed signal")});
    add(L"VK_FracDelay", {audioIn(0, "signal"), floatIn(1, "delay in samples, 0 to 5000"),
                          audioOut(2, "delayed signal")});
    // The two lists combine into four behaviours. Take polarity 1, samples a, b, c, d and a
    // control of 1, 1, 0, 0: the freeze begins at c, capture 1 goes on giving b, and the other
    // capture choice gives c.
    add(L"VK_Freezer", {audioIn(0, "signal"), audioIn(1, "freeze control"),
                        listIn(2, "polarity",
                               {{"1", "pass while the control is above 0"},
                                {"other", "pass while the control is 0 or below"}}),
                        listIn(3, "capture",
                               {{"1", "hold the sample before the freeze"},
                                {"other", "hold the first frozen sample"}}),
                        audioOut(4, "output")});
    // At 1 v per second, a glide time of 0.5 s reads 0.05 on pin 1. The jump input is an audio
    // signal read against a level, so it can be switched at a chosen sample.
    add(L"VK_Glider",
        {audioIn(0, "input"), audioIn(1, "glide time, 1 v per second"), listIn(2, "law", kGlideLaw),
         audioIn(3, "jump at once, at 0.5 and above"), audioOut(4, "output")});
    // The split into rise and fall time moves the later pins up by one against VK_Glider: the law
    // is pin 3 here and pin 2 there.
    add(L"VK_Glider2", {audioIn(0, "input"), audioIn(1, "rise time, 1 v per second"),
                        audioIn(2, "fall time, 1 v per second"), listIn(3, "law", kGlideLaw),
                        audioIn(4, "jump at once, at 0.5 and above"), audioOut(5, "output")});
    add(L"VK_Haas", {audioIn(0, "signal"), floatIn(1, "position, -5 to 5"),
                     audioOut(2, "left output"), audioOut(3, "right output")});
    // In the octave mode 0.4 on the pitch pin is 4 v, or 220 hz, and 0.5 is an octave higher, 440
    // hz. The same 0.5 is a period of 5 samples in the period mode and 5 khz in the remaining one,
    // so a pitch signal must be chosen together with the mode.
    add(L"VK_DiracOsc",
        {boolIn(0, "on"), audioIn(1, "amplitude"),
         listIn(2, "amplitude scaling", {{"1", "times half the period"}, {"other", "none"}}),
         audioIn(3, "pitch"),
         listIn(4, "pitch mode",
                {{"1", "volts per octave, 4 v is 220 hz"},
                 {"2 or more", "period, 1 v per sample"},
                 {"other", "1 v per khz"}}),
         boolIn(5, "band-limited"), boolIn(6, "remove dc"), audioOut(7, "impulses")});
    // Delay and report are separate: with pin 2 false the signal is still delayed, but the host is
    // not told.
    add(L"VK_Latency", {audioIn(0, "signal"), intIn(1, "delay in samples, 0 to 8191"),
                        boolIn(2, "report the delay as latency"), audioOut(3, "delayed signal")});
    // The reverse of VK_Latency: it reports a latency without delaying the signal. The list
    // decides which of pins 1 and 2 counts; at 48 khz, 10 in milliseconds stands for 480 samples.
    add(L"VK_RepLat", {audioIn(0, "signal"), intIn(1, "latency in samples"),
                       floatIn(2, "latency in milliseconds"),
                       listIn(3, "latency unit", {{"0", "samples"}, {"other", "milliseconds"}}),
                       audioOut(4, "the signal, unchanged")});
    add(L"VK_Morph1D", {audioIn(0, "position, 0 to 1 along the inputs"), listIn(1, "curve", kCurve),
                        audioOut(2, "mix")})
        .extraPins = ExtraPins{3, mp::kDirectionIn, mp::kTypeAudio, "mixed input",
                               "one per pin of the host's pin list after the third"};
    // The inputs lie on a circle and not on a line as in VK_Morph1D, so angle 1 meets angle 0
    // again and the last input is a neighbour of the first. The added focus pin moves the extra
    // pins to start at id 4.
    add(L"VK_Morph2D", {audioIn(0, "angle, 0 to 1 around the inputs"),
                        audioIn(1, "focus: 0 equal mix, 1 crossfade"), listIn(2, "curve", kCurve),
                        audioOut(3, "mix")})
        .extraPins = ExtraPins{4, mp::kDirectionIn, mp::kTypeAudio, "mixed input",
                               "one per pin of the host's pin list after the fourth"};
    // A k of 10 gives grains and a latency of 1024 samples. Values outside the range are pulled
    // in: 3 acts as 5, or 32 samples, and 14 as 12, or 4096 samples. The latency therefore depends
    // on a pin and changes with it.
    add(L"VK_PitchShifter", {listIn(0, "window exponent k",
                                    {{"5 ... 12", "grains of 2^k samples, 2^k samples latency"},
                                     {"other", "below 5 as 5, above 12 as 12"}}),
                             boolIn(1, "quality: cubic, anti-aliased"), audioIn(2, "signal"),
                             audioIn(3, "pitch, 0.1 per octave"), audioOut(4, "shifted signal")});
    // Noise needs both pin 1 on and a seed other than 0. HostedInstance sends zero values to unset
    // control inputs in the first block, so a run that queues neither hears no noise.
    add(L"VK_NoiseGen", {listIn(0, "colour", {{"0", "white"}, {"other", "pink"}}), boolIn(1, "on"),
                         intIn(2, "seed, 0 gives a constant"), audioOut(3, "noise")});
    add(L"VK_RandomFloatDSP", {boolIn(0, "trigger: draws when true"), floatIn(1, "minimum"),
                               floatIn(2, "maximum"), floatOut(3, "drawn value")});
    add(L"VK_RandomIntDSP",
        {boolIn(0, "trigger: draws when true"), intIn(1, "minimum"), intIn(2, "maximum"),
         boolIn(3, "no repeat"), intOut(4, "drawn value")});
    add(L"VK_RandomVolts", {boolIn(0, "trigger: draws when true"), floatIn(1, "minimum in volts"),
                            floatIn(2, "maximum in volts"), audioOut(3, "drawn value, held")});
    // A float32 sample takes four bytes, so a response of 256 samples is a blob of 1024 bytes.
    add(L"VK_ShortConv", {audioIn(0, "signal"), blobIn(1, "impulse response, float32 samples"),
                          audioOut(2, "convolved signal")});
    add(L"VK_Averaging",
        {audioIn(0, "signal"), boolIn(1, "reset"), audioOut(2, "mean since the reset")});
    add(L"VK_CenterClip", {audioIn(0, "signal"), audioIn(1, "threshold"),
                           audioOut(2, "signal, 0 where below the threshold")});
    add(L"VK_Derivator", {audioIn(0, "signal"), audioOut(1, "difference to the sample before")});
    add(L"VK_Integrator",
        {audioIn(0, "signal"), audioIn(1, "leak factor"), audioOut(2, "leaky integral")});
    // A pitch input of 0.5 is 5 v: a loop of 5 samples, or 5 khz when pin 3 is 1. Pin 13 acts on
    // exactly 1, so 0.99 does not clear.
    add(L"VK_DWG",
        {boolIn(0, "enable"), audioIn(1, "excitation"), audioIn(2, "pitch"),
         listIn(3, "pitch mode",
                {{"1", "frequency, 1 v per khz"}, {"other", "loop length, 1 v per sample"}}),
         boolIn(4, "smooth length changes"), audioIn(5, "gate"), audioIn(6, "feedback"),
         floatIn(7, "release"), boolIn(8, "feedback scaling: decay independent of pitch"),
         audioIn(9, "damping"), boolIn(10, "pitch correction"), boolIn(11, "second line"),
         floatIn(12, "dc-block amount"), floatIn(13, "clear, when set to exactly 1"),
         audioOut(14, "output")});

    // What particular modules are designed to do that the host's checks would otherwise call a
    // fault, each with its reason.
    const auto allow = [&](const std::wstring& identifier, Grant grant, std::string reason,
                           AudioCall call = AudioCall::runner) {
        // The first entry with this identifier takes the grant. An identifier that add() has not
        // entered takes none, and nothing reports it, so the calls below must follow the add() of
        // their module and spell its name the same way. The reason is moved at most once, since
        // the return follows at once.
        for (ModuleDescription& description : d) {
            if (description.identifier == identifier) {
                description.allowances.push_back({grant, std::move(reason), call});
                return;
            }
        }
    };
    // Two instances given the same input still draw different numbers, so comparing them sample by
    // sample would fail without this grant.
    allow(L"VK_NoiseGen", Grant::seededPerInstance,
          "each instance seeds its generator differently, so only what does not depend on the "
          "drawn numbers is compared");
    allow(L"VK_RandomFloatDSP", Grant::seededPerInstance,
          "each instance seeds its generator differently");
    allow(L"VK_RandomIntDSP", Grant::seededPerInstance,
          "each instance seeds its generator differently");
    allow(L"VK_RandomVolts", Grant::seededPerInstance,
          "each instance seeds its generator differently");
    // An allocation grant names the call kind it covers, because HostedInstance counts allocations
    // per kind. Kinds without a grant stay unexcused, among them this module's process routine.
    allow(L"VK_Text2Blob", Grant::allocates, "the text pin keeps its value by copy",
          AudioCall::textValue);
    allow(L"VK_Text2Blob", Grant::allocates,
          "the handler parses into a temporary buffer of the text's length on each call, and the "
          "output blob takes a new size",
          AudioCall::pinHandler);
    // The same allocation needs a second grant: callEntered() files a handler call under this kind
    // while rateChangedSinceHandler_ is set, and under pinHandler otherwise.
    allow(L"VK_Text2Blob", Grant::allocates,
          "the handler parses into a temporary buffer of the text's length on each call, and the "
          "output blob takes a new size",
          AudioCall::pinHandlerAfterRateChange);
    allow(L"VK_ShortConv", Grant::allocates, "the impulse response blob is copied by value",
          AudioCall::blobValue);
    allow(L"VK_AudioExp", Grant::nonFiniteOnFiniteInput,
          "2^x overflows to infinity for large finite x, as the exponential's saturation says");
    allow(L"VK_AudioLog", Grant::nonFiniteOnFiniteInput,
          "the logarithm of 0 is minus infinity and of a negative number NaN");
    allow(L"VK_AudioPow", Grant::nonFiniteOnFiniteInput,
          "powers overflow, and negative bases with fractional exponents give NaN");
    allow(L"VK_V2dB_Audio", Grant::nonFiniteOnFiniteInput,
          "0 V is minus infinity decibels, and a negative level has no decibel value");
    allow(L"VK_dB2V_Audio", Grant::nonFiniteOnFiniteInput,
          "a large decibel value overflows the volts to infinity");
    allow(L"VK_BlockSize", Grant::valuesDependOnBlockSize,
          "the module reports the host's block size, which is what it is for");
    // The announcement depends on where a piece ends, so the same signal cut into other pieces can
    // have it at another sample.
    allow(L"VK_OFFDelay", Grant::announcementsAtPieceEnds,
          "the static announcement falls on the sample after the piece whose last sample took A");
    allow(L"VK_ZXDet", Grant::announcementsAtPieceEnds,
          "the static announcement falls on the sample after the piece that gave no pulse");
    allow(L"VK_CombFlt", Grant::samplesSettlePerPiece,
          "the settle test runs once per call, after the whole piece, and silence follows it");
    allow(L"VK_FracDelay", Grant::samplesSettlePerPiece,
          "the settle test runs once per call and the static announcement falls after the piece");
    allow(L"VK_DWG", Grant::samplesSettlePerPiece,
          "the quiet test runs after the samples of each call, and silence follows it");
    // postToGui() stamps messages with blockStart_, and reportLatency() does the same for latency
    // reports. Something sent at sample 100 is stamped 0 with blocks of 128 and 64 with blocks of
    // 64, so times from runs with different block sizes do not match.
    allow(L"VK_Plotter", Grant::hostStampedTimes,
          "its messages to the drawing half carry no sample position; the host stamps a block's "
          "start");
    allow(L"VK_Latency", Grant::hostStampedTimes,
          "latency reports carry no sample position; the host stamps a block's start");
    allow(L"VK_RepLat", Grant::hostStampedTimes,
          "latency reports carry no sample position; the host stamps a block's start");
    allow(L"VK_PitchShifter", Grant::hostStampedTimes,
          "latency reports carry no sample position; the host stamps a block's start");
    // After requestSleep() with honourSleep on, processBlock() skips the plug-in until an event or
    // a message is queued, so output still due in that time is not computed.
    allow(L"VK_PC2Trig", Grant::sleepCutsResult,
          "a pulse longer than one host block after the pin change is cut by sleep and goes on "
          "when the host next runs the module");
    allow(L"VK_Glider", Grant::sleepsWithOutputStreaming,
          "once settled it is free to sleep; a later run start announces the output streaming "
          "while the output holds its value");
    allow(L"VK_Glider2", Grant::sleepsWithOutputStreaming,
          "once settled it is free to sleep; a later run start announces the output streaming "
          "while the output holds its value");
    allow(L"VK_MemoryReset", Grant::sleepsWithOutputStreaming,
          "at the end of each call with no input streaming it is free to sleep, whatever its "
          "output announces");
    allow(L"VK_MemoryReset2", Grant::sleepsWithOutputStreaming,
          "at the end of each call with no input streaming it is free to sleep, whatever its "
          "output announces");
    // Separate from the grant above: that one is about an output still announced as streaming
    // during sleep, this one about a result that sleep leaves unfinished.
    allow(L"VK_MemoryReset", Grant::sleepCutsResult,
          "free to sleep one host block after any call with no input streaming, it may sleep "
          "before its output has followed the routed input or announced it");
    allow(L"VK_MemoryReset2", Grant::sleepCutsResult,
          "free to sleep one host block after any call with no input streaming, it may sleep "
          "before its output has followed the routed input or announced it");
    // Excuses values that change on an output announced as static, where a reader of the
    // announcement would expect the last value to hold.
    allow(L"VK_Crusher", Grant::staticOutputMayMove,
          "after the input stops the routine keeps holding or sampling the static value, and a new "
          "bit depth re-quantises it, while the output stays announced static");
    allow(L"VK_Crusher", Grant::sleepCutsResult,
          "a hold tick still due when the module is let sleep one host block after the input "
          "stopped never comes");
    allow(L"VK_PitchShifter", Grant::staticOutputMayMove,
          "the run start announces the output static while the shifter goes on computing");
    allow(L"VK_PitchShifter", Grant::sleepCutsResult,
          "announced static by a run start, it is let sleep while its grains still sound");
    allow(L"VK_Haas", Grant::samplesSettlePerPiece,
          "a finished glide hands over to the steady routine only at the end of its piece, so the "
          "rest of that piece is read as gliding and the countdown to the static announcement "
          "starts after it");
    allow(L"VK_DiracOsc", Grant::nonFiniteOnFiniteInput,
          "with amplitude scaling a frequency of 0 or below multiplies the amplitude by an "
          "infinite period, infinite or NaN for amplitude 0");
    allow(L"VK_CombFlt", Grant::nonFiniteOnFiniteInput,
          "with the mix at its limits the loop gain reaches 1, and a delay that changes every "
          "sample lets the loop with its allpass interpolator grow without bound");
    allow(L"VK_AudioRngScal", Grant::nonFiniteOnFiniteInput,
          "an empty input range divides by zero");
    allow(L"VK_AudioWrap", Grant::nonFiniteOnFiniteInput, "an empty range divides by zero");
    allow(L"VK_MinMaxIndex", Grant::sleepsWithOutputStreaming,
          "when no input streams it may sleep once the countdown restarted by its static "
          "announcements is spent, whatever its outputs announce");
    // Covers the rate-change kind alone; an allocation in a handler call at an unchanged rate is
    // still counted without an excuse.
    allow(L"VK_Oscilloscope", Grant::allocates,
          "the frame buffer is sized in the handler when the sample rate changes",
          AudioCall::pinHandlerAfterRateChange);
    allow(L"VK_Oscilloscope2", Grant::allocates,
          "the frame buffer is sized in the handler when the sample rate changes",
          AudioCall::pinHandlerAfterRateChange);
    return d;
}

}  // namespace

// Built once, at the first call, and kept to the end of the program, so references and pointers
// into it stay valid. Make that first call from main() onward and not from a static initialiser in
// another source file: the choice lists above are set up at program start, and their order against
// other files is not fixed.
const std::vector<ModuleDescription>& moduleDescriptions() {
    static const std::vector<ModuleDescription> descriptions = buildDescriptions();
    return descriptions;
}

// A linear search for the exact identifier, case included. Answers null for an unknown module, so
// callers must test the result before use; the pointer leads into the static table and must not be
// deleted.
const ModuleDescription* moduleDescription(const std::wstring& identifier) {
    for (const ModuleDescription& description : moduleDescriptions()) {
        if (description.identifier == identifier) return &description;
    }
    return nullptr;
}

// The pointer leads into the list passed in, so it lasts only as long as that list, unchanged; do
// not pass a temporary. Extra pins are not in the fixed lists: looking up id 5 of
// VK_MIDISwitch1Many gives null, and the caller has to turn to extraPins.
const PinRole* findPin(const std::vector<PinRole>& pins, int32_t pinId) {
    for (const PinRole& role : pins) {
        if (role.id == pinId) return &role;
    }
    return nullptr;
}

// Folds a module's grants into flags and drops the reasons, which stay readable in the
// description. VK_CombFlt, with two grants, comes out with samplesSettlePerPiece and
// nonFiniteOnFiniteInput set.
ModuleAllowances allowancesFor(const std::wstring& identifier) {
    ModuleAllowances allowances;
    const ModuleDescription* description = moduleDescription(identifier);
    // An unknown module is treated like one without grants: it gets the defaults, not an error.
    if (description == nullptr) return allowances;
    for (const Allowance& row : description->allowances) {
        // No default branch: a new Grant needs its own case here, or allow() will store it without
        // any effect on this result.
        switch (row.grant) {
            case Grant::seededPerInstance:
                allowances.seededPerInstance = true;
                break;
            case Grant::allocates:
                // A list and not a flag, as one module may be excused for several call kinds;
                // VK_Text2Blob collects three, in the order of the allow() calls.
                allowances.allocatingCalls.push_back(row.call);
                break;
            case Grant::nonFiniteOnFiniteInput:
                allowances.nonFiniteOnFiniteInput = true;
                break;
            case Grant::valuesDependOnBlockSize:
                allowances.valuesDependOnBlockSize = true;
                break;
            case Grant::announcementsAtPieceEnds:
                allowances.announcementsAtPieceEnds = true;
                break;
            case Grant::samplesSettlePerPiece:
                allowances.samplesSettlePerPiece = true;
                break;
            case Grant::hostStampedTimes:
                allowances.hostStampedTimes = true;
                break;
            case Grant::sleepCutsResult:
                allowances.sleepCutsResult = true;
                break;
            case Grant::sleepsWithOutputStreaming:
                allowances.sleepsWithOutputStreaming = true;
                break;
            case Grant::staticOutputMayMove:
                allowances.staticOutputMayMove = true;
                break;
        }
    }
    return allowances;
}

// Returns a copy, so the caller may change links or initial values without touching the table. An
// unknown module, and one for which nothing was set, both give an empty description.
GuiDescription guiDescription(const std::wstring& identifier) {
    const ModuleDescription* description = moduleDescription(identifier);
    return description != nullptr ? description->gui : GuiDescription{};
}

}  // namespace host
