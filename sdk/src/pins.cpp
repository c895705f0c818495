#include "sdk/pins.h"

#include "sdk/mp_base.h"
#include "sdk/utf16.h"

bool MpPinBase::applyValue(int32_t, const void*) { return false; }
bool MpPinBase::applyStreaming(bool) { return false; }
bool MpPinBase::attachBuffer(float*) { return false; }

void MpPinBase::sendValue(int32_t size, const void* data, int32_t position) const {
    if (module_ == nullptr) return;
    mp::DspHost* host = module_->getHost();
    if (host == nullptr) return;
    host->deliverPinValue(id_, module_->resolvePosition(position), size, data);
}

bool AudioInPin::applyStreaming(bool streaming) {
    streaming_ = streaming;
    streamingChanged_ = true;
    return true;
}

bool AudioInPin::attachBuffer(float* buffer) {
    buffer_ = buffer;
    return true;
}

bool AudioOutPin::attachBuffer(float* buffer) {
    buffer_ = buffer;
    return true;
}

void AudioOutPin::markStreaming(bool streaming, int32_t position) {
    streaming_ = streaming;
    if (module_ == nullptr) return;
    const int32_t resolved = module_->resolvePosition(position);
    if (mp::DspHost* host = module_->getHost()) host->deliverPinStreaming(id_, resolved, streaming);
    module_->restartSleepCountdown(resolved);
}

bool StringInPin::applyValue(int32_t size, const void* data) {
    if (!utf16::decodeLittleEndian(size, data, value_)) return false;
    updated_ = true;
    return true;
}
