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

// One event of a block. Value bytes: float and int 4 bytes little-endian, bool 1 byte, blob its
// bytes, text UTF-16LE code units without a terminator, MIDI the raw message. Kinds 101, 102 and
// 104 carry no data; 104 carries no pin id.
struct HostEvent {
    // Sample position in the block, from 0; the events of a block come in time order.
    int32_t offset;
    // An EventKind.
    int32_t kind;
    // The pin the event is for.
    int32_t pinId;
    // The number of bytes at data.
    int32_t size;
    // The value or message bytes; the host's, valid for the runBlock call.
    const void* data;
};

}  // namespace mp
