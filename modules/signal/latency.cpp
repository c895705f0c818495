// Latency the host compensates for: a whole-sample delay that can report itself, and a
// pass-through that only reports a latency.

#include <cstdint>

#include "math/sample_counts.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/tail_countdown.h"

// Delays audio by whole samples and can announce that delay to the host, or copies audio unchanged
// and announces a chosen latency. VK_Latency writes each sample to a ring and reads delaySamples
// behind it; once the input stops streaming, a countdown runs the ring out, and
// processStaticOutput repeats the last value until the input's streaming state changes again.
// VK_RepLat keeps no audio of its own: its latency changes only what the host is told.
class VK_Latency : public MpBase2 {
public:
    VK_Latency() {
        bindPin(signalIn);
        bindPin(delayIn);
        bindPin(reportIn);
        bindPin(delayedOut);
        selectProcessRoutine(&VK_Latency::processDelay);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) {
            if (!delayedOut.isStreaming()) delayedOut.markStreaming(true, -1);
            selectProcessRoutine(&VK_Latency::processDelay);
            if (signalIn.isStreaming()) {
                tail.cancel();
            } else {
                // The ring holds kLineLength samples, so whatever the delay, older input has left
                // it when the countdown ends.
                tail.start(kLineLength);
            }
        }
        if (delayIn.updated()) {
            const int32_t value = delayIn.getValue();
            // A delay of 8192 would mask to 0, so 8191 is the longest one; a reported latency uses
            // the limited value as well.
            delaySamples = value > kLineLength - 1 ? kLineLength - 1 : (value < 0 ? 0 : value);
            if (reportIn.getValue()) reportLatency(delaySamples);
        }
    }

    void processDelay(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = delayedOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            delayLine[writeIndex] = x[i];
            // Read after the write, so a delay of 0 returns the current sample. With writeIndex 3
            // and a delay of 5, (3 - 5) & 8191 gives slot 8190.
            out[i] = delayLine[(writeIndex - delaySamples) & kRingMask];
            writeIndex = (writeIndex + 1) & kRingMask;
            if (tail.countOff(1)) {
                delayedOut.markStreaming(false, blockOffset + i);
                heldValue = out[i];
                // The count is 0 when the countdown ends on the last sample of the piece.
                delayedOut.fill(blockOffset + i + 1, sampleCount - i - 1, heldValue);
                selectProcessRoutine(&VK_Latency::processStaticOutput);
                return;
            }
        }
    }

    void processStaticOutput(int32_t sampleCount) {
        delayedOut.fill(blockOffset, sampleCount, heldValue);
    }

private:
    static constexpr int32_t kLineLength = 8192;
    static constexpr int32_t kRingMask = kLineLength - 1;

    AudioInPin signalIn;
    IntInPin delayIn;
    BoolInPin reportIn;
    AudioOutPin delayedOut;

    float delayLine[kLineLength] = {};
    int32_t writeIndex = 0;
    int32_t delaySamples = 0;
    vk::TailCountdown tail;
    float heldValue = 0.0f;
};

class VK_RepLat : public MpBase2 {
public:
    VK_RepLat() {
        bindPin(signalIn);
        bindPin(samplesIn);
        bindPin(millisecondsIn);
        bindPin(unitIn);
        bindPin(signalOut);
        selectProcessRoutine(&VK_RepLat::processPassThrough);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) signalOut.markStreaming(signalIn.isStreaming(), -1);
        if (samplesIn.updated() || millisecondsIn.updated() || unitIn.updated()) {
            int32_t latency = samplesIn.getValue();
            if (unitIn.getValue() != 0) {
                // At 48000 Hz, 10 ms comes to about 480 samples.
                latency = vk::truncateToSampleCount(hostSampleRate() *
                                                    (millisecondsIn.getValue() * 0.001f));
            }
            // A negative entry in either unit is reported as 0.
            reportLatency(latency < 0 ? 0 : latency);
        }
    }

    void processPassThrough(int32_t sampleCount) {
        const float* in = signalIn.getBuffer() + blockOffset;
        float* out = signalOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = in[i];
    }

private:
    AudioInPin signalIn;
    IntInPin samplesIn;
    FloatInPin millisecondsIn;
    ListInPin unitIn;
    AudioOutPin signalOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Latency", mp::kPartAudio, &createModule<VK_Latency>);
    registerModuleClass(L"VK_RepLat", mp::kPartAudio, &createModule<VK_RepLat>);
    return true;
}();

}  // namespace
