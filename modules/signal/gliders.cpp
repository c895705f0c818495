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

}  // namespace

// The state and the handler both gliders share; they differ in how each sample picks its time.
class GliderBase : public MpBase2 {
protected:
    enum GlidePhase { kInputStreaming = 0, kSettling = 1, kStatic = 2 };

    void updateGlideState(const MpControlPin<int, 0, 0>& law, const AudioInPin& input,
                          AudioOutPin& out) {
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

    // One sample of the glide toward x, with the glide time for its direction in seconds.
    void glideSample(float x, float seconds, float sampleRate) {
        if (x != output) {
            if (!constantTime) {
                step = 0.1f / (seconds * sampleRate);
            } else if (x != previousInput) {
                step = std::fabs((x - output) / (seconds * sampleRate));
            }
            output = moveToward(output, x, step);
        }
    }

    float queriedSampleRate() const {
        float sampleRate = 0.0f;
        getHost()->querySampleRate(&sampleRate);
        return sampleRate;
    }

    // Once static, the piece just holds the output.
    bool holdStaticOutput(float* out, int32_t sampleCount) const {
        if (glidePhase != kStatic) return false;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = output;
        return true;
    }

    // Announces static where a settling output first reaches its input.
    void settleAt(float x, int32_t i, AudioOutPin& out) {
        if (glidePhase == kSettling && output == x) {
            out.markStreaming(false, blockOffset + i);
            allowSleep(true);
            glidePhase = kStatic;
        }
    }

    bool constantTime = true;
    float output = 0.0f;
    float previousInput = 0.0f;
    float step = 0.0f;
    int glidePhase = kInputStreaming;
};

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
        const float sampleRate = queriedSampleRate();
        float* out = glideOut.getBuffer() + blockOffset;
        if (holdStaticOutput(out, sampleCount)) return;
        const float* x = inputIn.getBuffer() + blockOffset;
        const float* time = timeIn.getBuffer() + blockOffset;
        const float* jump = jumpIn.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            const float seconds = 10.0f * time[i];
            if (seconds < 0.0f || seconds == 0.0f || jump[i] >= 0.5f) {
                output = x[i];
            } else {
                glideSample(x[i], seconds, sampleRate);
            }
            settleAt(x[i], i, glideOut);
            out[i] = output;
            previousInput = x[i];
        }
    }

private:
    AudioInPin inputIn;
    AudioInPin timeIn;
    MpControlPin<int, 0, 0> lawIn;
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
        const float sampleRate = queriedSampleRate();
        float* out = glideOut.getBuffer() + blockOffset;
        if (holdStaticOutput(out, sampleCount)) return;
        const float* x = inputIn.getBuffer() + blockOffset;
        const float* rise = riseIn.getBuffer() + blockOffset;
        const float* fall = fallIn.getBuffer() + blockOffset;
        const float* jump = jumpIn.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            float r = 10.0f * rise[i];
            float f = 10.0f * fall[i];
            if ((r < 0.0f && f <= 0.0f) || (r == 0.0f && f <= 0.0f) || jump[i] >= 0.5f) {
                output = x[i];
            } else {
                // A negative time counts as 0, and so does -0: its step would be -inf under the
                // constant-rate law. A time of 0 makes the step infinite, so y reaches x at once
                // in that direction.
                if (r <= 0.0f) r = 0.0f;
                if (f <= 0.0f) f = 0.0f;
                glideSample(x[i], x[i] > output ? r : f, sampleRate);
            }
            settleAt(x[i], i, glideOut);
            out[i] = output;
            previousInput = x[i];
        }
    }

private:
    AudioInPin inputIn;
    AudioInPin riseIn;
    AudioInPin fallIn;
    MpControlPin<int, 0, 0> lawIn;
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
