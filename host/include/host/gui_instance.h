#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/hosted_instance.h"
#include "host/module_descriptions.h"
#include "host/module_library.h"
#include "sdk/drawing.h"
#include "sdk/gui_host.h"

namespace host {

// The host's side of one graphical half: its services (GuiHost, GraphicsHost), its pins and its
// view. Everything runs on the calling thread; module failures become HostErrors.
class GuiInstance final : public mp::GraphicsHost {
public:
    // Makes the part kind 2 of identifier; drawingFactory (may be null) is what
    // queryDrawingFactory answers.
    static std::unique_ptr<GuiInstance> create(const ModuleLibrary& library,
                                               const std::wstring& identifier,
                                               mp_gui::DrawingFactory* drawingFactory);
    ~GuiInstance();

    struct Pin {
        int32_t id;
        int32_t dataType;
    };
    const std::vector<Pin>& pins() const { return pins_; }
    const Pin* pin(int32_t pinId) const;
    // True when the half draws (it offers the graphics interface).
    bool draws() const { return graphics_ != nullptr; }

    // Start-up: every pin gets its initial value (given, else 0, false or empty) and is signalled
    // once, in id order; then a drawing half is placed in rect.
    void start(const mp_gui::Rect& rect,
               const std::map<int32_t, std::vector<unsigned char>>& initialValues = {});
    // Stores a value in a pin and signals it.
    void setPin(int32_t pinId, const std::vector<unsigned char>& bytes);
    // Stores a value without signalling it.
    void storePin(int32_t pinId, const std::vector<unsigned char>& bytes);
    void signalPin(int32_t pinId);
    // A message from the audio half; answers the half's code.
    int32_t deliverMessage(int32_t id, const std::vector<unsigned char>& bytes);
    void placeInRect(const mp_gui::Rect& rect);

    // Whether the half asked for a redraw since the last draw, and how often in all.
    bool redrawRequested() const { return redrawRequested_; }
    int64_t redrawRequests() const { return redrawRequests_; }
    // Calls drawDisplay with the host's drawing object and clears the request; the half must be
    // placed first.
    int32_t draw(mp::IMpUnknown* drawingHost);

    struct Transmission {
        int32_t pinId;
        int32_t index;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Transmission>& transmissions() const { return transmissions_; }
    struct Message {
        int32_t id;
        std::vector<unsigned char> bytes;
    };
    const std::vector<Message>& messagesToDsp() const { return messagesToDsp_; }

    // GraphicsHost
    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    int32_t addReference() override { return 1; }
    int32_t releaseReference() override { return 1; }
    int32_t transmitGuiPin(int32_t pinId, int32_t size, const void* data, int32_t index) override;
    int32_t postToDsp(int32_t id, int32_t size, const void* data) override;
    int32_t requestRedraw(const mp_gui::Rect* rect) override;
    int32_t queryDrawingFactory(mp_gui::DrawingFactory** factory) override;

private:
    GuiInstance(std::wstring identifier, mp_gui::DrawingFactory* drawingFactory);
    [[noreturn]] void fail(const std::string& what) const;
    template <class Call>
    int32_t guarded(const char* what, Call call);

    std::wstring identifier_;
    mp_gui::DrawingFactory* drawingFactory_;
    mp::IMpUserInterface2* ui_ = nullptr;
    mp_gui_api::IMpGraphics3* graphics_ = nullptr;
    std::vector<Pin> pins_;
    bool placed_ = false;
    bool redrawRequested_ = false;
    int64_t redrawRequests_ = 0;
    std::vector<Transmission> transmissions_;
    std::vector<Message> messagesToDsp_;
};

// Hands one thing the audio half did to its graphical half: a value of a linked output to its
// pin (stored and signalled), a message to onDspMessage. True when something was handed on.
bool forwardToGui(const Delivery& delivery, const GuiDescription& description, GuiInstance& gui);

}  // namespace host
