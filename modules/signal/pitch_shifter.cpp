// Granular pitch shifter: every half window a grain is resampled backwards from the input history,
// aligned with the previous grain by an average-magnitude-difference search and overlap-added
// under a Hann window.

#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/pitch_shifter_kernels.h"
#include "signal/tail_countdown.h"

namespace {

constexpr int32_t kMaxWindow = 4096;
constexpr int32_t kRingSize = 4 * kMaxWindow;
constexpr int32_t kMaxResampled = kMaxWindow + kMaxWindow / 2;
constexpr int32_t kTapCount = vk::kHalfBandTaps;
// The slot before the ring and the three after it repeat its last and first slots.
constexpr int32_t kRingBefore = 1;
constexpr int32_t kRingAfter = 3;

using HalfBandTaps = std::array<float, kTapCount>;

// A grain read at twice the rate (the pitch going up) is brought back down by a half-band
// low-pass: a sinc, sin(pi k / 2) / (pi k), under a Hann window 60 samples wide,
// (1 + cos(2 pi k / 60)) / 2. Its even taps are 0 but the centre one of 0.5, so only the odd
// ones, k = 1, 3, ..., 29, are kept.
HalfBandTaps halfBandTaps() {
    constexpr float kPi = 3.1415927410125732f;
    constexpr float kTwoPi = 6.2831854820251465f;
    constexpr float kOneSixtieth = 0.01666666753590107f;
    HalfBandTaps taps{};
    float halfSign = 0.5f;  // the window's 1/2 with the sinc's alternating sign
    float piK = kPi;
    for (int32_t j = 0; j < kTapCount; ++j) {
        const float turns = static_cast<float>(2 * j + 1) * kOneSixtieth;
        taps[j] = ((vk::cosTurns(turns) + 1.0f) * halfSign) / piK;
        halfSign = -halfSign;
        piK = piK + kTwoPi;
    }
    return taps;
}

}  // namespace

class VK_PitchShifter : public MpBase2 {
public:
    VK_PitchShifter() {
        bindPin(windowIn);
        bindPin(qualityIn);
        bindPin(input);
        bindPin(pitchIn);
        bindPin(output);
        selectProcessRoutine(&VK_PitchShifter::processSilence);
    }

    void onRunStart() override { output.markStreaming(false); }

    void onPinsUpdated() override {
        if (windowIn.updated()) {
            const bool hadWindow = windowLength != 0;
            int32_t exponent = windowIn.getValue();
            if (exponent < 5) exponent = 5;
            if (exponent > 12) exponent = 12;
            windowLength = 1 << exponent;
            resetShifter();
            float x = 0.0f;
            const float step = 1.0f / static_cast<float>(windowLength);
            for (int32_t i = 0; i < windowLength; ++i) {
                window[i] = (1.0f - vk::cosTurns(x)) * 0.5f;
                x = x + step;
            }
            if (tail.running()) {
                tail.cancel();
                output.markStreaming(false);
                selectProcessRoutine(&VK_PitchShifter::processSilence);
            }
            reportLatency(windowLength);
            // An input that started before any window waited in silence; it starts now.
            if (!hadWindow && input.isStreaming() && !input.streamingChanged() &&
                !output.isStreaming()) {
                selectProcessRoutine(&VK_PitchShifter::processShift);
                output.markStreaming(true);
            }
        }
        if (qualityIn.updated()) cubicReads = qualityIn.getValue();
        if (input.streamingChanged()) {
            if (input.isStreaming()) {
                if (tail.running()) {
                    tail.cancel();
                } else if (windowLength != 0) {
                    resetShifter();
                    selectProcessRoutine(&VK_PitchShifter::processShift);
                    output.markStreaming(true);
                }
            } else if (output.isStreaming() && !tail.running()) {
                tail.start(windowLength);
            }
        }
    }

    void processShift(int32_t sampleCount) {
        const float* in = input.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;
        const int32_t half = windowLength / 2;
        const int32_t mask = ringLength() - 1;
        // Runs of samples up to the next grain or the end of the drain. A run never wraps the
        // ring: it ends at a multiple of half a window, and the ring is four windows long.
        int32_t i = 0;
        while (i < sampleCount) {
            const int32_t ph = writeIndex & (half - 1);
            if (ph == 0) buildGrain(pitch[i]);
            int32_t run = half - ph;
            if (run > sampleCount - i) run = sampleCount - i;
            run = tail.samplesBeforeEnd(run);
            const bool nonFinite = overlapAdd(window + ph, grain[newerGrain] + ph,
                                              window + half + ph, grain[newerGrain ^ 1] + half + ph,
                                              in + i, out + i, ring() + writeIndex, run);
            keepRingEdges(writeIndex, run);
            samplesSinceNonFinite = nonFinite != 0 ? 0 : samplesSinceNonFinite + run;
            if (samplesSinceNonFinite > kRingSize) samplesSinceNonFinite = kRingSize;
            writeIndex = (writeIndex + run) & mask;
            i += run;
            if (tail.countOff(run)) {
                output.markStreaming(false, blockOffset + i);
                output.fill(blockOffset + i, sampleCount - i, 0.0f);
                selectProcessRoutine(&VK_PitchShifter::processSilence);
                return;
            }
        }
    }

    void processSilence(int32_t sampleCount) { output.fill(blockOffset, sampleCount, 0.0f); }

private:
    float* ring() { return ringCells + kRingBefore; }
    // The ring holds four windows of input history.
    int32_t ringLength() const { return 4 * windowLength; }

    // out = rising * newer + falling * older over a run, the input into the ring history; true
    // when an input sample is not finite. Every array is a buffer of its own.
    static bool overlapAdd(const float* __restrict rising, const float* __restrict newer,
                           const float* __restrict falling, const float* __restrict older,
                           const float* __restrict in, float* __restrict out,
                           float* __restrict history, int32_t run) {
        int32_t nonFinite = 0;
        for (int32_t s = 0; s < run; ++s) {
            out[s] = rising[s] * newer[s] + falling[s] * older[s];
            history[s] = in[s];
            nonFinite |= static_cast<int32_t>(!(std::fabs(in[s]) <= kLargest));
        }
        return nonFinite != 0;
    }

    // The padding around the ring follows the slots it repeats.
    void keepRingEdges(int32_t from, int32_t count) {
        float* slots = ring();
        const int32_t length = ringLength();
        for (int32_t w = from; w < from + count && w < kRingAfter; ++w)
            slots[length + w] = slots[w];
        if (from + count == length) slots[-1] = slots[length - 1];
    }

    void resetShifter() {
        newerGrain = 0;
        writeIndex = 0;
        for (int32_t i = 0; i < kRingBefore + ringLength() + kRingAfter; ++i) ringCells[i] = 0.0f;
        samplesSinceNonFinite = kRingSize;
        cachedStarts = 0;
        for (int32_t i = 0; i < windowLength; ++i) {
            grain[0][i] = 0.0f;
            grain[1][i] = 0.0f;
        }
    }

    void buildGrain(float pitchSample) {
        // A NaN passes the limits and always counts as a change.
        float v = 10.0f * pitchSample;
        if (v < -1.0f) v = -1.0f;
        if (v > 1.0f) v = 1.0f;
        if (!(v == lastPitch)) {
            lastPitch = v;
            ratio = vk::exp2Poly(v);
        }
        newerGrain ^= 1;
        // Every path gives the bits of the scalar rules for finite values; which NaN a vector
        // operation keeps, and its sign, are the compiler's choice per path. So while the ring
        // may hold a value that is not finite, or the ratio is not finite, the grain is read on
        // the baseline path, whatever the processor.
        const bool finite = samplesSinceNonFinite >= ringLength() && std::fabs(ratio) <= kLargest;
        const vk::PitchShifterKernels& kernels =
            finite ? vk::pitchShifterKernels() : vk::pitchShifterKernels(vk::VectorPath::baseline);
        const int32_t length = windowLength + windowLength / 2;
        const vk::PitchRing history{ring(), ringLength()};
        if (!cubicReads) {
            kernels.readGrainLinear(history, writeIndex, ratio, resampledCells, length);
        } else if (ratio == 1.0f) {
            const float* slots = ring();
            const int32_t mask = ringLength() - 1;
            for (int32_t k = 0; k < length; ++k) {
                resampledCells[length - 1 - k] = slots[(writeIndex - k) & mask];
            }
        } else {
            const float* positions = cubicPositions(kernels, length);
            kernels.readGrainCubic(history, ratio, positions, positions + length, taps.data(),
                                   resampledCells, length, {fullSteps, halfSteps});
        }
        // When every sum of the lag search is NaN (a NaN grain) the grain starts at lag 0.
        const int32_t lag = kernels.findBestLag(grain[newerGrain ^ 1], resampledCells,
                                                windowLength / 2, windowLength / 32, lagSums);
        float* newer = grain[newerGrain];
        for (int32_t j = 0; j < windowLength; ++j) newer[j] = resampledCells[lag + j];
    }

    static constexpr float kLargest = std::numeric_limits<float>::max();

    // The read positions of this grain: the full steps, then the half steps. They depend only on
    // the start and the ratio, and a grain starts at one of eight slots (the multiples of half a
    // window in a ring of four windows), so while the ratio holds, windows up to kCachedWindow
    // step each start's positions once and keep them.
    const float* cubicPositions(const vk::PitchShifterKernels& kernels, int32_t length) {
        if (windowLength > kCachedWindow) {
            kernels.cubicPositions(writeIndex, ratio, ringLength(), positionSteps,
                                   positionSteps + length, length);
            return positionSteps;
        }
        const uint32_t ratioBits = std::bit_cast<uint32_t>(ratio);
        if (ratioBits != cachedRatioBits) {
            cachedRatioBits = ratioBits;
            cachedStarts = 0;
        }
        const int32_t slot = writeIndex / (windowLength / 2);
        float* positions = positionCache[slot];
        if ((cachedStarts & (1u << slot)) == 0) {
            kernels.cubicPositions(writeIndex, ratio, ringLength(), positions, positions + length,
                                   length);
            cachedStarts |= 1u << slot;
        }
        return positions;
    }

    ListInPin windowIn;
    BoolInPin qualityIn;
    AudioInPin input;
    AudioInPin pitchIn;
    AudioOutPin output;

    int32_t windowLength = 0;
    bool cubicReads = false;
    int32_t newerGrain = 0;  // grain[newerGrain] fades in, the other grain fades out
    vk::TailCountdown tail;
    int32_t writeIndex = 0;
    float lastPitch = 0.0f;
    float ratio = 1.0f;
    // Samples written since the last one that was not finite, up to the ring's size.
    int32_t samplesSinceNonFinite = kRingSize;
    const HalfBandTaps taps = halfBandTaps();
    float ringCells[kRingBefore + kRingSize + kRingAfter] = {};
    float resampledCells[kMaxResampled] = {};
    static constexpr int32_t kCachedWindow = 1024;
    uint32_t cachedRatioBits = 0;
    uint32_t cachedStarts = 0;  // bit s: positionCache[s] holds the positions for start s
    float positionCache[8][3 * kCachedWindow] = {};
    float positionSteps[2 * kMaxResampled] = {};
    float fullSteps[kMaxResampled] = {};
    float halfSteps[vk::kHalfStepMargin + kMaxResampled + vk::kHalfStepMargin] = {};
    float lagSums[kMaxWindow / 2 + 16] = {};
    float grain[2][kMaxWindow] = {};
    float window[kMaxWindow] = {};
};

namespace {

const bool registered =
    registerModuleClass(L"VK_PitchShifter", mp::kPartAudio, &createModule<VK_PitchShifter>);

}  // namespace
