#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/allocation_watch.h"
#include "host/host_error.h"
#include "host/module_library.h"
#include "host/shared_memory.h"
#include "sdk/dsp_host.h"
#include "sdk/events.h"
#include "sdk/pin_codes.h"
#include "sdk/plugin.h"

namespace host {

struct PinDescription {
    int32_t direction;
    int32_t dataType;

    bool isAudioInput() const {
        return dataType == mp::kTypeAudio && direction == mp::kDirectionIn;
    }
    bool isAudioOutput() const {
        return dataType == mp::kTypeAudio && direction == mp::kDirectionOut;
    }
    // An input that takes value events: neither audio nor MIDI.
    bool isControlInput() const {
        return direction == mp::kDirectionIn && dataType != mp::kTypeAudio &&
               dataType != mp::kTypeMidi;
    }

    friend bool operator==(const PinDescription&, const PinDescription&) = default;
};

// One thing the module did, stamped with the absolute sample position it took effect at.
struct Delivery {
    enum class Kind { value, streaming, sleep, latency, message, midi };
    Delivery(Kind kind, int64_t time, int32_t pinId = -1) : kind(kind), time(time), pinId(pinId) {}
    Kind kind;
    int64_t time;
    int32_t pinId = -1;
    bool on = false;
    int32_t samples = 0;
    int32_t messageId = 0;
    std::vector<unsigned char> bytes;
};

struct InstanceOptions {
    float sampleRate = 48000.0f;
    int32_t blockSize = 64;
    // Pins after the fixed ones in the host's pin list, for modules with a variable pin count.
    std::vector<PinDescription> extraPins;
    bool offerExtension = true;
    // Offers the SDK the call watch: the host then counts routine calls and the heap allocations
    // of every audio-thread call into the module, by the kind of call (see callStats).
    bool watchCalls = false;
    // False: a sleep request is recorded, but the host keeps running the module every block.
    bool honourSleep = true;
};

// The kinds of audio-thread call into a module that the host tells apart.
enum class AudioCall {
    routine,
    textValue,  // a text pin copying a value event
    blobValue,  // a blob pin copying a value event
    otherValue,
    pinHandler,
    pinHandlerAfterRateChange,  // the first pin-change handler at a new sample rate
    midiHandler,
    runStart,
    guiMessage,
    runner,  // the SDK's own code between those calls
};
inline constexpr size_t kAudioCallKinds = 10;
const char* audioCallName(AudioCall call);

// What the call watch saw, summed over the instance's life.
struct CallStats {
    int64_t routineCalls = 0;
    // Heap allocations by the kind of call that made them; the host's own services called from
    // the module are not counted. Zero unless the executable links the counting allocator.
    std::array<uint64_t, kAudioCallKinds> allocations{};
    uint64_t totalAllocations() const;
};

// Guard samples after every buffer, to see writes past the block.
inline constexpr int32_t kGuardSamples = 16;

// The host's side of one audio instance: its services, its buffers and its events. Made and
// opened on the calling thread; every module failure becomes a HostError.
class HostedInstance final : public mp::DspHost, public mp::DspHostExtension, public mp::CallWatch {
public:
    static std::unique_ptr<HostedInstance> create(const ModuleLibrary& library,
                                                  const std::wstring& identifier,
                                                  const InstanceOptions& options,
                                                  SharedMemoryPool& sharedMemory);
    ~HostedInstance();

    const std::wstring& identifier() const { return identifier_; }
    float sampleRate() const { return options_.sampleRate; }
    // Later querySampleRate answers give this rate (a host whose audio device changed rate).
    void setSampleRate(float sampleRate) {
        if (!(sampleRate == options_.sampleRate)) rateChangedSinceHandler_ = true;
        options_.sampleRate = sampleRate;
    }
    int32_t blockSize() const { return options_.blockSize; }
    // The host's pin list: fixed pins then extra pins, host id = position.
    const std::vector<PinDescription>& pinList() const { return pinList_; }
    // The module's own pin map after open, by id.
    const std::map<int32_t, PinDescription>& boundPins() const { return boundPins_; }
    const PinDescription* boundPin(int32_t pinId) const;

    // The block buffer of an audio pin (the host fills inputs before each block); null when the
    // pin is not an audio pin of the pin map.
    float* audioBuffer(int32_t pinId);
    // False when a module wrote past a block or into an input buffer's guard.
    bool guardsIntact() const;

    // Events of the next block, offsets relative to its start. The first block also carries the
    // run start, a value for every control input and a streaming state for every audio input,
    // unless the caller gives its own at offset 0.
    void queueValue(int32_t offset, int32_t pinId, std::vector<unsigned char> bytes);
    void queueStreaming(int32_t offset, int32_t pinId, bool streaming);
    void queueMidi(int32_t offset, int32_t pinId, std::vector<unsigned char> bytes);
    void queueRunStart(int32_t offset);
    // Delivered to the audio half just before its next block, waking it.
    void postToDsp(int32_t id, std::vector<unsigned char> bytes);

    // Runs one block of length samples (at most the block size), unless the module sleeps and
    // nothing is pending for it; true when it ran.
    bool processBlock(int32_t length);
    bool isAsleep() const { return asleep_; }
    // Whether the next processBlock will run the module.
    bool willRun() const { return !asleep_ || firstBlock_ || !queued_.empty() || !toDsp_.empty(); }
    int64_t position() const { return blockStart_; }
    // How many blocks the module was actually run.
    int64_t blocksRun() const { return blocksRun_; }

    const std::vector<Delivery>& deliveries() const { return deliveries_; }
    void clearDeliveries() { deliveries_.clear(); }
    const std::vector<Delivery>& latencyReports() const { return latencyReports_; }

    mp::IMpPlugin2& plugin() const { return *plugin_; }
    const CallStats& callStats() const { return callStats_; }

    // DspHost
    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    int32_t addReference() override { return 1; }
    int32_t releaseReference() override { return 1; }
    int32_t querySampleRate(float* sampleRate) override;
    int32_t queryBlockSize(int32_t* blockSize) override;
    int32_t deliverPinValue(int32_t pinId, int32_t position, int32_t size,
                            const void* data) override;
    int32_t deliverPinStreaming(int32_t pinId, int32_t position, bool streaming) override;
    int32_t requestSleep() override;
    int32_t postToGui(int32_t id, int32_t size, const void* data) override;
    int32_t makePinIterator(mp::HostPinIterator** iterator) override;
    int32_t obtainSharedMemory(const wchar_t* name, float sampleRate, int32_t sizeBytes,
                               void** address, bool* mustFill) override;
    mp::DspHostExtension* queryExtension() override;
    // DspHostExtension
    int32_t reportLatency(int32_t samples) override;
    // CallWatch
    void callEntered(int32_t call, int32_t pinId) override;
    void callLeft(int32_t call) override;

private:
    HostedInstance(std::wstring identifier, const InstanceOptions& options,
                   SharedMemoryPool& sharedMemory);

    struct QueuedEvent {
        int32_t offset;
        int32_t kind;
        int32_t pinId;
        std::vector<unsigned char> bytes;
    };
    struct Message {
        int32_t id;
        std::vector<unsigned char> bytes;
    };

    static mp::IMpPlugin2* makePlugin(const ModuleLibrary& library, const std::wstring& identifier,
                                      HostedInstance& host);
    void openPlugin();
    void attachBuffers();
    void addFirstBlockEvents();
    void record(Delivery delivery);
    [[noreturn]] void fail(const std::string& what) const;

    std::wstring identifier_;
    InstanceOptions options_;
    SharedMemoryPool& sharedMemory_;
    mp::IMpPlugin2* plugin_ = nullptr;
    std::vector<PinDescription> pinList_;
    std::map<int32_t, PinDescription> boundPins_;
    std::map<int32_t, std::vector<float>> buffers_;
    std::vector<QueuedEvent> queued_;
    std::vector<mp::HostEvent> blockEvents_;
    std::vector<Message> toDsp_;
    std::vector<Delivery> deliveries_;
    std::vector<Delivery> latencyReports_;
    int64_t blockStart_ = 0;
    int32_t currentLength_ = 0;
    int64_t blocksRun_ = 0;
    bool firstBlock_ = true;
    bool asleep_ = false;
    bool failed_ = false;
    struct OpenCall {
        AudioCall kind;
        uint64_t allocationsAtEntry;
        uint64_t allocationsOfInnerCalls;
    };
    // Counts the allocations of a call into the module made outside every watched call.
    template <class Call>
    void countedCall(Call call);

    CallStats callStats_;
    std::vector<OpenCall> openCalls_;
    bool rateChangedSinceHandler_ = true;
};

}  // namespace host
