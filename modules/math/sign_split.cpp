// Splits an audio stream into its positive and negative parts.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_SignSplit : public MpBase2 {
public:
    VK_SignSplit() {
        bindPin(signalIn);
        bindPin(negateIn);
        bindPin(positiveOut);
        bindPin(negativeOut);
        selectProcessRoutine(&VK_SignSplit::processSplit);
    }

    void onPinsUpdated() override {
        positiveOut.markStreaming(signalIn.isStreaming());
        negativeOut.markStreaming(signalIn.isStreaming());
    }

    // The negate pin is read once per piece; the block is split at its events.
    void processSplit(int32_t sampleCount) {
        const float k = negateIn.getValue() ? -1.0f : 1.0f;
        const float* x = signalIn.getBuffer() + blockOffset;
        float* positive = positiveOut.getBuffer() + blockOffset;
        float* negative = negativeOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            positive[i] = x[i] < 0.0f ? 0.0f : x[i];
            negative[i] = (x[i] > 0.0f ? 0.0f : x[i]) * k;
        }
    }

private:
    AudioInPin signalIn;
    BoolInPin negateIn;
    AudioOutPin positiveOut;
    AudioOutPin negativeOut;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_SignSplit", mp::kPartAudio, &createModule<VK_SignSplit>);

}  // namespace
