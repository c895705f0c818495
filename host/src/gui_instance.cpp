/*
 * Runs the graphical half of a module and plays the host towards it. create makes the instance and
 * reads its pins, start gives the pins their first values and places the display, and after that
 * values, messages and draw calls go in through the same object. In the other direction the
 * instance calls back, and its pin values, messages and redraw requests are recorded here for the
 * host to pick up. Failures become a HostError that names the instance.
 */
#include "host/gui_instance.h"

#include <exception>

#include "host/session.h"

namespace host {

// The factory pointer is stored without taking a reference, so it must stay valid as long as this
// object uses it. It may be null; queryDrawingFactory then answers kFail.
GuiInstance::GuiInstance(std::wstring identifier, mp_gui::DrawingFactory* drawingFactory)
    : identifier_(std::move(identifier)), drawingFactory_(drawingFactory) {}

GuiInstance::~GuiInstance() {
    // Each pointer holds a reference from its own queryInterface call. Either may be null, when
    // create stopped early or the instance does not draw.
    if (graphics_ != nullptr) graphics_->releaseReference();
    if (ui_ != nullptr) ui_->releaseReference();
}

void GuiInstance::fail(const std::string& what) const {
    throw HostError(narrow(identifier_) + " (graphical half): " + what);
}

// Runs a call into the instance and passes its result code on unchanged. An exception from it is
// rethrown by fail as a HostError with the name of the call, so the catch branch does not return.
template <class Call>
int32_t GuiInstance::guarded(const char* what, Call call) {
    try {
        return call();
    } catch (...) {
        fail(std::string(what) + " threw: " + describeCurrentException());
    }
}

std::unique_ptr<GuiInstance> GuiInstance::create(const ModuleLibrary& library,
                                                 const std::wstring& identifier,
                                                 mp_gui::DrawingFactory* drawingFactory) {
    // Made before the instance because the instance receives it as its host. The unique_ptr cleans
    // up when a later step throws.
    std::unique_ptr<GuiInstance> gui(new GuiInstance(identifier, drawingFactory));
    mp::IMpInstance* instance = nullptr;
    auto* host = static_cast<mp::IMpUnknown*>(static_cast<mp::GraphicsHost*>(gui.get()));
    const int32_t result =
        library.factory().makeInstance(identifier.c_str(), mp::kPartGui, host, &instance);
    if (result == mp::kNoSupport) gui->fail("unknown identifier (no graphical part registered)");
    if (result != mp::kOk || instance == nullptr) {
        gui->fail("the graphical half could not be created (factory answered " +
                  std::to_string(result) + ")");
    }
    void* ui = nullptr;
    const int32_t query = instance->queryInterface(mp::kUserInterfaceIid, &ui);
    // Released before the check, so both outcomes let go of this reference; on success the one in
    // ui keeps the instance alive.
    instance->releaseReference();
    if (query != mp::kOk || ui == nullptr) gui->fail("the instance is not a graphical part");
    gui->ui_ = static_cast<mp::IMpUserInterface2*>(ui);
    void* graphics = nullptr;
    // Drawing is optional: without this interface graphics_ stays null and creation goes on.
    if (gui->ui_->queryInterface(mp_gui_api::kGraphicsIid, &graphics) == mp::kOk) {
        gui->graphics_ = static_cast<mp_gui_api::IMpGraphics3*>(graphics);
    }
    const int32_t count = gui->ui_->pinCount();
    for (int32_t i = 0; i < count; ++i) {
        Pin pin{0, 0};
        // A pin whose description is refused is left out, so positions in pins_ can differ from
        // the instance's own numbering. Pins are looked up by id for that reason.
        if (gui->ui_->pinInfo(i, &pin.id, &pin.dataType) == mp::kOk) gui->pins_.push_back(pin);
    }
    return gui;
}

const GuiInstance::Pin* GuiInstance::pin(int32_t pinId) const {
    for (const Pin& p : pins_) {
        if (p.id == pinId) return &p;
    }
    return nullptr;
}

// Sets the known pins in their listed order, with zero bytes of the right type where no value was
// given. Values for ids the instance does not have are ignored. Placing comes last, when the pins
// already hold their values.
void GuiInstance::start(const mp_gui::Rect& rect,
                        const std::map<int32_t, std::vector<unsigned char>>& initialValues) {
    for (const Pin& p : pins_) {
        auto given = initialValues.find(p.id);
        setPin(p.id, given != initialValues.end() ? given->second : zeroValueBytes(p.dataType));
    }
    if (draws()) placeInRect(rect);
}

// Stores a value without running the pin's callback. An unknown pin or a refused value throws.
void GuiInstance::storePin(int32_t pinId, const std::vector<unsigned char>& bytes) {
    if (pin(pinId) == nullptr) fail("has no pin " + std::to_string(pinId));
    const int32_t result = guarded("setPin", [&] {
        return ui_->setPin(pinId, static_cast<int32_t>(bytes.size()),
                           bytes.empty() ? nullptr : bytes.data());
    });
    if (result != mp::kOk) {
        fail("pin " + std::to_string(pinId) + " refused a value of " +
             std::to_string(bytes.size()) + " bytes");
    }
}

void GuiInstance::signalPin(int32_t pinId) {
    guarded("a pin callback", [&] { return ui_->signalPin(pinId); });
}

void GuiInstance::setPin(int32_t pinId, const std::vector<unsigned char>& bytes) {
    // Stored first, so that the callback finds the new value; if storing throws, the callback is
    // not run.
    storePin(pinId, bytes);
    signalPin(pinId);
}

// Hands the instance's answer back to the caller instead of throwing on a failure code; only an
// exception becomes a HostError.
int32_t GuiInstance::deliverMessage(int32_t id, const std::vector<unsigned char>& bytes) {
    return guarded("onDspMessage", [&] {
        return ui_->receiveMessageFromDsp(id, static_cast<int32_t>(bytes.size()),
                                          bytes.empty() ? nullptr : bytes.data());
    });
}

void GuiInstance::placeInRect(const mp_gui::Rect& rect) {
    if (!draws()) fail("does not draw");
    guarded("placeInRect", [&] { return graphics_->placeInRect(rect); });
    // Reached only if the call did not throw; draw relies on this flag.
    placed_ = true;
}

int32_t GuiInstance::draw(mp::IMpUnknown* drawingHost) {
    if (!draws()) fail("does not draw");
    if (!placed_) fail("is drawn before it was placed");
    // Cleared before the call, so a redraw requested while drawing stays noted for the next round.
    redrawRequested_ = false;
    return guarded("drawDisplay", [&] { return graphics_->drawDisplay(drawingHost); });
}

// No reference is added, as this object's life is governed by the unique_ptr from create.
int32_t GuiInstance::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp::kGuiHostIid) {
        *object = static_cast<mp::GuiHost*>(this);
        return mp::kOk;
    }
    if (iid == mp::kGraphicsHostIid) {
        *object = static_cast<mp::GraphicsHost*>(this);
        return mp::kOk;
    }
    *object = nullptr;
    return mp::kNoSupport;
}

// Copies the bytes, since the data belongs to the caller. A null pointer or a size of 0 or below
// is still recorded, with an empty value.
int32_t GuiInstance::transmitGuiPin(int32_t pinId, int32_t size, const void* data, int32_t index) {
    Transmission t{pinId, index, {}};
    if (size > 0 && data != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        t.bytes.assign(bytes, bytes + size);
    }
    transmissions_.push_back(std::move(t));
    return mp::kOk;
}

int32_t GuiInstance::postToDsp(int32_t id, int32_t size, const void* data) {
    Message m{id, {}};
    if (size > 0 && data != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        m.bytes.assign(bytes, bytes + size);
    }
    messagesToDsp_.push_back(std::move(m));
    return mp::kOk;
}

// The rectangle is ignored. The flag is reset by draw, while the counter keeps running over the
// whole life of the object.
int32_t GuiInstance::requestRedraw(const mp_gui::Rect*) {
    redrawRequested_ = true;
    ++redrawRequests_;
    return mp::kOk;
}

int32_t GuiInstance::queryDrawingFactory(mp_gui::DrawingFactory** factory) {
    *factory = drawingFactory_;
    if (drawingFactory_ == nullptr) return mp::kFail;
    // The caller receives a reference of its own and has to release it.
    drawingFactory_->addReference();
    return mp::kOk;
}

// Returns whether the delivery was passed on. A message goes straight through; a value goes to the
// first link with its audio pin, so a link from 3 to 7 turns a value for pin 3 into setPin(7). A
// value without a link, or another kind of delivery, gives false.
bool forwardToGui(const Delivery& delivery, const GuiDescription& description, GuiInstance& gui) {
    if (delivery.kind == Delivery::Kind::message) {
        gui.deliverMessage(delivery.messageId, delivery.bytes);
        return true;
    }
    if (delivery.kind != Delivery::Kind::value) return false;
    for (const GuiDescription::Link& link : description.links) {
        if (link.audioPin == delivery.pinId) {
            gui.setPin(link.guiPin, delivery.bytes);
            return true;
        }
    }
    return false;
}

}  // namespace host
