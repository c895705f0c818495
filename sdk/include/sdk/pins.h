#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "sdk/blob.h"
#include "sdk/pin_codes.h"

class MpBase2;

// What the block runner must know of a pin's class without asking the pin on the audio thread.
enum class PinRole : uint8_t {
    plain,     // reached only through its virtual entries
    audioIn,   // an AudioInPin: its streaming keeps an automatic module awake
    audioOut,  // an AudioOutPin: likewise
    midiIn,    // a MidiInPin: receives MIDI events
};

// Base of every audio-side pin. A pin knows its module and its id once bound; the module's pin
// map refers to it without owning it.
class MpPinBase {
public:
    MpPinBase() = default;
    virtual ~MpPinBase() = default;

    int32_t getId() const { return id_; }
    bool isBound() const { return module_ != nullptr; }
    virtual int32_t dataType() const = 0;
    virtual int32_t direction() const = 0;

protected:
    friend class MpBase2;

    // Only the SDK's own pin classes name a role other than plain: the runner relies on it.
    explicit MpPinBase(PinRole role) : role_(role) {}

    // [audio thread] The block runner applies a host event; false when the pin cannot use it (the
    // event then changes nothing).
    virtual bool applyValue(int32_t size, const void* data);
    virtual bool applyStreaming(bool streaming);
    virtual bool attachBuffer(float* buffer);
    // Clears the per-group flags after the pin-change handler.
    virtual void clearFlags() {}
    // The default run start: control outputs send their value, audio outputs announce streaming.
    virtual void announceAtRunStart() {}

    // Sends bytes at a position of the current block (-1: blockOffset).
    void sendValue(int32_t size, const void* data, int32_t position) const;

    MpBase2* module_ = nullptr;
    int32_t id_ = -1;
    PinRole role_ = PinRole::plain;
};

class AudioInPin : public MpPinBase {
public:
    AudioInPin() : MpPinBase(PinRole::audioIn) {}
    int32_t dataType() const override { return mp::kTypeAudio; }
    int32_t direction() const override { return mp::kDirectionIn; }

    // Sample 0 of the current block; null while no buffer is attached.
    const float* getBuffer() const { return buffer_; }
    bool isStreaming() const { return streaming_; }
    // Set by every streaming event of this group; a new pin starts with it set.
    bool streamingChanged() const { return streamingChanged_; }

protected:
    bool applyStreaming(bool streaming) override;
    bool attachBuffer(float* buffer) override;
    void clearFlags() override { streamingChanged_ = false; }

private:
    const float* buffer_ = nullptr;
    bool streaming_ = false;
    bool streamingChanged_ = true;
};

class AudioOutPin : public MpPinBase {
public:
    AudioOutPin() : MpPinBase(PinRole::audioOut) {}
    int32_t dataType() const override { return mp::kTypeAudio; }
    int32_t direction() const override { return mp::kDirectionOut; }

    float* getBuffer() const { return buffer_; }
    // [audio thread] Writes value into count samples of the buffer, from sample from of the block.
    void fill(int32_t from, int32_t count, float value) const {
        std::fill_n(buffer_ + from, count, value);
    }
    bool isStreaming() const { return streaming_; }
    // Announces the output streaming or static from position on (-1: blockOffset). Always reaches
    // the host, changed or not, takes effect on the pin's flag at once and restarts the module's
    // one-block sleep countdown.
    void markStreaming(bool streaming, int32_t position = -1);

protected:
    bool attachBuffer(float* buffer) override;
    void announceAtRunStart() override { markStreaming(true, -1); }

private:
    float* buffer_ = nullptr;
    bool streaming_ = false;
};

namespace sdk_detail {

// How a control value travels: its size, its decoding from a host event, and assign-if-changed's
// idea of a difference (IEEE equality: a NaN always differs, 0.0 equals -0.0).
template <class T>
struct ControlTraits;

template <>
struct ControlTraits<float> {
    static bool decode(int32_t size, const void* data, float& value) {
        if (size != 4 || data == nullptr) return false;
        std::memcpy(&value, data, 4);
        return true;
    }
    static bool differs(float a, float b) { return !(a == b); }
};

template <>
struct ControlTraits<int32_t> {
    static bool decode(int32_t size, const void* data, int32_t& value) {
        if (size != 4 || data == nullptr) return false;
        std::memcpy(&value, data, 4);
        return true;
    }
    static bool differs(int32_t a, int32_t b) { return a != b; }
};

template <>
struct ControlTraits<bool> {
    static bool decode(int32_t size, const void* data, bool& value) {
        if (data == nullptr) return false;
        const auto* bytes = static_cast<const unsigned char*>(data);
        if (size == 1) {
            value = bytes[0] != 0;
            return true;
        }
        if (size == 4) {
            int32_t word;
            std::memcpy(&word, data, 4);
            value = word != 0;
            return true;
        }
        return false;
    }
    static bool differs(bool a, bool b) { return a != b; }
};

template <>
struct ControlTraits<MpBlob> {
    static bool decode(int32_t size, const void* data, MpBlob& value) {
        if (size < 0 || (size > 0 && data == nullptr)) return false;
        value.assignBytes(size, data);
        return true;
    }
    static bool differs(const MpBlob& a, const MpBlob& b) { return !(a == b); }
};

}  // namespace sdk_detail

// A control value pin: T is float, int32_t (integer or list choice), bool or MpBlob; dir 0 input,
// 1 output; typeCode the pin's data-type code. Values start at 0, false or empty.
template <class T, int dir, int typeCode>
class MpControlPin : public MpPinBase {
    static_assert(dir == mp::kDirectionIn || dir == mp::kDirectionOut);
    using Traits = sdk_detail::ControlTraits<T>;

public:
    int32_t dataType() const override { return typeCode; }
    int32_t direction() const override { return dir; }

    const T& getValue() const { return value_; }
    operator const T&() const { return value_; }

    // Input pins: set by every value event of this group, equal values included.
    bool updated() const { return updated_; }

    // Output pins: stores and sends the value only when it differs from the stored one; true when
    // it sent.
    bool assignIfChanged(const T& value, int32_t position = -1) {
        static_assert(dir == mp::kDirectionOut);
        if (!Traits::differs(value, value_)) return false;
        value_ = value;
        transmitCurrent(position);
        return true;
    }
    // Output pins: stores without sending.
    void setValue(const T& value) {
        static_assert(dir == mp::kDirectionOut);
        value_ = value;
    }
    // Output blob pins: the pin's own blob, changed in place before transmitValue.
    T& mutableValue() {
        static_assert(dir == mp::kDirectionOut);
        return value_;
    }
    // Output pins: sends bytes as they are, without comparing or storing.
    void transmitValue(int32_t size, const void* data, int32_t position = -1) const {
        static_assert(dir == mp::kDirectionOut);
        sendValue(size, data, position);
    }
    // Output pins: sends the stored value.
    void transmitCurrent(int32_t position = -1) const {
        if constexpr (std::is_same_v<T, MpBlob>) {
            sendValue(value_.byteCount(), value_.bytes(), position);
        } else if constexpr (std::is_same_v<T, bool>) {
            const unsigned char byte = value_ ? 1 : 0;
            sendValue(1, &byte, position);
        } else {
            sendValue(sizeof(T), &value_, position);
        }
    }

protected:
    bool applyValue(int32_t size, const void* data) override {
        if constexpr (dir != mp::kDirectionIn) {
            return false;
        } else {
            if (!Traits::decode(size, data, value_)) return false;
            updated_ = true;
            return true;
        }
    }
    void clearFlags() override { updated_ = false; }
    void announceAtRunStart() override {
        if constexpr (dir == mp::kDirectionOut) transmitCurrent(-1);
    }

private:
    T value_{};
    bool updated_ = false;
};

// The control pins by what they carry, so that a member's type says it without template numbers.
// A list pin holds the index of a choice; text inputs are StringInPin.
using FloatInPin = MpControlPin<float, mp::kDirectionIn, mp::kTypeFloat>;
using FloatOutPin = MpControlPin<float, mp::kDirectionOut, mp::kTypeFloat>;
using IntInPin = MpControlPin<int32_t, mp::kDirectionIn, mp::kTypeInt>;
using IntOutPin = MpControlPin<int32_t, mp::kDirectionOut, mp::kTypeInt>;
using ListInPin = MpControlPin<int32_t, mp::kDirectionIn, mp::kTypeList>;
using ListOutPin = MpControlPin<int32_t, mp::kDirectionOut, mp::kTypeList>;
using BoolInPin = MpControlPin<bool, mp::kDirectionIn, mp::kTypeBool>;
using BoolOutPin = MpControlPin<bool, mp::kDirectionOut, mp::kTypeBool>;
using BlobInPin = MpControlPin<MpBlob, mp::kDirectionIn, mp::kTypeBlob>;
using BlobOutPin = MpControlPin<MpBlob, mp::kDirectionOut, mp::kTypeBlob>;

// Wide text input. Texts arrive as UTF-16 code units; each unit is kept in one wchar_t, so lengths
// count code units, and the text is always NUL-terminated.
class StringInPin : public MpPinBase {
public:
    int32_t dataType() const override { return mp::kTypeText; }
    int32_t direction() const override { return mp::kDirectionIn; }

    const std::wstring& getValue() const { return value_; }
    bool updated() const { return updated_; }

protected:
    bool applyValue(int32_t size, const void* data) override;
    void clearFlags() override { updated_ = false; }

private:
    std::wstring value_;
    bool updated_ = false;
};

using MidiHandler = void (MpBase2::*)(int32_t pinId, const unsigned char* bytes, int32_t size);

class MidiInPin : public MpPinBase {
public:
    MidiInPin() : MpPinBase(PinRole::midiIn) {}
    int32_t dataType() const override { return mp::kTypeMidi; }
    int32_t direction() const override { return mp::kDirectionIn; }

private:
    friend class MpBase2;
    // Null: the fallback, which hands messages to the module's handleMidi with the pin's id.
    MidiHandler handler_ = nullptr;
};

class MidiOutPin : public MpPinBase {
public:
    int32_t dataType() const override { return mp::kTypeMidi; }
    int32_t direction() const override { return mp::kDirectionOut; }

    // The host copies the bytes at once and keeps the order of messages at one position.
    void sendMidi(const unsigned char* bytes, int32_t size, int32_t position = -1) const {
        sendValue(size, bytes, position);
    }
};
