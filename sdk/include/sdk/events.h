#pragma once

#include <cstdint>

namespace mp {

// Kinds of the events a host passes with a block.
enum EventKind : int32_t {
    kEventPinValue = 100,
    kEventStreamingStart = 101,
    kEventStreamingStop = 102,
    kEventMidi = 103,
    kEventRunStart = 104,
};

// Data-type codes of a pin, as the host's pin list and the pin classes report them.
enum PinDataType : int32_t {
    kTypeList = 0,
    kTypeText = 1,
    kTypeMidi = 2,
    kTypeBool = 4,
    kTypeAudio = 5,
    kTypeFloat = 6,
    kTypeInt = 8,
    kTypeBlob = 10,
};

enum PinDirection : int32_t {
    kDirectionIn = 0,
    kDirectionOut = 1,
};

enum PartKind : int32_t {
    kPartAudio = 0,
    kPartGui = 2,
};

// One event of a block. Value bytes: float and int 4 bytes little-endian, bool 1 byte, blob its
// bytes, text UTF-16LE code units without a terminator, MIDI the raw message. Kinds 101, 102 and
// 104 carry no data; 104 carries no pin id.
struct HostEvent {
    int32_t offset;
    int32_t kind;
    int32_t pinId;
    int32_t size;
    const void* data;
};

}  // namespace mp
