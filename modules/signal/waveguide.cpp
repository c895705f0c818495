// Plucked-string resonator: an excitation runs through a 5000-sample feedback line with a damping
// low-pass, tuned and decay-scaled through two tables shared by every instance.

#include <cmath>
#include <cstdint>
#include <memory>

#include "sdk/factory.h"
#include "sdk/mp_base.h"
#include "signal/pin_tables.h"

namespace {

constexpr int32_t kLineLength = 5000;
// Quiet samples needed before the output settles; the count stops there.
constexpr int32_t kQuietCap = 5000;
constexpr int32_t kGrid = 1024;
constexpr int32_t kLastCell = kGrid - 1;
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
    return p > 1023.0f ? 1023.0f : p;
}

// Column position of a loop length.
float columnOf(float length) { return gridPosition((length - 1.0f) * 1023.0f / 4999.0f); }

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

// A loop length into 1 … 5000. NaN takes the longest line, as an infinite length does.
float boundLength(float n) {
    if (!(n <= 5000.0f)) return 5000.0f;
    return n < 1.0f ? 1.0f : n;
}

int32_t slotBefore(int32_t slot, int32_t distance) {
    const int32_t s = slot - distance;
    return s < 0 ? s + kLineLength : s;
}

int32_t nextSlot(int32_t slot) { return slot == kLineLength - 1 ? 0 : slot + 1; }

float allpassFor(float length) {
    const float phi = length - std::trunc(length);
    return (1.0f - phi) / (1.0f + phi);
}

// One read path: the integer tap when the coefficient is near 1, else the first-order allpass
// between the tap and the sample before it.
float readLine(const float (&line)[kLineLength], int32_t slot, float coefficient, float& memory) {
    float value;
    if (coefficient >= 0.9f) {
        value = line[slot];
    } else {
        const int32_t before = slot == 0 ? kLineLength - 1 : slot - 1;
        value = line[before] + coefficient * (line[slot] - memory);
    }
    memory = value;
    return value;
}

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
                writeIndex = 0;
                output.markStreaming(false);
                selectProcessRoutine(&VK_DWG::processSilence);
            }
        }
        if (excitationIn.streamingChanged() && enableIn.getValue()) {
            selectProcessRoutine(&VK_DWG::processWaveguide);
            output.markStreaming(true);
        }
        if (releaseIn.updated()) {
            const float b = 0.1f * releaseIn.getValue();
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
        if (dcBlockIn.updated()) fillDcBlockTable(dcBlockIn.getValue());
        if (clearIn.updated() && clearIn.getValue() == 1.0f && output.isStreaming()) clearLines();
    }

    void processWaveguide(int32_t sampleCount) {
        const float rateK = 0.001f * hostSampleRate();
        const bool frequencyMode = pitchModeIn.getValue() == 1;
        const bool smooth = smoothIn.getValue();
        const bool scaling = feedbackScalingIn.getValue();
        const bool correction = pitchCorrectionIn.getValue();
        const bool secondLine = secondLineIn.getValue();
        const float dcAmount = dcBlockIn.getValue();

        const float* excitation = excitationIn.getBuffer() + blockOffset;
        const float* pitch = pitchIn.getBuffer() + blockOffset;
        const float* gate = gateIn.getBuffer() + blockOffset;
        const float* feedback = feedbackIn.getBuffer() + blockOffset;
        const float* damping = dampingIn.getBuffer() + blockOffset;
        float* out = output.getBuffer() + blockOffset;

        for (int32_t i = 0; i < sampleCount; ++i) {
            // The clamps let a NaN through, as they do for the pitch.
            float m = damping[i];
            if (m < 0.0f) m = 0.0f;
            if (m > 1.0f) m = 1.0f;
            const float o = rateK * m / (m * (rateK - 48.0f) + 48.0f);

            float f = feedback[i];
            if (f < -1.0f) f = -1.0f;
            if (f > 1.0f) f = 1.0f;

            float n = 10.0f * pitch[i];
            if (frequencyMode) n = rateK / n;
            n = boundLength(n);
            // The shared table may hold anything another filler left there.
            if (correction)
                n = boundLength(bilinear(pitchCorrectionTable, o * 1023.0f, columnOf(n)));
            if (scaling) {
                const float s = bilinear(feedbackScaleTable, std::fabs(f) * 1023.0f, columnOf(n));
                f = f < 0.0f ? -s : s;
            }

            float x = excitation[i];
            if (dcAmount > 0.0f && f > 0.0f) {
                const float c = columnOf(n);
                const auto k = static_cast<int32_t>(c);
                const float frac = c - static_cast<float>(k);
                const float pole =
                    k < kLastCell ? (1.0f - frac) * dcBlockTable[k] + frac * dcBlockTable[k + 1]
                                  : (1.0f - frac) * dcBlockTable[k];
                const float blocked = x - dcIn + pole * dcOut;
                dcIn = x;
                dcOut = blocked;
                x = blocked;
            }

            // NaN on the gate counts as high.
            if (gate[i] != 0.0f) {
                if (1.0f - gateLevel < 0.005f) {
                    gateLevel = 1.0f;
                } else {
                    gateLevel += 0.005f;
                    f *= gateLevel;
                }
            } else if (gateLevel >= releaseStep) {
                gateLevel -= releaseStep;
                f *= gateLevel;
            } else {
                f = 0.0f;
                gateLevel = 0.0f;
            }

            float r;
            float y;
            if (crossfadeLeft == 0) {
                float length = n;
                if (smooth && std::fabs(n - currentLength) > 0.1f) {
                    targetLength = n;
                    fadeIndex = slotBefore(writeIndex, static_cast<int32_t>(n));
                    fadeAllpassCoef = allpassFor(n);
                    fadeTapA = 0.0f;
                    crossfadeLeft = 49;
                    length = currentLength;
                }
                readIndex = slotBefore(writeIndex, static_cast<int32_t>(length));
                allpassCoef = allpassFor(length);
                currentLength = length;
                const float a = readLine(lineA, readIndex, allpassCoef, tapA);
                r = a;
                y = a;
                if (secondLine) {
                    const float s = readLine(lineB, readIndex, allpassCoef, tapB);
                    y = a - 0.5f * s;
                }
            } else {
                readIndex = nextSlot(readIndex);
                fadeIndex = nextSlot(fadeIndex);
                const float a1 = readLine(lineA, readIndex, allpassCoef, tapA);
                const float a2 = readLine(lineA, fadeIndex, fadeAllpassCoef, fadeTapA);
                const float q = 0.02f * static_cast<float>(crossfadeLeft);
                const float w = q * q * (3.0f - 2.0f * q);
                r = w * a1 + (1.0f - w) * a2;
                y = r;
                if (secondLine) {
                    const float s1 = readLine(lineB, readIndex, allpassCoef, tapB);
                    const float s2 = readLine(lineB, fadeIndex, fadeAllpassCoef, fadeTapB);
                    y = r - 0.5f * (w * s1 + (1.0f - w) * s2);
                }
                if (--crossfadeLeft == 0) {
                    currentLength = targetLength;
                    tapA = fadeTapA;
                    tapB = fadeTapB;
                }
            }

            out[i] = y;
            // Any count past the settle length means quiet; stopping there keeps it from wrapping.
            quietCount = std::fabs(y) < 1e-5f ? std::min(quietCount + 1, kQuietCap) : 0;

            lineB[writeIndex] = x;
            if (f != 0.0f) {
                if (o != 0.0f) {
                    r = r + (dampState - r) * o;
                    dampState = r;
                }
                x = x + r * f;
            }
            lineA[writeIndex] = x;
            writeIndex = nextSlot(writeIndex);
        }

        if (!excitationIn.isStreaming() && quietCount > 4999) {
            output.markStreaming(false, blockOffset + sampleCount);
            selectProcessRoutine(&VK_DWG::processSilence);
            quietCount = 0;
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

    void clearLines() {
        for (float& v : lineA) v = 0.0f;
        for (float& v : lineB) v = 0.0f;
        tapA = tapB = fadeTapA = fadeTapB = 0.0f;
        dampState = dcIn = dcOut = 0.0f;
    }

    void fillDcBlockTable(float amount) {
        const double b = amount > 0.0f ? static_cast<double>(amount) : 0.0;
        double lengths[kGrid];
        gridLengths(lengths);
        for (int32_t k = 0; k < kGrid; ++k) {
            dcBlockTable[k] = static_cast<float>(std::exp(-b / (lengths[k] * lengths[k])));
        }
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

    float lineA[kLineLength] = {};
    float lineB[kLineLength] = {};
    int32_t writeIndex = 0;
    int32_t readIndex = 0;
    int32_t fadeIndex = 0;
    float currentLength = 1.0f;
    float targetLength = 1.0f;
    float allpassCoef = 0.0f;
    float fadeAllpassCoef = 0.0f;
    float tapA = 0.0f;
    float tapB = 0.0f;
    float fadeTapA = 0.0f;
    float fadeTapB = 0.0f;
    float dampState = 0.0f;
    float dcIn = 0.0f;
    float dcOut = 0.0f;
    float gateLevel = 0.0f;
    float releaseStep = 0.0005875f;
    int32_t crossfadeLeft = 0;
    int32_t quietCount = 0;
    const float* pitchCorrectionTable = nullptr;
    const float* feedbackScaleTable = nullptr;
    float dcBlockTable[kGrid] = {};
    // Only when the host has no table to give.
    std::unique_ptr<float[]> privatePitchCorrection;
    std::unique_ptr<float[]> privateFeedbackScale;
};

namespace {

const bool registered = registerModuleClass(L"VK_DWG", mp::kPartAudio, &createModule<VK_DWG>);

}  // namespace
