#pragma once

#include <cstdint>

// Pin ids of the signal modules with many pins, in binding order: each module binds its pins
// under these names and its tests quote the same names.

namespace vk::waveguide {

enum Pin : int32_t {
    kEnable,
    kExcitation,
    kPitch,
    kMode,
    kSmooth,
    kGate,
    kFeedback,
    kRelease,
    kScaling,
    kDamping,
    kCorrection,
    kSecondLine,
    kDcBlock,
    kClear,
    kOut,
};

}  // namespace vk::waveguide

namespace vk::impulse_oscillator {

enum Pin : int32_t {
    kOn,
    kAmplitude,
    kScaling,
    kPitch,
    kMode,
    kBandLimited,
    kRemoveDc,
    kOut,
};

}  // namespace vk::impulse_oscillator
