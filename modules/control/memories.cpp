// Set/reset memories: Set routes the output to input B, Reset back to input A. One reacts to the
// level of its triggers, the other to their rising edges; both carry the streaming state of the
// input they follow.

#include <cstdint>

#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// 5 V.
constexpr float kTriggerThreshold = 0.5f;

// A trigger that acts while its level is at or above the threshold.
struct LevelTrigger {
    bool fires(float sample, float /*previous*/) const { return sample >= kTriggerThreshold; }
};

// A trigger that acts where its level rises to the threshold from below; a NaN before or at the
// sample never counts.
struct EdgeTrigger {
    bool fires(float sample, float previous) const {
        return sample >= kTriggerThreshold && previous < kTriggerThreshold;
    }
};

// The part both memories share; Trigger decides when Set or Reset acts.
template <class Trigger>
class SetResetMemory : public MpBase2 {
public:
    SetResetMemory() {
        bindPin(inputA);
        bindPin(inputB);
        bindPin(setIn);
        bindPin(resetIn);
        bindPin(output);
        selectProcessRoutine(&SetResetMemory::processSetReset);
    }

    void onPinsUpdated() override {
        // Announced at the first sample that does not switch, with the followed input's state then.
        if ((routedToB ? inputB : inputA).streamingChanged()) streamingPending = true;
        allowSleep(false);
    }

    void processSetReset(int32_t sampleCount) {
        const float* a = inputA.getBuffer() + blockOffset;
        const float* b = inputB.getBuffer() + blockOffset;
        const float* set = setIn.getBuffer() + blockOffset;
        const float* reset = resetIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;
        const Trigger trigger;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // Only the trigger that can change the route is looked at.
            const bool switches = routedToB ? trigger.fires(reset[i], previousReset)
                                            : trigger.fires(set[i], previousSet);
            if (switches) {
                routedToB = !routedToB;
                output.markStreaming(followed().isStreaming(), blockOffset + i);
            } else if (streamingPending) {
                streamingPending = false;
                output.markStreaming(followed().isStreaming(), blockOffset + i);
            }
            out[i] = routedToB ? b[i] : a[i];
            previousSet = set[i];
            previousReset = reset[i];
        }
        if (!inputA.isStreaming() && !inputB.isStreaming() && !setIn.isStreaming() &&
            !resetIn.isStreaming()) {
            allowSleep(true);
        }
    }

private:
    const AudioInPin& followed() const { return routedToB ? inputB : inputA; }

    AudioInPin inputA;
    AudioInPin inputB;
    AudioInPin setIn;
    AudioInPin resetIn;
    AudioOutPin output;

    bool routedToB = false;
    bool streamingPending = false;
    // Kept for the edge-triggered memory; the level trigger ignores them.
    float previousSet = 0.0f;
    float previousReset = 0.0f;
};

}  // namespace

class VK_MemoryReset : public SetResetMemory<LevelTrigger> {};
class VK_MemoryReset2 : public SetResetMemory<EdgeTrigger> {};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_MemoryReset", mp::kPartAudio, &createModule<VK_MemoryReset>);
    registerModuleClass(L"VK_MemoryReset2", mp::kPartAudio, &createModule<VK_MemoryReset2>);
    return true;
}();

}  // namespace
