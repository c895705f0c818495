/*
 * Makes up the scripts that are played against a graphical half and puts them into words for a
 * report. A short-lived instance supplies the pin list, which can also travel as text through
 * serialise and parseGuiPins. generateGuiScript then builds fixed steps for round 0 and random
 * steps for every round, choosing values to suit the pin's type. Its choices come from one Random
 * passed by reference through the helpers, so adding, removing or reordering a draw changes the
 * rest of the script. describeGuiScript numbers the steps from 0, which matches the step index in
 * a fault.
 */
#include "validator/gui_script.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <sstream>

#include "host/session.h"
#include "sdk/events.h"
#include "validator/describe.h"
#include "validator/random_values.h"

namespace host::validator {

GuiPins probeGuiDirectly(const ModuleLibrary& library, const std::wstring& identifier) {
    // No drawing factory is passed and the half is not started; it is asked for its pins and
    // whether it draws, then destroyed on return.
    auto gui = GuiInstance::create(library, identifier, nullptr);
    return {gui->draws(), gui->pins()};
}

std::string serialise(const GuiPins& pins) {
    // A drawing half with pins 0 and 2 of types 3 and 5 becomes the lines "d 1", "p 0 3" and "p 2
    // 5". parseGuiPins reads this back, so the two must change together.
    std::string text = "d " + std::to_string(pins.draws ? 1 : 0) + "\n";
    for (const GuiInstance::Pin& pin : pins.pins) {
        text += "p " + std::to_string(pin.id) + " " + std::to_string(pin.dataType) + "\n";
    }
    return text;
}

GuiPins parseGuiPins(const std::string& text) {
    GuiPins pins;
    std::istringstream in(text);
    std::string tag;
    // Reads by whitespace, not by line. Empty text gives a half that does not draw and has no
    // pins.
    while (in >> tag) {
        if (tag == "d") {
            int draws = 0;
            in >> draws;
            pins.draws = draws != 0;
        } else {
            // Any tag other than "d" is taken as a pin, so a new kind of line needs its own branch
            // before this one.
            GuiInstance::Pin pin{0, 0};
            in >> pin.id >> pin.dataType;
            pins.pins.push_back(pin);
        }
    }
    return pins;
}

namespace {

std::vector<unsigned char> pointBytes(const std::vector<float>& coordinates) {
    // A coordinate takes 4 bytes and a point 8, in the machine's own byte order.
    std::vector<unsigned char> bytes(coordinates.size() * 4);
    // The data pointer of an empty vector may be null, which memcpy does not allow even for a size
    // of 0.
    if (!bytes.empty()) std::memcpy(bytes.data(), coordinates.data(), bytes.size());
    return bytes;
}

// Point frames as the oscilloscopes send them (pairs of floats), and what no audio half sends.
std::vector<unsigned char> randomFrame(Random& random) {
    // Of the eight rolls, 3 and 4 share the sine trace and 6 and 7 fall to the random blob, so
    // these two kinds come up twice as often as the others.
    switch (random.below(8)) {
        case 0:
            return {};
        case 1:
            // A braced list is evaluated left to right, so x is drawn before y with every
            // compiler. Plain function arguments would not promise that.
            return pointBytes({randomFloat(random), randomFloat(random)});
        case 2: {
            // Not a whole number of points.
            int64_t size = random.between(1, 40);
            // Sizes that would make whole points are moved off by one: 16 becomes 17 and 40
            // becomes 41.
            if (size % 8 == 0) ++size;
            std::vector<unsigned char> bytes(static_cast<size_t>(size));
            for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.next());
            return bytes;
        }
        case 3:
        case 4: {
            // A trace inside the view, of any length.
            const float amplitudes[] = {0.01f, 0.1f, 0.6f, 1.0f, 5.0f};
            const float amplitude = random.pick(amplitudes);
            // Three traces in ten are very short; the rest have at least 200 points, and 3000
            // points make 24000 bytes.
            const int64_t count =
                random.chance(0.3) ? random.between(2, 8) : random.between(200, 3000);
            const double turns = static_cast<double>(random.between(1, 7));
            std::vector<float> coordinates;
            for (int64_t i = 0; i < count; ++i) {
                const double phase = static_cast<double>(i) / static_cast<double>(count);
                // x sweeps from -amplitude to just short of +amplitude. With 4 points and
                // amplitude 1 the phases 0, 0.25, 0.5 and 0.75 give -1, -0.5, 0 and 0.5.
                coordinates.push_back(static_cast<float>((2.0 * phase - 1.0) * amplitude));
                coordinates.push_back(
                    static_cast<float>(std::sin(6.283185307179586 * turns * phase) * amplitude));
            }
            return pointBytes(coordinates);
        }
        case 5: {
            // Points far outside the view, NaN and infinities among ordinary ones.
            const int64_t count = random.between(2, 300);
            std::vector<float> coordinates;
            // Two coordinates per point, so the frame is made of whole points however odd its
            // values are.
            for (int64_t i = 0; i < 2 * count; ++i) {
                coordinates.push_back(random.chance(0.3) ? specialFloat(random)
                                                         : randomFloat(random));
            }
            return pointBytes(coordinates);
        }
        default:
            return randomBlob(random);
    }
}

std::vector<unsigned char> randomColourText(Random& random) {
    const wchar_t* forms[] = {
        L"",         L"FF00FFC0",    L"80000000", L"0x40ff8000", L"  ff102030",
        L"-1",       L"+FF",         L"#FF0000",  L"1FF00FFC0",  L"zz",
        L"0x",       L"0X",          L"00000000", L"FFFFFFFF",   L"ffffffffffffffffffffffff",
        L"\u00A0FF", L"-0x80000000", L"FF 00"};
    // Rolls 0 to 3 take a fixed form, 4 to 6 build a run of hex digits and 7 to 9 take free text.
    const uint32_t roll = random.below(10);
    if (roll < 4) return textBytes(random.pick(forms));
    if (roll < 7) {
        const char digits[] = "0123456789abcdefABCDEF";
        std::wstring text = random.chance(0.2) ? L"0x" : L"";
        // The length of 0 to 12 covers an empty text, a bare "0x" and more digits than 32 bits can
        // hold.
        for (int64_t n = random.between(0, 12); n > 0; --n) {
            // sizeof counts the terminating zero of the array, so 1 is taken off to keep it out of
            // the text.
            text.push_back(static_cast<wchar_t>(digits[random.below(sizeof digits - 1)]));
        }
        return textBytes(text);
    }
    return randomText(random);
}

std::vector<unsigned char> guiValueBytes(Random& random, int32_t dataType) {
    switch (dataType) {
        case mp::kTypeBlob:
            return randomFrame(random);
        case mp::kTypeText:
            return randomColourText(random);
        case mp::kTypeBool:
            // Deliberately not always a proper bool: a fifth of the values have the size of an
            // int. A tenth of the remainder, 8 in 100 overall, are one arbitrary byte, and the
            // other 72 are 0 or 1.
            if (random.chance(0.2)) return intBytes(static_cast<int32_t>(random.next()));
            if (random.chance(0.1)) return {static_cast<unsigned char>(random.next())};
            return {static_cast<unsigned char>(random.below(2))};
        case mp::kTypeInt:
        case mp::kTypeList:
            // Four values in ten come from -2 to 8, so small numbers on both sides of zero turn up
            // far more often than a wide random range would give.
            return intBytes(random.chance(0.4) ? static_cast<int32_t>(random.between(-2, 8))
                                               : randomInt(random, false));
        case mp::kTypeFloat:
            return floatBytes(random.chance(0.3) ? static_cast<float>(random.unit() * 25.0 - 2.0)
                                                 : randomFloat(random));
        default:
            return {};
    }
}

// A message as the plotter's audio half sends it (two floats), or any bytes of 0 to 64.
GuiStep randomMessage(Random& random) {
    GuiStep step;
    step.kind = GuiStep::Kind::message;
    const int32_t ids[] = {1, -1, std::numeric_limits<int32_t>::min(), 0x7FFF};
    // Seven messages in ten use id 0, the id of the fixed messages in round 0; the others use an
    // id from the list.
    step.pinId = random.chance(0.7) ? 0 : random.pick(ids);
    const uint32_t roll = random.below(10);
    if (roll < 3) {
        step.bytes = pointBytes({static_cast<float>(random.unit() * 4.0 - 2.0),
                                 static_cast<float>(random.unit() * 4.0 - 2.0)});
    } else if (roll < 6) {
        step.bytes = pointBytes({randomFloat(random), randomFloat(random)});
    } else {
        step.bytes.resize(random.between(0, 64));
        for (unsigned char& byte : step.bytes) byte = static_cast<unsigned char>(random.next());
    }
    return step;
}

// Also used for store and signal steps. The data type is kept in the step because
// describeGuiScript has no pin list to look it up in.
GuiStep setStep(const GuiInstance::Pin& pin, std::vector<unsigned char> bytes,
                GuiStep::Kind kind = GuiStep::Kind::set) {
    GuiStep step;
    step.kind = kind;
    step.pinId = pin.id;
    step.dataType = pin.dataType;
    step.bytes = std::move(bytes);
    return step;
}

GuiStep messageStep(int32_t id, std::vector<unsigned char> bytes) {
    GuiStep step;
    step.kind = GuiStep::Kind::message;
    step.pinId = id;
    step.bytes = std::move(bytes);
    return step;
}

GuiStep placeStep(const mp_gui::Rect& rect) {
    GuiStep step;
    step.kind = GuiStep::Kind::place;
    step.rect = rect;
    return step;
}

// The audio half over a random scenario long enough for a few oscilloscope frames (a frame is a
// thirtieth of a second) and plotter periods.
GuiStep audioStep(uint64_t seed, const std::wstring& identifier, int32_t round,
                  const PinProbe& probe) {
    GuiStep step;
    step.kind = GuiStep::Kind::audio;
    // The offset makes round 3 ask for scenario 100003 instead of 3. The fields below are
    // overridden afterwards, since generateScenario fills the whole scenario.
    step.audio = generateScenario(seed, identifier, 100000 + round, probe);
    step.audio.cutBlockSize = 0;
    step.audio.sleepless = false;
    step.audio.copies = 1;
    const auto frames = static_cast<int64_t>(step.audio.sampleRate * 0.1f);
    // The generated length is the lower bound, so it is raised to a tenth of a second but not cut.
    // At 48000 samples a second, 1000 becomes 4800 while 9000 stays. std::clamp requires that
    // lower bound to be no more than 40000.
    step.audio.length = std::clamp<int64_t>(frames, step.audio.length, 40000);
    return step;
}

}  // namespace

std::vector<GuiStep> generateGuiScript(uint64_t seed, const std::wstring& identifier, int32_t round,
                                       const GuiPins& pins, bool audioPart, const PinProbe& probe) {
    // Seed, identifier and round all feed the generator, so that modules and rounds sharing a seed
    // do not share a script.
    Random random(
        mix(seed ^ (mix(hashText(identifier) ^ 0x6D1ull) + static_cast<uint64_t>(round))));
    std::vector<GuiStep> steps;
    // These steps use no random draws. A drawing half with one blob pin gets 7 layouts of 1
    // placement, 6 frames and 6 messages, 91 steps in all, before the random ones.
    if (round == 0) {
        for (const mp_gui::Rect& rect : kGuiRects) {
            if (pins.draws) steps.push_back(placeStep(rect));
            for (const GuiInstance::Pin& pin : pins.pins) {
                if (pin.dataType == mp::kTypeBlob) {
                    steps.push_back(setStep(pin, {}));
                    steps.push_back(setStep(pin, pointBytes({0.0f, 0.0f})));
                    steps.push_back(setStep(pin, pointBytes({1e30f, -1e30f})));
                    // Five bytes are less than one point; the 12-byte frame below is one whole
                    // point and half of another.
                    steps.push_back(setStep(pin, {1, 2, 3, 4, 5}));
                    steps.push_back(setStep(pin, pointBytes({-1.0f, 1.0f, 1.0f, -1.0f})));
                    steps.push_back(setStep(pin, {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9}));
                } else if (pin.dataType == mp::kTypeText) {
                    steps.push_back(setStep(pin, textBytes(L"#zz")));
                    steps.push_back(setStep(pin, textBytes(L"")));
                }
            }
            // The messages run through sizes 0, 1, 7, 8 and 64, around the 8 bytes that two floats
            // take. In the last one, all bits set makes every float a NaN.
            steps.push_back(messageStep(0, {}));
            steps.push_back(messageStep(0, {7}));
            steps.push_back(messageStep(0, {1, 2, 3, 4, 5, 6, 7}));
            steps.push_back(messageStep(0, pointBytes({1e30f, -1e30f})));
            steps.push_back(messageStep(0, pointBytes({-1.0f, 1.0f})));
            steps.push_back(messageStep(0, std::vector<unsigned char>(64, 0xFF)));
        }
    }
    const int64_t count = random.between(40, 120);
    // -1 matches no index, so no audio step is added. The draw is skipped too, so the random steps
    // after it differ between scripts with and without an audio part.
    const int64_t audioAt = audioPart ? random.between(0, count - 1) : -1;
    for (int64_t i = 0; i < count; ++i) {
        // Goes in ahead of random step i without replacing it, so the script grows by one.
        if (i == audioAt) steps.push_back(audioStep(seed, identifier, round, probe));
        const uint32_t roll = random.below(100);
        // With pins and drawing, rolls 0 to 44 set, 45 to 54 store, 55 to 59 signal, 60 to 87 send
        // a message and 88 to 99 place. Without pins the rolls below 60 become messages, and
        // without drawing the placements do. The empty test also keeps the pin choice below from
        // picking out of nothing.
        if (pins.pins.empty() || roll >= 60) {
            if (roll >= 88 && pins.draws) {
                mp_gui::Rect rect = random.pick(kGuiRects);
                if (random.chance(0.5)) {
                    // Sizes up to 600 by 400 go beyond the view of 400 by 300 as well as staying
                    // inside it.
                    rect = {0.0f, 0.0f, static_cast<float>(random.between(1, 600)),
                            static_cast<float>(random.between(1, 400))};
                }
                steps.push_back(placeStep(rect));
            } else {
                steps.push_back(randomMessage(random));
            }
            continue;
        }
        const GuiInstance::Pin& pin =
            pins.pins[random.below(static_cast<uint32_t>(pins.pins.size()))];
        if (roll < 45) {
            steps.push_back(setStep(pin, guiValueBytes(random, pin.dataType)));
        } else if (roll < 55) {
            steps.push_back(
                setStep(pin, guiValueBytes(random, pin.dataType), GuiStep::Kind::store));
        } else {
            steps.push_back(setStep(pin, {}, GuiStep::Kind::signal));
        }
    }
    return steps;
}

namespace {

std::string rectText(const mp_gui::Rect& rect) {
    // %g needs at most 12 characters for a float, as in -1.17549e-38, so four of them with their
    // punctuation take 56.
    char text[96];
    std::snprintf(text, sizeof text, "{%g, %g, %g, %g}", static_cast<double>(rect.left),
                  static_cast<double>(rect.top), static_cast<double>(rect.right),
                  static_cast<double>(rect.bottom));
    return text;
}

std::string describeGuiBytes(int32_t dataType, const std::vector<unsigned char>& bytes) {
    if (dataType != mp::kTypeBlob) {
        return describeValue(dataType, bytes);
    }
    std::string text = std::to_string(bytes.size()) + " bytes";
    // An empty frame passes this test, as 0 is a multiple of 8, and reads "0 bytes = 0 points".
    if (bytes.size() % 8 != 0) return text + ", not whole points [" + hexBytes(bytes) + "]";
    text += " = " + std::to_string(bytes.size() / 8) + " points";
    // Shows at most three points, at offsets 0, 8 and 16. A frame of four has 32 bytes and ends in
    // an ellipsis.
    for (size_t i = 0; i + 8 <= bytes.size() && i < 24; i += 8) {
        float x = 0.0f;
        float y = 0.0f;
        // Copied out because a byte buffer may not be read through a float pointer.
        std::memcpy(&x, bytes.data() + i, 4);
        std::memcpy(&y, bytes.data() + i + 4, 4);
        char point[64];
        // Nine significant digits are enough to get the exact float back from the text.
        std::snprintf(point, sizeof point, "%s(%.9g, %.9g)", i == 0 ? ": " : ", ",
                      static_cast<double>(x), static_cast<double>(y));
        text += point;
    }
    if (bytes.size() > 24) text += " …";
    return text;
}

}  // namespace

std::string describeGuiScript(const std::vector<GuiStep>& steps, bool draws) {
    std::ostringstream out;
    // The start is told apart from the numbered steps because faults during it carry -1.
    out << "start: every pin set (the host's initial values, else 0, false or empty) and "
           "signalled once in id order"
        << (draws ? ", placed in " + rectText(kGuiRects[0]) + " and drawn on a view of " +
                        std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight)
                  : std::string())
        << "\n  then " << steps.size() << " steps" << (draws ? ", each followed by a draw" : "")
        << ":\n";
    for (size_t i = 0; i < steps.size(); ++i) {
        const GuiStep& s = steps[i];
        out << "    " << i << ". ";
        switch (s.kind) {
            case GuiStep::Kind::place:
                out << "placed in " << rectText(s.rect);
                break;
            case GuiStep::Kind::set:
                out << pinText(s.pinId) << " (" << typeName(s.dataType)
                    << ") set and signalled: " << describeGuiBytes(s.dataType, s.bytes);
                break;
            case GuiStep::Kind::store:
                out << pinText(s.pinId) << " (" << typeName(s.dataType)
                    << ") set without a signal: " << describeGuiBytes(s.dataType, s.bytes);
                break;
            case GuiStep::Kind::signal:
                out << pinText(s.pinId) << " signalled";
                break;
            case GuiStep::Kind::message:
                out << "message " << s.pinId << " from the audio half: " << s.bytes.size()
                    << " bytes [" << hexBytes(s.bytes) << "]";
                break;
            case GuiStep::Kind::audio: {
                out << "the audio half runs; its linked values and messages are handed on "
                       "(with a draw after each that asks for one):\n      ";
                std::string scenario = describeScenario(s.audio);
                // Indents the scenario's further lines under its first. The search resumes after
                // the newline just handled, and a newline at the very end gets no indent, so that
                // it can be stripped below.
                for (size_t at = scenario.find('\n');
                     at != std::string::npos && at + 1 < scenario.size();
                     at = scenario.find('\n', at + 1)) {
                    scenario.insert(at + 1, "      ");
                }
                while (!scenario.empty() && scenario.back() == '\n') scenario.pop_back();
                out << scenario;
                break;
            }
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace host::validator
