// The audio-rate math family: stateless modules applying one function to audio streams sample by
// sample.

#include <bit>
#include <cmath>

#include "math/approximations.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

using ListInPin = MpControlPin<int, 0, 0>;

// Angle unit list: 0 radians, 1 degrees, anything else turns; 1 V is one unit.
float inputAngleScale(int unit) {
    switch (unit) {
        case 0:
            return std::bit_cast<float>(0x3FCBB7E4u);  // 10 / 2pi
        case 1:
            return std::bit_cast<float>(0x3CE38E39u);  // 10 / 360
        default:
            return 10.0f;
    }
}

float outputAngleScale(int unit) {
    switch (unit) {
        case 0:
            return std::bit_cast<float>(0x3F20D97Cu);  // 2pi / 10
        case 1:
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
        output.markStreaming(true, -1);
        if (second != nullptr) second->markStreaming(true, -1);
    }
}

}  // namespace

class VK_AudioCos : public MpBase2 {
public:
    VK_AudioCos() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(cosineOut);
        selectProcessRoutine(&VK_AudioCos::processCos);
    }
    ~VK_AudioCos() override = default;

    void onPinsUpdated() override {
        announceStateless(angleIn.isStreaming(), cosineOut);
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processCos(int32_t sampleCount) {
        const float* in = angleIn.getBuffer() + blockOffset;
        float* out = cosineOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = vk::cosTurns(in[i] * angleScale) * 0.1f;
    }

private:
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin cosineOut;
    float angleScale = 0.0f;
};

class VK_AudioSin : public MpBase2 {
public:
    VK_AudioSin() {
        bindPin(angleIn);
        bindPin(unitIn);
        bindPin(sineOut);
        selectProcessRoutine(&VK_AudioSin::processSin);
    }
    ~VK_AudioSin() override = default;

    void onPinsUpdated() override {
        announceStateless(angleIn.isStreaming(), sineOut);
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processSin(int32_t sampleCount) {
        const float* in = angleIn.getBuffer() + blockOffset;
        float* out = sineOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) out[i] = vk::sinTurns(in[i] * angleScale) * 0.1f;
    }

private:
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin sineOut;
    float angleScale = 0.0f;
};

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
    ~VK_AudioP2C() override = default;

    void onPinsUpdated() override {
        announceStateless(radiusIn.isStreaming() || angleIn.isStreaming(), xOut, &yOut);
        if (unitIn.updated()) angleScale = inputAngleScale(unitIn);
    }

    void processPolarToCartesian(int32_t sampleCount) {
        const float* radius = radiusIn.getBuffer() + blockOffset;
        const float* angle = angleIn.getBuffer() + blockOffset;
        float* x = xOut.getBuffer() + blockOffset;
        float* y = yOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            float sine, cosine;
            vk::sinCosTurns(angle[i] * angleScale, sine, cosine);
            x[i] = cosine * radius[i];
            y[i] = sine * radius[i];
        }
    }

private:
    AudioInPin radiusIn;
    AudioInPin angleIn;
    ListInPin unitIn;
    AudioOutPin xOut;
    AudioOutPin yOut;
    float angleScale = 0.0f;
};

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
    ~VK_AudioC2P() override = default;

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), radiusOut, &angleOut);
        if (unitIn.updated()) angleScale = outputAngleScale(unitIn);
    }

    void processCartesianToPolar(int32_t sampleCount) {
        const float* x = xIn.getBuffer() + blockOffset;
        const float* y = yIn.getBuffer() + blockOffset;
        float* radius = radiusOut.getBuffer() + blockOffset;
        float* angle = angleOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) {
            radius[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]);
            angle[i] = vk::atan2Turns(x[i], y[i]) * angleScale;
        }
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    ListInPin unitIn;
    AudioOutPin radiusOut;
    AudioOutPin angleOut;
    float angleScale = 0.0f;
};

class VK_AudioAngle : public MpBase2 {
public:
    VK_AudioAngle() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(unitIn);
        bindPin(angleOut);
        selectProcessRoutine(&VK_AudioAngle::processAngle);
    }
    ~VK_AudioAngle() override = default;

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), angleOut);
        if (unitIn.updated()) angleScale = outputAngleScale(unitIn);
    }

    void processAngle(int32_t sampleCount) {
        const float* x = xIn.getBuffer() + blockOffset;
        const float* y = yIn.getBuffer() + blockOffset;
        float* angle = angleOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i)
            angle[i] = vk::atan2Turns(x[i], y[i]) * angleScale;
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    ListInPin unitIn;
    AudioOutPin angleOut;
    float angleScale = 0.0f;
};

class VK_AudioRadius : public MpBase2 {
public:
    VK_AudioRadius() {
        bindPin(xIn);
        bindPin(yIn);
        bindPin(radiusOut);
        selectProcessRoutine(&VK_AudioRadius::processRadius);
    }
    ~VK_AudioRadius() override = default;

    void onPinsUpdated() override {
        announceStateless(xIn.isStreaming() || yIn.isStreaming(), radiusOut);
    }

    void processRadius(int32_t sampleCount) {
        const float* x = xIn.getBuffer() + blockOffset;
        const float* y = yIn.getBuffer() + blockOffset;
        float* radius = radiusOut.getBuffer() + blockOffset;
        for (int32_t i = 0; i < sampleCount; ++i) radius[i] = std::sqrt(x[i] * x[i] + y[i] * y[i]);
    }

private:
    AudioInPin xIn;
    AudioInPin yIn;
    AudioOutPin radiusOut;
};

namespace {

const bool registered = [] {
    registerModuleClass(L"VK_AudioCos", mp::kPartAudio, &createModule<VK_AudioCos>);
    registerModuleClass(L"VK_AudioSin", mp::kPartAudio, &createModule<VK_AudioSin>);
    registerModuleClass(L"VK_AudioP2C", mp::kPartAudio, &createModule<VK_AudioP2C>);
    registerModuleClass(L"VK_AudioC2P", mp::kPartAudio, &createModule<VK_AudioC2P>);
    registerModuleClass(L"VK_AudioRadius", mp::kPartAudio, &createModule<VK_AudioRadius>);
    registerModuleClass(L"VK_AudioAngle", mp::kPartAudio, &createModule<VK_AudioAngle>);
    return true;
}();

}  // namespace
