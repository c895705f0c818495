// The inverse of a boolean control value.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Does its work in onPinsUpdated alone and selects no process routine: on each pin update the
// negated input goes to assignIfChanged.
class VK_BoolInverter : public MpBase2 {
public:
    VK_BoolInverter() {
        bindPin(in);
        bindPin(out);
    }

    void onPinsUpdated() override { out.assignIfChanged(!in.getValue()); }

private:
    BoolInPin in;
    BoolOutPin out;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_BoolInverter", mp::kPartAudio, &createModule<VK_BoolInverter>);

}  // namespace
