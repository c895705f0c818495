/*
 * Plays a timeline of events and audio into one or several module instances, block by block and in
 * step. The setters turn values into bytes and put them on the timeline at absolute sample times;
 * runBlock fills the audio inputs, hands over the events that fall into the block as offsets from
 * its start, processes each instance and moves the position on. The first instance decides pins,
 * block size and position, and only its outputs are captured. Events may be added between blocks
 * but not before the current position.
 */
#include "host/session.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "sdk/utf16.h"

namespace host {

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
    return utf16::encodeLittleEndian(text);
}

// A bool is one byte, text and blob are empty, and the other types, MIDI included, fall through to
// four zero bytes.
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

// Samples from sample 0 on, then the last one held.
class Session::SampleSource final : public InputSource {
public:
    explicit SampleSource(std::vector<float> samples) : samples_(std::move(samples)) {}

    // With samples {1, 2, 3}, a block of 4 from sample 2 reads 3, 3, 3, 3; without samples it is
    // silence. The source reports no streaming changes itself; feedAudio and holdAudio schedule
    // them instead.
    void fill(int64_t start, int32_t length, float* buffer,
              std::vector<StreamingChange>&) override {
        const auto size = static_cast<int64_t>(samples_.size());
        for (int32_t i = 0; i < length; ++i) {
            const int64_t t = start + i;
            buffer[i] =
                t < size ? samples_[static_cast<size_t>(t)] : (size > 0 ? samples_.back() : 0.0f);
        }
    }

private:
    std::vector<float> samples_;
};

Session::Session(HostedInstance& instance) : Session(std::vector<HostedInstance*>{&instance}) {}

// Audio pins are read from the first instance alone, and runBlock uses the same ids on the others,
// so these must bind the same audio pins. An input starts without a source, which means silence.
Session::Session(std::vector<HostedInstance*> instances) : instances_(std::move(instances)) {
    if (instances_.empty()) throw HostError("a session needs an instance");
    for (const auto& [id, pin] : first().boundPins()) {
        if (pin.dataType != mp::kTypeAudio) continue;
        if (pin.direction == mp::kDirectionIn) inputs_[id] = nullptr;
        if (pin.direction == mp::kDirectionOut) outputs_[id] = {};
    }
    position_ = first().position();
}

void Session::schedule(TimedEvent event) {
    if (event.time < position_) {
        throw HostError("an event at sample " + std::to_string(event.time) +
                        " lies before the current position " + std::to_string(position_));
    }
    // Only notes that the order is broken; sorting waits until the next block, so adding many
    // events stays cheap.
    if (!timeline_.empty() && event.time < timeline_.back().time) sorted_ = false;
    timeline_.push_back(std::move(event));
}

void Session::setValue(int64_t time, int32_t pinId, std::vector<unsigned char> bytes) {
    schedule({time, TimedEvent::Kind::value, pinId, std::move(bytes)});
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
    schedule({time,
              streaming ? TimedEvent::Kind::streamingStart : TimedEvent::Kind::streamingStop,
              pinId,
              {}});
}

void Session::sendMidi(int64_t time, int32_t pinId, std::vector<unsigned char> bytes) {
    schedule({time, TimedEvent::Kind::midi, pinId, std::move(bytes)});
}

void Session::startRun(int64_t time) { schedule({time, TimedEvent::Kind::runStart, -1, {}}); }

void Session::postToDsp(int64_t time, int32_t id, std::vector<unsigned char> bytes) {
    // The message id travels in the event's pin field, and queue passes it on without an offset.
    schedule({time, TimedEvent::Kind::guiMessage, id, std::move(bytes)});
}

InputSource& Session::inputSource(int32_t pinId) {
    auto it = inputs_.find(pinId);
    if (it == inputs_.end()) {
        throw HostError("pin " + std::to_string(pinId) + " is not an audio input of the module");
    }
    if (it->second == nullptr) it->second = std::make_unique<SampleSource>(std::vector<float>{});
    return *it->second;
}

void Session::setInput(int32_t pinId, std::unique_ptr<InputSource> source) {
    // Called for its check alone: it throws if the pin is no audio input. A null source may follow
    // and plays as silence.
    inputSource(pinId);
    inputs_[pinId] = std::move(source);
}

void Session::feedAudio(int32_t pinId, std::vector<float> samples, bool announce) {
    // Taken before the samples are moved away. With 480 samples, streaming starts at 0 and stops
    // at 480, from where the last sample is held. These times are absolute, so announcing works
    // only while the position is still 0.
    const auto length = static_cast<int64_t>(samples.size());
    setInput(pinId, std::make_unique<SampleSource>(std::move(samples)));
    if (!announce) return;
    if (length > 0) setStreaming(0, pinId, true);
    setStreaming(length, pinId, false);
}

void Session::holdAudio(int32_t pinId, float value) {
    setInput(pinId, std::make_unique<SampleSource>(std::vector<float>{value}));
    setStreaming(0, pinId, false);
}

// The whole pattern is checked before it replaces the old one, so a bad length changes nothing. An
// empty pattern means full blocks.
void Session::setBlockPattern(std::vector<int32_t> lengths) {
    for (int32_t length : lengths) {
        if (length <= 0 || length > first().blockSize()) {
            throw HostError("block lengths must lie in 1 … " + std::to_string(first().blockSize()));
        }
    }
    blockPattern_ = std::move(lengths);
    patternIndex_ = 0;
}

void Session::queue(TimedEvent& e, int32_t offset) {
    for (size_t i = 0; i < instances_.size(); ++i) {
        HostedInstance& instance = *instances_[i];
        // The last instance may take the bytes; the others get copies.
        const bool last = i + 1 == instances_.size();
        auto bytes = [&] { return last ? std::move(e.bytes) : e.bytes; };
        switch (e.kind) {
            case TimedEvent::Kind::value:
                instance.queueValue(offset, e.pinId, bytes());
                break;
            case TimedEvent::Kind::streamingStart:
            case TimedEvent::Kind::streamingStop:
                instance.queueStreaming(offset, e.pinId,
                                        e.kind == TimedEvent::Kind::streamingStart);
                break;
            case TimedEvent::Kind::midi:
                instance.queueMidi(offset, e.pinId, bytes());
                break;
            case TimedEvent::Kind::runStart:
                instance.queueRunStart(offset);
                break;
            case TimedEvent::Kind::guiMessage:
                // Has no place inside the block: the message is handed over before processing,
                // whatever its offset.
                instance.postToDsp(e.pinId, bytes());
                break;
        }
    }
}

bool Session::runBlock(int64_t limit) {
    if (!sorted_) {
        // Sorts only events not yet delivered, so nextEvent_ stays right. The sort is stable
        // because events at the same sample must arrive in the order they were scheduled.
        std::stable_sort(timeline_.begin() + static_cast<std::ptrdiff_t>(nextEvent_),
                         timeline_.end(),
                         [](const TimedEvent& a, const TimedEvent& b) { return a.time < b.time; });
        sorted_ = true;
    }
    const int64_t start = position_;
    int64_t length = first().blockSize();
    if (!blockPattern_.empty()) {
        // A block shortened by the limit still uses up its entry: with pattern {64, 32}, run(80)
        // makes blocks of 64 and 16, and the next run begins with 64.
        length = blockPattern_[patternIndex_];
        patternIndex_ = (patternIndex_ + 1) % blockPattern_.size();
    }
    length = std::min(length, limit);
    if (length <= 0) return true;
    const auto blockLength = static_cast<int32_t>(length);

    for (auto& [id, source] : inputs_) {
        float* buffer = first().audioBuffer(id);
        changes_.clear();
        if (source != nullptr) {
            source->fill(start, blockLength, buffer, changes_);
        } else {
            std::fill_n(buffer, blockLength, 0.0f);
        }
        // The source is asked once per block and its samples are copied, so the instances get
        // identical input even from a source that keeps state.
        for (size_t i = 1; i < instances_.size(); ++i) {
            std::copy_n(buffer, blockLength, instances_[i]->audioBuffer(id));
        }
        for (const StreamingChange& change : changes_) {
            for (HostedInstance* instance : instances_) {
                instance->queueStreaming(change.offset, id, change.streaming);
            }
        }
    }
    // The block covers start up to but not including start + length: from 128 with length 64, an
    // event at 150 gets offset 22 and one at 192 waits for the next block.
    while (nextEvent_ < timeline_.size() && timeline_[nextEvent_].time < start + length) {
        TimedEvent& e = timeline_[nextEvent_++];
        queue(e, static_cast<int32_t>(e.time - start));
    }
    // Delivered events are not needed again; a long timeline is dropped from the front.
    if (nextEvent_ > 4096 && nextEvent_ * 2 > timeline_.size()) {
        timeline_.erase(timeline_.begin(),
                        timeline_.begin() + static_cast<std::ptrdiff_t>(nextEvent_));
        nextEvent_ = 0;
    }

    const Block block{start, blockLength};
    if (hook_ != nullptr) hook_->beforeBlock(block);
    for (HostedInstance* instance : instances_) instance->processBlock(blockLength);
    // Moves on before afterBlock, so the hook already sees the new position. Its false answer
    // stops run, but the block itself is complete.
    position_ = start + length;
    if (keepOutputs_) {
        for (auto& [id, captured] : outputs_) {
            const float* buffer = first().audioBuffer(id);
            captured.insert(captured.end(), buffer, buffer + length);
        }
    }
    return hook_ == nullptr || hook_->afterBlock(block);
}

bool Session::run(int64_t count) {
    // The remaining count is passed as the limit, so the run ends exactly here, with a shorter
    // last block if needed.
    const int64_t end = position_ + count;
    while (position_ < end) {
        if (!runBlock(end - position_)) return false;
    }
    return true;
}

const std::vector<float>& Session::output(int32_t pinId) const {
    auto it = outputs_.find(pinId);
    if (it == outputs_.end()) {
        throw HostError("pin " + std::to_string(pinId) + " is not an audio output of the module");
    }
    return it->second;
}

}  // namespace host
