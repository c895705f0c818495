// Volts to decibels and back on audio streams. 1.0 (10 V) is 0 dB; the decibel side carries 1 V
// per dB, so d = 2 log10(v) and v = 10^(d / 2).

#include <cstdint>

#include "math/approximation_kernels.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

class VK_V2dB_Audio : public MpBase2 {
public:
    VK_V2dB_Audio() {
        bindPin(voltsIn);
        bindPin(decibelsOut);
        selectProcessRoutine(&VK_V2dB_Audio::processVoltsToDecibels);
    }

    // Follows the input on every call, so each event group restarts the sleep countdown.
    void onPinsUpdated() override { decibelsOut.markStreaming(voltsIn.isStreaming(), -1); }

    // No level at or below 0 V: -inf dB. NaN and +inf are not caught and give log2Rational's
    // value for their bits. The logarithm is taken of every sample and the -inf picked after,
    // so that the loop is free of branches and vectorises.
    void processVoltsToDecibels(int32_t sampleCount) {
        vk::audioMathKernels().voltsToDecibels(voltsIn.getBuffer() + blockOffset,
                                               decibelsOut.getBuffer() + blockOffset, sampleCount);
    }

private:
    AudioInPin voltsIn;
    AudioOutPin decibelsOut;
};

class VK_dB2V_Audio : public MpBase2 {
public:
    VK_dB2V_Audio() {
        bindPin(decibelsIn);
        bindPin(voltsOut);
        selectProcessRoutine(&VK_dB2V_Audio::processDecibelsToVolts);
    }

    void onPinsUpdated() override { voltsOut.markStreaming(decibelsIn.isStreaming(), -1); }

    // exp2Poly's clamps give 0 for very low levels and +inf for very high ones.
    void processDecibelsToVolts(int32_t sampleCount) {
        vk::audioMathKernels().decibelsToVolts(decibelsIn.getBuffer() + blockOffset,
                                               voltsOut.getBuffer() + blockOffset, sampleCount);
    }

private:
    AudioInPin decibelsIn;
    AudioOutPin voltsOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_V2dB_Audio", mp::kPartAudio, &createModule<VK_V2dB_Audio>);
    registerModuleClass(L"VK_dB2V_Audio", mp::kPartAudio, &createModule<VK_dB2V_Audio>);
    return true;
}();

}  // namespace
