// Splits one stream into left and right, delaying one side by up to 40 ms; delay changes glide so
// that they do not click.

#include <cstdint>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/tail_countdown.h"

// Writes the input into a ring and reads each side at its own delay; targetDelay is the left delay
// when positive and minus the right delay when negative, so at least one side aims at 0.
// onPinsUpdated selects the routine. processDelayGlide moves both delays toward their targets and
// hands over to processSteadyDelay on arrival; that one reads whole samples and, once the input
// has stopped, counts the tail down and hands over to processStaticOutputs. The first two share
// the ring, writeIndex and the tail's progress depends on the second.
class VK_Haas : public MpBase2 {
public:
    VK_Haas() {
        bindPin(signalIn);
        bindPin(positionIn);
        bindPin(leftOut);
        bindPin(rightOut);
    }

    void onPinsUpdated() override {
        if (positionIn.updated()) {
            targetDelay = delayForPosition(positionIn.getValue());
            // While the outputs are static the new delay is only stored; the next streaming change
            // on the input puts it to use.
            if (leftOut.isStreaming()) selectProcessRoutine(&VK_Haas::processDelayGlide);
        }
        if (signalIn.streamingChanged()) {
            if (signalIn.isStreaming()) {
                tail.cancel();
                if (!leftOut.isStreaming()) leftOut.markStreaming(true, -1);
                if (!rightOut.isStreaming()) rightOut.markStreaming(true, -1);
                // A starting stream takes the target delay at once, without a glide, and overrides
                // a glide selected above in the same call.
                glideLeft = static_cast<float>(leftTarget());
                glideRight = static_cast<float>(rightTarget());
                selectProcessRoutine(&VK_Haas::processSteadyDelay);
            } else {
                // The ring holds kLineLength samples, so older input has been overwritten by the
                // end of this countdown. Only processSteadyDelay counts, so a glide in progress
                // finishes first.
                tail.start(kLineLength);
                if (!leftOut.isStreaming()) {
                    leftOut.markStreaming(true, -1);
                    if (!rightOut.isStreaming()) rightOut.markStreaming(true, -1);
                    selectProcessRoutine(&VK_Haas::processDelayGlide);
                }
            }
        }
    }

    void processDelayGlide(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* left = leftOut.getBuffer() + blockOffset;
        float* right = rightOut.getBuffer() + blockOffset;
        const int32_t targetLeft = leftTarget();
        const int32_t targetRight = rightTarget();
        for (int32_t i = 0; i < sampleCount; ++i) {
            delayLine[writeIndex] = x[i];
            glideLeft = glideToward(glideLeft, static_cast<float>(targetLeft));
            glideRight = glideToward(glideRight, static_cast<float>(targetRight));
            // Exact comparison works because glideToward returns the target itself instead of
            // stepping past it. The loop still runs to the end of the piece here, on whole-sample
            // taps, since the glides then stay put.
            if (glideLeft == static_cast<float>(targetLeft) &&
                glideRight == static_cast<float>(targetRight)) {
                selectProcessRoutine(&VK_Haas::processSteadyDelay);
                left[i] = tap(targetLeft);
                right[i] = tap(targetRight);
            } else {
                left[i] = interpolatedTap(glideLeft);
                right[i] = interpolatedTap(glideRight);
            }
            writeIndex = (writeIndex + 1) & kRingMask;
        }
    }

    void processSteadyDelay(int32_t sampleCount) {
        const float* x = signalIn.getBuffer() + blockOffset;
        float* left = leftOut.getBuffer() + blockOffset;
        float* right = rightOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            delayLine[writeIndex] = x[i];
            if (targetDelay >= 0) {
                left[i] = tap(targetDelay);
                right[i] = x[i];
            } else {
                left[i] = x[i];
                right[i] = tap(-targetDelay);
            }
            if (tail.countOff(1)) {
                leftOut.markStreaming(false, blockOffset + i);
                rightOut.markStreaming(false, blockOffset + i);
                heldLeft = left[i];
                heldRight = right[i];
                // Fills the rest of the piece, which may be 0 samples long, because the loop ends
                // here.
                leftOut.fill(blockOffset + i + 1, sampleCount - i - 1, heldLeft);
                rightOut.fill(blockOffset + i + 1, sampleCount - i - 1, heldRight);
                selectProcessRoutine(&VK_Haas::processStaticOutputs);
                return;
            }
            writeIndex = (writeIndex + 1) & kRingMask;
        }
    }

    void processStaticOutputs(int32_t sampleCount) {
        leftOut.fill(blockOffset, sampleCount, heldLeft);
        rightOut.fill(blockOffset, sampleCount, heldRight);
    }

private:
    static constexpr int32_t kLineLength = 8192;
    static constexpr int32_t kRingMask = kLineLength - 1;
    static constexpr float kLongestDelay = static_cast<float>(kLineLength - 1);

    // Signed delay of a position: the fourth-power law up to 40 ms. Its magnitude is kept within
    // the ring (high sample rates) and a position that is not a number gives no delay.
    int32_t delayForPosition(float position) {
        // At 48000 Hz, position 2.5 gives b = 0.5 and 0.0625 * 0.04 * 48000 = 120 samples on the
        // left; -2.5 gives -120, the same delay on the right.
        const float b = 0.2f * position;
        const float sampleRate = hostSampleRate();
        float magnitude;
        if (b < -1.0f || b > 1.0f) {
            magnitude = 0.04f * sampleRate;
        } else {
            magnitude = b * b * b * b * 40.0f * 0.001f * sampleRate;
        }
        int32_t delay = 0;
        if (magnitude > kLongestDelay) {
            delay = kLineLength - 1;
        } else if (magnitude >= 1.0f) {
            delay = static_cast<int32_t>(magnitude);
        }
        return b < 0.0f ? -delay : delay;
    }

    int32_t leftTarget() const { return targetDelay >= 0 ? targetDelay : 0; }
    int32_t rightTarget() const { return targetDelay >= 0 ? 0 : -targetDelay; }

    // Moves by 0.05 sample per sample, so a change of 120 samples takes about 2400 samples, 50 ms
    // at 48000 Hz.
    static float glideToward(float glide, float target) {
        if (glide < target) {
            const float next = glide + 0.05f;
            return next < target ? next : target;
        }
        if (glide > target) {
            const float next = glide - 0.05f;
            return next > target ? next : target;
        }
        return glide;
    }

    // The ring sample delay slots before writeIndex; 0 is the sample just written.
    float tap(int32_t delay) const { return delayLine[(writeIndex - delay) & kRingMask]; }

    float interpolatedTap(float delay) const {
        // With writeIndex 10 and a delay of 2.25, p is 7.75: a quarter of slot 7 plus three
        // quarters of slot 8.
        float p = static_cast<float>(writeIndex) - delay;
        if (p < 0.0f) p += static_cast<float>(kLineLength);
        const auto k = static_cast<int32_t>(p);
        const float f = p - static_cast<float>(k);
        // Adding kLineLength to a tiny negative p can round to exactly 8192; the mask then turns
        // that slot into 0.
        return (1.0f - f) * delayLine[k & kRingMask] + f * delayLine[(k + 1) & kRingMask];
    }

    AudioInPin signalIn;
    FloatInPin positionIn;
    AudioOutPin leftOut;
    AudioOutPin rightOut;

    float delayLine[kLineLength] = {};
    int32_t writeIndex = 0;
    int32_t targetDelay = 0;
    vk::TailCountdown tail;
    float glideLeft = 0.0f;
    float glideRight = 0.0f;
    float heldLeft = 0.0f;
    float heldRight = 0.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_Haas", mp::kPartAudio, &createModule<VK_Haas>);
    return true;
}();

}  // namespace
