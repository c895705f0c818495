// MIDI routing: messages pass unchanged, at the sample they arrived, when the switch lets them.
// Switching away from a route can send All Notes Off on all sixteen channels so that no note hangs.

#include <cstdint>
#include <memory>
#include <vector>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "sdk/pin_iterator_hold.h"

namespace {

// Control Change 123 on channels 1 to 16, one reused message.
void sendAllNotesOff(const MidiOutPin& out) {
    unsigned char message[3] = {0xB0, 0x7B, 0x00};
    for (int channel = 0; channel < 16; ++channel) {
        out.sendMidi(message, 3, -1);
        ++message[0];
    }
}

// The one-to-one switch: messages pass while the gate is open. Its two forms differ only in the
// gate pin, a bool or a list choice that opens the gate when it is not 0.
template <class GatePin>
class MidiGateSwitch : public MpBase2 {
public:
    MidiGateSwitch() {
        bindPin(gateIn);
        bindPin(midiIn);
        bindPin(notesOffIn);
        bindPin(midiOut);
    }

    void handleMidi(int32_t, const unsigned char* bytes, int32_t size) override {
        if (gateOpen) midiOut.sendMidi(bytes, size, -1);
    }

    void onPinsUpdated() override {
        if (!gateIn.updated()) return;
        gateOpen = gateIn.getValue() != 0;
        if (!gateOpen && notesOffIn.getValue()) sendAllNotesOff(midiOut);
    }

private:
    GatePin gateIn;
    MidiInPin midiIn;
    BoolInPin notesOffIn;
    MidiOutPin midiOut;
    bool gateOpen = false;
};

}  // namespace

class VK_MIDISwitch11Bool : public MidiGateSwitch<BoolInPin> {};
class VK_MIDISwitch11List : public MidiGateSwitch<ListInPin> {};

class VK_MIDISwitch1Many : public MpBase2 {
public:
    int32_t openInstance() override {
        bindPin(selectionIn);
        bindPin(midiIn);
        bindPin(notesOffIn);
        {
            PinIteratorHold pins(getHost());
            // Every output pin the host lists becomes one of the outputs; inputs are skipped.
            for (int32_t at = pins.firstPin(); at == mp::kOk; at = pins.nextPin()) {
                if (pins.pinDirection() != mp::kDirectionOut) continue;
                MidiOutPin& pin = *midiOutputs.emplace_back(std::make_unique<MidiOutPin>());
                bindPin(pin);
            }
        }
        return MpBase2::openInstance();
    }

    void handleMidi(int32_t, const unsigned char* bytes, int32_t size) override {
        if (isRoute(selection)) midiOutputs[static_cast<size_t>(selection)]->sendMidi(bytes, size);
    }

    void onPinsUpdated() override {
        if (!selectionIn.updated()) return;
        if (notesOffIn.getValue() && isRoute(selection)) {
            sendAllNotesOff(*midiOutputs[static_cast<size_t>(selection)]);
        }
        selection = selectionIn.getValue();
    }

private:
    bool isRoute(int32_t index) const {
        return index >= 0 && static_cast<size_t>(index) < midiOutputs.size();
    }

    ListInPin selectionIn;
    MidiInPin midiIn;
    BoolInPin notesOffIn;
    std::vector<std::unique_ptr<MidiOutPin>> midiOutputs;
    int32_t selection = 0;
};

class VK_MIDISwitchMany1 : public MpBase2 {
public:
    int32_t openInstance() override {
        bindPin(selectionIn);
        bindPin(midiOut);
        bindPin(notesOffIn);
        {
            PinIteratorHold pins(getHost());
            int32_t position = 0;
            for (int32_t at = pins.firstPin(); at == mp::kOk; at = pins.nextPin(), ++position) {
                if (pins.pinDirection() != mp::kDirectionIn) continue;
                if (pins.pinDataType() != mp::kTypeMidi) continue;
                MidiInPin& pin = *midiInputs.emplace_back(std::make_unique<MidiInPin>());
                bindPin(pin);
                if (firstMidiInputPosition == -1) firstMidiInputPosition = position;
            }
        }
        return MpBase2::openInstance();
    }

    void handleMidi(int32_t pinId, const unsigned char* bytes, int32_t size) override {
        if (pinId - firstMidiInputPosition == selection) midiOut.sendMidi(bytes, size, -1);
    }

    void onPinsUpdated() override {
        if (!selectionIn.updated()) return;
        selection = selectionIn.getValue();
        if (notesOffIn.getValue()) sendAllNotesOff(midiOut);
    }

private:
    ListInPin selectionIn;
    MidiOutPin midiOut;
    BoolInPin notesOffIn;
    std::vector<std::unique_ptr<MidiInPin>> midiInputs;
    int32_t firstMidiInputPosition = -1;
    int32_t selection = 0;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_MIDISwitch11Bool", mp::kPartAudio, &createModule<VK_MIDISwitch11Bool>);
    registerModuleClass(L"VK_MIDISwitch11List", mp::kPartAudio, &createModule<VK_MIDISwitch11List>);
    registerModuleClass(L"VK_MIDISwitch1Many", mp::kPartAudio, &createModule<VK_MIDISwitch1Many>);
    registerModuleClass(L"VK_MIDISwitchMany1", mp::kPartAudio, &createModule<VK_MIDISwitchMany1>);
    return true;
}();

}  // namespace
