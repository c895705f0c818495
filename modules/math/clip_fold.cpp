// Stateless range shaping: clipping or folding a signal at limits that are audio inputs
// themselves, and splitting a signal into its positive and negative parts.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_RngClp : public MpBase2 {
public:
    // No routine until the mode pin first gets a value: the idle routine writes nothing.
    VK_RngClp() {
        bindPin(signalIn);
        bindPin(lowIn);
        bindPin(highIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    ~VK_RngClp() override = default;

    void onPinsUpdated() override {
        if (modeIn.updated()) {
            if (modeIn.getValue() != 0) {
                selectProcessRoutine(&VK_RngClp::processFold);
            } else {
                selectProcessRoutine(&VK_RngClp::processClip);
            }
        }
        resultOut.markStreaming(signalIn.isStreaming() || lowIn.isStreaming() ||
                                highIn.isStreaming());
    }

    // lo > hi gives hi; a NaN signal passes, a NaN limit is passed over.
    void processClip(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* lo = lowIn.getBuffer() + blockOffset;
        const float* hi = highIn.getBuffer() + blockOffset;
        float* out = resultOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float t = lo[i] > x[i] ? lo[i] : x[i];
            out[i] = hi[i] < t ? hi[i] : t;
        }
    }

    // One reflection at each limit, the low one first; a signal further out than the range is
    // wide stays outside.
    void processFold(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* lo = lowIn.getBuffer() + blockOffset;
        const float* hi = highIn.getBuffer() + blockOffset;
        float* out = resultOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float b = lo[i] > x[i] ? (lo[i] + lo[i]) - x[i] : x[i];
            out[i] = b > hi[i] ? (hi[i] + hi[i]) - b : b;
        }
    }

private:
    AudioInPin signalIn;
    AudioInPin lowIn;
    AudioInPin highIn;
    MpControlPin<int, 0, 0> modeIn;
    AudioOutPin resultOut;
};

class VK_SignSplit : public MpBase2 {
public:
    VK_SignSplit() {
        bindPin(signalIn);
        bindPin(negateIn);
        bindPin(positiveOut);
        bindPin(negativeOut);
        selectProcessRoutine(&VK_SignSplit::processSplit);
    }
    ~VK_SignSplit() override = default;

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
    MpControlPin<bool, 0, 4> negateIn;
    AudioOutPin positiveOut;
    AudioOutPin negativeOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_RngClp", mp::kPartAudio, &createModule<VK_RngClp>);
    registerModuleClass(L"VK_SignSplit", mp::kPartAudio, &createModule<VK_SignSplit>);
    return true;
}();

}  // namespace
