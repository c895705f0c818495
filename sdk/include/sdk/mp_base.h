#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "sdk/dsp_host.h"
#include "sdk/events.h"
#include "sdk/pins.h"
#include "sdk/plugin.h"
#include "sdk/unknown.h"

// Base of every audio module. It keeps the pin map, runs blocks through the chosen process routine
// and decides when the instance may sleep.
class MpBase2 : public mp::RefCounted<mp::IMpPlugin2> {
public:
    using ProcessRoutine = void (MpBase2::*)(int32_t sampleCount);

    MpBase2() = default;
    MpBase2(const MpBase2&) = delete;
    MpBase2& operator=(const MpBase2&) = delete;
    // Frees the pin map and releases the host; the pins are the module's and already gone.
    ~MpBase2() override;

    // Host-facing entries.
    int32_t queryInterface(const mp::Guid& iid, void** object) override;
    int32_t bindHost(mp::IMpUnknown* host) override;
    int32_t open() override;
    int32_t pinCount() override;
    int32_t pinInfo(int32_t index, int32_t* pinId, int32_t* direction, int32_t* dataType) override;
    int32_t setBuffer(int32_t pinId, float* buffer) override;
    void runBlock(int32_t sampleCount, const mp::HostEvent* events, int32_t eventCount) override;
    int32_t receiveMessageFromGui(int32_t id, int32_t size, const void* data) override;

    // [audio thread] Once per event time that carried a pin value or a streaming change, after all
    // of that time's events are applied and its MIDI handled.
    virtual void onPinsUpdated() {}
    // [open step] Runs once before any block; 0 on success.
    virtual int32_t openInstance() { return mp::kOk; }
    // [audio thread] At a run-start event, before that time's onPinsUpdated. The default sends
    // every control output's value and announces every audio output streaming, by ascending id.
    virtual void onRunStart();
    // [audio thread] A MIDI message of a pin bound without a handler; the bytes live only for
    // the call.
    virtual void handleMidi(int32_t pinId, const unsigned char* bytes, int32_t size);
    // [audio thread] A message from the graphical half.
    virtual int32_t onGuiMessage(int32_t id, int32_t size, const void* data);

    // The host bound by the factory; null before that, and for good when the host the factory
    // passed offers no DspHost. Modules reach the host through the helpers below, which answer
    // 0 or kFail and do nothing else while no host is bound, so that no module checks for one.
    mp::DspHost* getHost() const { return host_; }

protected:
    // [audio thread] Where the piece being run starts in the block: set by the block runner
    // before each routine call and each event time, 0 outside runBlock.
    int32_t blockOffset = 0;

    // [open step, audio thread] The host's sample rate, asked at every call; 0 without a host or
    // an answer.
    float hostSampleRate() const;
    // [open step, audio thread] The host's block size, asked at every call; 0 without a host or
    // an answer.
    int32_t hostBlockSize() const;
    // [audio thread] Tells the host that the instance delays its signal by this many samples;
    // nothing when the host offers no extension.
    void reportLatency(int32_t samples) const;
    // [audio thread] A message for the graphical half; the host copies the bytes.
    int32_t postToGui(int32_t id, int32_t size, const void* data) const;
    // [open step] The host's table under (name, sampleRate), as DspHost::obtainSharedMemory.
    int32_t obtainSharedMemory(const wchar_t* name, float sampleRate, int32_t sizeBytes,
                               void** address, bool* mustFill) const;

    // Binds a pin under an id (-1: nextPinId). An id already bound is refused: the pin stays
    // unbound and the call answers non-zero.
    int32_t bindPin(MpPinBase& pin, int32_t id = -1, MidiHandler handler = nullptr);
    // The largest bound id + 1, 0 when none is bound.
    int32_t nextPinId() const;

    // Takes effect from the next piece; the running routine finishes its own piece.
    template <class Derived>
    void selectProcessRoutine(void (Derived::*routine)(int32_t)) {
        chosenRoutine = static_cast<ProcessRoutine>(routine);
    }
    // Writes nothing.
    void idleRoutine(int32_t) {}
    // Runs the chosen routine and counts its samples off the sleep countdown.
    void sleepAwareRunner(int32_t sampleCount);
    // true: free to sleep whatever streams (the countdown still runs out first); false: stay
    // awake. Never restarts the countdown.
    void allowSleep(bool allowed);

    ProcessRoutine chosenRoutine = &MpBase2::idleRoutine;
    ProcessRoutine currentRoutine = &MpBase2::sleepAwareRunner;

private:
    friend class MpPinBase;
    friend class AudioOutPin;

    enum class SleepMode { automatic, free, awake };

    // Ids below this are looked up in a table indexed by id; larger ones in the pin map.
    static constexpr int32_t kTabledIds = 1024;
    // Pins whose flags one event time can clear without visiting every pin.
    static constexpr int32_t kTrackedPins = 16;

    // The pin bound under an id; null when none is.
    MpPinBase* findPin(int32_t id) const {
        if (static_cast<uint32_t>(id) < pinTable_.size()) return pinTable_[id];
        return id < kTabledIds ? nullptr : findUntabledPin(id);
    }
    MpPinBase* findUntabledPin(int32_t id) const;
    void restartSleepCountdown(int32_t position);
    // Any bound audio input or output streams.
    bool keptAwakeByStreaming() const;
    // Once per block, after its last piece.
    void decideSleep() {
        if (sleepMode_ == SleepMode::awake || sleepCountdown_ > 0 || host_ == nullptr) return;
        if (sleepMode_ == SleepMode::automatic && keptAwakeByStreaming()) return;
        host_->requestSleep();
    }
    int32_t resolvePosition(int32_t position) const {
        return position < 0 ? blockOffset : position;
    }
    // Runs the pieces up to each event time and applies that time's events; answers the last
    // event time, where the rest of the block starts.
    int32_t runEventTimes(int32_t sampleCount, const mp::HostEvent* events, int32_t eventCount);
    void applyEventsAt(const mp::HostEvent* begin, const mp::HostEvent* end);
    void runPiece(int32_t sampleCount) {
        if (callWatch_ == nullptr) {
            (this->*currentRoutine)(sampleCount);
            return;
        }
        callWatch_->callEntered(mp::kCallRoutine, -1);
        (this->*currentRoutine)(sampleCount);
        callWatch_->callLeft(mp::kCallRoutine);
    }
    // Runs call between the watch's enter and leave, when a watch is bound.
    template <class Call>
    auto watched(int32_t kind, int32_t pinId, Call call) {
        if (callWatch_ == nullptr) return call();
        struct Leave {
            mp::CallWatch* watch;
            int32_t kind;
            ~Leave() { watch->callLeft(kind); }
        } leave{callWatch_, kind};
        callWatch_->callEntered(kind, pinId);
        return call();
    }

    mp::DspHost* host_ = nullptr;
    mp::CallWatch* callWatch_ = nullptr;
    // Every bound pin by id: binding, pinInfo and the default run start go by its order.
    std::map<int32_t, MpPinBase*> pins_;
    // The same pins by id below kTabledIds, null where none is bound; only as long as needed.
    std::vector<MpPinBase*> pinTable_;
    // The bound audio pins, whose streaming the automatic sleep mode looks at.
    std::vector<const AudioInPin*> audioIns_;
    std::vector<const AudioOutPin*> audioOuts_;
    // Set by every binding: the next pin-change handler is followed by clearing every pin's flags,
    // new pins' initial flags included.
    bool everyPinFlagged_ = false;
    SleepMode sleepMode_ = SleepMode::automatic;
    int32_t sleepCountdown_ = 0;
    int32_t hostBlockSize_ = 0;
};
