#include "host/session.h"

#include <algorithm>
#include <cstring>

namespace host {

namespace {

constexpr int32_t kKindGuiMessage = -1;

}  // namespace

std::vector<unsigned char> floatBytes(float value) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<unsigned char> intBytes(int32_t value) {
    std::vector<unsigned char> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<unsigned char> textBytes(const std::wstring& text) {
    std::vector<unsigned char> bytes;
    for (wchar_t unit : text) {
        const auto code = static_cast<uint32_t>(unit);
        bytes.push_back(static_cast<unsigned char>(code & 0xFF));
        bytes.push_back(static_cast<unsigned char>((code >> 8) & 0xFF));
    }
    return bytes;
}

std::vector<unsigned char> zeroValueBytes(int32_t dataType) {
    switch (dataType) {
        case mp::kTypeBool:
            return {0};
        case mp::kTypeText:
        case mp::kTypeBlob:
            return {};
        default:
            return {0, 0, 0, 0};
    }
}

Session::Session(HostedInstance& instance) : instance_(instance) {
    for (const auto& [id, pin] : instance_.boundPins()) {
        if (pin.dataType != mp::kTypeAudio) continue;
        if (pin.direction == mp::kDirectionIn) inputs_[id] = {};
        if (pin.direction == mp::kDirectionOut) outputs_[id] = {};
    }
}

void Session::schedule(Scheduled event) {
    if (event.time < instance_.position()) {
        throw HostError("an event at sample " + std::to_string(event.time) +
                        " lies before the current position " +
                        std::to_string(instance_.position()));
    }
    if (!timeline_.empty() && event.time < timeline_.back().time) sorted_ = false;
    timeline_.push_back(std::move(event));
}

void Session::setValue(int64_t time, int32_t pinId, std::vector<unsigned char> bytes) {
    schedule({time, mp::kEventPinValue, pinId, std::move(bytes)});
}

void Session::setFloat(int64_t time, int32_t pinId, float value) {
    setValue(time, pinId, floatBytes(value));
}

void Session::setInt(int64_t time, int32_t pinId, int32_t value) {
    setValue(time, pinId, intBytes(value));
}

void Session::setBool(int64_t time, int32_t pinId, bool value) {
    setValue(time, pinId, {static_cast<unsigned char>(value ? 1 : 0)});
}

void Session::setText(int64_t time, int32_t pinId, const std::wstring& text) {
    setValue(time, pinId, textBytes(text));
}

void Session::setStreaming(int64_t time, int32_t pinId, bool streaming) {
    schedule({time, streaming ? mp::kEventStreamingStart : mp::kEventStreamingStop, pinId, {}});
}

void Session::sendMidi(int64_t time, int32_t pinId, std::vector<unsigned char> bytes) {
    schedule({time, mp::kEventMidi, pinId, std::move(bytes)});
}

void Session::postToDsp(int64_t time, int32_t id, std::vector<unsigned char> bytes) {
    schedule({time, kKindGuiMessage, id, std::move(bytes)});
}

void Session::feedAudio(int32_t pinId, std::vector<float> samples, bool announce) {
    auto it = inputs_.find(pinId);
    if (it == inputs_.end()) {
        throw HostError("pin " + std::to_string(pinId) + " is not an audio input of the module");
    }
    const int64_t length = static_cast<int64_t>(samples.size());
    it->second.samples = std::move(samples);
    if (!announce) return;
    if (length > 0) setStreaming(0, pinId, true);
    setStreaming(length, pinId, false);
}

void Session::holdAudio(int32_t pinId, float value) {
    auto it = inputs_.find(pinId);
    if (it == inputs_.end()) {
        throw HostError("pin " + std::to_string(pinId) + " is not an audio input of the module");
    }
    it->second.samples = {value};
    setStreaming(0, pinId, false);
}

void Session::setBlockPattern(std::vector<int32_t> lengths) {
    for (int32_t length : lengths) {
        if (length <= 0 || length > instance_.blockSize()) {
            throw HostError("block lengths must lie in 1 … " +
                            std::to_string(instance_.blockSize()));
        }
    }
    blockPattern_ = std::move(lengths);
    patternIndex_ = 0;
}

void Session::run(int64_t count) {
    if (!sorted_) {
        std::stable_sort(timeline_.begin() + static_cast<std::ptrdiff_t>(nextEvent_),
                         timeline_.end(),
                         [](const Scheduled& a, const Scheduled& b) { return a.time < b.time; });
        sorted_ = true;
    }
    const int64_t end = instance_.position() + count;
    while (instance_.position() < end) {
        const int64_t start = instance_.position();
        int64_t length = instance_.blockSize();
        if (!blockPattern_.empty()) {
            length = blockPattern_[patternIndex_];
            patternIndex_ = (patternIndex_ + 1) % blockPattern_.size();
        }
        length = std::min(length, end - start);
        for (auto& [id, source] : inputs_) {
            float* buffer = instance_.audioBuffer(id);
            const auto& samples = source.samples;
            const int64_t size = static_cast<int64_t>(samples.size());
            for (int64_t i = 0; i < length; ++i) {
                const int64_t t = start + i;
                buffer[i] =
                    t < size ? samples[static_cast<size_t>(t)] : (size > 0 ? samples.back() : 0.0f);
            }
        }
        while (nextEvent_ < timeline_.size() && timeline_[nextEvent_].time < start + length) {
            Scheduled& e = timeline_[nextEvent_++];
            const auto offset = static_cast<int32_t>(e.time - start);
            switch (e.kind) {
                case mp::kEventPinValue:
                    instance_.queueValue(offset, e.pinId, std::move(e.bytes));
                    break;
                case mp::kEventStreamingStart:
                case mp::kEventStreamingStop:
                    instance_.queueStreaming(offset, e.pinId, e.kind == mp::kEventStreamingStart);
                    break;
                case mp::kEventMidi:
                    instance_.queueMidi(offset, e.pinId, std::move(e.bytes));
                    break;
                case kKindGuiMessage:
                    instance_.postToDsp(e.pinId, std::move(e.bytes));
                    break;
                default:
                    break;
            }
        }
        instance_.processBlock(static_cast<int32_t>(length));
        for (auto& [id, captured] : outputs_) {
            const float* buffer = instance_.audioBuffer(id);
            captured.insert(captured.end(), buffer, buffer + length);
        }
    }
}

const std::vector<float>& Session::output(int32_t pinId) const {
    auto it = outputs_.find(pinId);
    if (it == outputs_.end()) {
        throw HostError("pin " + std::to_string(pinId) + " is not an audio output of the module");
    }
    return it->second;
}

}  // namespace host
