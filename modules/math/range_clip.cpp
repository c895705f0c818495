// Clips or folds an audio stream into a range set by two more streams.

#include "math/list_values.h"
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

    void onPinsUpdated() override {
        if (modeIn.updated()) {
            if (modeIn.getValue() != vk::math_lists::kClip) {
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
    ListInPin modeIn;
    AudioOutPin resultOut;
};

namespace {

const bool registered = registerModuleClass(L"VK_RngClp", mp::kPartAudio, &createModule<VK_RngClp>);

}  // namespace
