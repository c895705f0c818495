// The audio-rate math family: stateless modules applying one function to audio streams sample by
// sample.

#include <bit>
#include <cmath>
#include <cstdint>

#include "math/approximation_kernels.h"
#include "math/approximations.h"
#include "math/list_values.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// 1 V is one unit.
float inputAngleScale(int unit) {
    // The factor takes a sample to turns of a circle. A sample holds a tenth of its value in
    // volts, which is why each factor contains a 10: with kDegrees, 90 V is the sample 9.0, and
    // 9.0 * 10 / 360 = 0.25 turn.
    switch (unit) {
        case vk::math_lists::kRadians:
            return std::bit_cast<float>(0x3FCBB7E4u);  // 10 / 2pi
        case vk::math_lists::kDegrees:
            return std::bit_cast<float>(0x3CE38E39u);  // 10 / 360
        // Any other unit value lands here and counts whole turns, 1 V to the turn: the sample 0.1
        // times 10 is 1.
        default:
            return 10.0f;
    }
}

// The reverse of inputAngleScale, from turns to a sample in the chosen unit. A quarter turn gives
// 0.25 * 36 = 9.0 in degrees, which is 90 V, and about 0.157 in radians, which is 1.57 V. The two
// functions must keep the same cases, or an angle written by one module would be read differently
// by another set to the same unit.
float outputAngleScale(int unit) {
    switch (unit) {
        case vk::math_lists::kRadians:
            return std::bit_cast<float>(0x3F20D97Cu);  // 2pi / 10
        case vk::math_lists::kDegrees:
            return 36.0f;
        default:
            return 0.1f;
    }
}

// A stateless output streams while any input streams. Static is announced on every call, since
// each call may bring a new constant; streaming only when it starts.
void announceStateless(bool anyInputStreams, AudioOutPin& output, AudioOutPin* second = nullptr) {
    if (!anyInputStreams) {
        output.markStreaming(false, -1);
        if (second != nullptr) second->markStreaming(false, -1);
    } else if (!output.isStreaming()) {
        // Reached only on the change from static to streaming; while the output already streams,
        // nothing is sent. Only the first output is tested. The second gets the same calls in the
        // same order, so its state follows the first as long as both are announced through this
        // function alone.
        output.markStreaming(true, -1);
        if (second != nullptr) second->markStreaming(true, -1);
    }
}

// The routines built on the approximations, and on floor and trunc, run the loops of
// math/approximation_kernels.h on the vector path chosen for this process; their arithmetic is
// that of the scalar rule in the same order, so every path gives the same bits. The simple ones
// stay here. They keep member factors in locals and mark their pointers __restrict: every audio
// pin has a buffer of its own, and without these the compiler reloads the factor for every sample
// (an output store might change the module) and keeps the loop scalar. Choices are made with
// approx::select so the loops stay free of branches.
using vk::approx::select;

// The table of this process's path, looked up once rather than at every block.
const vk::AudioMathKernels& kernels() {
    // A local static is set up once, on the first call, and the language makes that setup safe
    // when several threads arrive together. Only process routines call this function, so the
    // lookup happens in the first block that needs a kernel.
    static const vk::AudioMathKernels& table = vk::audioMathKernels();
    return table;
}

}  // namespace

// Cosine of an angle given in volts of the chosen unit. The module keeps no signal history: its
// only state is the unit factor, worked out on the control side in onPinsUpdated and handed to the
// kernel with each piece.
class VK_AudioCos : public MpBase2 {
public:
    VK_AudioCos() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(cosineOut);
        // There is one routine whatever the unit, so it is chosen here for good. Modules with a
        // mode or base pin choose theirs in onPinsUpdated instead.
        selectProcessRoutine(&VK_AudioCos::processCos);
    }

    void onPinsUpdated() override {
        announceStateless(angleIn.isStreaming(), cosineOut);
        // The factor is refreshed only when the unit pin changes, so the switch over units costs
        // nothing per block.
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processCos(int32_t sampleCount) {
        // A call covers sampleCount samples starting at blockOffset, not the whole block. The
        // offset has to be added to every buffer pointer, inputs and outputs alike, or the piece
        // would read or write samples belonging to another one.
        kernels().cosine(angleIn.getBuffer() + blockOffset, cosineOut.getBuffer() + blockOffset,
                         sampleCount, angleScale);
    }

private:
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin cosineOut;
    // Stays 0 until unitIn first reports an update.
    float angleScale = 0.0f;
};

// The sine twin of VK_AudioCos, with the same unit handling and the same flow; only the kernel
// entry differs. A change to the handling of units or streaming in one belongs in the other too.
class VK_AudioSin : public MpBase2 {
public:
    VK_AudioSin() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(sineOut);
        selectProcessRoutine(&VK_AudioSin::processSin);
    }

    void onPinsUpdated() override {
        announceStateless(angleIn.isStreaming(), sineOut);
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processSin(int32_t sampleCount) {
        kernels().sine(angleIn.getBuffer() + blockOffset, sineOut.getBuffer() + blockOffset,
                       sampleCount, angleScale);
    }

private:
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin sineOut;
    float angleScale = 0.0f;
};

// Turns a radius and an angle into x and y in one kernel call. The unit applies to the angle
// alone, so the radius gets no factor here.
class VK_AudioP2C : public MpBase2 {
public:
    VK_AudioP2C() {
        bindPin(radiusIn);
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(xOut);
        bindPin(yOut);
        selectProcessRoutine(&VK_AudioP2C::processPolarToCartesian);
    }

    void onPinsUpdated() override {
        // Both outputs depend on both inputs, so one streaming input is enough to make the pair
        // stream, and they are announced together.
        announceStateless(radiusIn.isStreaming() || angleIn.isStreaming(), xOut, &yOut);
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processPolarToCartesian(int32_t sampleCount) {
        kernels().polarToCartesian(radiusIn.getBuffer() + blockOffset,
                                   angleIn.getBuffer() + blockOffset,
                                   xOut.getBuffer() + blockOffset, yOut.getBuffer() + blockOffset,
                                   sampleCount, angleScale);
    }

private:
    AudioInPin radiusIn;
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin xOut;
    AudioOutPin yOut;
    float angleScale = 0.0f;
};

// The inverse direction of VK_AudioP2C. Its angle is an output, so it takes its factor from
// outputAngleScale; inputAngleScale here would scale the wrong way, by 10 / 360 in degrees where
// 36 is needed.
class VK_AudioC2P : public MpBase2 {
public:
    VK_AudioC2P() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(unitIn);
        bindPin(radiusOut);
        bindPin(angleOut);
        selectProcessRoutine(&VK_AudioC2P::processCartesianToPolar);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), radiusOut, &angleOut);
        if (unitIn.updated()) angleScale = outputAngleScale(unitIn);
    }

    void processCartesianToPolar(int32_t sampleCount) {
        kernels().cartesianToPolar(xIn.getBuffer() + blockOffset, yIn.getBuffer() + blockOffset,
                                   radiusOut.getBuffer() + blockOffset,
                                   angleOut.getBuffer() + blockOffset, sampleCount, angleScale);
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    ListInPin unitIn;
    AudioOutPin radiusOut;
    AudioOutPin angleOut;
    float angleScale = 0.0f;
};

// The angle half of VK_AudioC2P for patches that do not need the radius. It uses the same output
// factors, so equal unit settings mean equal angle scales in both modules.
class VK_AudioAngle : public MpBase2 {
public:
    VK_AudioAngle() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(unitIn);
        bindPin(angleOut);
        selectProcessRoutine(&VK_AudioAngle::processAngle);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), angleOut);
        if (unitIn.updated()) angleScale = outputAngleScale(unitIn);
    }

    void processAngle(int32_t sampleCount) {
        kernels().angle(xIn.getBuffer() + blockOffset, yIn.getBuffer() + blockOffset,
                        angleOut.getBuffer() + blockOffset, sampleCount, angleScale);
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    ListInPin unitIn;
    AudioOutPin angleOut;
    float angleScale = 0.0f;
};

// The radius half of VK_AudioC2P, without a unit pin because no angle is involved.
class VK_AudioRadius : public MpBase2 {
public:
    VK_AudioRadius() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(radiusOut);
        selectProcessRoutine(&VK_AudioRadius::processRadius);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), radiusOut);
    }

    void processRadius(int32_t sampleCount) {
        const float* __restrict x = xIn.getBuffer() + blockOffset;
        const float* __restrict y = yIn.getBuffer() + blockOffset;
        float* __restrict radius = radiusOut.getBuffer() + blockOffset;
        // No conversion to volts is needed, since scaling x and y by 10 scales the root by 10 as
        // well: the samples 0.3 and 0.4 (3 V and 4 V) give 0.5, which is 5 V. The squares also
        // make the signs of x and y irrelevant.
        for (int32_t i = 0; i < sampleCount; ++i) radius[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]);
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    AudioOutPin radiusOut;
};

namespace {

// out[i] = function(in[i]) over one piece.
template <class Function>
void mapSamples(const AudioInPin& in, AudioOutPin& out, int32_t offset, int32_t sampleCount,
                Function function) {
    // The __restrict promise holds only while in and out have different buffers. The function is a
    // template parameter, so a lambda can be inlined into the loop and the loop can still become
    // vector code.
    const float* __restrict x = in.getBuffer() + offset;
    float* __restrict y = out.getBuffer() + offset;
    for (int32_t i = 0; i < sampleCount; ++i) y[i] = function(x[i]);
}

// out[i] = function(a[i], b[i]) over one piece.
template <class Function>
void mapSamples(const AudioInPin& inA, const AudioInPin& inB, AudioOutPin& out, int32_t offset,
                int32_t sampleCount, Function function) {
    // The two inputs are only read, so it is the output that must not overlap either of them. The
    // function gets raw samples; any conversion to and from volts is up to the caller's lambda.
    const float* __restrict a = inA.getBuffer() + offset;
    const float* __restrict b = inB.getBuffer() + offset;
    float* __restrict y = out.getBuffer() + offset;
    for (int32_t i = 0; i < sampleCount; ++i) y[i] = function(a[i], b[i]);
}

}  // namespace

// Raises two, e or ten to the input in volts. All bases rest on powers of two, as b^x = 2^(x *
// log2 b): for base ten and 2 V the exponent is 2 * 3.3219 = 6.644, and 2^6.644 is about 100. Base
// two needs no factor and has kernel entries of its own. The constructor picks no routine; the
// first update of the base or precision pin does.
class VK_AudioExp : public MpBase2 {
public:
    VK_AudioExp() {
        bindPin(xIn);
        bindPin(baseIn);
        bindPin(precisionIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming(), out);
        // The routine depends on both pins together, so a change of either one looks up the pair
        // again. Streaming is announced before this and on every call, whether or not the routine
        // changes.
        if (baseIn.updated() || precisionIn.updated()) selectRoutine();
    }

    void processExp2Poly(int32_t sampleCount) {
        kernels().exp2PolyVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                sampleCount);
    }
    void processExpEPoly(int32_t sampleCount) {
        kernels().exp2PolyVoltsScaled(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                      sampleCount, vk::kLog2OfE);
    }
    void processExp10Poly(int32_t sampleCount) {
        kernels().exp2PolyVoltsScaled(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                      sampleCount, vk::kLog2OfTen);
    }
    void processExp2Fast(int32_t sampleCount) {
        kernels().exp2FastVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                sampleCount);
    }
    void processExpEFast(int32_t sampleCount) {
        kernels().exp2FastVoltsScaled(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                      sampleCount, vk::kLog2OfE);
    }
    void processExp10Fast(int32_t sampleCount) {
        kernels().exp2FastVoltsScaled(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                      sampleCount, vk::kLog2OfTen);
    }

private:
    // Rows by base (two, e, ten), columns by precision (fast, polynomial).
    void selectRoutine() {
        using Routine = void (VK_AudioExp::*)(int32_t);
        // The order of rows and columns must match the index arithmetic below; swapping entries
        // here would silently give another base or precision.
        static constexpr Routine kRoutines[3][2] = {
            {&VK_AudioExp::processExp2Fast, &VK_AudioExp::processExp2Poly},
            {&VK_AudioExp::processExpEFast, &VK_AudioExp::processExpEPoly},
            {&VK_AudioExp::processExp10Fast, &VK_AudioExp::processExp10Poly},
        };
        using namespace vk::math_lists;
        // Every value other than kBaseTwo and kBaseE goes to the last row, and every precision
        // other than kFast to the second column, so an unexpected list value cannot index outside
        // the table. For example, kBaseE with a precision other than kFast reads kRoutines[1][1],
        // which is processExpEPoly.
        const int base = baseIn == kBaseTwo ? 0 : baseIn == kBaseE ? 1 : 2;
        selectProcessRoutine(kRoutines[base][precisionIn == kFast ? 0 : 1]);
    }

    AudioInPin xIn;
    ListInPin baseIn;
    ListInPin precisionIn;
    AudioOutPin out;
};

// Logarithm of the input in volts to base two, e or ten. Each is a base two logarithm, with a
// constant factor for the other bases: ln x = log2 x * ln 2, so 8 V to base e gives 3 * 0.6931,
// about 2.08 V. Here the factor belongs to the result, whereas in VK_AudioExp it belongs to the
// exponent. The routine is chosen in the same way as there.
class VK_AudioLog : public MpBase2 {
public:
    VK_AudioLog() {
        bindPin(xIn);
        bindPin(baseIn);
        bindPin(precisionIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming(), out);
        if (baseIn.updated() || precisionIn.updated()) selectRoutine();
    }

    void processLog2Rational(int32_t sampleCount) {
        kernels().log2RationalVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                    sampleCount);
    }
    void processLnRational(int32_t sampleCount) {
        kernels().log2RationalVoltsScaled(xIn.getBuffer() + blockOffset,
                                          out.getBuffer() + blockOffset, sampleCount, vk::kLnOfTwo);
    }
    void processLog10Rational(int32_t sampleCount) {
        kernels().log2RationalVoltsScaled(xIn.getBuffer() + blockOffset,
                                          out.getBuffer() + blockOffset, sampleCount,
                                          vk::kLog10OfTwo);
    }
    void processLog2Quadratic(int32_t sampleCount) {
        kernels().log2QuadraticVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                     sampleCount);
    }
    void processLnQuadratic(int32_t sampleCount) {
        kernels().log2QuadraticVoltsScaled(xIn.getBuffer() + blockOffset,
                                           out.getBuffer() + blockOffset, sampleCount,
                                           vk::kLnOfTwo);
    }
    void processLog10Quadratic(int32_t sampleCount) {
        kernels().log2QuadraticVoltsScaled(xIn.getBuffer() + blockOffset,
                                           out.getBuffer() + blockOffset, sampleCount,
                                           vk::kLog10OfTwo);
    }

private:
    // Rows by base (0 two, 1 e, other ten), columns by precision (0 quadratic, other rational).
    void selectRoutine() {
        using Routine = void (VK_AudioLog::*)(int32_t);
        static constexpr Routine kRoutines[3][2] = {
            {&VK_AudioLog::processLog2Quadratic, &VK_AudioLog::processLog2Rational},
            {&VK_AudioLog::processLnQuadratic, &VK_AudioLog::processLnRational},
            {&VK_AudioLog::processLog10Quadratic, &VK_AudioLog::processLog10Rational},
        };
        using namespace vk::math_lists;
        // The same list constants as in VK_AudioExp, so kFast here means the quadratic column.
        // Values outside the list fall to base ten and to the rational column, which keeps both
        // indices in range.
        const int base = baseIn == kBaseTwo ? 0 : baseIn == kBaseE ? 1 : 2;
        selectProcessRoutine(kRoutines[base][precisionIn == kFast ? 0 : 1]);
    }

    AudioInPin xIn;
    ListInPin baseIn;
    ListInPin precisionIn;
    AudioOutPin out;
};

// Raises one audio input to the power of another, sample by sample, at one of three precisions.
// The two approximate modes go through the kernel table, while the library mode is a plain loop in
// this file.
class VK_AudioPow : public MpBase2 {
public:
    VK_AudioPow() {
        bindPin(baseIn);
        bindPin(exponentIn);
        bindPin(modeIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(baseIn.isStreaming() || exponentIn.isStreaming(), out);
        // The return comes after the streaming announcement on purpose: inputs can start or stop
        // while the mode stays the same, and the output must still follow them.
        if (!modeIn.updated()) return;
        switch (modeIn) {
            case vk::math_lists::kPowerFast:
                selectProcessRoutine(&VK_AudioPow::processPowFast);
                break;
            case vk::math_lists::kPowerPolynomial:
                selectProcessRoutine(&VK_AudioPow::processPowPoly);
                break;
            // Any value other than the two named modes uses the standard library.
            default:
                selectProcessRoutine(&VK_AudioPow::processPowLibm);
                break;
        }
    }

    // A negative base has no real power: 0. A zero base is not tested; its logarithm is -127.
    void processPowFast(int32_t sampleCount) {
        kernels().powerFast(baseIn.getBuffer() + blockOffset, exponentIn.getBuffer() + blockOffset,
                            out.getBuffer() + blockOffset, sampleCount);
    }
    void processPowPoly(int32_t sampleCount) {
        kernels().powerPoly(baseIn.getBuffer() + blockOffset, exponentIn.getBuffer() + blockOffset,
                            out.getBuffer() + blockOffset, sampleCount);
    }
    void processPowLibm(int32_t sampleCount) {
        mapSamples(baseIn, exponentIn, out, blockOffset, sampleCount, [](float a, float b) {
            // std::pow gives NaN for a negative base with a fractional exponent, so negative bases
            // leave early with 0, even where a whole exponent would have a real result. A NaN base
            // fails this comparison and goes on to std::pow.
            if (a < 0.0f) return 0.0f;
            // Both operands go to volts before the power and the result comes back to a sample,
            // because a power does not scale linearly: the samples 0.2 and 0.3 mean 2^3 = 8 V, so
            // the output is 0.8. The power itself is computed in double and narrowed to float only
            // afterwards.
            const double power =
                std::pow(static_cast<double>(a * 10.0f), static_cast<double>(b * 10.0f));
            return static_cast<float>(power) * 0.1f;
        });
    }

private:
    AudioInPin baseIn;
    AudioInPin exponentIn;
    ListInPin modeIn;
    AudioOutPin out;
};

// Square root of the input in volts, with 0 for negative input. Its streaming state goes straight
// to markStreaming rather than through announceStateless.
class VK_AudioSqrt : public MpBase2 {
public:
    VK_AudioSqrt() {
        bindPin(xIn);
        bindPin(out);
        selectProcessRoutine(&VK_AudioSqrt::processSqrt);
    }

    // Follows the input on every call, so each event group restarts the sleep countdown.
    void onPinsUpdated() override { out.markStreaming(xIn.isStreaming(), -1); }

    void processSqrt(int32_t sampleCount) {
        // The trip through volts matters here: the sample 0.4 is 4 V, and sqrt(4) * 0.1 = 0.2 is 2
        // V, while the root of the bare sample would be about 0.63. Both arguments of select are
        // evaluated, so a negative x does produce a NaN root, which is then dropped in favour of
        // 0. A NaN input fails the comparison and stays NaN.
        mapSamples(xIn, out, blockOffset, sampleCount,
                   [](float x) { return select(x < 0.0f, 0.0f, std::sqrt(x * 10.0f) * 0.1f); });
    }

private:
    AudioInPin xIn;
    AudioOutPin out;
};

// Rounds to whole volts, not to whole sample values. An input of 2.7 V, the sample 0.27, becomes
// 0.2 toward zero and 0.3 to the nearest; -2.5 V becomes -3 V to the nearest, as halves go away
// from zero. No routine is set until the mode pin first updates.
class VK_AudioRound : public MpBase2 {
public:
    VK_AudioRound() {
        bindPin(xIn);
        bindPin(modeIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming(), out);
        if (!modeIn.updated()) return;
        if (modeIn == vk::math_lists::kTowardZero) {
            selectProcessRoutine(&VK_AudioRound::processTrunc);
        } else {
            // Every mode other than kTowardZero rounds to the nearest volt.
            selectProcessRoutine(&VK_AudioRound::processRound);
        }
    }

    void processTrunc(int32_t sampleCount) {
        kernels().truncateVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                sampleCount);
    }
    // Halves away from zero.
    void processRound(int32_t sampleCount) {
        kernels().roundVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                             sampleCount);
    }

private:
    AudioInPin xIn;
    ListInPin modeIn;
    AudioOutPin out;
};

// Keeps the part of the input after the whole volts, what truncation toward zero takes away: 2.7 V
// gives 0.7 V and -2.7 V gives -0.7 V.
class VK_AudioFrac : public MpBase2 {
public:
    VK_AudioFrac() {
        bindPin(xIn);
        bindPin(out);
        selectProcessRoutine(&VK_AudioFrac::processFrac);
    }

    // Sent on each pin update, as in VK_AudioSqrt, even when the output already streams.
    void onPinsUpdated() override { out.markStreaming(xIn.isStreaming(), -1); }

    // The fraction keeps the sign of x.
    void processFrac(int32_t sampleCount) {
        kernels().fractionVolts(xIn.getBuffer() + blockOffset, out.getBuffer() + blockOffset,
                                sampleCount);
    }

private:
    AudioInPin xIn;
    AudioOutPin out;
};

// Wraps the input into a range that is an audio signal itself, so the range may differ at every
// sample. With a range of 5 V, 12 V gives 2 V and -3 V also gives 2 V, unlike VK_AudioFrac, which
// keeps the sign.
class VK_AudioWrap : public MpBase2 {
public:
    VK_AudioWrap() {
        bindPin(xIn);
        bindPin(rangeIn);
        bindPin(out);
        selectProcessRoutine(&VK_AudioWrap::processWrap);
    }

    void onPinsUpdated() override {
        out.markStreaming(xIn.isStreaming() || rangeIn.isStreaming(), -1);
    }

    // Into [0, r) with one correction; rounding may give r itself. A NaN range passes through.
    void processWrap(int32_t sampleCount) {
        kernels().wrap(xIn.getBuffer() + blockOffset, rangeIn.getBuffer() + blockOffset,
                       out.getBuffer() + blockOffset, sampleCount);
    }

private:
    AudioInPin xIn;
    AudioInPin rangeIn;
    AudioOutPin out;
};

// Limits a signal from below, from above or on both sides, with limits that are audio inputs. No
// volt conversion is needed, because comparing samples gives the same order as comparing volts.
class VK_AudioClip : public MpBase2 {
public:
    VK_AudioClip() {
        bindPin(xIn);
        bindPin(lowIn);
        bindPin(highIn);
        bindPin(modeIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        // All three signals count whatever the mode, so a limit that the current mode ignores can
        // still keep the output streaming.
        announceStateless(xIn.isStreaming() || lowIn.isStreaming() || highIn.isStreaming(), out);
        if (!modeIn.updated()) return;
        switch (modeIn) {
            case vk::math_lists::kLowLimitOnly:
                selectProcessRoutine(&VK_AudioClip::processClipLow);
                break;
            case vk::math_lists::kHighLimitOnly:
                selectProcessRoutine(&VK_AudioClip::processClipHigh);
                break;
            default:
                selectProcessRoutine(&VK_AudioClip::processClipBoth);
                break;
        }
    }

    // The comparisons are written so that a NaN x passes through.
    void processClipLow(int32_t sampleCount) {
        mapSamples(xIn, lowIn, out, blockOffset, sampleCount,
                   [](float x, float lo) { return lo > x ? lo : x; });
    }
    void processClipHigh(int32_t sampleCount) {
        mapSamples(xIn, highIn, out, blockOffset, sampleCount,
                   [](float x, float hi) { return hi < x ? hi : x; });
    }
    // The upper limit is applied last, so it wins when the limits cross.
    void processClipBoth(int32_t sampleCount) {
        const float* __restrict x = xIn.getBuffer() + blockOffset;
        const float* __restrict lo = lowIn.getBuffer() + blockOffset;
        const float* __restrict hi = highIn.getBuffer() + blockOffset;
        float* __restrict y = out.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // A comparison with NaN is false, so a NaN limit is passed over and x goes through.
            // With crossed limits, say low 0.6 and high 0.4, an x of 0.5 is first raised to 0.6
            // and then cut to 0.4 by the next line.
            const float floored = lo[i] > x[i] ? lo[i] : x[i];
            y[i] = hi[i] < floored ? hi[i] : floored;
        }
    }

private:
    AudioInPin xIn;
    AudioInPin lowIn;
    AudioInPin highIn;
    ListInPin modeIn;
    AudioOutPin out;
};

// Passes on the larger of two signals, by value or by distance from zero. The magnitude mode
// outputs the winning sample with its sign, not its absolute value: of -0.7 and 0.5 it gives -0.7,
// where the value mode gives 0.5.
class VK_AudioMax : public MpBase2 {
public:
    VK_AudioMax() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(aIn.isStreaming() || bIn.isStreaming(), out);
        if (!modeIn.updated()) return;
        // Any mode other than kByValue compares magnitudes.
        if (modeIn == vk::math_lists::kByValue) {
            selectProcessRoutine(&VK_AudioMax::processMax);
        } else {
            selectProcessRoutine(&VK_AudioMax::processMaxMagnitude);
        }
    }

    // a on a tie or a NaN.
    void processMax(int32_t sampleCount) {
        // The order of the operands decides the edge cases: a NaN in a is output, while a NaN in b
        // is ignored in favour of a. Writing the test as a > b would turn this round.
        mapSamples(aIn, bIn, out, blockOffset, sampleCount,
                   [](float a, float b) { return b > a ? b : a; });
    }
    // b on a tie or a NaN.
    void processMaxMagnitude(int32_t sampleCount) {
        mapSamples(aIn, bIn, out, blockOffset, sampleCount,
                   [](float a, float b) { return std::fabs(a) > std::fabs(b) ? a : b; });
    }

private:
    AudioInPin aIn;
    AudioInPin bIn;
    ListInPin modeIn;
    AudioOutPin out;
};

// The mirror of VK_AudioMax with the comparisons reversed and the same rules for ties and NaN. Of
// -0.7 and 0.5, the value mode gives -0.7 and the magnitude mode 0.5.
class VK_AudioMin : public MpBase2 {
public:
    VK_AudioMin() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(out);
    }

    void onPinsUpdated() override {
        announceStateless(aIn.isStreaming() || bIn.isStreaming(), out);
        if (!modeIn.updated()) return;
        if (modeIn == vk::math_lists::kByValue) {
            selectProcessRoutine(&VK_AudioMin::processMin);
        } else {
            selectProcessRoutine(&VK_AudioMin::processMinMagnitude);
        }
    }

    // a on a tie or a NaN.
    void processMin(int32_t sampleCount) {
        mapSamples(aIn, bIn, out, blockOffset, sampleCount,
                   [](float a, float b) { return b < a ? b : a; });
    }
    // b on a tie or a NaN.
    void processMinMagnitude(int32_t sampleCount) {
        // For 0.5 and -0.5 the magnitudes tie, the test fails and b is output, so swapping the
        // inputs changes the sign of the result.
        mapSamples(aIn, bIn, out, blockOffset, sampleCount,
                   [](float a, float b) { return std::fabs(a) < std::fabs(b) ? a : b; });
    }

private:
    AudioInPin aIn;
    AudioInPin bIn;
    ListInPin modeIn;
    AudioOutPin out;
};

// Maps the input linearly from one range to another, with all four range ends given as audio
// signals. The common factor between samples and volts cancels in the quotient, so the arithmetic
// works on bare samples.
class VK_AudioRngScal : public MpBase2 {
public:
    VK_AudioRngScal() {
        bindPin(xIn);
        bindPin(inStartIn);
        bindPin(inEndIn);
        bindPin(outStartIn);
        bindPin(outEndIn);
        bindPin(out);
        selectProcessRoutine(&VK_AudioRngScal::processRangeScale);
    }

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || inStartIn.isStreaming() || inEndIn.isStreaming() ||
                              outStartIn.isStreaming() || outEndIn.isStreaming(),
                          out);
    }

    // Linear, unclamped; an empty input range gives the output range's start.
    void processRangeScale(int32_t sampleCount) {
        const float* __restrict x = xIn.getBuffer() + blockOffset;
        const float* __restrict inStart = inStartIn.getBuffer() + blockOffset;
        const float* __restrict inEnd = inEndIn.getBuffer() + blockOffset;
        const float* __restrict outStart = outStartIn.getBuffer() + blockOffset;
        const float* __restrict outEnd = outEndIn.getBuffer() + blockOffset;
        float* __restrict y = out.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            // With input range 0 to 0.5, output range 0.2 to 1.0 and x = 0.25, this is 0.8 * 0.25
            // / 0.5 + 0.2 = 0.6. An x of 1.0 lies outside the range and gives 1.8, as nothing is
            // clamped. A range whose end is below its start works too, since the signs carry
            // through.
            const float scaled =
                ((outEnd[i] - outStart[i]) * (x[i] - inStart[i])) / (inEnd[i] - inStart[i]) +
                outStart[i];
            // The quotient above is computed even for an empty input range, where it divides by
            // zero and yields an infinity or NaN; select then replaces it. Only exact equality
            // counts as empty, so a very narrow range gives a very steep slope instead.
            y[i] = select(inStart[i] == inEnd[i], outStart[i], scaled);
        }
    }

private:
    AudioInPin xIn;
    AudioInPin inStartIn;
    AudioInPin inEndIn;
    AudioInPin outStartIn;
    AudioInPin outEndIn;
    AudioOutPin out;
};

namespace {

// Runs during static initialisation, and its value serves only to give the registrations a place
// to happen. Each class above needs a line here to be created by its name. The unnamed namespace
// keeps this constant apart from those of the same name in other files.
const bool registered = [] {
    registerModuleClass(L"VK_AudioCos", mp::kPartAudio, &createModule<VK_AudioCos>);
    registerModuleClass(L"VK_AudioSin", mp::kPartAudio, &createModule<VK_AudioSin>);
    registerModuleClass(L"VK_AudioExp", mp::kPartAudio, &createModule<VK_AudioExp>);
    registerModuleClass(L"VK_AudioRound", mp::kPartAudio, &createModule<VK_AudioRound>);
    registerModuleClass(L"VK_AudioFrac", mp::kPartAudio, &createModule<VK_AudioFrac>);
    registerModuleClass(L"VK_AudioRngScal", mp::kPartAudio, &createModule<VK_AudioRngScal>);
    registerModuleClass(L"VK_AudioLog", mp::kPartAudio, &createModule<VK_AudioLog>);
    registerModuleClass(L"VK_AudioMax", mp::kPartAudio, &createModule<VK_AudioMax>);
    registerModuleClass(L"VK_AudioMin", mp::kPartAudio, &createModule<VK_AudioMin>);
    registerModuleClass(L"VK_AudioPow", mp::kPartAudio, &createModule<VK_AudioPow>);
    registerModuleClass(L"VK_AudioSqrt", mp::kPartAudio, &createModule<VK_AudioSqrt>);
    registerModuleClass(L"VK_AudioWrap", mp::kPartAudio, &createModule<VK_AudioWrap>);
    registerModuleClass(L"VK_AudioClip", mp::kPartAudio, &createModule<VK_AudioClip>);
    registerModuleClass(L"VK_AudioP2C", mp::kPartAudio, &createModule<VK_AudioP2C>);
    registerModuleClass(L"VK_AudioC2P", mp::kPartAudio, &createModule<VK_AudioC2P>);
    registerModuleClass(L"VK_AudioRadius", mp::kPartAudio, &createModule<VK_AudioRadius>);
    registerModuleClass(L"VK_AudioAngle", mp::kPartAudio, &createModule<VK_AudioAngle>);
    return true;
}();

}  // namespace
