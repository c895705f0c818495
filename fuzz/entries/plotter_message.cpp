// Messages of any id, size and bytes into the plotter's drawing half, among hold and colour
// changes and changes of a small layout, with a draw after each.

#include "fuzz/gui_drive.h"

namespace {

void plotterMessage(const uint8_t* data, size_t size) {
    if (size == 0) return;
    fuzz::ByteReader in(data, size);
    fuzz::guarded([&] {
        fuzz::GuiDrive drive(L"VK_Plotter", fuzz::smallLayout(in));
        host::GuiInstance& gui = drive.gui();
        while (!in.empty()) {
            const uint8_t op = in.byte();
            if (op < 200) {
                const int32_t id = static_cast<int8_t>(in.byte());
                gui.deliverMessage(id, in.bytes(op % 72));
            } else if (op < 220) {
                gui.setPin(0, {static_cast<unsigned char>(in.byte() & 1)});
            } else if (op < 245) {
                gui.setPin(1 + in.byte() % 4, fuzz::shortText(in));
            } else {
                gui.placeInRect(fuzz::smallLayout(in));
            }
            drive.draw();
        }
        drive.finish();
    });
}

const bool registered = fuzz::registerTarget("plotter_message", &plotterMessage);

}  // namespace
