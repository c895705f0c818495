#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "host/hosted_instance.h"

namespace host {

// Drives one instance over a timeline in absolute samples: values, streaming changes and MIDI at
// any sample, audio inputs from sample arrays, every audio output captured.
class Session {
public:
    explicit Session(HostedInstance& instance);

    void setValue(int64_t time, int32_t pinId, std::vector<unsigned char> bytes);
    void setFloat(int64_t time, int32_t pinId, float value);
    void setInt(int64_t time, int32_t pinId, int32_t value);
    void setBool(int64_t time, int32_t pinId, bool value);
    void setText(int64_t time, int32_t pinId, const std::wstring& text);
    void setStreaming(int64_t time, int32_t pinId, bool streaming);
    void sendMidi(int64_t time, int32_t pinId, std::vector<unsigned char> bytes);
    void postToDsp(int64_t time, int32_t id, std::vector<unsigned char> bytes);

    // The input takes these samples from sample 0 on, then holds the last one (0 when there are
    // none). With announce, it streams from 0 and is announced static where the samples end.
    void feedAudio(int32_t pinId, std::vector<float> samples, bool announce = true);
    // The input holds one value, static from sample 0.
    void holdAudio(int32_t pinId, float value);

    // Block lengths to cycle through instead of the instance's block size (each at most that).
    void setBlockPattern(std::vector<int32_t> lengths);

    // Runs the next count samples.
    void run(int64_t count);
    int64_t position() const { return instance_.position(); }

    // Every sample an audio output held, from sample 0 to the current position.
    const std::vector<float>& output(int32_t pinId) const;
    HostedInstance& instance() { return instance_; }

private:
    struct Scheduled {
        int64_t time;
        int32_t kind;
        int32_t pinId;
        std::vector<unsigned char> bytes;
    };
    struct AudioSource {
        std::vector<float> samples;
    };

    void schedule(Scheduled event);

    HostedInstance& instance_;
    std::vector<Scheduled> timeline_;
    size_t nextEvent_ = 0;
    bool sorted_ = true;
    std::map<int32_t, AudioSource> inputs_;
    std::map<int32_t, std::vector<float>> outputs_;
    std::vector<int32_t> blockPattern_;
    size_t patternIndex_ = 0;
};

// Little-endian bytes of a value, as value events carry them.
std::vector<unsigned char> floatBytes(float value);
std::vector<unsigned char> intBytes(int32_t value);
std::vector<unsigned char> textBytes(const std::wstring& text);
// 0, false or empty, as a pin of this data type starts.
std::vector<unsigned char> zeroValueBytes(int32_t dataType);

}  // namespace host
