// The float math family: control-rate modules that recompute their float outputs from their inputs
// on every group of pin events and send an output only when it changes (a NaN always counts as a
// change, 0.0 and -0.0 as equal). Every comparison is ordered, so a NaN takes the else branch.

#include <cmath>
#include <limits>

#include "math/approximations.h"
#include "math/list_values.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

constexpr float kInverseTwoPi = 0.15915494f;
constexpr float kTwoPi = 6.2831855f;

// Brings an angle to turns, the unit that the cosine and sine calls below take. 90 with unit 1
// gives 90 / 360 = 0.25, and a unit other than 0 or 1 lets the number through as turns already.
float angleToTurns(float angle, int unit) {
    switch (unit) {
        case vk::math_lists::kRadians:
            return angle * kInverseTwoPi;
        case vk::math_lists::kDegrees:
            return angle / 360.0f;
        default:
            return angle;
    }
}

// The reverse of angleToTurns, applied to what vk::atan2Turns answers: 0.25 gives about 1.5708 for
// unit 0 and 90 for unit 1. Both switches must read the unit alike, or converting to polar and
// back would change the angle.
float turnsToAngle(float turns, int unit) {
    switch (unit) {
        case vk::math_lists::kRadians:
            return turns * kTwoPi;
        case vk::math_lists::kDegrees:
            return turns * 360.0f;
        default:
            // Scaled like the other units, so that a signalling NaN leaves as a quiet one.
            return turns * 1.0f;
    }
}

// No scaling against overflow: the square is taken as it comes.
float radiusOf(float x, float y) { return std::sqrt(x * x + y * y); }

}  // namespace

// Clears the sign, so -2.5 gives 2.5 and -0.0 gives 0.0. A NaN stays NaN and is therefore sent
// again on every group of pin events.
class VK_FloatAbs : public MpBase2 {
public:
    VK_FloatAbs() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(std::fabs(xIn.getValue())); }

private:
    FloatInPin xIn;
    FloatOutPin resultOut;
};

// Flips the sign, zero included: 0.0 becomes -0.0. The output takes the two as equal, so a move
// between them sends nothing.
class VK_FloatInvert : public MpBase2 {
public:
    VK_FloatInvert() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(-xIn.getValue()); }

private:
    FloatInPin xIn;
    FloatOutPin resultOut;
};

class VK_FloatAdd : public MpBase2 {
public:
    VK_FloatAdd() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(aIn.getValue() + bIn.getValue()); }

private:
    FloatInPin aIn;
    FloatInPin bIn;
    FloatOutPin resultOut;
};

class VK_FloatSub : public MpBase2 {
public:
    VK_FloatSub() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(aIn.getValue() - bIn.getValue()); }

private:
    FloatInPin aIn;
    FloatInPin bIn;
    FloatOutPin resultOut;
};

class VK_FloatMul : public MpBase2 {
public:
    VK_FloatMul() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override { resultOut.assignIfChanged(aIn.getValue() * bIn.getValue()); }

private:
    FloatInPin aIn;
    FloatInPin bIn;
    FloatOutPin resultOut;
};

// No guard: a zero divisor gives the IEEE infinity or NaN.
class VK_FloatDiv : public MpBase2 {
public:
    VK_FloatDiv() {
        bindPin(dividendIn);
        bindPin(divisorIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        // 1 / 0 gives +inf, 1 / -0.0 gives -inf and 0 / 0 gives NaN. An unchanged infinity isn't
        // sent again, since it equals itself, while a NaN is.
        resultOut.assignIfChanged(dividendIn.getValue() / divisorIn.getValue());
    }

private:
    FloatInPin dividendIn;
    FloatInPin divisorIn;
    FloatOutPin resultOut;
};

// Mode 0 by value, any other mode by magnitude; ties give a by value and b by magnitude.
class VK_FloatMax : public MpBase2 {
public:
    VK_FloatMax() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float a = aIn, b = bIn;
        float result;
        if (modeIn.getValue() == vk::math_lists::kByValue) {
            // b has to be strictly greater to win. A comparison with NaN is false, so a NaN in b
            // is ignored, while one in a comes out as the result.
            result = b > a ? b : a;
        } else {
            // The magnitudes only decide; the value sent keeps its sign. a = -5 and b = 3 give -5,
            // while -3 and 3 tie and give b. A NaN in either input also gives b.
            result = std::fabs(b) < std::fabs(a) ? a : b;
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin aIn;
    FloatInPin bIn;
    ListInPin modeIn;
    FloatOutPin resultOut;
};

// The mirror of VK_FloatMax, with the same outcome for ties and for a NaN: a when comparing by
// value, b when comparing by magnitude.
class VK_FloatMin : public MpBase2 {
public:
    VK_FloatMin() {
        bindPin(aIn);
        bindPin(bIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float a = aIn, b = bIn;
        float result;
        if (modeIn.getValue() == vk::math_lists::kByValue) {
            result = b < a ? b : a;
        } else {
            result = std::fabs(a) < std::fabs(b) ? a : b;
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin aIn;
    FloatInPin bIn;
    ListInPin modeIn;
    FloatOutPin resultOut;
};

// Mode 0 low limit only, 1 high limit only, any other both: high first, so lo > hi gives lo.
class VK_FloatClip : public MpBase2 {
public:
    VK_FloatClip() {
        bindPin(xIn);
        bindPin(lowIn);
        bindPin(highIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn, lo = lowIn, hi = highIn;
        float result;
        switch (modeIn.getValue()) {
            case vk::math_lists::kLowLimitOnly:
                // The limit is taken only when the comparison is true, so a NaN limit limits
                // nothing and a NaN x passes through.
                result = lo > x ? lo : x;
                break;
            case vk::math_lists::kHighLimitOnly:
                result = hi < x ? hi : x;
                break;
            default: {
                // With lo = 0 and hi = 10, x = 15 gives t = 10 and stays 10. With lo = 4 and hi =
                // 1, x = 5 gives t = 1, which the low limit then lifts to 4; testing lo first
                // would end at 1.
                const float t = hi < x ? hi : x;
                result = lo > t ? lo : t;
                break;
            }
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin xIn;
    FloatInPin lowIn;
    FloatInPin highIn;
    ListInPin modeIn;
    FloatOutPin resultOut;
};

// Keeps the sign of the input, because trunc cuts toward zero: -1.25 gives -0.25, where floor
// would give 0.75. An infinite input gives NaN, as infinity minus infinity.
class VK_FloatFrac : public MpBase2 {
public:
    VK_FloatFrac() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn;
        resultOut.assignIfChanged(x - std::trunc(x));
    }

private:
    FloatInPin xIn;
    FloatOutPin resultOut;
};

// Mode 0 toward zero, any other mode to nearest with halves away from zero.
class VK_FloatRound : public MpBase2 {
public:
    VK_FloatRound() {
        bindPin(xIn);
        bindPin(modeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn;
        // 2.5 gives 2 in mode 0 and 3 otherwise; -2.5 gives -2 and -3. Neither function depends on
        // the current floating-point rounding mode.
        resultOut.assignIfChanged(modeIn.getValue() == vk::math_lists::kTowardZero ? std::trunc(x)
                                                                                   : std::round(x));
    }

private:
    FloatInPin xIn;
    ListInPin modeIn;
    FloatOutPin resultOut;
};

// Lands in [0, r]; r itself only through rounding of a tiny negative x.
class VK_FloatWrap : public MpBase2 {
public:
    VK_FloatWrap() {
        bindPin(xIn);
        bindPin(rangeIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn, r = rangeIn;
        float result = 0.0f;
        // Written as a negated test so that a NaN range enters the formula and comes out as NaN; r
        // > 0.0f would turn it into 0. A zero range stays out of the division.
        if (!(r <= 0.0f)) {
            // floor rather than trunc, so that negative inputs also move up into the range: x = -1
            // and r = 4 give floor(-0.25) = -1 and v = 3, while x = 9.5 gives 9.5 - 2 * 4 = 1.5.
            // An infinite x ends as NaN.
            const float v = x - std::floor(x / r) * r;
            // The quotient can round up to a whole number when x lies just below a multiple of r.
            // floor then takes one range too many and v comes out slightly negative, which adding
            // r makes up for.
            result = v < 0.0f ? v + r : v;
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin xIn;
    FloatInPin rangeIn;
    FloatOutPin resultOut;
};

class VK_FloatSqrt : public MpBase2 {
public:
    VK_FloatSqrt() {
        bindPin(xIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn;
        // Negative inputs give 0 instead of the NaN of std::sqrt, and -0.0 gives 0.0. A NaN fails
        // the test and stays NaN through the root.
        resultOut.assignIfChanged(x <= 0.0f ? 0.0f : std::sqrt(x));
    }

private:
    FloatInPin xIn;
    FloatOutPin resultOut;
};

// Double-precision power; a negative base gives 0, -0 is not negative.
class VK_FloatPow : public MpBase2 {
public:
    VK_FloatPow() {
        bindPin(baseIn);
        bindPin(exponentIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float a = baseIn, b = exponentIn;
        float result = 0.0f;
        // A negative base gives 0 even with a whole exponent, such as -2 to the power 2. Zero and
        // NaN bases reach std::pow, so 0 to the power 0 gives 1 and 0 to the power -1 gives +inf.
        if (!(a < 0.0f)) {
            result = static_cast<float>(std::pow(static_cast<double>(a), static_cast<double>(b)));
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin baseIn;
    FloatInPin exponentIn;
    FloatOutPin resultOut;
};

// Base list: 0 two, 1 e, any other ten.
class VK_FloatExp : public MpBase2 {
public:
    VK_FloatExp() {
        bindPin(xIn);
        bindPin(baseIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn;
        float exponent;
        // Each base comes down to a power of two, since b to the power x equals 2 to the power x *
        // log2(b). For base ten and x = 2 the exponent is about 6.644, and 2 to that power is
        // about 100.
        switch (baseIn.getValue()) {
            case vk::math_lists::kBaseTwo:
                exponent = x;
                break;
            case vk::math_lists::kBaseE:
                exponent = x * vk::kLog2OfE;
                break;
            default:
                exponent = x * vk::kLog2OfTen;
                break;
        }
        resultOut.assignIfChanged(vk::exp2Poly(exponent));
    }

private:
    FloatInPin xIn;
    ListInPin baseIn;
    FloatOutPin resultOut;
};

// A non-positive argument gives -inf; NaN and +inf go through the bit-level logarithm.
class VK_FloatLog : public MpBase2 {
public:
    VK_FloatLog() {
        bindPin(xIn);
        bindPin(baseIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn;
        float result = -std::numeric_limits<float>::infinity();
        // The negated test sends a NaN on to the logarithm, while zero, -0.0 and negative inputs
        // keep the -inf set above and never reach it.
        if (!(x <= 0.0f)) {
            // Computed once in base two; the other bases only scale it, as log_b(x) = log2(x) *
            // log_b(2). For x = 1000 that is about 9.966, and times 0.30103 it gives about 3 for
            // base ten.
            const float log2x = vk::log2Rational(x);
            switch (baseIn.getValue()) {
                case vk::math_lists::kBaseTwo:
                    result = log2x;
                    break;
                case vk::math_lists::kBaseE:
                    result = log2x * vk::kLnOfTwo;
                    break;
                default:
                    result = log2x * vk::kLog10OfTwo;
                    break;
            }
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin xIn;
    ListInPin baseIn;
    FloatOutPin resultOut;
};

// The unit is applied on each run, so a change of unitIn alone also recomputes the output. 60
// degrees become about 0.1667 turns, whose cosine is about 0.5.
class VK_FloatCos : public MpBase2 {
public:
    VK_FloatCos() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        resultOut.assignIfChanged(vk::cosTurns(angleToTurns(angleIn, unitIn)));
    }

private:
    FloatInPin angleIn;
    ListInPin unitIn;
    FloatOutPin resultOut;
};

class VK_FloatSin : public MpBase2 {
public:
    VK_FloatSin() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        resultOut.assignIfChanged(vk::sinTurns(angleToTurns(angleIn, unitIn)));
    }

private:
    FloatInPin angleIn;
    ListInPin unitIn;
    FloatOutPin resultOut;
};

// Outputs compared and sent independently, x before y.
class VK_FloatP2C : public MpBase2 {
public:
    VK_FloatP2C() {
        bindPin(radiusIn);
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(xOut);
        bindPin(yOut);
    }
    void onPinsUpdated() override {
        const float r = radiusIn;
        // Converted once for both outputs, so x and y come from the same angle. Radius 2 at 90
        // degrees gives 0.25 turns, x near 0 and y near 2.
        const float turns = angleToTurns(angleIn, unitIn);
        xOut.assignIfChanged(vk::cosTurns(turns) * r);
        yOut.assignIfChanged(vk::sinTurns(turns) * r);
    }

private:
    FloatInPin radiusIn;
    FloatInPin angleIn;
    ListInPin unitIn;
    FloatOutPin xOut;
    FloatOutPin yOut;
};

// Outputs compared and sent independently, radius before angle.
class VK_FloatC2P : public MpBase2 {
public:
    VK_FloatC2P() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(unitIn);
        bindPin(radiusOut);
        bindPin(angleOut);
    }
    void onPinsUpdated() override {
        const float x = xIn, y = yIn;
        radiusOut.assignIfChanged(radiusOf(x, y));
        // The call passes x before y, the reverse of std::atan2, which takes y first.
        angleOut.assignIfChanged(turnsToAngle(vk::atan2Turns(x, y), unitIn));
    }

private:
    FloatInPin xIn;
    FloatInPin yIn;
    ListInPin unitIn;
    FloatOutPin radiusOut;
    FloatOutPin angleOut;
};

// The angle half of VK_FloatC2P, through the same two calls, so both modules give the same angle
// for the same inputs.
class VK_FloatAngle : public MpBase2 {
public:
    VK_FloatAngle() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(unitIn);
        bindPin(angleOut);
    }
    void onPinsUpdated() override {
        angleOut.assignIfChanged(turnsToAngle(vk::atan2Turns(xIn, yIn), unitIn));
    }

private:
    FloatInPin xIn;
    FloatInPin yIn;
    ListInPin unitIn;
    FloatOutPin angleOut;
};

// The radius half of VK_FloatC2P, through the shared radiusOf. Signs vanish in the squares: x = -3
// and y = 4 give 5.
class VK_FloatRadius : public MpBase2 {
public:
    VK_FloatRadius() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(radiusOut);
    }
    void onPinsUpdated() override { radiusOut.assignIfChanged(radiusOf(xIn, yIn)); }

private:
    FloatInPin xIn;
    FloatInPin yIn;
    FloatOutPin radiusOut;
};

// Linear map of [input low, input high] onto [output low, output high], unclamped; equal input
// bounds give output low.
class VK_FloatRngScal : public MpBase2 {
public:
    VK_FloatRngScal() {
        bindPin(xIn);
        bindPin(inLowIn);
        bindPin(inHighIn);
        bindPin(outLowIn);
        bindPin(outHighIn);
        bindPin(resultOut);
    }
    void onPinsUpdated() override {
        const float x = xIn, inLow = inLowIn, inHigh = inHighIn;
        const float outLow = outLowIn, outHigh = outHighIn;
        float result = outLow;
        // Equal bounds would make width 0 and the division 0 / 0 or an infinity. A NaN bound is
        // equal to nothing, so it enters the branch and makes the result NaN.
        if (!(inLow == inHigh)) {
            const float span = outHigh - outLow;
            const float offset = x - inLow;
            const float width = inHigh - inLow;
            // Multiplies before dividing; the other order could round differently. For 0..10 onto
            // 100..200, x = 15 gives 100 + (100 * 15) / 10 = 250, past output high. Falling bounds
            // work too: 10..0 onto 100..200 turns x = 8 into 120.
            result = outLow + (span * offset) / width;
        }
        resultOut.assignIfChanged(result);
    }

private:
    FloatInPin xIn;
    FloatInPin inLowIn;
    FloatInPin inHighIn;
    FloatInPin outLowIn;
    FloatInPin outHighIn;
    FloatOutPin resultOut;
};

namespace {

// The lambda runs during static initialisation and hands each class to the factory; the flag
// exists for that side effect alone. A module added above needs its own line here.
const bool registered = [] {
    registerModuleClass(L"VK_FloatAbs", mp::kPartAudio, &createModule<VK_FloatAbs>);
    registerModuleClass(L"VK_FloatAdd", mp::kPartAudio, &createModule<VK_FloatAdd>);
    registerModuleClass(L"VK_FloatCos", mp::kPartAudio, &createModule<VK_FloatCos>);
    registerModuleClass(L"VK_FloatSin", mp::kPartAudio, &createModule<VK_FloatSin>);
    registerModuleClass(L"VK_FloatDiv", mp::kPartAudio, &createModule<VK_FloatDiv>);
    registerModuleClass(L"VK_FloatExp", mp::kPartAudio, &createModule<VK_FloatExp>);
    registerModuleClass(L"VK_FloatRound", mp::kPartAudio, &createModule<VK_FloatRound>);
    registerModuleClass(L"VK_FloatFrac", mp::kPartAudio, &createModule<VK_FloatFrac>);
    registerModuleClass(L"VK_FloatInvert", mp::kPartAudio, &createModule<VK_FloatInvert>);
    registerModuleClass(L"VK_FloatRngScal", mp::kPartAudio, &createModule<VK_FloatRngScal>);
    registerModuleClass(L"VK_FloatLog", mp::kPartAudio, &createModule<VK_FloatLog>);
    registerModuleClass(L"VK_FloatMax", mp::kPartAudio, &createModule<VK_FloatMax>);
    registerModuleClass(L"VK_FloatMin", mp::kPartAudio, &createModule<VK_FloatMin>);
    registerModuleClass(L"VK_FloatMul", mp::kPartAudio, &createModule<VK_FloatMul>);
    registerModuleClass(L"VK_FloatPow", mp::kPartAudio, &createModule<VK_FloatPow>);
    registerModuleClass(L"VK_FloatSqrt", mp::kPartAudio, &createModule<VK_FloatSqrt>);
    registerModuleClass(L"VK_FloatSub", mp::kPartAudio, &createModule<VK_FloatSub>);
    registerModuleClass(L"VK_FloatWrap", mp::kPartAudio, &createModule<VK_FloatWrap>);
    registerModuleClass(L"VK_FloatClip", mp::kPartAudio, &createModule<VK_FloatClip>);
    registerModuleClass(L"VK_FloatC2P", mp::kPartAudio, &createModule<VK_FloatC2P>);
    registerModuleClass(L"VK_FloatP2C", mp::kPartAudio, &createModule<VK_FloatP2C>);
    registerModuleClass(L"VK_FloatRadius", mp::kPartAudio, &createModule<VK_FloatRadius>);
    registerModuleClass(L"VK_FloatAngle", mp::kPartAudio, &createModule<VK_FloatAngle>);
    return true;
}();

}  // namespace
