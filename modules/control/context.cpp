// Tells a patch whether it runs inside the host's editor or in some other program.

#include <cwchar>

#include "platform/windows_calls.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

class VK_Context_DSP : public MpBase2 {
public:
    VK_Context_DSP() {
        bindPin(outsideOut);
        bindPin(outsideCopyOut);
    }

    // Replaces the default run start: the outputs are sent only when they change.
    void onRunStart() override {
        // A failed call leaves the buffer empty, which counts as outside the editor.
        wchar_t path[MAX_PATH] = {};
        GetModuleFileNameW(nullptr, path, MAX_PATH);
        path[MAX_PATH - 1] = L'\0';
        const bool outside = std::wcsstr(path, L"PatchEdit.exe") == nullptr;
        outsideCopyOut.assignIfChanged(outside);
        outsideOut.assignIfChanged(outside);
    }

private:
    BoolOutPin outsideOut;
    BoolOutPin outsideCopyOut;
};

// Copies one panel value to another on the user-interface side.
class VK_Context_GUI : public GuiInvisibleBase {
public:
    VK_Context_GUI() {
        bindGuiPin(valueIn, &VK_Context_GUI::relayGuiPin);
        bindGuiPin(relayed);
    }

    // Runs at every signal of pin 0; pin 1 may have been set by the host meanwhile.
    void relayGuiPin() {
        if (valueIn.getValue() == relayed.getValue()) return;
        relayed.setValue(valueIn.getValue());
        const unsigned char byte = relayed.getValue() ? 1 : 0;
        transmitGuiPin(relayed.getId(), 1, &byte, 0);
    }

private:
    MpGuiPin<bool> valueIn;
    MpGuiPin<bool> relayed;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Context", mp::kPartAudio, &createModule<VK_Context_DSP>);
    registerModuleClass(L"VK_Context", mp::kPartGui, &createModule<VK_Context_GUI>);
    return true;
}();

}  // namespace
