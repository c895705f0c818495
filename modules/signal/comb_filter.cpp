// Feedback comb filter with an allpass-interpolated delay set per sample, ringing out until its
// output has stayed quiet.

#include <cstdint>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/delay_slots.h"
#include "signal/ordered_arithmetic.h"
#include "signal/quiet_counter.h"

class VK_CombFlt : public MpBase2 {
public:
    VK_CombFlt() {
        bindPin(signalIn);
        bindPin(delayIn);
        bindPin(modeIn);
        bindPin(mixIn);
        bindPin(filterOut);
        selectProcessRoutine(&VK_CombFlt::processComb);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) filterOut.markStreaming(true, -1);
    }

    void processComb(int32_t sampleCount) {
        if (!filterOut.isStreaming()) {
            filterOut.fill(blockOffset, sampleCount, 0.0f);
            return;
        }
        if (sampleCount <= 0) return;
        const float periodScale = 0.001f * hostSampleRate();
        float* out = filterOut.getBuffer() + blockOffset;
        const bool frequencyMode = modeIn.getValue() == 1;
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* d = delayIn.getBuffer() + blockOffset;
        const float* m = mixIn.getBuffer() + blockOffset;
        // The running state stays in locals through the loop and is written back once: kept in
        // the members, it would be reloaded after every output store, which the compiler must
        // assume may change it.
        float* line = delayLine;
        int32_t write = writeIndex;
        vk::QuietCounter quiet = quietCounter;
        float state = allpassState;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float h = frequencyMode ? periodScale / (10.0f * d[i]) : 10.0f * d[i];
            int32_t delay;
            float coefficient;
            // Written so that a delay that is not a number takes the shortest tap.
            if (!(h >= 1.0f)) {
                delay = 1;
                coefficient = 1.0f;
            } else if (h > 5000.0f) {
                delay = 5000;
                coefficient = 1.0f;
            } else {
                delay = static_cast<int32_t>(h);
                coefficient = 1.0f - (h - static_cast<float>(delay));
            }
            const int32_t tapA = Slots::before(write, delay);
            const int32_t tapB = Slots::before(tapA, 1);
            // b + c * (a - state) and x + g * (v - x), the NaNs of differences before those of
            // factors and of products before those of the sample added.
            const float v =
                vk::sumInOrder(vk::productInOrder(line[tapA] - state, coefficient), line[tapB]);
            state = v;
            // A NaN mix passes the upper limit unchanged.
            const float gc = m[i] < -1.0f ? -1.0f : (m[i] > 1.0f ? 1.0f : m[i]);
            const float y = vk::sumInOrder(vk::productInOrder(v - x[i], gc), x[i]);
            out[i] = y;
            line[write] = y;
            write = Slots::after(write);
            quiet.process(y);
        }
        writeIndex = write;
        quietCounter = quiet;
        allpassState = state;
        if (!signalIn.isStreaming() && quietCounter.settled()) {
            filterOut.markStreaming(false, blockOffset + sampleCount - 1);
            quietCounter.restart();
        }
    }

private:
    static constexpr int32_t kLineLength = 5001;
    using Slots = vk::DelaySlots<kLineLength>;

    AudioInPin signalIn;
    AudioInPin delayIn;
    ListInPin modeIn;
    AudioInPin mixIn;
    AudioOutPin filterOut;

    float delayLine[kLineLength] = {};
    int32_t writeIndex = 0;
    vk::QuietCounter quietCounter;
    float allpassState = 0.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_CombFlt", mp::kPartAudio, &createModule<VK_CombFlt>);
    return true;
}();

}  // namespace
