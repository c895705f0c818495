// Tells a patch whether it runs inside the host's editor or in some other program.

#include <cwchar>

#include "platform/windows_calls.h"
#include "sdk/factory.h"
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
    MpControlPin<bool, 1, 4> outsideOut;
    MpControlPin<bool, 1, 4> outsideCopyOut;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_Context", mp::kPartAudio, &createModule<VK_Context_DSP>);

}  // namespace
