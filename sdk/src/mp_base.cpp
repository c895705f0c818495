#include "sdk/mp_base.h"

#include <algorithm>

MpBase2::~MpBase2() {
    pins_.clear();
    if (callWatch_ != nullptr) callWatch_->releaseReference();
    if (host_ != nullptr) host_->releaseReference();
}

int32_t MpBase2::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp::kPluginIid) {
        addReference();
        *object = static_cast<mp::IMpPlugin2*>(this);
        return mp::kOk;
    }
    *object = nullptr;
    return mp::kNoSupport;
}

int32_t MpBase2::bindHost(mp::IMpUnknown* host) {
    void* dspHost = nullptr;
    if (host == nullptr || host->queryInterface(mp::kDspHostIid, &dspHost) != mp::kOk) {
        return mp::kNoSupport;
    }
    if (host_ != nullptr) host_->releaseReference();
    host_ = static_cast<mp::DspHost*>(dspHost);
    if (callWatch_ != nullptr) callWatch_->releaseReference();
    void* watch = nullptr;
    callWatch_ = host->queryInterface(mp::kCallWatchIid, &watch) == mp::kOk
                     ? static_cast<mp::CallWatch*>(watch)
                     : nullptr;
    return mp::kOk;
}

int32_t MpBase2::open() {
    if (host_ != nullptr) host_->queryBlockSize(&hostBlockSize_);
    return openInstance();
}

float MpBase2::hostSampleRate() const {
    float sampleRate = 0.0f;
    if (host_ != nullptr) host_->querySampleRate(&sampleRate);
    return sampleRate;
}

int32_t MpBase2::hostBlockSize() const {
    int32_t blockSize = 0;
    if (host_ != nullptr) host_->queryBlockSize(&blockSize);
    return blockSize;
}

void MpBase2::reportLatency(int32_t samples) const {
    if (host_ == nullptr) return;
    if (mp::DspHostExtension* extension = host_->queryExtension())
        extension->reportLatency(samples);
}

int32_t MpBase2::postToGui(int32_t id, int32_t size, const void* data) const {
    return host_ != nullptr ? host_->postToGui(id, size, data) : mp::kFail;
}

int32_t MpBase2::obtainSharedMemory(const wchar_t* name, float sampleRate, int32_t sizeBytes,
                                    void** address, bool* mustFill) const {
    if (host_ == nullptr) return mp::kFail;
    return host_->obtainSharedMemory(name, sampleRate, sizeBytes, address, mustFill);
}

int32_t MpBase2::pinCount() { return static_cast<int32_t>(pins_.size()); }

int32_t MpBase2::pinInfo(int32_t index, int32_t* pinId, int32_t* direction, int32_t* dataType) {
    if (index < 0 || index >= pinCount()) return mp::kFail;
    auto it = std::next(pins_.begin(), index);
    *pinId = it->first;
    *direction = it->second->direction();
    *dataType = it->second->dataType();
    return mp::kOk;
}

int32_t MpBase2::setBuffer(int32_t pinId, float* buffer) {
    MpPinBase* pin = findPin(pinId);
    if (pin == nullptr) return mp::kFail;
    return pin->attachBuffer(buffer) ? mp::kOk : mp::kFail;
}

int32_t MpBase2::bindPin(MpPinBase& pin, int32_t id, MidiHandler handler) {
    if (id < 0) id = nextPinId();
    if (pin.module_ != nullptr || !pins_.emplace(id, &pin).second) return mp::kFail;
    pin.module_ = this;
    pin.id_ = id;
    if (id < kTabledIds) {
        if (static_cast<size_t>(id) >= pinTable_.size()) pinTable_.resize(id + 1, nullptr);
        pinTable_[id] = &pin;
    }
    switch (pin.role_) {
        case PinRole::audioIn:
            audioIns_.push_back(static_cast<AudioInPin*>(&pin));
            break;
        case PinRole::audioOut:
            audioOuts_.push_back(static_cast<AudioOutPin*>(&pin));
            break;
        case PinRole::midiIn:
            static_cast<MidiInPin&>(pin).handler_ = handler;
            break;
        case PinRole::plain:
            break;
    }
    everyPinFlagged_ = true;
    return mp::kOk;
}

MpPinBase* MpBase2::findUntabledPin(int32_t id) const {
    auto it = pins_.find(id);
    return it == pins_.end() ? nullptr : it->second;
}

int32_t MpBase2::nextPinId() const { return pins_.empty() ? 0 : pins_.rbegin()->first + 1; }

void MpBase2::sleepAwareRunner(int32_t sampleCount) {
    (this->*chosenRoutine)(sampleCount);
    // Stops at 0, so that a module awake for more than 2^31 samples cannot wrap it round.
    sleepCountdown_ = sleepCountdown_ > sampleCount ? sleepCountdown_ - sampleCount : 0;
}

void MpBase2::allowSleep(bool allowed) {
    sleepMode_ = allowed ? SleepMode::free : SleepMode::awake;
}

void MpBase2::restartSleepCountdown(int32_t position) {
    sleepCountdown_ = hostBlockSize_ + (position - blockOffset);
}

void MpBase2::onRunStart() {
    for (auto& [id, pin] : pins_) pin->announceAtRunStart();
}

void MpBase2::handleMidi(int32_t, const unsigned char*, int32_t) {}

int32_t MpBase2::onGuiMessage(int32_t, int32_t, const void*) { return mp::kFail; }

int32_t MpBase2::receiveMessageFromGui(int32_t id, int32_t size, const void* data) {
    blockOffset = 0;
    return watched(mp::kCallGuiMessage, id, [&] { return onGuiMessage(id, size, data); });
}

void MpBase2::applyEventsAt(const mp::HostEvent* begin, const mp::HostEvent* end) {
    bool midiSeen = false;
    bool runStartSeen = false;
    // The pins whose flags this time set; past kTrackedPins every pin is cleared instead.
    MpPinBase* flagged[kTrackedPins];
    int32_t flaggedCount = 0;
    bool clearEveryPin = false;
    for (const mp::HostEvent* e = begin; e != end; ++e) {
        if (e->kind == mp::kEventMidi) {
            midiSeen = true;
            continue;
        }
        if (e->kind == mp::kEventRunStart) {
            runStartSeen = true;
            continue;
        }
        if (e->kind != mp::kEventPinValue && e->kind != mp::kEventStreamingStart &&
            e->kind != mp::kEventStreamingStop) {
            continue;
        }
        MpPinBase* pin = findPin(e->pinId);
        if (pin == nullptr) continue;
        const bool applied = e->kind == mp::kEventPinValue
                                 ? watched(mp::kCallValue, e->pinId,
                                           [&] { return pin->applyValue(e->size, e->data); })
                                 : pin->applyStreaming(e->kind == mp::kEventStreamingStart);
        if (!applied) continue;
        if (flaggedCount < kTrackedPins) {
            flagged[flaggedCount++] = pin;
        } else {
            clearEveryPin = true;
        }
    }
    if (midiSeen) {
        for (const mp::HostEvent* e = begin; e != end; ++e) {
            if (e->kind != mp::kEventMidi) continue;
            MpPinBase* pin = findPin(e->pinId);
            if (pin == nullptr || pin->role_ != PinRole::midiIn) continue;
            const MidiHandler handler = static_cast<MidiInPin*>(pin)->handler_;
            const auto* bytes = static_cast<const unsigned char*>(e->data);
            watched(mp::kCallMidiHandler, e->pinId, [&] {
                if (handler != nullptr) {
                    (this->*handler)(e->pinId, bytes, e->size);
                } else {
                    handleMidi(e->pinId, bytes, e->size);
                }
            });
        }
    }
    if (runStartSeen) {
        if (host_ != nullptr) host_->queryBlockSize(&hostBlockSize_);
        watched(mp::kCallRunStart, -1, [&] { onRunStart(); });
    }
    if (flaggedCount == 0) return;
    watched(mp::kCallPinHandler, -1, [&] { onPinsUpdated(); });
    // Outside the first time after a binding, only pins this time flagged can hold a flag.
    if (clearEveryPin || everyPinFlagged_) {
        for (auto& [id, pin] : pins_) pin->clearFlags();
        everyPinFlagged_ = false;
    } else {
        for (int32_t i = 0; i < flaggedCount; ++i) flagged[i]->clearFlags();
    }
}

int32_t MpBase2::runEventTimes(int32_t sampleCount, const mp::HostEvent* events,
                               int32_t eventCount) {
    // A host that stamps an event outside the block still has it applied, at the nearest sample.
    const int32_t lastSample = std::max(sampleCount - 1, 0);
    int32_t position = 0;
    const mp::HostEvent* next = events;
    const mp::HostEvent* const end = events + eventCount;
    auto timeOf = [&](const mp::HostEvent* e) {
        return std::clamp(e->offset, position, lastSample);
    };
    while (next != end) {
        const int32_t time = timeOf(next);
        if (time > position) {
            blockOffset = position;
            runPiece(time - position);
            position = time;
        }
        const mp::HostEvent* groupEnd = next;
        while (groupEnd != end && timeOf(groupEnd) == time) ++groupEnd;
        blockOffset = time;
        applyEventsAt(next, groupEnd);
        next = groupEnd;
    }
    return position;
}

void MpBase2::runBlock(int32_t sampleCount, const mp::HostEvent* events, int32_t eventCount) {
    const int32_t position = eventCount > 0 ? runEventTimes(sampleCount, events, eventCount) : 0;
    if (position < sampleCount) {
        blockOffset = position;
        runPiece(sampleCount - position);
    }
    decideSleep();
    blockOffset = 0;
}

bool MpBase2::keptAwakeByStreaming() const {
    for (const AudioInPin* pin : audioIns_) {
        if (pin->isStreaming()) return true;
    }
    for (const AudioOutPin* pin : audioOuts_) {
        if (pin->isStreaming()) return true;
    }
    return false;
}
