// A list choice passed on as an integer.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_List2Int : public MpBase2 {
public:
    VK_List2Int() {
        bindPin(in);
        bindPin(out);
    }

    void onPinsUpdated() override { out.assignIfChanged(in.getValue()); }

private:
    IntInPin in;
    IntOutPin out;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_List2Int", mp::kPartAudio, &createModule<VK_List2Int>);

}  // namespace
