#include "sdk/gui.h"

#include <vector>

#include "sdk/utf16.h"

int32_t MpGuiPinBase::sendValue(int32_t size, const void* data) const {
    if (module_ == nullptr) return mp::kFail;
    return module_->transmitGuiPin(id_, size, data, 0);
}

bool StringGuiPin::applyValue(int32_t size, const void* data) {
    return utf16::decodeLittleEndian(size, data, value_);
}

int32_t StringGuiPin::transmitValue() const {
    const std::vector<unsigned char> bytes = utf16::encodeLittleEndian(value_);
    return sendValue(static_cast<int32_t>(bytes.size()), bytes.data());
}

MpGuiBase2::~MpGuiBase2() {
    pins_.clear();
    if (guiHost_ != nullptr) guiHost_->releaseReference();
}

int32_t MpGuiBase2::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp::kUserInterfaceIid) {
        addReference();
        *object = static_cast<mp::IMpUserInterface2*>(this);
        return mp::kOk;
    }
    *object = nullptr;
    return mp::kNoSupport;
}

int32_t MpGuiBase2::bindHost(mp::IMpUnknown* host) {
    void* guiHost = nullptr;
    if (host == nullptr || host->queryInterface(mp::kGuiHostIid, &guiHost) != mp::kOk) {
        return mp::kNoSupport;
    }
    if (guiHost_ != nullptr) guiHost_->releaseReference();
    guiHost_ = static_cast<mp::GuiHost*>(guiHost);
    return mp::kOk;
}

int32_t MpGuiBase2::bindGuiPin(MpGuiPinBase& pin) {
    if (pin.module_ != nullptr) return mp::kFail;
    pin.module_ = this;
    pin.id_ = static_cast<int32_t>(pins_.size());
    pins_.push_back(&pin);
    return mp::kOk;
}

int32_t MpGuiBase2::pinCount() { return static_cast<int32_t>(pins_.size()); }

int32_t MpGuiBase2::pinInfo(int32_t index, int32_t* pinId, int32_t* dataType) {
    if (index < 0 || index >= pinCount()) return mp::kFail;
    *pinId = index;
    *dataType = pins_[static_cast<size_t>(index)]->dataType();
    return mp::kOk;
}

int32_t MpGuiBase2::setPin(int32_t pinId, int32_t size, const void* data) {
    if (pinId < 0 || pinId >= pinCount()) return mp::kFail;
    return pins_[static_cast<size_t>(pinId)]->applyValue(size, data) ? mp::kOk : mp::kFail;
}

int32_t MpGuiBase2::signalPin(int32_t pinId) {
    if (pinId < 0 || pinId >= pinCount()) return mp::kFail;
    MpGuiPinBase& pin = *pins_[static_cast<size_t>(pinId)];
    if (pin.callback_ != nullptr) (this->*pin.callback_)();
    return mp::kOk;
}

int32_t MpGuiBase2::receiveMessageFromDsp(int32_t id, int32_t size, const void* data) {
    return onDspMessage(id, size, data);
}

int32_t MpGuiBase2::onDspMessage(int32_t, int32_t, const void*) { return mp::kFail; }

int32_t MpGuiBase2::transmitGuiPin(int32_t pinId, int32_t size, const void* data, int32_t index) {
    return guiHost_ != nullptr ? guiHost_->transmitGuiPin(pinId, size, data, index) : mp::kFail;
}

int32_t MpGuiBase2::postToDsp(int32_t id, int32_t size, const void* data) {
    return guiHost_ != nullptr ? guiHost_->postToDsp(id, size, data) : mp::kFail;
}

int32_t MpGuiBase2::requestRedraw(const mp_gui::Rect* rect) {
    return guiHost_ != nullptr ? guiHost_->requestRedraw(rect) : mp::kFail;
}

namespace mp_gui {

MpGuiGfxBase::~MpGuiGfxBase() {
    if (graphicsHost_ != nullptr) graphicsHost_->releaseReference();
}

int32_t MpGuiGfxBase::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp_gui_api::kGraphicsIid) {
        addReference();
        *object = static_cast<mp_gui_api::IMpGraphics3*>(this);
        return mp::kOk;
    }
    return MpGuiBase2::queryInterface(iid, object);
}

int32_t MpGuiGfxBase::bindHost(mp::IMpUnknown* host) {
    const int32_t result = MpGuiBase2::bindHost(host);
    if (result != mp::kOk) return result;
    void* graphicsHost = nullptr;
    if (host->queryInterface(mp::kGraphicsHostIid, &graphicsHost) != mp::kOk) {
        return mp::kNoSupport;
    }
    if (graphicsHost_ != nullptr) graphicsHost_->releaseReference();
    graphicsHost_ = static_cast<mp::GraphicsHost*>(graphicsHost);
    return mp::kOk;
}

int32_t MpGuiGfxBase::placeInRect(const Rect& rect) {
    const bool changed = !placed_ || !(rect == layoutRect);
    placed_ = true;
    layoutRect = rect;
    if (changed) requestRedraw(nullptr);
    return mp::kOk;
}

int32_t MpGuiGfxBase::drawDisplay(mp::IMpUnknown*) { return mp::kOk; }

}  // namespace mp_gui
