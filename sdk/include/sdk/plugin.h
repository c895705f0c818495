#pragma once

#include <cstdint>

#include "sdk/events.h"
#include "sdk/unknown.h"

namespace mp {

// {0B7F3C52-1E64-4A8D-8C2F-93A1D5E7B402}
inline constexpr Guid kPluginIid = {
    0x0B7F3C52, 0x1E64, 0x4A8D, {0x8C, 0x2F, 0x93, 0xA1, 0xD5, 0xE7, 0xB4, 0x02}};

// What every instance the factory makes offers: the factory hands it the host right after
// creation.
class IMpInstance : public IMpUnknown {
public:
    virtual int32_t bindHost(IMpUnknown* host) = 0;

protected:
    ~IMpInstance() = default;
};

// The host's view of an audio instance.
class IMpPlugin2 : public IMpInstance {
public:
    // [setup] The open step; runs once, after bindHost, before any block. Exceptions propagate.
    virtual int32_t open() = 0;
    // [setup] Pins in the instance's pin map, in id order: how many, and the codes of one.
    virtual int32_t pinCount() = 0;
    virtual int32_t pinInfo(int32_t index, int32_t* pinId, int32_t* direction,
                            int32_t* dataType) = 0;
    // [setup, after open] Attaches a block buffer to an audio pin; non-zero when the id is not an
    // audio pin of the pin map.
    virtual int32_t setBuffer(int32_t pinId, float* buffer) = 0;
    // [audio thread] Processes one block; events sorted by offset, each offset below sampleCount.
    virtual void runBlock(int32_t sampleCount, const HostEvent* events, int32_t eventCount) = 0;
    // [audio thread] A message from the graphical half, delivered between blocks.
    virtual int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpPlugin2() = default;
};

using CreateFunction = IMpInstance* (*)();

// {9E21B7C4-5A30-4F6E-B1D8-6C0F2A9E3D03}
inline constexpr Guid kFactoryIid = {
    0x9E21B7C4, 0x5A30, 0x4F6E, {0xB1, 0xD8, 0x6C, 0x0F, 0x2A, 0x9E, 0x3D, 0x03}};

class IMpFactory2 : public IMpUnknown {
public:
    // 0 and the new instance (host already bound); -2 when the pair is not registered; -1 when
    // creation throws.
    virtual int32_t makeInstance(const wchar_t* identifier, int32_t partKind, IMpUnknown* host,
                                 IMpInstance** instance) = 0;
    // Registrations in the order they reached the factory.
    virtual int32_t registrationCount() = 0;
    virtual int32_t registrationAt(int32_t index, const wchar_t** identifier,
                                   int32_t* partKind) = 0;

protected:
    ~IMpFactory2() = default;
};

}  // namespace mp

// The module file's one export.
using GetFactoryFunction = int32_t (*)(void** factory);
