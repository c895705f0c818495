// Small audio parts: an on/off switch, an off-delay selector between two inputs, a zero-crossing
// pulse detector and the block-size reporter.

#include <algorithm>
#include <cstdint>

#include "math/sample_counts.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Passes its input while on, silence while off.
class VK_AudioSwitch : public MpBase2 {
public:
    VK_AudioSwitch() {
        bindPin(signalIn);
        bindPin(onIn);
        bindPin(signalOut);
    }

    // The constructor selects no process routine; the choice is made here when the on pin updates,
    // so the sample routines need not test the switch.
    void onPinsUpdated() override {
        if (onIn.updated()) {
            if (onIn.getValue()) {
                selectProcessRoutine(&VK_AudioSwitch::processPassThrough);
                // Input streaming changes are ignored while the switch is off, so the current
                // state has to be taken over at the moment it turns on.
                signalOut.markStreaming(signalIn.isStreaming(), -1);
            } else {
                selectProcessRoutine(&VK_AudioSwitch::processSilence);
                signalOut.markStreaming(false, -1);
            }
        }
        // Covers an input that starts or stops streaming while the switch stays on. While it is
        // off the output is constant silence, whatever the input does.
        if (signalIn.streamingChanged() && onIn.getValue()) {
            signalOut.markStreaming(signalIn.isStreaming(), -1);
        }
    }

    void processPassThrough(int32_t sampleCount) {
        const float* in = signalIn.getBuffer() + blockOffset;
        std::copy(in, in + sampleCount, signalOut.getBuffer() + blockOffset);
    }

    void processSilence(int32_t sampleCount) { signalOut.fill(blockOffset, sampleCount, 0.0f); }

private:
    AudioInPin signalIn;
    BoolInPin onIn;
    AudioOutPin signalOut;
};

// Follows input B while the gate is above 0 and for a hold time after it falls, else input A.
class VK_OFFDelay : public MpBase2 {
public:
    VK_OFFDelay() {
        bindPin(inputA);
        bindPin(inputB);
        bindPin(holdIn);
        bindPin(gateIn);
        bindPin(output);
        selectProcessRoutine(&VK_OFFDelay::processSelect);
    }

    void onPinsUpdated() override {
        // Any such change may alter the output, so it is marked as streaming first; processSelect
        // withdraws the mark once the output has settled on a constant input A.
        if (inputA.streamingChanged() || inputB.streamingChanged() || gateIn.streamingChanged()) {
            output.markStreaming(true, -1);
        }
        if (holdIn.updated()) {
            const float milliseconds = std::max(holdIn.getValue(), 0.0f);
            // A running hold keeps its count; the new one is loaded at the next rising gate.
            holdSamples = vk::millisecondsToSamples(milliseconds, hostSampleRate());
        }
    }

    void processSelect(int32_t sampleCount) {
        const float* a = inputA.getBuffer() + blockOffset;
        const float* b = inputB.getBuffer() + blockOffset;
        const float* gate = gateIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;
        // Describes only the last sample of the run once the loop ends; it stays false for an
        // empty run, which then leaves the streaming state alone.
        bool lastTookA = false;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const bool gateHigh = gate[i] > 0.0f;
            lastTookA = false;
            if (gateHigh) {
                if (!gateWasHigh) {
                    // The count is loaded at the rise but spent only on low samples. With a hold
                    // of 3 and the gate 1, 1, 0, 0, 0, 0, the output takes B for five samples and
                    // A at the sixth. A new rise during the hold loads the full length again.
                    holdCountdown = holdSamples;
                    // The output may have been marked as settled on A while the gate was low, so
                    // the switch to B has to announce streaming again at this exact sample.
                    if (!output.isStreaming()) output.markStreaming(true, blockOffset + i);
                }
                out[i] = b[i];
            } else if (holdCountdown != 0) {
                out[i] = b[i];
                --holdCountdown;
            } else {
                out[i] = a[i];
                lastTookA = true;
            }
            // Kept between calls, so a gate that stays high across a block boundary is not taken
            // for a new rise.
            gateWasHigh = gateHigh;
        }
        // The output settles only when the run ended on input A and that input is constant. While
        // B is followed, by gate or by hold, the streaming mark stays, even if B is constant. The
        // position is the one just after the last sample written.
        if (lastTookA && !inputA.isStreaming() && output.isStreaming()) {
            output.markStreaming(false, blockOffset + sampleCount);
        }
    }

private:
    AudioInPin inputA;
    AudioInPin inputB;
    FloatInPin holdIn;
    AudioInPin gateIn;
    AudioOutPin output;

    int32_t holdSamples = 0;
    int32_t holdCountdown = 0;
    bool gateWasHigh = false;
};

// A 1.0 pulse on each sample where the signal crosses zero in the chosen direction. Exact zeros
// and NaN are on neither side.
class VK_ZXDet : public MpBase2 {
public:
    VK_ZXDet() {
        bindPin(signalIn);
        bindPin(directionIn);
        bindPin(pulseOut);
        selectProcessRoutine(&VK_ZXDet::processDetect);
    }

    void onPinsUpdated() override {
        // Starts detection again after processDetect has gone idle; nothing else in this class
        // sets the mark to true.
        if (signalIn.streamingChanged()) pulseOut.markStreaming(true, -1);
        if (directionIn.updated()) crossingMode = directionIn.getValue();
    }

    void processDetect(int32_t sampleCount) {
        // Idle state: only zeros are written and the input is not read, so previousInput keeps the
        // last sample examined before detection stopped.
        if (!pulseOut.isStreaming()) {
            pulseOut.fill(blockOffset, sampleCount, 0.0f);
            return;
        }
        float* out = pulseOut.getBuffer() + blockOffset;
        const float* in = signalIn.getBuffer() + blockOffset;
        bool lastPulsed = false;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float x = in[i];
            // Only two neighbouring samples are compared, and both must be off zero. The step from
            // -0.2 to 0.3 pulses, but -0.2, 0, 0.3 does not, because the 0 becomes previousInput.
            const bool rising = previousInput < 0.0f && x > 0.0f;
            const bool falling = previousInput > 0.0f && x < 0.0f;
            switch (crossingMode) {
                case kRising:
                    lastPulsed = rising;
                    break;
                case kFalling:
                    lastPulsed = falling;
                    break;
                case kBoth:
                    lastPulsed = rising || falling;
                    break;
                default:
                    lastPulsed = false;
                    break;
            }
            out[i] = lastPulsed ? 1.0f : 0.0f;
            // Carried over to the next call, so a crossing between the last sample of one run and
            // the first of the next is still found.
            previousInput = x;
        }
        // If the last sample held a pulse, detection runs on for another call so that the output
        // returns to 0 before it is declared constant. Stopping earlier would announce a constant
        // output whose last value is 1.
        if (!signalIn.isStreaming() && !lastPulsed) {
            pulseOut.markStreaming(false, blockOffset + sampleCount);
        }
    }

private:
    // The direction list; other values detect nothing.
    enum CrossingMode : int32_t { kRising = 0, kFalling = 1, kBoth = 2 };

    AudioInPin signalIn;
    ListInPin directionIn;
    AudioOutPin pulseOut;

    // Zero is on neither side, so the very first sample can never count as a crossing.
    float previousInput = 0.0f;
    int32_t crossingMode = 0;
};

// Reports the host's block size once, from the open step.
class VK_BlockSize : public MpBase2 {
public:
    VK_BlockSize() { bindPin(blockSizeOut); }

    // The value is set before the base class finishes opening. There is no update handler or
    // process routine here, so the output is not refreshed afterwards.
    int32_t openInstance() override {
        blockSizeOut.assignIfChanged(hostBlockSize(), -1);
        return MpBase2::openInstance();
    }

private:
    IntOutPin blockSizeOut;
};

namespace {

// The lambda runs during static initialisation for its side effect, the registration; the constant
// only gives it a place to run. A new module in this group needs its own entry here.
const bool registered = [] {
    registerModuleClass(L"VK_AudioSwitch", mp::kPartAudio, &createModule<VK_AudioSwitch>);
    registerModuleClass(L"VK_OFFDelay", mp::kPartAudio, &createModule<VK_OFFDelay>);
    registerModuleClass(L"VK_ZXDet", mp::kPartAudio, &createModule<VK_ZXDet>);
    registerModuleClass(L"VK_BlockSize", mp::kPartAudio, &createModule<VK_BlockSize>);
    return true;
}();

}  // namespace
