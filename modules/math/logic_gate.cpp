// A gate over as many boolean inputs as the patch gives it; all work happens in onPinsUpdated.

#include <memory>
#include <vector>

#include "math/list_values.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "sdk/pin_iterator_hold.h"

class VK_LogicGate : public MpBase2 {
public:
    // Binds nothing: the fixed pins are bound in the open step, before the gate inputs.
    VK_LogicGate() = default;

    int32_t openInstance() override {
        bindPin(modeIn);
        bindPin(invertIn);
        bindPin(gateOut);
        PinIteratorHold pins(getHost());
        // The first three listed pins are the fixed ones; every later pin becomes a gate input,
        // whatever the host says its kind is.
        int32_t position = 0;
        for (int32_t at = pins.firstPin(); at == mp::kOk; at = pins.nextPin(), ++position) {
            if (position >= 3) bindPin(*dynamicPins.emplace_back(std::make_unique<BoolInPin>()));
        }
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (dynamicPins.empty()) return;
        bool anyUpdated = false;
        for (const auto& pin : dynamicPins) {
            if (pin->updated()) {
                anyUpdated = true;
                break;
            }
        }
        // Mode and invert alone recompute nothing; they count from the next gate value.
        if (!anyUpdated) return;
        bool result;
        if (modeIn.getValue() == vk::math_lists::kAllHigh) {
            result = true;
            for (const auto& pin : dynamicPins) result = result && pin->getValue();
        } else {
            result = false;
            for (const auto& pin : dynamicPins) {
                if (pin->getValue()) {
                    result = true;
                    break;
                }
            }
        }
        if (invertIn.getValue()) result = !result;
        gateOut.assignIfChanged(result);
    }

private:
    ListInPin modeIn;
    BoolInPin invertIn;
    BoolOutPin gateOut;
    std::vector<std::unique_ptr<BoolInPin>> dynamicPins;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_LogicGate", mp::kPartAudio, &createModule<VK_LogicGate>);

}  // namespace
