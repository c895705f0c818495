// Granular pitch shifter: every half window a grain is resampled backwards from the input history,
// aligned with the previous grain by an average-magnitude-difference search and overlap-added
// under a Hann window.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

constexpr int32_t kMaxWindow = 4096;
constexpr int32_t kRingSize = 4 * kMaxWindow;
constexpr int32_t kMaxResampled = kMaxWindow + kMaxWindow / 2;
constexpr int32_t kTapCount = 15;
// Four floats worked on at once; each lane is rounded exactly as the same scalar operation.
using Lanes = float __attribute__((vector_size(16)));
constexpr int32_t kRunLanes = 4;
// Cells summed together by the decimation filter; a grain is a whole number of runs.
constexpr int32_t kCellRun = 4 * kRunLanes;

Lanes loadLanes(const float* from) {
    Lanes v;
    std::memcpy(&v, from, sizeof v);
    return v;
}

void storeLanes(float* to, Lanes v) { std::memcpy(to, &v, sizeof v); }

using WholeLanes = int32_t __attribute__((vector_size(16)));

Lanes magnitude(Lanes v) {
    WholeLanes bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= 0x7fffffff;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The lanes of v where keep is all ones, +0 elsewhere.
Lanes keepLanes(Lanes v, WholeLanes keep) {
    WholeLanes bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits &= keep;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The whole parts of read positions, truncated. Finite positions stay within a few ring lengths;
// a NaN position (from a NaN ratio) reads slot 0 and its NaN fraction makes the cell NaN.
WholeLanes wholeParts(Lanes f) {
    const Lanes limit = {1e9f, 1e9f, 1e9f, 1e9f};
    return __builtin_convertvector(keepLanes(f, magnitude(f) < limit), WholeLanes);
}

// Lanes of a where pick is all ones, of b elsewhere.
Lanes selectLanes(WholeLanes pick, Lanes a, Lanes b) {
    WholeLanes bitsA;
    WholeLanes bitsB;
    std::memcpy(&bitsA, &a, sizeof bitsA);
    std::memcpy(&bitsB, &b, sizeof bitsB);
    const WholeLanes bits = (bitsA & pick) | (bitsB & ~pick);
    Lanes v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The cubic through four ring cells at fraction m, lane by lane.
Lanes catmullRomThrough(Lanes m, Lanes p0, Lanes p1, Lanes p2, Lanes p3) {
    const Lanes cubic =
        (m * 0.5f) * ((p1 - p2) * 3.0f + (p3 - p0)) + p0 - 2.5f * p1 + p2 + p2 - p3 * 0.5f;
    return (cubic * m + (p2 - p0) * 0.5f) * m + p1;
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
        float s = 0.5f;
        float d = 3.1415927410125732f;
        for (int32_t j = 0; j < kTapCount; ++j) {
            const float t = static_cast<float>(2 * j + 1) * 0.01666666753590107f;
            const float c = vk::cosTurns(t);
            taps[j] = ((c + 1.0f) * s) / d;
            s = -s;
            d = d + 6.2831854820251465f;
        }
        selectProcessRoutine(&VK_PitchShifter::processSilence);
    }

    void onRunStart() override { output.markStreaming(false); }

    void onPinsUpdated() override {
        if (windowIn.updated()) {
            const bool hadWindow = n != 0;
            int32_t k = windowIn.getValue();
            if (k < 5) k = 5;
            if (k > 12) k = 12;
            n = 1 << k;
            resetShifter();
            float x = 0.0f;
            const float step = 1.0f / static_cast<float>(n);
            for (int32_t i = 0; i < n; ++i) {
                window[i] = (1.0f - vk::cosTurns(x)) * 0.5f;
                x = x + step;
            }
            if (endOfStreamCountdown != 0) {
                endOfStreamCountdown = 0;
                output.markStreaming(false);
                selectProcessRoutine(&VK_PitchShifter::processSilence);
            }
            if (mp::DspHostExtension* extension = getHost()->queryExtension()) {
                extension->reportLatency(n);
            }
            // An input that started before any window waited in silence; it starts now.
            if (!hadWindow && input.isStreaming() && !input.streamingChanged() &&
                !output.isStreaming()) {
                selectProcessRoutine(&VK_PitchShifter::processShift);
                output.markStreaming(true);
            }
        }
        if (qualityIn.updated()) quality = qualityIn.getValue();
        if (input.streamingChanged()) {
            if (input.isStreaming()) {
                if (endOfStreamCountdown != 0) {
                    endOfStreamCountdown = 0;
                } else if (n != 0) {
                    resetShifter();
                    selectProcessRoutine(&VK_PitchShifter::processShift);
                    output.markStreaming(true);
                }
            } else if (output.isStreaming() && endOfStreamCountdown == 0) {
                endOfStreamCountdown = n;
            }
        }
    }

    void processShift(int32_t sampleCount) {
        const float* in = input.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;
        const int32_t half = n / 2;
        const int32_t mask = 4 * n - 1;
        // Runs of samples up to the next grain or the end of the drain. A run never wraps the
        // ring: it ends at a multiple of half a window, and the ring is four windows long.
        int32_t i = 0;
        while (i < sampleCount) {
            const int32_t ph = writeIndex & (half - 1);
            if (ph == 0) buildGrain(pitch[i]);
            int32_t run = half - ph;
            if (run > sampleCount - i) run = sampleCount - i;
            if (endOfStreamCountdown != 0 && endOfStreamCountdown < run) run = endOfStreamCountdown;
            const float* rising = window + ph;
            const float* falling = window + half + ph;
            const float* newer = grain[toggle] + ph;
            const float* older = grain[toggle ^ 1] + half + ph;
            float* history = ring + writeIndex;
            for (int32_t s = 0; s < run; ++s) {
                out[i + s] = rising[s] * newer[s] + falling[s] * older[s];
                history[s] = in[i + s];
            }
            writeIndex = (writeIndex + run) & mask;
            i += run;
            if (endOfStreamCountdown != 0) {
                endOfStreamCountdown -= run;
                if (endOfStreamCountdown == 0) {
                    output.markStreaming(false, blockOffset + i);
                    for (int32_t rest = i; rest < sampleCount; ++rest) out[rest] = 0.0f;
                    selectProcessRoutine(&VK_PitchShifter::processSilence);
                    return;
                }
            }
        }
    }

    void processSilence(int32_t sampleCount) {
        float* out = output.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = 0.0f;
    }

private:
    void resetShifter() {
        toggle = 0;
        writeIndex = 0;
        for (int32_t i = 0; i < 4 * n; ++i) ring[i] = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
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
        toggle ^= 1;
        if (quality) {
            readGrainCubic(writeIndex, ratio);
        } else {
            readGrainLinear(writeIndex, ratio);
        }
        const int32_t lag = findBestLag();
        float* newer = grain[toggle];
        for (int32_t j = 0; j < n; ++j) newer[j] = resampled()[lag + j];
    }

    float* resampled() { return resampledCells; }

    void readGrainLinear(int32_t start, float r) {
        const int32_t length = n + n / 2;
        const int32_t mask = 4 * n - 1;
        const auto ringLength = static_cast<float>(4 * n);
        float* cells = resampled();
        // Cell c is step k = length - 1 - c back from the start; four cells at a time.
        const Lanes zero = {};
        const auto first = static_cast<float>(start);
        for (int32_t c = 0; c < length; c += 4) {
            const int32_t k = length - 1 - c;
            const Lanes steps = {static_cast<float>(k), static_cast<float>(k - 1),
                                 static_cast<float>(k - 2), static_cast<float>(k - 3)};
            Lanes f = first - steps * r;
            f = selectLanes(f < zero, f + ringLength, f);
            const WholeLanes j = wholeParts(f);
            const Lanes a = f - __builtin_convertvector(j, Lanes);
            const int32_t j0 = j[0];
            const int32_t j1 = j[1];
            const int32_t j2 = j[2];
            const int32_t j3 = j[3];
            const Lanes next = {ring[(j0 + 1) & mask], ring[(j1 + 1) & mask], ring[(j2 + 1) & mask],
                                ring[(j3 + 1) & mask]};
            const Lanes here = {ring[j0 & mask], ring[j1 & mask], ring[j2 & mask], ring[j3 & mask]};
            storeLanes(cells + c, a * next + (1.0f - a) * here);
        }
    }

    void readGrainCubic(int32_t start, float r) {
        const int32_t length = n + n / 2;
        const int32_t mask = 4 * n - 1;
        const auto ringLength = static_cast<float>(4 * n);
        float* cells = resampled();
        if (r == 1.0f) {
            for (int32_t k = 0; k < length; ++k) cells[length - 1 - k] = ring[(start - k) & mask];
            return;
        }
        float f = static_cast<float>(start);
        if (r < 1.0f) {
            for (int32_t k = 0; k < length; ++k) {
                cells[length - 1 - k] = f;
                f = f - r;
                if (f < 0.0f) f = f + ringLength;
            }
            catmullRomInPlace(cells, length, mask);
            return;
        }
        // Twice the rate, decimated through the half-band filter. Every cell takes its terms in
        // the order a scatter from the newest step to the oldest would add them: the 15 later
        // half steps, its own full step, then its own and the 14 earlier half steps. Summing cell
        // by cell in that order lets a run of cells keep its sums in registers. The half steps
        // have zero cells on both sides for the terms past the grain's ends: a sum starts at +0
        // and so is never -0, and adding a zero product leaves it as it is.
        const float x = r * 0.5f;
        float* __restrict fulls = fullSteps;
        float* __restrict halves = halfSteps + kTapCount;
        for (int32_t k = 0; k < length; ++k) {
            const int32_t c = length - 1 - k;
            fulls[c] = f;
            float g = f - x;
            if (g < 0.0f) g = g + ringLength;
            halves[c] = g;
            f = g - x;
            if (f < 0.0f) f = f + ringLength;
        }
        catmullRomInPlace(fulls, length, mask);
        catmullRomInPlace(halves, length, mask);
        for (int32_t k = 0; k < kTapCount; ++k) halves[length + k] = 0.0f;
        for (int32_t p = 0; p < length; p += kCellRun) {
            Lanes sums[kRunLanes] = {};
            for (int32_t j = kTapCount - 1; j >= 0; --j) {
                const float tap = taps[j];
                const float* later = halves + p + j + 1;
                for (int32_t q = 0; q < kRunLanes; ++q) sums[q] += tap * loadLanes(later + 4 * q);
            }
            for (int32_t q = 0; q < kRunLanes; ++q) sums[q] += 0.5f * loadLanes(fulls + p + 4 * q);
            for (int32_t j = 0; j < kTapCount; ++j) {
                const float tap = taps[j];
                const float* earlier = halves + p - j;
                for (int32_t q = 0; q < kRunLanes; ++q) sums[q] += tap * loadLanes(earlier + 4 * q);
            }
            for (int32_t q = 0; q < kRunLanes; ++q) storeLanes(cells + p + 4 * q, sums[q]);
        }
    }

    // Replaces each read position (count a multiple of four) with the ring's Catmull-Rom value
    // there, four positions at a time.
    void catmullRomInPlace(float* positions, int32_t count, int32_t mask) const {
        for (int32_t i = 0; i < count; i += 4) {
            const Lanes f = loadLanes(positions + i);
            const WholeLanes o = wholeParts(f);
            const Lanes m = f - __builtin_convertvector(o, Lanes);
            const int32_t w0 = o[0];
            const int32_t w1 = o[1];
            const int32_t w2 = o[2];
            const int32_t w3 = o[3];
            const Lanes p0 = {ring[(w0 - 1) & mask], ring[(w1 - 1) & mask], ring[(w2 - 1) & mask],
                              ring[(w3 - 1) & mask]};
            const Lanes p1 = {ring[w0 & mask], ring[w1 & mask], ring[w2 & mask], ring[w3 & mask]};
            const Lanes p2 = {ring[(w0 + 1) & mask], ring[(w1 + 1) & mask], ring[(w2 + 1) & mask],
                              ring[(w3 + 1) & mask]};
            const Lanes p3 = {ring[(w0 + 2) & mask], ring[(w1 + 2) & mask], ring[(w2 + 2) & mask],
                              ring[(w3 + 2) & mask]};
            storeLanes(positions + i, catmullRomThrough(m, p0, p1, p2, p3));
        }
    }

    // The lag whose strided difference against the old grain's second half is smallest; ties go
    // to the later lag. When every sum is NaN (a NaN grain) the grain starts at lag 0.
    int32_t findBestLag() {
        const int32_t half = n / 2;
        const int32_t stride = n / 32;
        const float* old = grain[toggle ^ 1];
        const float* cells = resampled();
        // Runs of lags' sums advance together in registers, one strided cell at a time, so each
        // still adds its terms in order. Half a window is a whole number of sixteen-lag runs; the
        // last lag takes a run of four, the rest of which reads cells within the grain.
        float* sums = lagSums;
        for (int32_t d = 0; d < half; d += kCellRun)
            sumLagRun<kRunLanes>(sums + d, old + half, cells + d, half, stride);
        sumLagRun<1>(sums + half, old + half, cells + half, half, stride);
        float best = std::numeric_limits<float>::infinity();
        int32_t bestLag = 0;
        for (int32_t d = 0; d <= half; ++d) {
            if (sums[d] <= best) {
                best = sums[d];
                bestLag = d;
            }
        }
        return bestLag;
    }

    template <int32_t kLanes>
    static void sumLagRun(float* sums, const float* reference, const float* cells, int32_t half,
                          int32_t stride) {
        Lanes run[kLanes] = {};
        for (int32_t m = 0; m < half; m += stride) {
            const float r = reference[m];
            const float* shifted = cells + m;
            for (int32_t q = 0; q < kLanes; ++q)
                run[q] += magnitude(r - loadLanes(shifted + 4 * q));
        }
        for (int32_t q = 0; q < kLanes; ++q) storeLanes(sums + 4 * q, run[q]);
    }

    MpControlPin<int32_t, 0, 0> windowIn;
    MpControlPin<bool, 0, 4> qualityIn;
    AudioInPin input;
    AudioInPin pitchIn;
    AudioOutPin output;

    int32_t n = 0;
    bool quality = false;
    int32_t toggle = 0;
    int32_t endOfStreamCountdown = 0;
    int32_t writeIndex = 0;
    float lastPitch = 0.0f;
    float ratio = 1.0f;
    float taps[kTapCount] = {};
    float ring[kRingSize] = {};
    float resampledCells[kMaxResampled] = {};
    float fullSteps[kMaxResampled] = {};
    float halfSteps[kTapCount + kMaxResampled + kTapCount] = {};
    float lagSums[kMaxWindow / 2 + kCellRun] = {};
    float grain[2][kMaxWindow] = {};
    float window[kMaxWindow] = {};
};

namespace {

const bool registered =
    registerModuleClass(L"VK_PitchShifter", mp::kPartAudio, &createModule<VK_PitchShifter>);

}  // namespace
