#pragma once

#include <memory>
#include <vector>

#include "sdk/dsp_host.h"

namespace vk {

// Holds the host's pin iterator of an open step and releases it on every way out, a failed
// allocation included. get() is null when the host gave none.
class PinIteratorHandle {
public:
    explicit PinIteratorHandle(mp::DspHost* host) {
        if (host == nullptr || host->makePinIterator(&iterator_) != 0) iterator_ = nullptr;
    }
    PinIteratorHandle(const PinIteratorHandle&) = delete;
    PinIteratorHandle& operator=(const PinIteratorHandle&) = delete;
    ~PinIteratorHandle() { release(); }

    mp::HostPinIterator* get() const { return iterator_; }
    void release() {
        if (iterator_ != nullptr) iterator_->releaseReference();
        iterator_ = nullptr;
    }

private:
    mp::HostPinIterator* iterator_ = nullptr;
};

// Makes a pin owned by pins and answers it. When appending fails the new pin is deleted before
// the allocation failure propagates; the pins made before it stay in the array.
template <class Pin>
Pin& appendOwnedPin(std::vector<std::unique_ptr<Pin>>& pins) {
    auto pin = std::make_unique<Pin>();
    pins.push_back(std::move(pin));
    return *pins.back();
}

}  // namespace vk
