#pragma once

#include "sdk/dsp_host.h"

// [open step] The host's pin iterator, released on every way out of the step that asked for it.
class PinIteratorHold {
public:
    explicit PinIteratorHold(mp::DspHost* host) {
        if (host != nullptr && host->makePinIterator(&iterator_) != mp::kOk) iterator_ = nullptr;
    }
    ~PinIteratorHold() {
        if (iterator_ != nullptr) iterator_->releaseReference();
    }
    PinIteratorHold(const PinIteratorHold&) = delete;
    PinIteratorHold& operator=(const PinIteratorHold&) = delete;

    // 0 when positioned on the first pin; non-zero for an empty list or no iterator at all.
    int32_t firstPin() const { return iterator_ != nullptr ? iterator_->firstPin() : mp::kFail; }
    int32_t nextPin() const { return iterator_->nextPin(); }
    int32_t pinDirection() const { return iterator_->pinDirection(); }
    int32_t pinDataType() const { return iterator_->pinDataType(); }

private:
    mp::HostPinIterator* iterator_ = nullptr;
};
