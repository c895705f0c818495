// Slew limiters: the output follows the input at a limited speed, under a constant-time or a
// constant-rate law.

#include <cmath>

#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// Moves y toward x by step, stopping exactly on x. A NaN x leaves y where it is.
float moveToward(float y, float x, float step) {
    if (x > y) {
        y = y + step;
        if (y > x) y = x;
    } else if (x < y) {
        y = y - step;
        if (y < x) y = x;
    }
    return y;
}

// The state and the handler both gliders share; they differ in how each sample picks its time.
class GliderBase : public MpBase2 {
protected:
    enum GlidePhase { kInputStreaming = 0, kSettling = 1, kStatic = 2 };

    void updateGlideState(const ListInPin& law, const AudioInPin& input, AudioOutPin& out) {
        if (law.updated()) constantTime = law.getValue() == 0;
        if (!input.streamingChanged()) return;
        if (input.isStreaming()) {
            allowSleep(false);
            out.markStreaming(true, blockOffset);
            glidePhase = kInputStreaming;
        } else {
            if (glidePhase != kInputStreaming) {
                allowSleep(false);
                out.markStreaming(true);
            }
            glidePhase = kSettling;
        }
    }

    // The glide over one piece, with the running state in locals and written back once: kept in
    // the members, it would be reloaded after every output store, which the compiler must assume
    // may change it. bypassed(i) says whether sample i follows its input at once; seconds(i, up)
    // gives the glide time of sample i for a glide up (up true) or down. Each law has a loop of its
    // own; under the constant-rate law both directions' steps are worked out before the direction
    // is known, so that their divisions stay out of the chain from one output to the next.
    template <class Bypassed, class Seconds>
    void glidePiece(const float* x, float* out, int32_t sampleCount, float sampleRate,
                    AudioOutPin& pin, Bypassed bypassed, Seconds seconds) {
        if (constantTime) {
            glideLaw<true>(x, out, sampleCount, sampleRate, pin, bypassed, seconds);
        } else {
            glideLaw<false>(x, out, sampleCount, sampleRate, pin, bypassed, seconds);
        }
    }

    template <bool timeLaw, class Bypassed, class Seconds>
    void glideLaw(const float* x, float* out, int32_t sampleCount, float sampleRate,
                  AudioOutPin& pin, Bypassed bypassed, Seconds seconds) {
        float y = output;
        float previous = previousInput;
        float s = step;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float target = x[i];
            if (bypassed(i)) {
                y = target;
            } else if constexpr (timeLaw) {
                if (target != y) {
                    if (target != previous) {
                        s = std::fabs((target - y) / (seconds(i, target > y) * sampleRate));
                    }
                    y = moveToward(y, target, s);
                }
            } else {
                const float up = 0.1f / (seconds(i, true) * sampleRate);
                const float down = 0.1f / (seconds(i, false) * sampleRate);
                if (target != y) {
                    s = target > y ? up : down;
                    y = moveToward(y, target, s);
                }
            }
            // Announces static where a settling output first reaches its input.
            if (glidePhase == kSettling && y == target) {
                pin.markStreaming(false, blockOffset + i);
                allowSleep(true);
                glidePhase = kStatic;
            }
            out[i] = y;
            previous = target;
        }
        output = y;
        previousInput = previous;
        step = s;
    }

    // Once static, the piece just holds the output.
    bool holdStaticOutput(const AudioOutPin& pin, int32_t sampleCount) const {
        if (glidePhase != kStatic) return false;
        pin.fill(blockOffset, sampleCount, output);
        return true;
    }

    bool constantTime = true;
    float output = 0.0f;
    float previousInput = 0.0f;
    float step = 0.0f;
    int glidePhase = kInputStreaming;
};

}  // namespace

class VK_Glider : public GliderBase {
public:
    VK_Glider() {
        bindPin(inputIn);
        bindPin(timeIn);
        bindPin(lawIn);
        bindPin(jumpIn);
        bindPin(glideOut);
        selectProcessRoutine(&VK_Glider::processGlide);
    }

    void onPinsUpdated() override { updateGlideState(lawIn, inputIn, glideOut); }

    void processGlide(int32_t sampleCount) {
        const float sampleRate = hostSampleRate();
        if (holdStaticOutput(glideOut, sampleCount)) return;
        float* out = glideOut.getBuffer() + blockOffset;
        const float* x = inputIn.getBuffer() + blockOffset;
        const float* time = timeIn.getBuffer() + blockOffset;
        const float* jump = jumpIn.getBuffer() + blockOffset;
        glidePiece(
            x, out, sampleCount, sampleRate, glideOut,
            [&](int32_t i) {
                const float seconds = 10.0f * time[i];
                return seconds < 0.0f || seconds == 0.0f || jump[i] >= 0.5f;
            },
            [&](int32_t i, bool) { return 10.0f * time[i]; });
    }

private:
    AudioInPin inputIn;
    AudioInPin timeIn;
    ListInPin lawIn;
    AudioInPin jumpIn;
    AudioOutPin glideOut;
};

class VK_Glider2 : public GliderBase {
public:
    VK_Glider2() {
        bindPin(inputIn);
        bindPin(riseIn);
        bindPin(fallIn);
        bindPin(lawIn);
        bindPin(jumpIn);
        bindPin(glideOut);
        selectProcessRoutine(&VK_Glider2::processGlideRiseFall);
    }

    void onPinsUpdated() override { updateGlideState(lawIn, inputIn, glideOut); }

    void processGlideRiseFall(int32_t sampleCount) {
        const float sampleRate = hostSampleRate();
        if (holdStaticOutput(glideOut, sampleCount)) return;
        float* out = glideOut.getBuffer() + blockOffset;
        const float* x = inputIn.getBuffer() + blockOffset;
        const float* rise = riseIn.getBuffer() + blockOffset;
        const float* fall = fallIn.getBuffer() + blockOffset;
        const float* jump = jumpIn.getBuffer() + blockOffset;
        glidePiece(
            x, out, sampleCount, sampleRate, glideOut,
            [&](int32_t i) {
                const float r = 10.0f * rise[i];
                const float f = 10.0f * fall[i];
                return (r < 0.0f && f <= 0.0f) || (r == 0.0f && f <= 0.0f) || jump[i] >= 0.5f;
            },
            [&](int32_t i, bool up) {
                // A negative time counts as 0, and so does -0: its step would be -inf under the
                // constant-rate law. A time of 0 makes the step infinite, so y reaches x at once
                // in that direction.
                float r = 10.0f * rise[i];
                float f = 10.0f * fall[i];
                if (r <= 0.0f) r = 0.0f;
                if (f <= 0.0f) f = 0.0f;
                return up ? r : f;
            });
    }

private:
    AudioInPin inputIn;
    AudioInPin riseIn;
    AudioInPin fallIn;
    ListInPin lawIn;
    AudioInPin jumpIn;
    AudioOutPin glideOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Glider", mp::kPartAudio, &createModule<VK_Glider>);
    registerModuleClass(L"VK_Glider2", mp::kPartAudio, &createModule<VK_Glider2>);
    return true;
}();

}  // namespace
