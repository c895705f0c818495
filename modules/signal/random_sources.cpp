// White and pink noise, and random values drawn at each rising trigger.

#include <cstdint>
#include <utility>

#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// One step of a xorshift generator, which maps different states to different states: 1 becomes
// 8193 after the first shift, stays so through the second and ends as 270369. Only 0 maps to 0.
uint32_t xorshift32(uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// A starting state that differs between instances: the address of the state member mixed with one
// on the open step's stack. A state of 0 would stay 0 for ever, so that one mix is replaced.
uint32_t seedGenerator(const uint32_t& state) {
    const uint32_t onStack = 0;
    uint32_t s = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&state) >> 3) ^
                 static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&onStack));
    // Two rounds spread the address bits over the whole word. A non-zero mix stays non-zero
    // through them, so the fallback below replaces only a mix of 0.
    s = xorshift32(xorshift32(s));
    return s != 0 ? s : 0x9E3779B9u;
}

// u in [0, 1], both ends possible.
double unitDraw(uint32_t s) { return s / 4294967295.0; }

}  // namespace

// A noise source whose pin updates choose the process routine: silence while off, otherwise white
// or pink by the colour pin. Both colours advance the same generator state, so switching between
// them continues the sequence.
class VK_NoiseGen : public MpBase2 {
public:
    VK_NoiseGen() {
        bindPin(colourIn);
        bindPin(onIn);
        bindPin(seedIn);
        bindPin(noiseOut);
    }

    void onPinsUpdated() override {
        // The cast wraps a negative seed, so -1 gives 0xFFFFFFFF.
        if (seedIn.updated()) state = static_cast<uint32_t>(seedIn.getValue());
        // While off, a colour change leaves the silence routine in place; switching on reads the
        // colour then.
        if (colourIn.updated() && onIn.getValue()) selectColour();
        if (onIn.updated()) {
            if (onIn.getValue()) {
                selectColour();
                noiseOut.markStreaming(true);
            } else {
                // The generator state and the pink rows stay as they are, so the noise resumes
                // from there.
                selectProcessRoutine(&VK_NoiseGen::processSilence);
                noiseOut.markStreaming(false);
            }
        }
    }

    void processWhite(int32_t sampleCount) {
        float* out = noiseOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            state = xorshift32(state);
            // The factor is 1 / (2^32 - 1), so the output spans -0.5 to 0.5.
            out[i] = static_cast<float>(state * 2.3283064370807974e-10 - 0.5);
        }
    }

    // Voss-McCartney with seven rows; row j takes a new value every 2^j samples.
    void processPink(int32_t sampleCount) {
        float* out = noiseOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // Keeping 29 bits lets eight terms, this draw and the seven rows, add up to at most
            // 2^32 - 8 without wrapping. The masked value is also the state for the next step.
            state = xorshift32(state) & 0x1FFFFFFFu;
            uint32_t sum = state;
            for (int j = 0; j < 7; ++j) {
                // The mask is 2^(j+1) - 1: row 0 is renewed at every even count, row 6 at 0 and
                // 128. At count 0 all seven take the same draw.
                if ((counter & ((2u << j) - 1u)) == 0) rows[j] = state;
                sum += rows[j];
            }
            // Scales the largest sum, 2^32 - 8, to 1 and a sum of 0 to -1.
            out[i] = static_cast<float>(sum * 4.65661288175101e-10 - 1.0);
            // Wrapping at 256, a multiple of the longest row period of 128, keeps the renewal
            // pattern unbroken.
            counter = (counter + 1) & 0xFFu;
        }
    }

    void processSilence(int32_t sampleCount) { noiseOut.fill(blockOffset, sampleCount, 0.0f); }

private:
    void selectColour() {
        if (colourIn.getValue() == 0) {
            selectProcessRoutine(&VK_NoiseGen::processWhite);
        } else {
            selectProcessRoutine(&VK_NoiseGen::processPink);
        }
    }

    ListInPin colourIn;
    BoolInPin onIn;
    IntInPin seedIn;
    AudioOutPin noiseOut;
    uint32_t state = 0;
    uint32_t rows[7] = {};
    uint32_t counter = 0;
};

// Draws a float between two limits at each rising trigger; a change of the limits alone leaves the
// output as it is.
class VK_RandomFloatDSP : public MpBase2 {
public:
    VK_RandomFloatDSP() {
        bindPin(triggerIn);
        bindPin(minimumIn);
        bindPin(maximumIn);
        bindPin(valueOut);
    }

    int32_t openInstance() override {
        // The argument serves for its address only; the old value is not read.
        state = seedGenerator(state);
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (!triggerIn.updated() || !triggerIn.getValue()) return;
        float a = minimumIn.getValue();
        float b = maximumIn.getValue();
        // Equal limits give that value without advancing the generator.
        if (a == b) {
            valueOut.assignIfChanged(a);
            return;
        }
        if (a > b) std::swap(a, b);
        state = xorshift32(state);
        // With limits 2 and 6, a draw of 0.25 gives 0.25 * 4 + 2 = 3.
        valueOut.assignIfChanged(static_cast<float>(unitDraw(state)) * (b - a) + a);
    }

private:
    BoolInPin triggerIn;
    FloatInPin minimumIn;
    FloatInPin maximumIn;
    FloatOutPin valueOut;
    uint32_t state = 0;
};

// Draws an integer at each rising trigger, both limits included, optionally never the same twice
// running.
class VK_RandomIntDSP : public MpBase2 {
public:
    VK_RandomIntDSP() {
        bindPin(triggerIn);
        bindPin(minimumIn);
        bindPin(maximumIn);
        bindPin(noRepeatIn);
        bindPin(valueOut);
    }

    int32_t openInstance() override {
        state = seedGenerator(state);
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (!triggerIn.updated() || !triggerIn.getValue()) return;
        int32_t a = minimumIn.getValue();
        int32_t b = maximumIn.getValue();
        if (a == b) {
            valueOut.assignIfChanged(a);
            return;
        }
        if (b < a) std::swap(a, b);
        int32_t e = draw(a, b);
        // The limits differ here, so the range holds at least two values and the redraw can find
        // another. hasValue keeps the first draw from being compared with an output no draw has
        // set.
        if (noRepeatIn.getValue() && hasValue) {
            while (e == valueOut.getValue()) e = draw(a, b);
        }
        hasValue = true;
        valueOut.assignIfChanged(e);
    }

private:
    // The full 32-bit range has a span of 2^32, which wraps to 0: every state value is then a
    // draw of its own.
    int32_t draw(int32_t a, int32_t b) {
        state = xorshift32(state);
        // Unsigned arithmetic avoids signed overflow for distant limits. From -3 to 4 the span is
        // 8; a state of 13 gives offset 5 and the result 2.
        const uint32_t span = static_cast<uint32_t>(b) - static_cast<uint32_t>(a) + 1u;
        const uint32_t offset = span == 0 ? state : state % span;
        return static_cast<int32_t>(static_cast<uint32_t>(a) + offset);
    }

    BoolInPin triggerIn;
    IntInPin minimumIn;
    IntInPin maximumIn;
    BoolInPin noRepeatIn;
    IntOutPin valueOut;
    uint32_t state = 0;
    bool hasValue = false;
};

// Holds one random level between triggers: the pin update stores it in held, and the one process
// routine fills each block from it.
class VK_RandomVolts : public MpBase2 {
public:
    VK_RandomVolts() {
        bindPin(triggerIn);
        bindPin(minimumIn);
        bindPin(maximumIn);
        bindPin(heldOut);
        selectProcessRoutine(&VK_RandomVolts::processStaticOutput);
    }

    int32_t openInstance() override {
        state = seedGenerator(state);
        return MpBase2::openInstance();
    }

    // One constant value per trigger: the output is never announced streaming.
    void onRunStart() override { heldOut.markStreaming(false); }

    void onPinsUpdated() override {
        if (!triggerIn.updated() || !triggerIn.getValue()) return;
        // Limits are scaled by a tenth, so 5 on the pin becomes 0.5 in the buffer.
        float lo = 0.1f * minimumIn.getValue();
        float hi = 0.1f * maximumIn.getValue();
        if (lo == hi) {
            held = lo;
        } else {
            if (hi < lo) std::swap(lo, hi);
            state = xorshift32(state);
            held = static_cast<float>(unitDraw(state)) * (hi - lo) + lo;
        }
        heldOut.markStreaming(false);
    }

    void processStaticOutput(int32_t sampleCount) { heldOut.fill(blockOffset, sampleCount, held); }

private:
    BoolInPin triggerIn;
    FloatInPin minimumIn;
    FloatInPin maximumIn;
    AudioOutPin heldOut;
    uint32_t state = 0;
    // The output is 0 until the first trigger.
    float held = 0.0f;
};

namespace {

// The initialiser runs for its side effect, registering the four classes during static
// initialisation.
const bool registered = [] {
    registerModuleClass(L"VK_NoiseGen", mp::kPartAudio, &createModule<VK_NoiseGen>);
    registerModuleClass(L"VK_RandomFloatDSP", mp::kPartAudio, &createModule<VK_RandomFloatDSP>);
    registerModuleClass(L"VK_RandomIntDSP", mp::kPartAudio, &createModule<VK_RandomIntDSP>);
    registerModuleClass(L"VK_RandomVolts", mp::kPartAudio, &createModule<VK_RandomVolts>);
    return true;
}();

}  // namespace
