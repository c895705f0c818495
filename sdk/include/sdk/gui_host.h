#pragma once

#include <cstdint>

#include "sdk/drawing.h"
#include "sdk/plugin.h"
#include "sdk/unknown.h"

namespace mp {

// {C4E2A7B1-93D0-4F6B-A815-2E7D0B9C4F21}
inline constexpr Guid kUserInterfaceIid = {
    0xC4E2A7B1, 0x93D0, 0x4F6B, {0xA8, 0x15, 0x2E, 0x7D, 0x0B, 0x9C, 0x4F, 0x21}};
// {1F6B3D92-A4C7-4E85-9D30-B7E2C1F85A22}
inline constexpr Guid kGuiHostIid = {
    0x1F6B3D92, 0xA4C7, 0x4E85, {0x9D, 0x30, 0xB7, 0xE2, 0xC1, 0xF8, 0x5A, 0x22}};
// {8B5D0E73-F1A2-4C39-B6E4-05D9A3C7E823}
inline constexpr Guid kGraphicsHostIid = {
    0x8B5D0E73, 0xF1A2, 0x4C39, {0xB6, 0xE4, 0x05, 0xD9, 0xA3, 0xC7, 0xE8, 0x23}};

// The host's view of a graphical half.
class IMpUserInterface2 : public IMpInstance {
public:
    // [setup] The half's pins, in id order: how many, and the codes of one.
    virtual int32_t pinCount() = 0;
    virtual int32_t pinInfo(int32_t index, int32_t* pinId, int32_t* dataType) = 0;
    // [UI thread] Stores a value in a pin (bytes as in a HostEvent); runs no callback. Non-zero
    // when the pin does not exist or cannot use the bytes.
    virtual int32_t setPin(int32_t pinId, int32_t size, const void* data) = 0;
    // [UI thread] Runs the pin's callback, if it has one, whether or not the value changed.
    virtual int32_t signalPin(int32_t pinId) = 0;
    // [UI thread] A message from the audio half; the bytes live only for the call.
    virtual int32_t receiveMessageFromDsp(int32_t id, int32_t size, const void* data) = 0;

protected:
    ~IMpUserInterface2() = default;
};

// The host's services to a graphical half.
class GuiHost : public IMpUnknown {
public:
    // [UI thread] A pin value for the host's links; the host copies the bytes.
    virtual int32_t transmitGuiPin(int32_t pinId, int32_t size, const void* data,
                                   int32_t index) = 0;
    // [UI thread] A message for the audio half's onGuiMessage; the host copies the bytes.
    virtual int32_t postToDsp(int32_t id, int32_t size, const void* data) = 0;
    // [UI thread] Asks for a later drawDisplay; null means the whole view.
    virtual int32_t requestRedraw(const mp_gui::Rect* rect) = 0;

protected:
    ~GuiHost() = default;
};

// The services of the host to a drawing half.
class GraphicsHost : public GuiHost {
public:
    // One reference to the host's drawing factory, which the caller releases.
    virtual int32_t queryDrawingFactory(mp_gui::DrawingFactory** factory) = 0;

protected:
    ~GraphicsHost() = default;
};

}  // namespace mp

namespace mp_gui_api {

// {5E9A1C40-7D3B-4B2F-8C61-D40F7E2A9B24}
inline constexpr mp::Guid kGraphicsIid = {
    0x5E9A1C40, 0x7D3B, 0x4B2F, {0x8C, 0x61, 0xD4, 0x0F, 0x7E, 0x2A, 0x9B, 0x24}};

// The drawing entries of a graphical half that draws.
class IMpGraphics3 : public mp::IMpUnknown {
public:
    // [UI thread] The view's rectangle in the host's coordinates.
    virtual int32_t placeInRect(const mp_gui::Rect& rect) = 0;
    // [UI thread] Draws the view; drawingHost answers the drawing context's interface id.
    virtual int32_t drawDisplay(mp::IMpUnknown* drawingHost) = 0;

protected:
    ~IMpGraphics3() = default;
};

}  // namespace mp_gui_api
