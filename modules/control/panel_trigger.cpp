// Turns a change of a panel value into a trigger pulse: the graphical half sends a message at
// every signal of its pin, the audio half writes a pulse of a set length.

#include <cstdint>

#include "math/sample_counts.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

class VK_PC2Trig : public MpBase2 {
public:
    VK_PC2Trig() {
        bindPin(millisecondsIn);
        bindPin(invertIn);
        bindPin(triggerOut);
        selectProcessRoutine(&VK_PC2Trig::processPulse);
    }

    void onPinsUpdated() override {
        if (millisecondsIn.updated()) {
            const float sampleRate = hostSampleRate();
            const float ms = millisecondsIn.getValue();
            const float seconds = ms < 0.0f ? 0.0f : ms * 0.001f;
            pulseLength = vk::truncateToSampleCount(seconds * sampleRate);
        }
        if (invertIn.updated()) invert = invertIn.getValue();
        triggerOut.markStreaming(false);
    }

    // Every message starts a pulse; one during a pulse restarts it at full length.
    int32_t onGuiMessage(int32_t, int32_t, const void*) override {
        pulseCountdown = pulseLength;
        triggerOut.markStreaming(true);
        return mp::kOk;
    }

    void processPulse(int32_t sampleCount) {
        const float active = invert ? 0.0f : 1.0f;
        const float rest = invert ? 1.0f : 0.0f;
        float* out = triggerOut.getBuffer() + blockOffset;
        int32_t i = 0;
        for (; i < sampleCount && pulseCountdown != 0; ++i) {
            if (--pulseCountdown == 0) {
                out[i] = rest;
                triggerOut.markStreaming(false, blockOffset + i);
            } else {
                out[i] = active;
            }
        }
        triggerOut.fill(blockOffset + i, sampleCount - i, rest);
    }

private:
    FloatInPin millisecondsIn;
    BoolInPin invertIn;
    AudioOutPin triggerOut;
    int32_t pulseCountdown = 0;
    int32_t pulseLength = 0;
    bool invert = false;
};

// Sends a message to the audio half at every signal of its pin, changed or not; the value
// travels as the message id.
class VK_PC2Trig_GUI : public GuiInvisibleBase {
public:
    VK_PC2Trig_GUI() { bindGuiPin(panelValue, &VK_PC2Trig_GUI::onGuiValueChanged); }

    void onGuiValueChanged() { postToDsp(panelValue.getValue(), 0, nullptr); }

private:
    MpGuiPin<int32_t> panelValue;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_PC2Trig", mp::kPartAudio, &createModule<VK_PC2Trig>);
    registerModuleClass(L"VK_PC2Trig", mp::kPartGui, &createModule<VK_PC2Trig_GUI>);
    return true;
}();

}  // namespace
