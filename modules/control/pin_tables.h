#pragma once

#include <cstdint>

// Pin ids of the control modules with many pins, in binding order, and the list values they
// read: each module binds its pins under these names and its tests quote the same names.

namespace vk::timer {

enum Pin : int32_t {
    kTrigger,
    kMode,
    kUnit,
    kTimeA,
    kTimeB,
    kOutput,
};

// The unit list: milliseconds, any other value samples.
enum Unit : int32_t {
    kMilliseconds = 0,
    kSamples = 1,
};

enum Mode : int32_t {
    kOnDelay = 0,
    kOffDelay = 1,
    kOneShotOnRise = 2,
    kOneShotOnFall = 3,
    kToggle = 4,
    kClock = 5,
};

}  // namespace vk::timer
