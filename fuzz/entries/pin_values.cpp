// Value events into every kind of SDK pin, straight through the block runner: any size, any
// bytes, any offset. Each pin must take exactly what its type can decode and keep its value
// otherwise, and the runner's pieces must tile the block.

#include <cstring>
#include <string>
#include <vector>

#include "fuzz/target.h"
#include "sdk/mp_base.h"

namespace {

// Size of both audio buffers and the longest block pinValues asks for, so a piece inside the block
// stays inside the buffers.
constexpr int32_t kMaxBlock = 512;

// One module with a pin of each kind under test. Expected::apply names the value inputs by the
// numbers 0 to 5 in the order they are bound here, so a change of that order has to be made there
// too.
class AllPins : public MpBase2 {
public:
    AllPins() {
        bindPin(floatIn);
        bindPin(intIn);
        bindPin(listIn);
        bindPin(boolIn);
        bindPin(textIn);
        bindPin(blobIn);
        bindPin(midiIn);
        bindPin(audioIn);
        bindPin(audioOut);
        bindPin(floatOut);
        bindPin(blobOut);
        selectProcessRoutine(&AllPins::processCopy);
        // The vectors have their initialisers run before this body and are not resized later, so
        // the pointers handed over stay good for the life of the module.
        setBuffer(audioIn.getId(), input.data());
        setBuffer(audioOut.getId(), output.data());
    }

    // Accepts a piece that starts where the last one ended and holds at least one sample. For a
    // block of 100, pieces of 30 at 0 and 70 at 30 pass and leave covered at 100; a gap, an
    // overlap or an empty piece is a fault.
    void processCopy(int32_t n) {
        if (blockOffset != covered || n <= 0) {
            fuzz::fail("a piece at " + std::to_string(blockOffset) + " of " + std::to_string(n) +
                       " samples after " + std::to_string(covered) + " covered samples");
        }
        covered = blockOffset + n;
        for (int32_t i = 0; i < n; ++i) {
            audioOut.getBuffer()[blockOffset + i] = audioIn.getBuffer()[blockOffset + i];
        }
    }
    // The events carry MIDI for arbitrary pin ids, so the runner has to drop those meant for other
    // pins before it calls this.
    void handleMidi(int32_t pinId, const unsigned char*, int32_t) override {
        if (pinId != midiIn.getId()) fuzz::fail("MIDI for pin " + std::to_string(pinId));
    }

    MpControlPin<float, 0, 6> floatIn;
    MpControlPin<int32_t, 0, 8> intIn;
    MpControlPin<int32_t, 0, 0> listIn;
    MpControlPin<bool, 0, 4> boolIn;
    StringInPin textIn;
    MpControlPin<MpBlob, 0, 10> blobIn;
    MidiInPin midiIn;
    AudioInPin audioIn;
    AudioOutPin audioOut;
    MpControlPin<float, 1, 6> floatOut;
    MpControlPin<MpBlob, 1, 10> blobOut;

    std::vector<float> input = std::vector<float>(kMaxBlock, 0.25f);
    std::vector<float> output = std::vector<float>(kMaxBlock, 0.0f);
    int32_t covered = 0;
};

// What each pin should hold after the events, decoded independently of the SDK.
struct Expected {
    // Held as bits because a NaN compares unequal to itself and -0 equals 0, so comparing floats
    // would report good values and miss wrong ones.
    uint32_t floatBits = 0;
    int32_t intValue = 0;
    int32_t listValue = 0;
    bool boolValue = false;
    std::wstring text;
    std::vector<unsigned char> blob;

    // A payload whose size the pin type cannot decode leaves the earlier value in place.
    void apply(int32_t pinId, const std::vector<unsigned char>& bytes) {
        const size_t size = bytes.size();
        int32_t word = 0;
        if (size == 4) std::memcpy(&word, bytes.data(), 4);
        switch (pinId) {
            case 0:
                if (size == 4) floatBits = static_cast<uint32_t>(word);
                break;
            case 1:
                if (size == 4) intValue = word;
                break;
            case 2:
                if (size == 4) listValue = word;
                break;
            case 3:
                // A bool comes as one byte or as a 32-bit word, and any bit set means true: the
                // word 256 is true although its first byte is zero.
                if (size == 1) boolValue = bytes[0] != 0;
                if (size == 4) boolValue = word != 0;
                break;
            case 4:
                // Size 0 is even and empties the text, while an odd size changes nothing. Bytes 41
                // 00 become one unit, L'A'; zero units inside the text are kept and surrogates are
                // not joined.
                if (size % 2 == 0) {
                    text.clear();
                    for (size_t i = 0; i < size; i += 2) {
                        text.push_back(static_cast<wchar_t>(bytes[i] | (bytes[i + 1] << 8)));
                    }
                }
                break;
            case 5:
                blob = bytes;
                break;
            default:
                break;
        }
    }
};

void check(const AllPins& m, const Expected& e) {
    uint32_t floatBits;
    const float value = m.floatIn.getValue();
    std::memcpy(&floatBits, &value, 4);
    if (floatBits != e.floatBits) fuzz::fail("float pin holds a value it was not sent");
    if (m.intIn.getValue() != e.intValue) fuzz::fail("integer pin holds a wrong value");
    if (m.listIn.getValue() != e.listValue) fuzz::fail("list pin holds a wrong value");
    if (m.boolIn.getValue() != e.boolValue) fuzz::fail("bool pin holds a wrong value");
    if (m.textIn.getValue() != e.text) fuzz::fail("text pin holds a wrong text");
    // The index comes from the expected length, since the text may hold zero units before its end.
    if (m.textIn.getValue().c_str()[e.text.size()] != L'\0') fuzz::fail("text not terminated");
    const MpBlob& blob = m.blobIn.getValue();
    // The sizes are compared first, so memcmp stays inside both buffers; an empty blob skips it,
    // as its pointers may be null.
    if (static_cast<size_t>(blob.byteCount()) != e.blob.size() ||
        (blob.byteCount() > 0 && std::memcmp(blob.bytes(), e.blob.data(), e.blob.size()) != 0)) {
        fuzz::fail("blob pin holds wrong bytes");
    }
}

// The module and the expected values live through all blocks of one input, so a value set in one
// block must still be there after later ones.
void pinValues(const uint8_t* data, size_t size) {
    fuzz::ByteReader in(data, size);
    AllPins module;
    Expected expected;
    while (!in.empty()) {
        const int32_t length = 1 + in.u16() % kMaxBlock;
        const int32_t count = in.byte() % 9;
        std::vector<std::vector<unsigned char>> payloads;
        std::vector<mp::HostEvent> events;
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t kind = in.byte();
            // The remainder keeps the sign, so ids run from -13 to 13: bound pins, numbers past
            // the last one and negative ids such as -1 from byte 0xFF.
            const int32_t pinId = static_cast<int8_t>(in.byte()) % 14;
            const int32_t offset = in.u16() % length;
            // About one payload in seven may reach 4095 bytes; the others have 0 to 9, around the
            // sizes the pins decode.
            payloads.push_back(in.bytes(in.byte() % 7 == 0 ? in.u16() % 4096 : in.byte() % 10));
            const int32_t kinds[] = {mp::kEventPinValue,      mp::kEventPinValue,
                                     mp::kEventPinValue,      mp::kEventStreamingStart,
                                     mp::kEventStreamingStop, mp::kEventMidi,
                                     mp::kEventRunStart,      0};
            // The event points into its payload. Growing the outer vector moves the inner ones,
            // which keep their storage, so earlier pointers stay valid; payloads must outlive
            // runBlock.
            events.push_back({offset, kinds[kind % 8], pinId,
                              static_cast<int32_t>(payloads.back().size()),
                              payloads.back().empty() ? nullptr : payloads.back().data()});
        }
        std::stable_sort(
            events.begin(), events.end(),
            [](const mp::HostEvent& a, const mp::HostEvent& b) { return a.offset < b.offset; });
        // Goes through the sorted events, so that of two values for one pin at the same offset the
        // later one wins here as it must in the module.
        for (const mp::HostEvent& e : events) {
            if (e.kind != mp::kEventPinValue) continue;
            const auto* bytes = static_cast<const unsigned char*>(e.data);
            expected.apply(e.pinId, std::vector<unsigned char>(bytes, bytes + e.size));
        }
        // processCopy counts from the start of a block, so this has to be cleared before each run.
        module.covered = 0;
        module.runBlock(length, events.data(), static_cast<int32_t>(events.size()));
        if (module.covered != length) fuzz::fail("the pieces do not cover the block");
        check(module, expected);
    }
}

const bool registered = fuzz::registerTarget("pin_values", &pinValues);

}  // namespace
