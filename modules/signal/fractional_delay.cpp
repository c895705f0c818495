// Delay of 0 to 5000 samples with an allpass-interpolated fraction; after the input stops it runs
// for about the delay length, then waits for the output to settle.

#include <cmath>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/delay_slots.h"

class VK_FracDelay : public MpBase2 {
public:
    VK_FracDelay() {
        bindPin(signalIn);
        bindPin(delayIn);
        bindPin(delayedOut);
        selectProcessRoutine(&VK_FracDelay::processFractionalDelay);
    }

    void onPinsUpdated() override {
        if (delayIn.updated()) {
            const float value = delayIn.getValue();
            if (value > 5000.0f) {
                delaySamples = 5000.0f;
            } else if (value >= 0.0f) {
                delaySamples = value;
            } else {
                // Below the range, and a value that is not a number: no delay.
                delaySamples = 0.0f;
            }
        }
        if (signalIn.streamingChanged()) {
            delayedOut.markStreaming(true, -1);
            endOfStreamCountdown =
                signalIn.isStreaming() ? -1 : static_cast<int32_t>(delaySamples + 0.5f);
        }
    }

    void processFractionalDelay(int32_t sampleCount) {
        if (!delayedOut.isStreaming()) {
            delayedOut.fill(blockOffset, sampleCount, lastOutput);
            return;
        }
        float* out = delayedOut.getBuffer() + blockOffset;
        const auto delay = static_cast<int32_t>(delaySamples);
        const float fraction = delaySamples - static_cast<float>(delay);
        const float a = (1.0f - fraction) / (1.0f + fraction);
        const bool wholeSamples = a >= 1.0f;
        const float* x = signalIn.getBuffer() + blockOffset;
        // The running state stays in locals through the loop and is written back once: kept in
        // the members, it would be reloaded after every output store, which the compiler must
        // assume may change it.
        float* line = delayLine;
        int32_t write = writeIndex;
        float last = lastOutput;
        int32_t countdown = endOfStreamCountdown;
        bool settled = false;
        for (int32_t i = 0; i < sampleCount; ++i) {
            line[write] = x[i];
            const int32_t tapA = Slots::before(write, delay);
            float y;
            if (wholeSamples) {
                y = line[tapA];
            } else {
                y = line[Slots::before(tapA, 1)] + a * (line[tapA] - last);
            }
            out[i] = y;
            if (countdown > 0) {
                --countdown;
            } else if (countdown == 0 && std::fabs(y - last) < 1e-6f) {
                countdown = -1;
                settled = true;
            }
            last = y;
            write = Slots::after(write);
        }
        writeIndex = write;
        lastOutput = last;
        endOfStreamCountdown = countdown;
        if (settled) delayedOut.markStreaming(false, blockOffset + sampleCount);
    }

private:
    static constexpr int32_t kLineLength = 5001;
    using Slots = vk::DelaySlots<kLineLength>;

    AudioInPin signalIn;
    FloatInPin delayIn;
    AudioOutPin delayedOut;

    float delayLine[kLineLength] = {};
    int32_t writeIndex = 0;
    float delaySamples = 0.0f;
    float lastOutput = 0.0f;
    int32_t endOfStreamCountdown = -1;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_FracDelay", mp::kPartAudio, &createModule<VK_FracDelay>);
    return true;
}();

}  // namespace
