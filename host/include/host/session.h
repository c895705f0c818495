#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/hosted_instance.h"

namespace host {

// One thing the host hands an instance at an absolute sample.
struct TimedEvent {
    enum class Kind { value, streamingStart, streamingStop, midi, runStart, guiMessage };
    int64_t time = 0;
    Kind kind = Kind::value;
    int32_t pinId = -1;  // the message id of a message from the graphical half
    std::vector<unsigned char> bytes;
};

// A streaming change of an audio input inside the block being filled.
struct StreamingChange {
    int32_t offset;
    bool streaming;
};

// What feeds one audio input, block after block.
class InputSource {
public:
    virtual ~InputSource() = default;
    // Writes the input's samples start … start + length − 1 into buffer and adds the streaming
    // changes that fall among them, in time order.
    virtual void fill(int64_t start, int32_t length, float* buffer,
                      std::vector<StreamingChange>& changes) = 0;
};

struct Block {
    int64_t start;
    int32_t length;
};

// Sees every block of a session.
class BlockHook {
public:
    virtual ~BlockHook() = default;
    // The block's inputs are filled and its events queued; no instance has run it yet.
    virtual void beforeBlock(const Block&) {}
    // Every instance ran the block, or slept through it; false ends the run there.
    virtual bool afterBlock(const Block&) { return true; }
};

// The host's block loop: drives instances side by side over one timeline in absolute samples
// (values, streaming changes, MIDI, run starts and messages at any sample), feeds their audio
// inputs and runs them block by block. The instances share an identifier and options and are
// fed alike.
class Session {
public:
    explicit Session(HostedInstance& instance);
    explicit Session(std::vector<HostedInstance*> instances);

    void schedule(TimedEvent event);
    void setValue(int64_t time, int32_t pinId, std::vector<unsigned char> bytes);
    void setFloat(int64_t time, int32_t pinId, float value);
    void setInt(int64_t time, int32_t pinId, int32_t value);
    void setBool(int64_t time, int32_t pinId, bool value);
    void setText(int64_t time, int32_t pinId, const std::wstring& text);
    void setStreaming(int64_t time, int32_t pinId, bool streaming);
    void sendMidi(int64_t time, int32_t pinId, std::vector<unsigned char> bytes);
    void startRun(int64_t time);
    void postToDsp(int64_t time, int32_t id, std::vector<unsigned char> bytes);

    // The input takes these samples from sample 0 on, then holds the last one (0 when there are
    // none). With announce, it streams from 0 and is announced static where the samples end.
    void feedAudio(int32_t pinId, std::vector<float> samples, bool announce = true);
    // The input holds one value, static from sample 0.
    void holdAudio(int32_t pinId, float value);
    // The input is fed by source from the next block on. An input without a source or samples
    // holds 0.
    void setInput(int32_t pinId, std::unique_ptr<InputSource> source);

    // Block lengths to cycle through instead of the instance's block size (each at most that).
    void setBlockPattern(std::vector<int32_t> lengths);
    void setHook(BlockHook* hook) { hook_ = hook; }
    // Whether output() keeps every sample of the first instance's outputs (it does by default).
    void keepOutputs(bool keep) { keepOutputs_ = keep; }

    // Runs the next count samples; false when the hook ended the run early.
    bool run(int64_t count);
    // Runs one block, of the pattern's next length but at most limit samples; false when the hook
    // ended the run.
    bool runBlock(int64_t limit);
    int64_t position() const { return position_; }

    // Every sample an audio output of the first instance held, from sample 0 to the current
    // position.
    const std::vector<float>& output(int32_t pinId) const;
    HostedInstance& instance() { return *instances_.front(); }
    const std::vector<HostedInstance*>& instances() const { return instances_; }

private:
    class SampleSource;

    HostedInstance& first() const { return *instances_.front(); }
    InputSource& inputSource(int32_t pinId);
    void queue(TimedEvent& event, int32_t offset);

    std::vector<HostedInstance*> instances_;
    std::vector<TimedEvent> timeline_;
    size_t nextEvent_ = 0;
    bool sorted_ = true;
    int64_t position_ = 0;
    std::map<int32_t, std::unique_ptr<InputSource>> inputs_;
    std::map<int32_t, std::vector<float>> outputs_;
    // Each audio input's source and its buffer in every instance, and each output's buffer in the
    // first, looked up once: the instances keep their buffers where they are for their lifetime.
    struct Feed {
        int32_t pinId;
        const std::unique_ptr<InputSource>* source;
        std::vector<float*> buffers;
    };
    struct Capture {
        const float* buffer;
        std::vector<float>* samples;
    };
    std::vector<Feed> feeds_;
    std::vector<Capture> captures_;
    bool keepOutputs_ = true;
    std::vector<int32_t> blockPattern_;
    size_t patternIndex_ = 0;
    BlockHook* hook_ = nullptr;
    std::vector<StreamingChange> changes_;
};

// Little-endian bytes of a value, as value events carry them.
std::vector<unsigned char> floatBytes(float value);
std::vector<unsigned char> intBytes(int32_t value);
std::vector<unsigned char> textBytes(const std::wstring& text);
// 0, false or empty, as a pin of this data type starts.
std::vector<unsigned char> zeroValueBytes(int32_t dataType);

}  // namespace host
