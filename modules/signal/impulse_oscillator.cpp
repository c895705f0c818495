// A train of impulses, one per period: band-limited (a normalised Dirichlet kernel read from a
// shared sine table) or naive (one sample of 1 per period).

#include <cmath>
#include <cstdint>
#include <memory>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/pin_tables.h"

namespace {

// Steps a phase and derives one impulse per period from it. onPinsUpdated picks the routine and
// resets the phase; processBandLimited and processNaive then call updatePeriod for each sample,
// which turns the pitch into the increment, the period and the kernel values. The band-limited
// form reads sin((m + 1) x) / sin(x) from the table, with x covering half a turn per period, so
// openInstance must have set sineTable before it runs. The two forms scale the increment
// differently, so a switch between them has to force a new calculation.
constexpr int32_t kTableSize = 262144;
constexpr int32_t kHalfTable = kTableSize / 2;

// One full turn of sin, entry k at 2*pi*k / 2^18; the angle advances by repeated addition.
void fillSineTable(float* table) {
    table[0] = 0.0f;
    table[kHalfTable] = -0.0f;
    double angle = 2.3968449810713143e-05;
    for (int32_t k = 1; k < kHalfTable; ++k) {
        table[k] = static_cast<float>(std::sin(angle));
        table[k + kHalfTable] = -table[k];
        angle += 2.3968449810713143e-05;
    }
}

}  // namespace

class VK_DiracOsc : public MpBase2 {
public:
    VK_DiracOsc() {
        using enum vk::impulse_oscillator::Pin;
        bindPin(onIn, kOn);
        bindPin(amplitudeIn, kAmplitude);
        bindPin(scalingIn, kScaling);
        bindPin(pitchIn, kPitch);
        bindPin(pitchModeIn, kMode);
        bindPin(bandLimitedIn, kBandLimited);
        bindPin(removeDcIn, kRemoveDc);
        bindPin(impulseOut, kOut);
        selectProcessRoutine(&VK_DiracOsc::processBandLimited);
    }

    int32_t openInstance() override {
        void* shared = nullptr;
        bool mustFill = false;
        if (obtainSharedMemory(L"VK DIRAC OSC SINE TABLE", -1.0f, kTableSize * 4, &shared,
                               &mustFill) == mp::kOk &&
            shared != nullptr) {
            sineTable = static_cast<float*>(shared);
            if (mustFill) fillSineTable(sineTable);
        } else {
            // Without the host's table the instance keeps a table of its own.
            privateTable = std::make_unique<float[]>(kTableSize);
            fillSineTable(privateTable.get());
            sineTable = privateTable.get();
        }
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (onIn.updated()) {
            if (onIn.getValue()) {
                impulseOut.markStreaming(true);
                selectRunningRoutine();
                running = true;
            } else {
                impulseOut.markStreaming(false);
                selectProcessRoutine(&VK_DiracOsc::processSilence);
                running = false;
            }
        }
        // Handled after onIn, so that when both change together the routine chosen last uses the
        // fresh bandLimitedCopy.
        if (bandLimitedIn.updated()) {
            bandLimitedCopy = bandLimitedIn.getValue();
            if (running) selectRunningRoutine();
        }
        if (onIn.updated() || bandLimitedIn.updated() || pitchModeIn.updated()) {
            // The naive routine then gives an impulse at once.
            phase = bandLimitedCopy ? 0.0 : 1.0;
            // updatePeriod clamps negative pitches to 0, so -1 never matches and the next sample
            // recomputes everything for the new mode or form.
            lastPitch = -1.0f;
        }
    }

    void processBandLimited(int32_t sampleCount) {
        const float millisecond = 0.001f * hostSampleRate();
        const float* amplitude = amplitudeIn.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        float* out = impulseOut.getBuffer() + blockOffset;
        const bool removeDc = removeDcIn.getValue();
        for (int32_t i = 0; i < sampleCount; ++i) {
            updatePeriod(pitch[i], millisecond, true);
            const float a = scaledAmplitude(amplitude[i], true);
            const uint32_t index = tableIndex(phase);
            float k;
            // Both sines are 0 at these two entries; because m + 1 is odd, the quotient tends to m
            // + 1 at either one.
            if (index == 0 || index == kHalfTable) {
                k = kernelPeak;
            } else {
                // The 32-bit product may wrap without harm: 2^18 divides 2^32, so the remainder
                // stays the same.
                k = sineTable[(kernelOrder * index) % kTableSize] / sineTable[index];
            }
            // The kernel averages 1 over a period, so this removes its mean; the peak becomes m,
            // which kernelScale = 1 / m brings to 1.
            if (removeDc) k = k - 1.0f;
            phase += increment;
            if (phase >= 1.0) phase -= 1.0;
            out[i] = a * k * kernelScale;
        }
    }

    void processNaive(int32_t sampleCount) {
        const float millisecond = 0.001f * hostSampleRate();
        const float* amplitude = amplitudeIn.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        float* out = impulseOut.getBuffer() + blockOffset;
        const bool removeDc = removeDcIn.getValue();
        float phaseF = static_cast<float>(phase);
        for (int32_t i = 0; i < sampleCount; ++i) {
            updatePeriod(pitch[i], millisecond, false);
            const float step = static_cast<float>(increment);
            const float a = scaledAmplitude(amplitude[i], false);
            float impulse = 0.0f;
            // Tested before the step is added, so a phase of 1 fires on the first sample. With a
            // step of 0.25 the next impulse comes four samples later.
            if (phaseF >= 1.0f) {
                phaseF -= 1.0f;
                impulse = 1.0f;
            }
            phaseF += step;
            // One impulse in 1 / step samples averages step.
            if (removeDc) impulse -= step;
            out[i] = a * impulse;
        }
        phase = phaseF;
    }

    void processSilence(int32_t sampleCount) { impulseOut.fill(blockOffset, sampleCount, 0.0f); }

private:
    void selectRunningRoutine() {
        if (bandLimitedCopy) {
            selectProcessRoutine(&VK_DiracOsc::processBandLimited);
        } else {
            selectProcessRoutine(&VK_DiracOsc::processNaive);
        }
    }

    // Recomputes the period when the pitch changed; the band-limited form in double precision,
    // the naive one in float.
    void updatePeriod(float pitchSample, float millisecond, bool bandLimited) {
        float v = 10.0f * pitchSample;
        if (v < 0.0f) v = 0.0f;
        if (v == lastPitch) return;
        lastPitch = v;
        const int32_t mode = pitchModeIn.getValue();
        double length;
        if (mode < 2) {
            double bounded;
            if (bandLimited) {
                // Mode 1 is exponential: v = 4 gives about 0.22 kHz, a period of about 218 samples
                // at 48000 Hz. Otherwise v is the frequency in kHz itself.
                const double kiloHertz = mode == 1 ? 0.22 * vk::exp2Poly(v - 4.0f) : v;
                // The argument order matters: std::min returns the first when the second is not a
                // number, which gives the cap. The cap of half the sample rate keeps length at 2
                // or more, so m below is never 0.
                bounded = std::min(0.5 * millisecond, kiloHertz);
            } else {
                const float kiloHertz = mode == 1 ? 0.22f * vk::exp2Poly(v - 4.0f) : v;
                bounded = std::min(0.5f * millisecond, kiloHertz);
            }
            if (!(bounded > 0.0)) {
                stopPeriod();
                return;
            }
            length = bandLimited ? millisecond / bounded
                                 : static_cast<double>(millisecond / static_cast<float>(bounded));
        } else {
            // A pitch that is not a number gives the shortest period, as it does in the
            // frequency modes.
            length = v >= 2.0f ? v : 2.0f;
            if (std::isinf(length)) {
                stopPeriod();
                return;
            }
        }
        period = length;
        if (bandLimited) {
            // Half a turn per period, since the kernel peaks twice per turn. A length of 100 gives
            // an increment of 0.005, m = 100, order 101, peak 101 and scale 0.01.
            increment = 0.5 / length;
            const double m = 2.0 * std::trunc(length / 2.0);
            kernelScale = static_cast<float>(1.0 / m);
            kernelPeak = static_cast<float>(m + 1.0);
            // The table repeats after kTableSize entries, so the remainder reads the same values
            // and fits 32 bits even for very long periods.
            kernelOrder = static_cast<uint32_t>(std::fmod(m + 1.0, kTableSize));
        } else {
            increment = 1.0f / static_cast<float>(length);
        }
    }

    // No frequency: the phase holds, and the kernel reads -1 everywhere.
    void stopPeriod() {
        period = INFINITY;
        increment = 0.0;
        // Multiplying an index by kTableSize - 1 mirrors it to minus itself, where the sine has
        // the opposite sign. With the scale of -0.5 the output is then a steady half of the
        // amplitude, or the full amplitude when the mean is removed.
        kernelOrder = kTableSize - 1;
        kernelPeak = -1.0f;
        kernelScale = -0.5f;
    }

    // Scaling by the period applies to a finite period only; with no frequency the amplitude
    // passes as it is.
    float scaledAmplitude(float a, bool bandLimited) const {
        if (scalingIn.getValue() != 1 || std::isinf(period)) return a;
        if (!bandLimited) return a * 0.5f * static_cast<float>(period);
        return static_cast<float>(a * 0.5 * period);
    }

    // trunc(phase * 2^18); a phase that is not a number reads entry 0.
    static uint32_t tableIndex(double phase) {
        const double scaled = phase * kTableSize;
        if (!(scaled >= 0.0 && scaled < kTableSize)) return 0;
        return static_cast<uint32_t>(scaled);
    }

    BoolInPin onIn;
    AudioInPin amplitudeIn;
    ListInPin scalingIn;
    AudioInPin pitchIn;
    ListInPin pitchModeIn;
    BoolInPin bandLimitedIn;
    BoolInPin removeDcIn;
    AudioOutPin impulseOut;

    double phase = 0.0;
    double period = 0.0;
    double increment = 0.0;
    float kernelScale = 0.0f;
    float kernelPeak = 0.0f;
    uint32_t kernelOrder = 0;
    float lastPitch = -1.0f;
    bool bandLimitedCopy = false;
    bool running = false;
    // Points into the host's shared memory or at privateTable, which stays null in the first case.
    float* sineTable = nullptr;
    std::unique_ptr<float[]> privateTable;
};

namespace {

const bool registered =
    registerModuleClass(L"VK_DiracOsc", mp::kPartAudio, &createModule<VK_DiracOsc>);

}  // namespace
