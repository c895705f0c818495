// Point frames of any bytes and size into pin 0 of either oscilloscope's drawing half, among
// values of its other pins and changes of a small layout, with a draw after each.

#include <cstring>

#include "fuzz/gui_drive.h"

namespace {

std::vector<unsigned char> pinValue(fuzz::ByteReader& in, int32_t dataType) {
    switch (dataType) {
        case mp::kTypeBool:
            return {in.byte()};
        case mp::kTypeText:
            return fuzz::shortText(in);
        case mp::kTypeBlob:
            return in.bytes(in.byte());
        default: {
            const uint32_t word = in.u32();
            std::vector<unsigned char> bytes(4);
            std::memcpy(bytes.data(), &word, 4);
            return bytes;
        }
    }
}

void pointFrames(const uint8_t* data, size_t size) {
    if (size == 0) return;
    fuzz::ByteReader in(data, size);
    const wchar_t* identifier = in.byte() & 1 ? L"VK_Oscilloscope2" : L"VK_Oscilloscope";
    fuzz::guarded([&] {
        fuzz::GuiDrive drive(identifier, fuzz::smallLayout(in));
        host::GuiInstance& gui = drive.gui();
        const auto& pins = gui.pins();
        while (!in.empty()) {
            const uint8_t op = in.byte();
            if (op < 160) {
                // Frames up to a few thousand points, usually not a whole number of them.
                const size_t length = op & 1 ? in.u16() % 24000 : in.byte();
                const std::vector<unsigned char> frame = in.bytes(length);
                if (op & 2) {
                    gui.storePin(0, frame);
                } else {
                    gui.setPin(0, frame);
                }
            } else if (op < 240 && pins.size() > 1) {
                const host::GuiInstance::Pin& pin = pins[1 + in.byte() % (pins.size() - 1)];
                gui.setPin(pin.id, pinValue(in, pin.dataType));
            } else {
                gui.placeInRect(fuzz::smallLayout(in));
            }
            drive.draw();
        }
        drive.finish();
    });
}

const bool registered = fuzz::registerTarget("point_frames", &pointFrames);

}  // namespace
