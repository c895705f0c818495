// DC blocker (obsolete, and says so at every creation) and bit crusher.

#include <cmath>
#include <cstdint>

#include "platform/windows_calls.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Two independent audio modules: one damps the constant part of a signal, the other lowers its
// sample rate and resolution. In the first, the pin callback picks filtering or decay as the input
// starts or stops, and the decay switches itself to silence; the previous input and output carry
// the filter across routines and calls. The second keeps one routine, whose step, mask and offset
// the callback works out from the rate and bits pins.
class VK_DCBlocker : public MpBase2 {
public:
    VK_DCBlocker() {
        bindPin(signalIn);
        bindPin(poleIn);
        bindPin(filteredOut);
        MessageBoxA(nullptr,
                    "DC Blocker is obsolete and will be deleted soon.\nPlease replace all your "
                    "instances with a stock 1Pole HPF, Pitch=0\n(it does the same job and better)",
                    "VK DSP", MB_TOPMOST | MB_ICONWARNING);
    }

    void onPinsUpdated() override {
        // The first change of streaming state selects the first routine; the constructor sets
        // none. The output is marked streaming on a stop too, because the tail still has to ring
        // out.
        if (signalIn.streamingChanged()) {
            filteredOut.markStreaming(true);
            if (signalIn.isStreaming()) {
                selectProcessRoutine(&VK_DCBlocker::processDcBlock);
            } else {
                selectProcessRoutine(&VK_DCBlocker::processDecay);
            }
        }
        if (poleIn.updated()) {
            const float r = poleIn.getValue();
            pole = r < 0.0f ? 0.0f : (r > 1.0f ? 1.0f : r);
        }
    }

    // The filter state stays in locals through the loop and is written back once: kept in the
    // members, it would be reloaded after every output store, which the compiler must assume may
    // change it.
    void processDcBlock(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = filteredOut.getBuffer() + blockOffset;
        const float r = pole;
        float y = previousOutput;
        float xPrevious = previousInput;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // Only the change of the input enters, so a constant input lets y shrink by r per
            // sample: a step from 0 to 1 with r = 0.5 gives 1, 0.5, 0.25.
            y = r * y + (x[i] - xPrevious);
            xPrevious = x[i];
            out[i] = y;
        }
        previousOutput = y;
        previousInput = xPrevious;
    }

    // Runs the recurrence of processDcBlock plus an end test. With a constant input and r = 0.5, y
    // = 1 falls below the limit after 24 samples.
    void processDecay(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = filteredOut.getBuffer() + blockOffset;
        const float r = pole;
        float y = previousOutput;
        float xPrevious = previousInput;
        for (int32_t i = 0; i < sampleCount; ++i) {
            y = r * y + (x[i] - xPrevious);
            xPrevious = x[i];
            if (std::fabs(y) < 1e-7f) {
                filteredOut.markStreaming(false, blockOffset + i);
                filteredOut.fill(blockOffset + i, sampleCount - i, 0.0f);
                // The early return skips the write-back below the loop, so the members are cleared
                // here.
                previousOutput = 0.0f;
                previousInput = 0.0f;
                selectProcessRoutine(&VK_DCBlocker::processSilence);
                return;
            }
            out[i] = y;
        }
        previousOutput = y;
        previousInput = xPrevious;
    }

    void processSilence(int32_t sampleCount) { filteredOut.fill(blockOffset, sampleCount, 0.0f); }

private:
    AudioInPin signalIn;
    FloatInPin poleIn;
    AudioOutPin filteredOut;
    float pole = 0.0f;
    float previousOutput = 0.0f;
    float previousInput = 0.0f;
};

class VK_Crusher : public MpBase2 {
public:
    VK_Crusher() {
        bindPin(signalIn);
        bindPin(rateIn);
        bindPin(bitsIn);
        bindPin(crushedOut);
        selectProcessRoutine(&VK_Crusher::processCrush);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) {
            // Must come before markStreaming, which changes the state tested here. A phase of 1
            // makes the new stream's first sample be taken at once.
            if (!crushedOut.isStreaming()) holdPhase = 1.0f;
            crushedOut.markStreaming(signalIn.isStreaming());
        }
        if (rateIn.updated()) {
            const float sampleRate = hostSampleRate();
            const float f = rateIn.getValue() > 0.0f ? rateIn.getValue() : sampleRate;
            holdRate = f;
            // The phase gained per sample: 12000 at a host rate of 48000 gives 0.25, one input
            // taken in four.
            holdStep = f / sampleRate;
        }
        if (bitsIn.updated()) {
            const int32_t bits = bitsIn.getValue();
            // Fewer than 1 bit acts as 1 bit, which also keeps the shift below 32, where it would
            // be undefined.
            if (bits < 1) {
                quantMask = 0x80000000u;
                quantOffset = 0.5f;
            } else if (bits > 31) {
                quantMask = 0xFFFFFFFFu;
                quantOffset = 0.0f;
            } else {
                quantMask = 0xFFFFFFFFu << (32 - bits);
                // Half a quantising step, to centre the output in its level: 3 bits give steps of
                // 0.25 and an offset of 0.125.
                quantOffset = 0.5f / std::ldexp(1.0f, bits - 1);
            }
        }
    }

    // The hold state stays in locals through the loop and is written back once (see the DC
    // blocker).
    void processCrush(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* out = crushedOut.getBuffer() + blockOffset;
        const uint32_t mask = quantMask;
        const float offset = quantOffset;
        const float step = holdStep;
        float phase = holdPhase;
        float held = heldValue;
        for (int32_t i = 0; i < sampleCount; ++i) {
            if (phase >= 1.0f) {
                // Subtracting 1 instead of clearing keeps the remainder, so uneven ratios hold on
                // average: a step of 0.75 takes three samples of every four.
                phase = phase - 1.0f;
                held = quantise(x[i], mask) + offset;
            }
            out[i] = held;
            phase = phase + step;
        }
        holdPhase = phase;
        heldValue = held;
    }

private:
    static constexpr float kTwoTo31 = 2147483648.0f;
    static constexpr float kTwoToMinus31 = 1.0f / 2147483648.0f;

    static float quantise(float x, uint32_t quantMask) {
        // The full mask means no quantising, so values outside -1 to 1 pass unclipped.
        if (quantMask == 0xFFFFFFFFu) return x;
        if (x <= -1.0f) return -1.0f;
        if (x >= 1.0f) return static_cast<float>(quantMask) * kTwoToMinus31 - 1.0f;
        // Maps -1 to 1 onto 0 to 2^32, so that the mask can drop low bits. With 3 bits, 0.3 lies
        // in level 5 of 0 to 7, which gives 5 × 0.25 - 1 = 0.25, and 0.375 once the caller adds
        // the offset.
        const float scaled = (x + 1.0f) * kTwoTo31;
        // A NaN converts to the lowest level, as the processor's conversion gives, without the
        // undefined conversion. Inputs just below 1 round up to 2^32 here; they belong to the top
        // level, not wrapped to the bottom one.
        uint32_t level = 0;
        if (!std::isnan(scaled)) {
            const int64_t u = static_cast<int64_t>(scaled);
            level = u > 0xFFFFFFFFll ? 0xFFFFFFFFu : static_cast<uint32_t>(u);
        }
        return static_cast<float>(level & quantMask) * kTwoToMinus31 - 1.0f;
    }

    AudioInPin signalIn;
    FloatInPin rateIn;
    IntInPin bitsIn;
    AudioOutPin crushedOut;
    uint32_t quantMask = 0xFFFFFFFFu;
    float quantOffset = 0.0f;
    float holdPhase = 1.0f;
    float holdStep = 1.0f;
    float heldValue = 0.0f;
    float holdRate = 48000.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_DCBlocker", mp::kPartAudio, &createModule<VK_DCBlocker>);
    registerModuleClass(L"VK_Crusher", mp::kPartAudio, &createModule<VK_Crusher>);
    return true;
}();

}  // namespace
