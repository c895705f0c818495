// Volts to decibels and back on float control values: 10 V is 0 dB, dB = 20 log10(x / 10).

#include <limits>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

// Converts single control values between volts and decibels at each pin update, with no audio
// routine and no state kept between calls. The two classes are inverses: one scales a base-2
// logarithm, the other scales its input to a base-2 exponent and raises 2 to it. So 1 V gives -20
// dB, and -20 dB about 1 V.
class VK_V2dB_Float : public MpBase2 {
public:
    VK_V2dB_Float() {
        bindPin(voltsIn);
        bindPin(decibelsOut);
    }

    // A level that is not positive after scaling (small subnormals too) has -inf dB.
    void onPinsUpdated() override {
        const float level = 0.1f * voltsIn.getValue();
        const float decibels = level <= 0.0f ? -std::numeric_limits<float>::infinity()
                                             : vk::log2Rational(level) * vk::kLog10OfTwo * 20.0f;
        decibelsOut.assignIfChanged(decibels, -1);
    }

private:
    FloatInPin voltsIn;
    FloatOutPin decibelsOut;
};

class VK_dB2V_Float : public MpBase2 {
public:
    VK_dB2V_Float() {
        bindPin(decibelsIn);
        bindPin(voltsOut);
    }

    void onPinsUpdated() override {
        // 20 dB gives about 3.32, and 2^3.32 × 10 V is about 100 V.
        const float exponent = 0.05f * decibelsIn.getValue() * vk::kLog2OfTen;
        float volts = 0.0f;
        // 2^128 is past the largest float; a NaN fails both tests and reaches exp2Poly.
        if (exponent > 128.0f) {
            volts = std::numeric_limits<float>::infinity();
        } else if (!(exponent < -127.0f)) {
            volts = vk::exp2Poly(exponent) * 10.0f;
        }
        voltsOut.assignIfChanged(volts, -1);
    }

private:
    FloatInPin decibelsIn;
    FloatOutPin voltsOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_dB2V_Float", mp::kPartAudio, &createModule<VK_dB2V_Float>);
    registerModuleClass(L"VK_V2dB_Float", mp::kPartAudio, &createModule<VK_V2dB_Float>);
    return true;
}();

}  // namespace
