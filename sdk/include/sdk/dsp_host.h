#pragma once

#include <cstdint>

#include "sdk/unknown.h"

namespace mp {

// {5C2E6A10-7B1D-4E0B-9A43-2F6D1C8B0E01}
inline constexpr Guid kDspHostIid = {
    0x5C2E6A10, 0x7B1D, 0x4E0B, {0x9A, 0x43, 0x2F, 0x6D, 0x1C, 0x8B, 0x0E, 0x01}};

// Walks the host's list of an instance's pins: every pin of the instance's description, fixed
// pins first, in id order, so that a pin's position is its host id.
class HostPinIterator : public IMpUnknown {
public:
    // 0 when positioned on a pin, non-zero when the list is empty or has ended.
    virtual int32_t firstPin() = 0;
    virtual int32_t nextPin() = 0;
    // Codes of the current pin (direction 0 input, 1 output; data type as PinDataType).
    virtual int32_t pinDirection() = 0;
    virtual int32_t pinDataType() = 0;

protected:
    ~HostPinIterator() = default;
};

// Optional host services; DspHost::queryExtension answers null when the host offers none.
class DspHostExtension {
public:
    // [audio thread] The instance delays its signal by this many samples.
    virtual int32_t reportLatency(int32_t samples) = 0;

protected:
    ~DspHostExtension() = default;
};

// {3A8D51E2-6C47-4F19-B0E5-7D2C94A1F605}
inline constexpr Guid kCallWatchIid = {
    0x3A8D51E2, 0x6C47, 0x4F19, {0xB0, 0xE5, 0x7D, 0x2C, 0x94, 0xA1, 0xF6, 0x05}};

// The module code the SDK runs on the audio thread, as a call watch hears of it.
enum WatchedCall : int32_t {
    kCallRoutine = 0,      // a process routine, for one piece of a block
    kCallValue = 1,        // a pin decoding a host value event (pinId given)
    kCallPinHandler = 2,   // onPinsUpdated
    kCallMidiHandler = 3,  // a MIDI handler (pinId given)
    kCallRunStart = 4,     // onRunStart
    kCallGuiMessage = 5,   // onGuiMessage
};

// Optional, for hosts that check modules: told around every call into module code that the SDK
// makes on the audio thread (routines, value decoding, handlers). The SDK asks the host for it
// once, when the host is bound; a host that does not answer costs one untaken branch per call.
class CallWatch : public IMpUnknown {
public:
    virtual void callEntered(int32_t call, int32_t pinId) = 0;
    virtual void callLeft(int32_t call) = 0;

protected:
    ~CallWatch() = default;
};

// The host's services to one audio instance. Status returns are 0 on success; out-values are left
// as the caller preset them on failure.
class DspHost : public IMpUnknown {
public:
    // [open step, audio thread] The sample rate in Hz, known before the open step.
    virtual int32_t querySampleRate(float* sampleRate) = 0;
    // [open step, audio thread] The block size in samples: no block is longer.
    virtual int32_t queryBlockSize(int32_t* blockSize) = 0;
    // [audio thread] A control or MIDI output sends bytes at a sample position of the current
    // block (0 … block length; block length means the next block's first sample). The host copies
    // the bytes before returning.
    virtual int32_t deliverPinValue(int32_t pinId, int32_t position, int32_t size,
                                    const void* data) = 0;
    // [audio thread] An audio output is streaming, or holds one constant value, from position on.
    virtual int32_t deliverPinStreaming(int32_t pinId, int32_t position, bool streaming) = 0;
    // [audio thread] Let the instance sleep until its next event or message.
    virtual int32_t requestSleep() = 0;
    // [audio thread] A message for the instance's graphical half; the host copies the bytes.
    virtual int32_t postToGui(int32_t id, int32_t size, const void* data) = 0;
    // [open step] The host's list of this instance's pins; the caller releases it.
    virtual int32_t makePinIterator(HostPinIterator** iterator) = 0;
    // [open step] A table shared by all instances, keyed by (name, sampleRate), sampleRate -1 when
    // it does not depend on the rate. mustFill is true for the caller whose request made the table;
    // it fills it before its open step returns. The host owns the memory.
    virtual int32_t obtainSharedMemory(const wchar_t* name, float sampleRate, int32_t sizeBytes,
                                       void** address, bool* mustFill) = 0;
    // [open step, audio thread] The host's optional services; null when it offers none.
    virtual DspHostExtension* queryExtension() = 0;

protected:
    ~DspHost() = default;
};

}  // namespace mp
