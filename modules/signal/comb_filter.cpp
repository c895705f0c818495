// Feedback comb filter with an allpass-interpolated delay set per sample, ringing out until its
// output has stayed quiet.

#include <emmintrin.h>

#include <cstdint>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/delay_slots.h"
#include "signal/ordered_arithmetic.h"
#include "signal/quiet_counter.h"

class VK_CombFlt : public MpBase2 {
public:
    VK_CombFlt() {
        bindPin(signalIn);
        bindPin(delayIn);
        bindPin(modeIn);
        bindPin(mixIn);
        bindPin(filterOut);
        selectProcessRoutine(&VK_CombFlt::processComb);
    }

    void onPinsUpdated() override {
        if (signalIn.streamingChanged()) filterOut.markStreaming(true, -1);
    }

    void processComb(int32_t sampleCount) {
        if (!filterOut.isStreaming()) {
            filterOut.fill(blockOffset, sampleCount, 0.0f);
            return;
        }
        if (sampleCount <= 0) return;
        const float periodScale = 0.001f * hostSampleRate();
        float* out = filterOut.getBuffer() + blockOffset;
        const bool frequencyMode = modeIn.getValue() == 1;
        const float* x = signalIn.getBuffer() + blockOffset;
        const float* d = delayIn.getBuffer() + blockOffset;
        const float* m = mixIn.getBuffer() + blockOffset;
        // The running state stays in locals through the loop and is written back once: kept in
        // the members, it would be reloaded after every output store, which the compiler must
        // assume may change it.
        float* line = delayLine;
        int32_t write = writeIndex;
        float state = allpassState;
        // Taps, coefficients and mix gains hang on the inputs alone: worked out a run at a time,
        // four samples at once, ahead of the sample loop, they leave it little more than the
        // recurrence.
        int32_t delays[kRun];
        float coefficients[kRun];
        float gains[kRun];
        for (int32_t start = 0; start < sampleCount; start += kRun) {
            const int32_t count = sampleCount - start < kRun ? sampleCount - start : kRun;
            const float* dRun = d + start;
            const float* mRun = m + start;
            // The delay is held to the taps there are, one that is not a number taking the
            // shortest; past either end the held delay is whole, so its coefficient comes out 1.
            // The processor's minimum and maximum give their second operand where their
            // comparison fails, as the tests here do.
            int32_t fractional = 0;
            int32_t i = 0;
            for (; i + 4 <= count; i += 4) {
                const __m128 scaled = _mm_mul_ps(_mm_set1_ps(10.0f), _mm_loadu_ps(dRun + i));
                const __m128 h =
                    frequencyMode ? _mm_div_ps(_mm_set1_ps(periodScale), scaled) : scaled;
                const __m128 held =
                    _mm_max_ps(_mm_min_ps(_mm_set1_ps(5000.0f), h), _mm_set1_ps(1.0f));
                const __m128i delay = _mm_cvttps_epi32(held);
                _mm_storeu_si128(reinterpret_cast<__m128i*>(delays + i), delay);
                const __m128 coefficient =
                    _mm_sub_ps(_mm_set1_ps(1.0f), _mm_sub_ps(held, _mm_cvtepi32_ps(delay)));
                _mm_storeu_ps(coefficients + i, coefficient);
                fractional |= _mm_movemask_ps(_mm_cmpneq_ps(coefficient, _mm_set1_ps(1.0f)));
            }
            for (; i < count; ++i) {
                const float h = frequencyMode ? periodScale / (10.0f * dRun[i]) : 10.0f * dRun[i];
                const float belowTop = 5000.0f < h ? 5000.0f : h;
                const float held = belowTop > 1.0f ? belowTop : 1.0f;
                const auto delay = static_cast<int32_t>(held);
                delays[i] = delay;
                coefficients[i] = 1.0f - (held - static_cast<float>(delay));
                fractional |= static_cast<int32_t>(coefficients[i] != 1.0f);
            }
            for (int32_t i = 0; i < count; ++i) {
                // A NaN mix passes the upper limit unchanged.
                gains[i] = mRun[i] < -1.0f ? -1.0f : (mRun[i] > 1.0f ? 1.0f : mRun[i]);
            }
            // A product by a coefficient of exactly 1 is its factor, bit for bit: the factor is a
            // difference, so even a NaN there is already quiet. Runs of whole delays, the common
            // case, leave it out of the recurrence, a third of its chain.
            if (fractional) {
                combRun<false>(delays, coefficients, gains, x + start, out + start, count, line,
                               write, state);
            } else {
                combRun<true>(delays, coefficients, gains, x + start, out + start, count, line,
                              write, state);
            }
        }
        writeIndex = write;
        allpassState = state;
        quietCounter.processBlock(out, sampleCount);
        if (!signalIn.isStreaming() && quietCounter.settled()) {
            filterOut.markStreaming(false, blockOffset + sampleCount - 1);
            quietCounter.restart();
        }
    }

private:
    static constexpr int32_t kLineLength = 5001;
    using Slots = vk::DelaySlots<kLineLength>;
    static constexpr int32_t kRun = 256;

    // The recurrence over one run, its state in and out through write and state.
    template <bool wholeDelays>
    static void combRun(const int32_t* delays, const float* coefficients, const float* gains,
                        const float* x, float* out, int32_t count, float* line, int32_t& writeAt,
                        float& stateAt) {
        int32_t write = writeAt;
        float state = stateAt;
        for (int32_t i = 0; i < count; ++i) {
            const int32_t tapA = Slots::before(write, delays[i]);
            const int32_t tapB = Slots::before(tapA, 1);
            // b + c * (a - state) and x + g * (v - x), the NaNs of differences before those of
            // factors and of products before those of the sample added.
            const float difference = line[tapA] - state;
            const float v = vk::sumInOrder(
                wholeDelays ? difference : vk::productInOrder(difference, coefficients[i]),
                line[tapB]);
            state = v;
            const float y = vk::sumInOrder(vk::productInOrder(v - x[i], gains[i]), x[i]);
            out[i] = y;
            line[write] = y;
            write = Slots::after(write);
        }
        writeAt = write;
        stateAt = state;
    }

    AudioInPin signalIn;
    AudioInPin delayIn;
    ListInPin modeIn;
    AudioInPin mixIn;
    AudioOutPin filterOut;

    float delayLine[kLineLength] = {};
    int32_t writeIndex = 0;
    vk::QuietCounter quietCounter;
    float allpassState = 0.0f;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_CombFlt", mp::kPartAudio, &createModule<VK_CombFlt>);
    return true;
}();

}  // namespace
