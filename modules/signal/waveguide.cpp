// Plucked-string resonator: an excitation runs through a 5000-sample feedback line with a damping
// low-pass, tuned and decay-scaled through two tables shared by every instance.

#include <cmath>
#include <cstdint>
#include <memory>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/delay_slots.h"
#include "signal/pin_tables.h"
#include "signal/quiet_counter.h"

namespace {

constexpr int32_t kLineLength = 5000;
constexpr float kLongestLength = static_cast<float>(kLineLength);
using Slots = vk::DelaySlots<kLineLength>;
constexpr int32_t kGrid = 1024;
constexpr int32_t kLastCell = kGrid - 1;
constexpr float kLastPosition = static_cast<float>(kLastCell);
constexpr int32_t kTableFloats = kGrid * kGrid;
constexpr int32_t kTableBytes = 0x400000;
static_assert(kTableFloats * static_cast<int32_t>(sizeof(float)) == kTableBytes);

constexpr double kGridRowStep = 1.0 / 1023.0;
constexpr double kGridLengthStep = 4999.0 / 1023.0;
constexpr double kTwoPi = 6.28318530717958;
constexpr double kInverseTwoPi = 0.15915494309189;
constexpr double kReferenceLength = 261.6529068725;

// The loop lengths of the table columns, 1 … 5000, by the same repeated addition every table
// uses.
void gridLengths(double (&lengths)[kGrid]) {
    double length = 1.0;
    for (double& l : lengths) {
        l = length;
        length += kGridLengthStep;
    }
}

// Delay-line length that, with the damping low-pass of coefficient e, gives the loop length L.
void fillPitchCorrection(float* table) {
    double lengths[kGrid];
    gridLengths(lengths);
    double cosines[kGrid];
    cosines[0] = 1.0;  // w = 2 pi
    for (int32_t k = 1; k < kGrid; ++k) cosines[k] = std::cos(kTwoPi / lengths[k]);
    double e = 0.0;
    for (int32_t row = 0; row < kGrid; ++row) {
        float* out = table + row * kGrid;
        for (int32_t k = 0; k < kGrid; ++k) {
            const double l = lengths[k];
            const double w = k == 0 ? kTwoPi : kTwoPi / l;
            const double phase = std::atan2(std::sin(w * e), 1.0 - e * cosines[k]);
            const double corrected = l - phase * l * kInverseTwoPi;
            out[k] = static_cast<float>(corrected > 1.0 ? corrected : 1.0);
        }
        e += kGridRowStep;
    }
}

// Per-pass gain that gives, at loop length L, the decay that g gives at the reference length.
void fillFeedbackScale(float* table, float sampleRate) {
    double lengths[kGrid];
    gridLengths(lengths);
    const double rate = sampleRate;
    double g = 0.0;
    for (int32_t row = 0; row < kGrid; ++row) {
        float* out = table + row * kGrid;
        for (int32_t k = 0; k < kGrid; ++k) {
            out[k] = static_cast<float>(std::pow(g, kReferenceLength * lengths[k] / rate));
        }
        g += kGridRowStep;
    }
}

// A table position into 0 … 1023. In-range positions pass unchanged; NaN goes to 0.
float gridPosition(float p) {
    if (!(p >= 0.0f)) return 0.0f;
    return p > kLastPosition ? kLastPosition : p;
}

// Column position of a loop length.
float columnOf(float length) {
    return gridPosition((length - 1.0f) * kLastPosition / (kLongestLength - 1.0f));
}

// Bilinear read of a 1024 x 1024 table; the terms beyond the last row or column are left out.
float bilinear(const float* table, float rowPosition, float columnPosition) {
    const float p = gridPosition(rowPosition);
    const float c = gridPosition(columnPosition);
    const auto i = static_cast<int32_t>(p);
    const auto j = static_cast<int32_t>(c);
    const float u = p - static_cast<float>(i);
    const float v = c - static_cast<float>(j);
    auto rowValue = [&](int32_t r) {
        const float* row = table + r * kGrid;
        return j < kLastCell ? (1.0f - v) * row[j] + v * row[j + 1] : (1.0f - v) * row[j];
    };
    if (i < kLastCell) return (1.0f - u) * rowValue(i) + u * rowValue(i + 1);
    return (1.0f - u) * rowValue(i);
}

// v held to [lo, hi]; a NaN passes both tests and stays NaN.
float clampLettingNaN(float v, float lo, float hi) {
    if (v < lo) v = lo;
    if (v > hi) v = hi;
    return v;
}

// A loop length into 1 … 5000. NaN takes the longest line, as an infinite length does.
float boundLength(float n) {
    if (!(n <= kLongestLength)) return kLongestLength;
    return n < 1.0f ? 1.0f : n;
}

// The loop length a pitch sample asks for: 1 V per sample, or in the frequency mode 1 V per kHz.
float loopLength(float pitch, bool frequencyMode, float samplesPerMillisecond) {
    float n = 10.0f * pitch;
    if (frequencyMode) n = samplesPerMillisecond / n;
    return boundLength(n);
}

// The damping rate at which the low-pass coefficient equals the damping input, in kHz.
constexpr float kDampingReferenceKiloHertz = 48.0f;

// The coefficient of the damping low-pass for a damping sample, 0 … 1 at any rate.
float dampingCoefficient(float damping, float samplesPerMillisecond) {
    const float m = clampLettingNaN(damping, 0.0f, 1.0f);
    return samplesPerMillisecond * m /
           (m * (samplesPerMillisecond - kDampingReferenceKiloHertz) + kDampingReferenceKiloHertz);
}

float allpassFor(float length) {
    const float phi = length - std::trunc(length);
    return (1.0f - phi) / (1.0f + phi);
}

// Both delay lines: lineA holds excitation plus feedback, lineB the excitation alone. Both are
// written at writeIndex, once per sample.
struct Lines {
    using Line = float[kLineLength];

    void write(float excitation, float withFeedback) {
        lineB[writeIndex] = excitation;
        lineA[writeIndex] = withFeedback;
        writeIndex = Slots::after(writeIndex);
    }
    void clear() {
        for (float& v : lineA) v = 0.0f;
        for (float& v : lineB) v = 0.0f;
    }

    Line lineA = {};
    Line lineB = {};
    int32_t writeIndex = 0;
};

// Allpass coefficients from this one up read the integer tap without interpolating.
constexpr float kIntegerTapCoefficient = 0.9f;

// One read position of both lines: its slot, its allpass coefficient and each line's allpass
// memory (the last value this path read from it).
struct ReadPath {
    void placeAt(int32_t writeIndex, float length) {
        slot = Slots::before(writeIndex, static_cast<int32_t>(length));
        coefficient = allpassFor(length);
    }
    void advance() { slot = Slots::after(slot); }
    float readA(const Lines& lines) { return read(lines.lineA, memoryA); }
    float readB(const Lines& lines) { return read(lines.lineB, memoryB); }

    int32_t slot = 0;
    float coefficient = 0.0f;
    float memoryA = 0.0f;
    float memoryB = 0.0f;

private:
    // The integer tap when the coefficient is near 1, else the first-order allpass between the
    // tap and the sample before it.
    float read(const Lines::Line& line, float& memory) const {
        float value;
        if (coefficient >= kIntegerTapCoefficient) {
            value = line[slot];
        } else {
            value = line[Slots::before(slot, 1)] + coefficient * (line[slot] - memory);
        }
        memory = value;
        return value;
    }
};

// What one sample reads: the loop value fed back into lineA, and the output.
struct Tap {
    float loop;
    float output;
};

// Reads the loop at the asked length. With smoothing on, a change of more than 0.1 sample starts
// a crossfade from the current path to one at the new length over 49 samples, during which the
// asked length is not followed; smaller changes are followed at once.
struct CrossfadingReader {
    static constexpr float kSmoothThreshold = 0.1f;
    static constexpr int32_t kCrossfadeLength = 49;
    // One fiftieth: the fade weight runs from 49/50 down to 1/50.
    static constexpr float kCrossfadeStep = 0.02f;
    // How much of lineB the second line takes off the output.
    static constexpr float kSecondLineWeight = 0.5f;

    Tap process(const Lines& lines, float length, bool smooth, bool secondLine) {
        if (crossfadeLeft == 0) return readSteady(lines, length, smooth, secondLine);
        return readCrossfade(lines, secondLine);
    }

    void clearMemories() {
        current.memoryA = current.memoryB = 0.0f;
        incoming.memoryA = incoming.memoryB = 0.0f;
    }

    ReadPath current;
    ReadPath incoming;
    float currentLength = 1.0f;
    float targetLength = 1.0f;
    int32_t crossfadeLeft = 0;

private:
    Tap readSteady(const Lines& lines, float n, bool smooth, bool secondLine) {
        float length = n;
        if (smooth && std::fabs(n - currentLength) > kSmoothThreshold) {
            targetLength = n;
            incoming.placeAt(lines.writeIndex, n);
            incoming.memoryA = 0.0f;
            crossfadeLeft = kCrossfadeLength;
            // This sample still reads the current length.
            length = currentLength;
        }
        current.placeAt(lines.writeIndex, length);
        currentLength = length;
        const float a = current.readA(lines);
        float y = a;
        if (secondLine) {
            const float s = current.readB(lines);
            y = a - kSecondLineWeight * s;
        }
        return {a, y};
    }

    Tap readCrossfade(const Lines& lines, bool secondLine) {
        current.advance();
        incoming.advance();
        const float a1 = current.readA(lines);
        const float a2 = incoming.readA(lines);
        const float q = kCrossfadeStep * static_cast<float>(crossfadeLeft);
        const float w = q * q * (3.0f - 2.0f * q);
        const float r = w * a1 + (1.0f - w) * a2;
        float y = r;
        if (secondLine) {
            const float s1 = current.readB(lines);
            const float s2 = incoming.readB(lines);
            y = r - kSecondLineWeight * (w * s1 + (1.0f - w) * s2);
        }
        if (--crossfadeLeft == 0) {
            // The next sample places the current path at the new length, where the incoming one is.
            currentLength = targetLength;
            current.memoryA = incoming.memoryA;
            current.memoryB = incoming.memoryB;
        }
        return {r, y};
    }
};

// The DC blocker of the excitation, y = x - x' + R y', whose pole R depends on the loop length.
struct DcBlocker {
    // Poles by table column for a DC-block amount b: exp(-max(b, 0) / L²).
    void setAmount(float amount) {
        const double b = amount > 0.0f ? static_cast<double>(amount) : 0.0;
        double lengths[kGrid];
        gridLengths(lengths);
        for (int32_t k = 0; k < kGrid; ++k) {
            poles[k] = static_cast<float>(std::exp(-b / (lengths[k] * lengths[k])));
        }
    }

    float process(float x, float length) {
        const float c = columnOf(length);
        const auto k = static_cast<int32_t>(c);
        const float frac = c - static_cast<float>(k);
        const float pole = k < kLastCell ? (1.0f - frac) * poles[k] + frac * poles[k + 1]
                                         : (1.0f - frac) * poles[k];
        const float blocked = x - in + pole * out;
        in = x;
        out = blocked;
        return blocked;
    }

    void clear() { in = out = 0.0f; }

    float poles[kGrid] = {};
    // The previous raw and filtered excitation.
    float in = 0.0f;
    float out = 0.0f;
};

// Fades the feedback in while the gate is high and out once it is low.
struct GateEnvelope {
    // The gate level rises by this each high sample, reaching 1 after 200 samples.
    static constexpr float kAttackStep = 0.005f;
    // The float nearest 5.875e-4, about what a release setting of 2.0 gives.
    static constexpr float kInitialReleaseStep = 0.0005875f;

    // The fall per sample for a release setting: 2^(-24 sqrt(b)) with b a tenth of it, held to
    // 2^-24 above b = 1 and to 1 below b = 0.
    void setRelease(float release) {
        const float b = 0.1f * release;
        float c;
        if (b < 0.0f) {
            c = -0.0f;
        } else if (b > 1.0f) {
            c = -24.0f;
        } else {
            c = -24.0f * std::sqrt(b);
        }
        releaseStep = std::exp2(c);
    }

    // The feedback through the envelope at this gate sample; NaN on the gate counts as high.
    float process(float gate, float feedback) {
        if (gate != 0.0f) {
            if (1.0f - level < kAttackStep) {
                level = 1.0f;
                return feedback;
            }
            level += kAttackStep;
            return feedback * level;
        }
        if (level >= releaseStep) {
            level -= releaseStep;
            return feedback * level;
        }
        level = 0.0f;
        return 0.0f;
    }

    float level = 0.0f;
    float releaseStep = kInitialReleaseStep;
};

// The one-pole low-pass in the feedback path; a coefficient of 0 passes the loop unfiltered.
struct DampingFilter {
    float process(float loop, float coefficient) {
        if (coefficient == 0.0f) return loop;
        state = loop + (state - loop) * coefficient;
        return state;
    }

    float state = 0.0f;
};

}  // namespace

class VK_DWG : public MpBase2 {
public:
    VK_DWG() {
        using enum vk::waveguide::Pin;
        bindPin(enableIn, kEnable);
        bindPin(excitationIn, kExcitation);
        bindPin(pitchIn, kPitch);
        bindPin(pitchModeIn, kMode);
        bindPin(smoothIn, kSmooth);
        bindPin(gateIn, kGate);
        bindPin(feedbackIn, kFeedback);
        bindPin(releaseIn, kRelease);
        bindPin(feedbackScalingIn, kScaling);
        bindPin(dampingIn, kDamping);
        bindPin(pitchCorrectionIn, kCorrection);
        bindPin(secondLineIn, kSecondLine);
        bindPin(dcBlockIn, kDcBlock);
        bindPin(clearIn, kClear);
        bindPin(output, kOut);
        selectProcessRoutine(&VK_DWG::processWaveguide);
    }

    // A host that offers no table, or one of another size, gets a private table filled here, so
    // both switches keep working.
    int32_t openInstance() override {
        const float sampleRate = hostSampleRate();
        pitchCorrectionTable = obtainTable(
            L"VK DWG PCORR TABLE", -1.0f, privatePitchCorrection,
            [](float* table, float) { fillPitchCorrection(table); }, sampleRate);
        feedbackScaleTable = obtainTable(L"VK DWG FBSCAL TABLE", sampleRate, privateFeedbackScale,
                                         &fillFeedbackScale, sampleRate);
        return MpBase2::openInstance();
    }

    void onPinsUpdated() override {
        if (enableIn.updated()) {
            if (enableIn.getValue()) {
                selectProcessRoutine(&VK_DWG::processWaveguide);
                output.markStreaming(true);
            } else {
                clearLines();
                lines.writeIndex = 0;
                output.markStreaming(false);
                selectProcessRoutine(&VK_DWG::processSilence);
            }
        }
        if (excitationIn.streamingChanged() && enableIn.getValue()) {
            selectProcessRoutine(&VK_DWG::processWaveguide);
            output.markStreaming(true);
        }
        if (releaseIn.updated()) gate.setRelease(releaseIn.getValue());
        if (dcBlockIn.updated()) dcBlocker.setAmount(dcBlockIn.getValue());
        if (clearIn.updated() && clearIn.getValue() == 1.0f && output.isStreaming()) clearLines();
    }

    void processWaveguide(int32_t sampleCount) {
        const float samplesPerMillisecond = 0.001f * hostSampleRate();
        const bool frequencyMode = pitchModeIn.getValue() == 1;
        const bool smooth = smoothIn.getValue();
        const bool scaling = feedbackScalingIn.getValue();
        const bool correction = pitchCorrectionIn.getValue();
        const bool secondLine = secondLineIn.getValue();
        const bool dcBlock = dcBlockIn.getValue() > 0.0f;

        const float* excitation = excitationIn.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        const float* gateSamples = gateIn.getBuffer() + blockOffset;
        const float* feedback = feedbackIn.getBuffer() + blockOffset;
        const float* damping = dampingIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;

        for (int32_t i = 0; i < sampleCount; ++i) {
            const float o = dampingCoefficient(damping[i], samplesPerMillisecond);
            float f = clampLettingNaN(feedback[i], -1.0f, 1.0f);
            float n = loopLength(pitch[i], frequencyMode, samplesPerMillisecond);
            if (correction) n = correctedLength(n, o);
            if (scaling) f = scaledFeedback(f, n);
            float x = excitation[i];
            // Negative feedback bypasses the DC blocker.
            if (dcBlock && f > 0.0f) x = dcBlocker.process(x, n);
            f = gate.process(gateSamples[i], f);
            const Tap tap = reader.process(lines, n, smooth, secondLine);
            out[i] = tap.output;
            quiet.process(tap.output);
            lines.write(x, f != 0.0f ? x + dampingFilter.process(tap.loop, o) * f : x);
        }

        if (!excitationIn.isStreaming() && quiet.settled()) {
            output.markStreaming(false, blockOffset + sampleCount);
            selectProcessRoutine(&VK_DWG::processSilence);
            quiet.restart();
        }
    }

    void processSilence(int32_t sampleCount) { output.fill(blockOffset, sampleCount, 0.0f); }

private:
    // The host's table under (name, rate), filled here when this request made it; a private one
    // when the host has none to give.
    template <class Fill>
    const float* obtainTable(const wchar_t* name, float rate,
                             std::unique_ptr<float[]>& privateTable, Fill fill, float sampleRate) {
        void* address = nullptr;
        bool mustFill = false;
        if (obtainSharedMemory(name, rate, kTableBytes, &address, &mustFill) == mp::kOk &&
            address != nullptr) {
            auto* table = static_cast<float*>(address);
            if (mustFill) fill(table, sampleRate);
            return table;
        }
        privateTable = std::make_unique<float[]>(kTableFloats);
        fill(privateTable.get(), sampleRate);
        return privateTable.get();
    }

    // The delay-line length that, with the damping low-pass, gives loop length n. The shared table
    // may hold anything another filler left there, hence the bound.
    float correctedLength(float n, float dampingCoefficient) const {
        return boundLength(
            bilinear(pitchCorrectionTable, dampingCoefficient * kLastPosition, columnOf(n)));
    }

    // The per-pass gain that makes the decay independent of the loop length n, with f's sign.
    float scaledFeedback(float f, float n) const {
        const float s = bilinear(feedbackScaleTable, std::fabs(f) * kLastPosition, columnOf(n));
        return f < 0.0f ? -s : s;
    }

    // Clears both lines and every filter memory; where the lines are written next stays.
    void clearLines() {
        lines.clear();
        reader.clearMemories();
        dampingFilter = {};
        dcBlocker.clear();
    }

    BoolInPin enableIn;
    AudioInPin excitationIn;
    AudioInPin pitchIn;
    ListInPin pitchModeIn;
    BoolInPin smoothIn;
    AudioInPin gateIn;
    AudioInPin feedbackIn;
    FloatInPin releaseIn;
    BoolInPin feedbackScalingIn;
    AudioInPin dampingIn;
    BoolInPin pitchCorrectionIn;
    BoolInPin secondLineIn;
    FloatInPin dcBlockIn;
    FloatInPin clearIn;
    AudioOutPin output;

    Lines lines;
    CrossfadingReader reader;
    DcBlocker dcBlocker;
    GateEnvelope gate;
    DampingFilter dampingFilter;
    vk::QuietCounter quiet;
    const float* pitchCorrectionTable = nullptr;
    const float* feedbackScaleTable = nullptr;
    // Only when the host has no table to give.
    std::unique_ptr<float[]> privatePitchCorrection;
    std::unique_ptr<float[]> privateFeedbackScale;
};

namespace {

const bool registered = registerModuleClass(L"VK_DWG", mp::kPartAudio, &createModule<VK_DWG>);

}  // namespace
