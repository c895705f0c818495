// Direct convolution with an impulse response of up to 1024 taps, given as a blob of
// little-endian floats.

#include <cstdint>
#include <cstring>

#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_ShortConv : public MpBase2 {
public:
    static constexpr int32_t kMaxTaps = 1024;

    VK_ShortConv() {
        bindPin(signalIn);
        bindPin(responseIn);
        bindPin(convolvedOut);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) {
            selectProcessRoutine(&VK_ShortConv::processConvolve);
            convolvedOut.markStreaming(true, blockOffset);
            endOfStreamCountdown = signalIn.isStreaming() ? 0 : tapCount;
        }
        if (responseIn.updated()) {
            const MpBlob& blob = responseIn.getValue();
            int32_t length = blob.byteCount() / 4;
            if (blob.byteCount() > 0 && length != 0) {
                if (length > kMaxTaps) length = kMaxTaps;
                taps = blob.bytes();
            } else {
                taps = nullptr;
                length = 1;
            }
            for (int32_t k = 0; k < length; ++k) accumulator[k] = 0.0f;
            accumulatorIndex = 0;
            tapCount = length;
        }
    }

    void processConvolve(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = convolvedOut.getBuffer() + blockOffset;
        const int32_t length = tapCount;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const int32_t j = accumulatorIndex;
            for (int32_t k = 0; k < length; ++k) {
                const int32_t slot = j + k < length ? j + k : j + k - length;
                accumulator[slot] += tap(k) * x[i];
            }
            out[i] = accumulator[j];
            accumulator[j] = 0.0f;
            accumulatorIndex = j + 1 < length ? j + 1 : 0;
            if (endOfStreamCountdown > 0 && --endOfStreamCountdown == 0) {
                convolvedOut.markStreaming(false, blockOffset + i);
                heldValue = out[i];
                for (int32_t rest = i + 1; rest < sampleCount; ++rest) out[rest] = heldValue;
                selectProcessRoutine(&VK_ShortConv::processStaticOutput);
                return;
            }
        }
    }

    void processStaticOutput(int32_t sampleCount) {
        float* out = convolvedOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = heldValue;
    }

private:
    // Taps are read in place from the blob pin's bytes, which stay put until its next value.
    float tap(int32_t k) const {
        if (taps == nullptr) return builtInTap;
        float value;
        std::memcpy(&value, taps + 4 * k, sizeof value);
        return value;
    }

    AudioInPin signalIn;
    MpControlPin<MpBlob, 0, 10> responseIn;
    AudioOutPin convolvedOut;
    int32_t tapCount = 1;
    int32_t accumulatorIndex = 0;
    int32_t endOfStreamCountdown = 0;
    float heldValue = 0.0f;
    float builtInTap = 1.0f;
    const unsigned char* taps = nullptr;
    float accumulator[kMaxTaps] = {};
};

namespace {

const bool registered =
    registerModuleClass(L"VK_ShortConv", mp::kPartAudio, &createModule<VK_ShortConv>);

}  // namespace
