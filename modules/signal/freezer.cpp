// Passes a signal or holds one captured value, switched per sample by the sign of a control.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Copies the input to the output while the control's sign matches the chosen polarity, and repeats
// one captured value otherwise. onPinsUpdated turns the two lists into flags, and processFreeze
// decides anew for each sample, so a switch can fall anywhere in a block. frozen, heldValue and
// previousInput carry over from call to call, which lets a freeze or a capture span block borders.
class VK_Freezer : public MpBase2 {
public:
    VK_Freezer() {
        bindPin(signalIn);
        bindPin(controlIn);
        bindPin(polarityIn);
        bindPin(captureIn);
        bindPin(freezerOut);
        selectProcessRoutine(&VK_Freezer::processFreeze);
    }

    void onPinsUpdated() override {
        if (polarityIn.updated()) passWhenPositive = polarityIn.getValue() == 1;
        if (captureIn.updated()) holdPrevious = captureIn.getValue() == 1;
        // Also during a freeze: the next per-sample announcement puts it right.
        freezerOut.markStreaming(signalIn.isStreaming(), -1);
    }

    void processFreeze(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* c = controlIn.getBuffer() + blockOffset;
        float* out = freezerOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // A control of exactly 0, or one that is not a number, counts as not positive.
            const bool positive = c[i] > 0.0f;
            const bool passing = positive == passWhenPositive;
            if (passing) {
                out[i] = x[i];
                if (frozen) freezerOut.markStreaming(signalIn.isStreaming(), blockOffset + i);
            } else {
                if (!frozen) {
                    freezerOut.markStreaming(false, blockOffset + i);
                    // With inputs 0.2 then 0.5 and the freeze starting at 0.5, holdPrevious gives
                    // 0.2, otherwise 0.5.
                    heldValue = holdPrevious ? previousInput : x[i];
                }
                out[i] = heldValue;
            }
            frozen = !passing;
            previousInput = x[i];
        }
    }

private:
    AudioInPin signalIn;
    AudioInPin controlIn;
    ListInPin polarityIn;
    ListInPin captureIn;
    AudioOutPin freezerOut;

    bool passWhenPositive = false;
    bool holdPrevious = false;
    bool frozen = false;
    float previousInput = 0.0f;
    float heldValue = 0.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Freezer", mp::kPartAudio, &createModule<VK_Freezer>);
    return true;
}();

}  // namespace
