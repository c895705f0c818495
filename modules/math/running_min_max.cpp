// Running minimum and maximum of one audio stream since the last reset.

#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_MinMax : public MpBase2 {
public:
    VK_MinMax() {
        bindPin(signalIn);
        bindPin(resetIn);
        bindPin(minOut);
        bindPin(maxOut);
        selectProcessRoutine(&VK_MinMax::processMinMax);
    }

    void onPinsUpdated() override {
        // Repeated on every call: a static re-announcement tells the host of a new constant.
        minOut.markStreaming(signalIn.isStreaming());
        maxOut.markStreaming(signalIn.isStreaming());
        if (resetIn.updated() && resetIn.getValue()) {
            runningMin = 0.0f;
            runningMax = 0.0f;
        }
    }

    void processMinMax(int32_t sampleCount) {
        const float* in = signalIn.getBuffer() + blockOffset;
        float* minimum = minOut.getBuffer() + blockOffset;
        float* maximum = maxOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float x = in[i];
            // Strict: a NaN changes neither, and -0.0 does not replace 0.0.
            if (x < runningMin) runningMin = x;
            if (x > runningMax) runningMax = x;
            minimum[i] = runningMin;
            maximum[i] = runningMax;
        }
    }

private:
    AudioInPin signalIn;
    BoolInPin resetIn;
    AudioOutPin minOut;
    AudioOutPin maxOut;
    float runningMin = 0.0f;
    float runningMax = 0.0f;
};

namespace {

const bool registered = registerModuleClass(L"VK_MinMax", mp::kPartAudio, &createModule<VK_MinMax>);

}  // namespace
