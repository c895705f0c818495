// Crossfading mixers over a variable number of inputs: along a line, or around a circle with a
// focus that blends toward an equal mix.

#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "sdk/pin_iterator_hold.h"

namespace {

// A NaN stays NaN.
float clampUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// max(0, 1 - |d|), letting a NaN through.
float triangle(float d) {
    const float v = 1.0f - std::fabs(d);
    return v < 0.0f ? 0.0f : v;
}

// The shaped weight (2^(k (w - 1)) - 2^-k) / (1 - 2^-k) with k = 4.3: an exponential curve through
// about 0 at w = 0 and 1 at w = 1.
constexpr float kShapeSteepness = std::bit_cast<float>(0x4089999Au);  // 4.3
constexpr float kShapeScale = std::bit_cast<float>(0x3F86D875u);      // 1 / (1 - 2^-4.3)
constexpr float kShapeOffset = std::bit_cast<float>(0x3D5B0EA6u);     // 2^-4.3 / (1 - 2^-4.3)

// Halfway between two inputs, w = 0.5 gives about 0.18, so the shaped mix dips there, while linear
// weights still add up to 1.
float shapeMorphWeight(float w) {
    return vk::exp2Poly(w * kShapeSteepness - kShapeSteepness) * kShapeScale - kShapeOffset;
}

// The open step both mixers share: fixed pins first, then one audio input per further pin of the
// host's list, whatever its type.
class MorphBase : public MpBase2 {
protected:
    // The caller binds its fixed pins first and passes their number. The count starts at minus
    // that number, so with 3 fixed pins and 7 in the host's list it ends at 4. A list shorter than
    // fixedPins leaves inputCount negative, and the mixing loops then give silence.
    void bindDynamicInputs(int32_t fixedPins) {
        fixedPinCount = fixedPins;
        PinIteratorHold pins(getHost());
        int32_t count = -fixedPinCount;
        for (int32_t at = pins.firstPin(); at == mp::kOk; at = pins.nextPin(), ++count) {
            if (count < 0) continue;
            // Each pin has its own allocation, so its address stays the same while the vector
            // grows and the reference given to bindPin does not move.
            AudioInPin& pin = *dynamicPins.emplace_back(std::make_unique<AudioInPin>());
            bindPin(pin);
            weights.push_back(0.0f);
        }
        inputCount = count;
    }

    bool anyDynamicInputStreams() const {
        for (const auto& pin : dynamicPins) {
            if (pin->isStreaming()) return true;
        }
        return false;
    }

    std::vector<std::unique_ptr<AudioInPin>> dynamicPins;
    std::vector<float> weights;
    int32_t fixedPinCount = 0;
    int32_t inputCount = 0;
};

}  // namespace

// Mixes neighbouring inputs along a line: position 0 is the first input and 1 the last. The
// weights are kept until the position or the curve changes.
class VK_Morph1D : public MorphBase {
public:
    int32_t openInstance() override {
        bindPin(positionIn);
        bindPin(curveIn);
        bindPin(mixOut);
        bindDynamicInputs(3);
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (curveIn.updated()) {
            // The stored weights already include the curve, so a new curve must recompute them; -1
            // lies outside the clamped range and so never matches.
            lastPosition = -1.0f;
            if (curveIn.getValue() != 0) {
                selectProcessRoutine(&VK_Morph1D::processShaped);
            } else {
                selectProcessRoutine(&VK_Morph1D::processLinear);
            }
        }
        mixOut.markStreaming(positionIn.isStreaming() || anyDynamicInputStreams(), -1);
    }

    void processLinear(int32_t sampleCount) { morph<false>(sampleCount); }
    void processShaped(int32_t sampleCount) { morph<true>(sampleCount); }

private:
    template <bool shaped>
    void morph(int32_t sampleCount) {
        const float* x = positionIn.getBuffer() + blockOffset;
        float* out = mixOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float position = clampUnit(x[i]);
            // Written as a negated equality so that a position that is not a number, which equals
            // nothing, recomputes the weights each time.
            if (!(position == lastPosition)) {
                if (inputCount > 0) {
                    const float f = static_cast<float>(inputCount - 1) * position;
                    for (int32_t k = 0; k < inputCount; ++k) {
                        // With 4 inputs and position 0.5, f is 1.5, so inputs 1 and 2 get 0.5 each
                        // and the others 0, before shaping.
                        const float g = triangle(f - static_cast<float>(k));
                        weights[static_cast<size_t>(k)] = shaped ? shapeMorphWeight(g) : g;
                    }
                }
                lastPosition = position;
            }
            float sum = 0.0f;
            for (int32_t k = 0; k < inputCount; ++k) {
                sum = sum + dynamicPins[static_cast<size_t>(k)]->getBuffer()[blockOffset + i] *
                                weights[static_cast<size_t>(k)];
            }
            out[i] = sum;
        }
    }

    AudioInPin positionIn;
    ListInPin curveIn;
    AudioOutPin mixOut;
    float lastPosition = 0.0f;
};

// Places the inputs evenly around a circle, so angle 1 lands on input 0 again. Unlike VK_Morph1D
// it stores unshaped weights and applies the curve while summing, so a new curve needs no
// recalculation.
class VK_Morph2D : public MorphBase {
public:
    int32_t openInstance() override {
        bindPin(angleIn);
        bindPin(focusIn);
        bindPin(curveIn);
        bindPin(mixOut);
        selectProcessRoutine(&VK_Morph2D::processMorph2D);
        bindDynamicInputs(4);
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (curveIn.updated()) shaped = curveIn.getValue() != 0;
        mixOut.markStreaming(
            angleIn.isStreaming() || focusIn.isStreaming() || anyDynamicInputStreams(), -1);
    }

    void processMorph2D(int32_t sampleCount) {
        const float* x = angleIn.getBuffer() + blockOffset;
        const float* y = focusIn.getBuffer() + blockOffset;
        float* out = mixOut.getBuffer() + blockOffset;
        const float count = static_cast<float>(inputCount);
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float angle = clampUnit(x[i]);
            const float focus = clampUnit(y[i]);
            if (!(focus == lastFocus) || !(angle == lastPosition)) {
                if (inputCount > 0) {
                    float t = count * angle;
                    // Counts down so that input 0 comes last: the change to t below would spoil
                    // the weights of inputs still to come. With 4 inputs and angle 0.875, t is 3.5
                    // and input 3 gets v = 0.5; then t becomes -0.5 and input 0 gets 0.5 too.
                    for (int32_t j = inputCount - 1; j >= 0; --j) {
                        // The last stretch of the circle fades back into input 0.
                        if (j == 0 && t > count - 1.0f) t = t - count;
                        const float v = triangle(t - static_cast<float>(j));
                        // Moves v toward 1 as focus falls, while the stored weight also scales it
                        // toward 1 / count. Focus 1 leaves v, focus 0 gives each input 1 / count.
                        // With 4 inputs and focus 0.5, v = 1 ends at 0.625 and v = 0 at 0.3125.
                        const float blended = (v * focus + 1.0f) - focus;
                        weights[static_cast<size_t>(j)] =
                            blended * focus + ((1.0f / count) * blended) * (1.0f - focus);
                    }
                }
                lastPosition = angle;
                lastFocus = focus;
            }
            float sum = 0.0f;
            for (int32_t j = 0; j < inputCount; ++j) {
                const float w = weights[static_cast<size_t>(j)];
                sum = sum + dynamicPins[static_cast<size_t>(j)]->getBuffer()[blockOffset + i] *
                                (shaped ? shapeMorphWeight(w) : w);
            }
            out[i] = sum;
        }
    }

private:
    AudioInPin angleIn;
    AudioInPin focusIn;
    ListInPin curveIn;
    AudioOutPin mixOut;
    // Outside the clamped range, so the first sample computes the weights.
    float lastPosition = -1.0f;
    float lastFocus = 0.0f;
    bool shaped = true;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Morph1D", mp::kPartAudio, &createModule<VK_Morph1D>);
    registerModuleClass(L"VK_Morph2D", mp::kPartAudio, &createModule<VK_Morph2D>);
    return true;
}();

}  // namespace
