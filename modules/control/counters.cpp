// Counters: edges of an audio signal counted at audio rate, and rising bool triggers counted at
// control rate, in the same four modes.

#include <cstdint>

#include "control/count_rules.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Counts departures from exact silence in the chosen direction; the output is 1 V per step.
class VK_AudioCounter : public MpBase2 {
public:
    VK_AudioCounter() {
        bindPin(signalIn);
        bindPin(resetIn);
        bindPin(polarityIn);
        bindPin(modeIn);
        bindPin(limitIn);
        bindPin(countOut);
    }

    // Polarity and limit are copied into members here, so the sample loop reads no control pins. A
    // change of polarity, limit or mode leaves the count where it stands.
    void onPinsUpdated() override {
        countOut.markStreaming(signalIn.isStreaming() || resetIn.isStreaming(), -1);
        // Any choice but 0 counts negative departures. The sign is 0 before the first update, so
        // until then no sample passes the test in countSamples.
        if (polarityIn.updated()) polaritySign = polarityIn.getValue() == 0 ? 1.0f : -1.0f;
        if (limitIn.updated()) limit = limitIn.getValue();
        if (modeIn.updated()) {
            switch (modeIn.getValue()) {
                case vk::kCountStep:
                    selectProcessRoutine(&VK_AudioCounter::processCountStep);
                    break;
                case vk::kCountToLimit:
                    selectProcessRoutine(&VK_AudioCounter::processCountToLimit);
                    break;
                case vk::kCountWrap:
                    selectProcessRoutine(&VK_AudioCounter::processCountWrap);
                    break;
                case vk::kCountPingPong:
                    selectProcessRoutine(&VK_AudioCounter::processCountPingPong);
                    // The direction starts afresh but the count is kept: at count 7 with limit 4
                    // the next edges give 6, 5, 4, and reaching 4 turns the direction toward 0.
                    countingDown = false;
                    break;
                // An unknown mode keeps the routine already selected.
                default:
                    break;
            }
        }
    }

    void processCountStep(int32_t sampleCount) { countSamples<vk::kCountStep>(sampleCount); }
    void processCountToLimit(int32_t sampleCount) { countSamples<vk::kCountToLimit>(sampleCount); }
    void processCountWrap(int32_t sampleCount) { countSamples<vk::kCountWrap>(sampleCount); }
    void processCountPingPong(int32_t sampleCount) {
        countSamples<vk::kCountPingPong>(sampleCount);
    }

private:
    template <int32_t mode>
    void countSamples(int32_t sampleCount) {
        const float* signal = signalIn.getBuffer() + blockOffset;
        const float* reset = resetIn.getBuffer() + blockOffset;
        float* out = countOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float x = signal[i];
            // Reset acts by level: the count is held at 0 for as long as reset is above 0, and
            // edges in that time are lost.
            if (reset[i] > 0.0f) {
                count = 0;
                if constexpr (mode == vk::kCountPingPong) countingDown = false;
                out[i] = 0.0f;
            } else {
                // The signal must return to exactly 0 before it can count again. With positive
                // polarity the samples 0, 0.2, 0.5, -0.1, 0, 0.3 count twice, at 0.2 and at 0.3.
                if (previousInput == 0.0f && polaritySign * x > 0.0f) {
                    count = vk::countStep(mode, count, limit, countingDown);
                }
                out[i] = static_cast<float>(count) * 0.1f;
            }
            // Updated during reset too, so a signal that left 0 while reset was high is not
            // counted when reset ends.
            previousInput = x;
        }
    }

    AudioInPin signalIn;
    AudioInPin resetIn;
    ListInPin polarityIn;
    ListInPin modeIn;
    IntInPin limitIn;
    AudioOutPin countOut;

    float polaritySign = 0.0f;
    int32_t count = 0;
    int32_t limit = 0;
    // Starting at 0 makes a signal that is already away from 0 at the first sample count as a
    // departure.
    float previousInput = 0.0f;
    bool countingDown = false;
};

// Counts rising bool triggers; all its work happens in the pin-change handler.
class VK_DSPCounter : public MpBase2 {
public:
    VK_DSPCounter() {
        bindPin(triggerIn);
        bindPin(resetIn);
        bindPin(modeIn);
        bindPin(limitIn);
        bindPin(countOut);
    }

    void onPinsUpdated() override {
        // Reset wins when both pins update together, and that trigger is dropped. Only the update
        // to true resets, so a reset that stays true does not block later triggers.
        if (resetIn.updated() && resetIn.getValue()) {
            count = 0;
            countingDown = false;
        } else if (triggerIn.updated() && triggerIn.getValue()) {
            // Mode and limit matter only at a trigger; changing them alone moves nothing. With
            // limit 2, successive triggers from 0 give 1, 2, 0 in wrap mode and 1, 2, 1, 0 in
            // ping-pong mode.
            count = vk::countStep(modeIn.getValue(), count, limitIn.getValue(), countingDown);
        }
        countOut.assignIfChanged(count, -1);
    }

private:
    BoolInPin triggerIn;
    BoolInPin resetIn;
    ListInPin modeIn;
    IntInPin limitIn;
    IntOutPin countOut;

    int32_t count = 0;
    bool countingDown = false;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_AudioCounter", mp::kPartAudio, &createModule<VK_AudioCounter>);
    registerModuleClass(L"VK_DSPCounter", mp::kPartAudio, &createModule<VK_DSPCounter>);
    return true;
}();

}  // namespace
