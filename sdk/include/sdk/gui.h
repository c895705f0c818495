#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sdk/blob.h"
#include "sdk/drawing.h"
#include "sdk/gui_host.h"
#include "sdk/pin_codes.h"
#include "sdk/pins.h"
#include "sdk/unknown.h"

class MpGuiBase2;

// Base of every graphical-half pin. The module owns its pins as members; the base's pin list
// refers to them without owning them.
class MpGuiPinBase {
public:
    MpGuiPinBase() = default;
    MpGuiPinBase(const MpGuiPinBase&) = delete;
    MpGuiPinBase& operator=(const MpGuiPinBase&) = delete;
    virtual ~MpGuiPinBase() = default;

    int32_t getId() const { return id_; }
    virtual int32_t dataType() const = 0;

protected:
    friend class MpGuiBase2;

    // [UI thread] Stores a value from the host; false when the bytes do not suit the pin.
    virtual bool applyValue(int32_t size, const void* data) = 0;
    // Sends bytes to the host's links under this pin's id.
    int32_t sendValue(int32_t size, const void* data) const;

    MpGuiBase2* module_ = nullptr;
    int32_t id_ = -1;
    void (MpGuiBase2::*callback_)() = nullptr;
};

// A value pin of a graphical half: T is bool, int32_t, float or MpBlob. Values start at 0, false
// or empty. A blob's bytes stay where they are until the next value of another size.
template <class T>
class MpGuiPin : public MpGuiPinBase {
    using Traits = sdk_detail::ControlTraits<T>;

public:
    int32_t dataType() const override {
        if constexpr (std::is_same_v<T, bool>) return mp::kTypeBool;
        if constexpr (std::is_same_v<T, int32_t>) return mp::kTypeInt;
        if constexpr (std::is_same_v<T, float>) return mp::kTypeFloat;
        if constexpr (std::is_same_v<T, MpBlob>) return mp::kTypeBlob;
    }

    const T& getValue() const { return value_; }
    operator const T&() const { return value_; }
    void setValue(const T& value) { value_ = value; }
    // Sends the stored value to the host.
    int32_t transmitValue() const {
        if constexpr (std::is_same_v<T, MpBlob>) {
            return sendValue(value_.byteCount(), value_.bytes());
        } else if constexpr (std::is_same_v<T, bool>) {
            const unsigned char byte = value_ ? 1 : 0;
            return sendValue(1, &byte);
        } else {
            return sendValue(sizeof(T), &value_);
        }
    }

protected:
    bool applyValue(int32_t size, const void* data) override {
        return Traits::decode(size, data, value_);
    }

private:
    T value_{};
};

// Wide text pin: UTF-16 code units, one per wchar_t, always NUL-terminated.
class StringGuiPin : public MpGuiPinBase {
public:
    int32_t dataType() const override { return mp::kTypeText; }

    const std::wstring& getValue() const { return value_; }
    const wchar_t* c_str() const { return value_.c_str(); }
    bool empty() const { return value_.empty(); }
    void setValue(const std::wstring& value) { value_ = value; }
    int32_t transmitValue() const;

protected:
    bool applyValue(int32_t size, const void* data) override;

private:
    std::wstring value_;
};

// Common base of the graphical halves: the pin list and its callbacks, the GuiHost and the
// messages both ways.
class MpGuiBase2 : public mp::RefCounted<mp::IMpUserInterface2> {
public:
    MpGuiBase2() = default;
    MpGuiBase2(const MpGuiBase2&) = delete;
    MpGuiBase2& operator=(const MpGuiBase2&) = delete;
    // Releases the GuiHost; the pins are the module's and go with it.
    ~MpGuiBase2() override;

    // Host-facing entries.
    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    int32_t bindHost(mp::IMpUnknown* host) override;
    int32_t pinCount() override;
    int32_t pinInfo(int32_t index, int32_t* pinId, int32_t* dataType) override;
    int32_t setPin(int32_t pinId, int32_t size, const void* data) override;
    int32_t signalPin(int32_t pinId) override;
    int32_t receiveMessageFromDsp(int32_t id, int32_t size, const void* data) override;

    // [UI thread] A message from the audio half (postToGui); the default ignores it and answers
    // kFail.
    virtual int32_t onDspMessage(int32_t id, int32_t size, const void* data);

    mp::GuiHost* getGuiHost() const { return guiHost_; }

    // Services of the host; each answers kFail while no host is bound.
    int32_t transmitGuiPin(int32_t pinId, int32_t size, const void* data, int32_t index = 0);
    int32_t postToDsp(int32_t id, int32_t size, const void* data);
    int32_t requestRedraw(const mp_gui::Rect* rect = nullptr);

protected:
    // Binds the next pin (ids 0, 1, … in binding order), with a callback that runs each time the
    // host signals the pin, or none.
    template <class Derived>
    int32_t bindGuiPin(MpGuiPinBase& pin, void (Derived::*callback)()) {
        const int32_t result = bindGuiPin(pin);
        if (result == mp::kOk) pin.callback_ = static_cast<void (MpGuiBase2::*)()>(callback);
        return result;
    }
    int32_t bindGuiPin(MpGuiPinBase& pin);

private:
    std::vector<MpGuiPinBase*> pins_;
    mp::GuiHost* guiHost_ = nullptr;
};

// A graphical half without a view.
class GuiInvisibleBase : public MpGuiBase2 {};

namespace mp_gui {

// A graphical half that draws into a view of the host.
class MpGuiGfxBase : public MpGuiBase2, public mp_gui_api::IMpGraphics3 {
public:
    // Releases the GraphicsHost.
    ~MpGuiGfxBase() override;

    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    int32_t addReference() override { return MpGuiBase2::addReference(); }
    int32_t releaseReference() override { return MpGuiBase2::releaseReference(); }
    int32_t bindHost(mp::IMpUnknown* host) override;

    // Stores the layout and asks for a redraw when it changed (always on the first placement).
    int32_t placeInRect(const Rect& rect) override;
    // The default draws nothing.
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override;

    mp::GraphicsHost* getGraphicsHost() const { return graphicsHost_; }

protected:
    // The view's rectangle; width and height are right - left and bottom - top.
    Rect layoutRect{0.0f, 0.0f, 0.0f, 0.0f};

private:
    mp::GraphicsHost* graphicsHost_ = nullptr;
    bool placed_ = false;
};

}  // namespace mp_gui
