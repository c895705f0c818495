// Running mean, dead zone, first difference and leaky integrator.

#include <cmath>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/ordered_arithmetic.h"

class VK_Averaging : public MpBase2 {
public:
    VK_Averaging() {
        bindPin(signalIn);
        bindPin(resetIn);
        bindPin(meanOut);
        selectProcessRoutine(&VK_Averaging::processRunningMean);
    }

    // The output stays streaming from the run start on: a static input still moves the mean.
    void onPinsUpdated() override {
        if (resetIn.updated() && resetIn.getValue()) {
            runningSum = 0.0;
            runningCount = 0.0;
        }
    }

    void processRunningMean(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = meanOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            runningSum = runningSum + static_cast<double>(x[i]);
            runningCount = runningCount + 1.0;
            out[i] = static_cast<float>(runningSum / runningCount);
        }
    }

private:
    AudioInPin signalIn;
    BoolInPin resetIn;
    AudioOutPin meanOut;
    double runningSum = 0.0;
    double runningCount = 0.0;
};

class VK_CenterClip : public MpBase2 {
public:
    VK_CenterClip() {
        bindPin(signalIn);
        bindPin(thresholdIn);
        bindPin(clippedOut);
        selectProcessRoutine(&VK_CenterClip::processDeadZone);
    }

    void onPinsUpdated() override {
        clippedOut.markStreaming(signalIn.isStreaming() || thresholdIn.isStreaming());
    }

    // A NaN on either side fails the comparison and passes x.
    void processDeadZone(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* t = thresholdIn.getBuffer() + blockOffset;
        float* out = clippedOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            out[i] = std::fabs(t[i]) > std::fabs(x[i]) ? 0.0f : x[i];
        }
    }

private:
    AudioInPin signalIn;
    AudioInPin thresholdIn;
    AudioOutPin clippedOut;
};

class VK_Derivator : public MpBase2 {
public:
    VK_Derivator() {
        bindPin(signalIn);
        bindPin(differenceOut);
    }

    void onPinsUpdated() override {
        differenceOut.markStreaming(true);
        if (signalIn.isStreaming()) {
            selectProcessRoutine(&VK_Derivator::processDifference);
        } else {
            selectProcessRoutine(&VK_Derivator::processLastDifference);
        }
    }

    void processDifference(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = differenceOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            out[i] = x[i] - previousInput;
            previousInput = x[i];
        }
    }

    // The input has gone static: one last difference, then silence from the next sample.
    void processLastDifference(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = differenceOut.getBuffer() + blockOffset;
        out[0] = x[0] - previousInput;
        previousInput = x[0];
        differenceOut.markStreaming(false, blockOffset + 1);
        selectProcessRoutine(&VK_Derivator::processSilence);
        differenceOut.fill(blockOffset + 1, sampleCount - 1, 0.0f);
    }

    void processSilence(int32_t sampleCount) { differenceOut.fill(blockOffset, sampleCount, 0.0f); }

private:
    AudioInPin signalIn;
    AudioOutPin differenceOut;
    float previousInput = 0.0f;
};

class VK_Integrator : public MpBase2 {
public:
    VK_Integrator() {
        bindPin(signalIn);
        bindPin(leakIn);
        bindPin(integralOut);
    }

    void onPinsUpdated() override {
        integralOut.markStreaming(true);
        if (signalIn.isStreaming() || leakIn.isStreaming()) {
            selectProcessRoutine(&VK_Integrator::processIntegrate);
        } else {
            selectProcessRoutine(&VK_Integrator::processIntegrateUntilSettled);
        }
    }

    // The integral stays in a local through the loop and is written back once: kept in the
    // member, it would be reloaded after every output store, which the compiler must assume may
    // change it.
    void processIntegrate(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* k = leakIn.getBuffer() + blockOffset;
        float* out = integralOut.getBuffer() + blockOffset;
        float value = integral;
        for (int32_t i = 0; i < sampleCount; ++i) {
            value = step(k[i], value, x[i]);
            out[i] = value;
        }
        integral = value;
    }

    // All inputs static: iterate until the value repeats exactly, then hold it.
    void processIntegrateUntilSettled(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* k = leakIn.getBuffer() + blockOffset;
        float* out = integralOut.getBuffer() + blockOffset;
        float value = integral;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float next = step(k[i], value, x[i]);
            if (next == value) {
                // Equal, though possibly of the other sign of zero: the step's value is kept.
                integral = next;
                integralOut.markStreaming(false, blockOffset + i);
                integralOut.fill(blockOffset + i, sampleCount - i, next);
                selectProcessRoutine(&VK_Integrator::processStaticOutput);
                return;
            }
            value = next;
            out[i] = value;
        }
        integral = value;
    }

    void processStaticOutput(int32_t sampleCount) {
        integralOut.fill(blockOffset, sampleCount, integral);
    }

private:
    // Clamped to [-1, 1]; a NaN leak factor passes.
    static float leakMultiplier(float k) { return k < -1.0f ? -1.0f : (k > 1.0f ? 1.0f : k); }

    // multiplier * integral + x, a NaN multiplier's payload before the integral's, the product's
    // before the input's.
    static float step(float k, float value, float x) {
        return vk::sumInOrder(vk::productInOrder(leakMultiplier(k), value), x);
    }

    AudioInPin signalIn;
    AudioInPin leakIn;
    AudioOutPin integralOut;
    float integral = 0.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Averaging", mp::kPartAudio, &createModule<VK_Averaging>);
    registerModuleClass(L"VK_CenterClip", mp::kPartAudio, &createModule<VK_CenterClip>);
    registerModuleClass(L"VK_Derivator", mp::kPartAudio, &createModule<VK_Derivator>);
    registerModuleClass(L"VK_Integrator", mp::kPartAudio, &createModule<VK_Integrator>);
    return true;
}();

}  // namespace
