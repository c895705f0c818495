/*
 * Runs one plug-in instance the way a host would and writes down what it does. create() makes the
 * plug-in, settles the pin list shown to it, opens it and hands it guarded audio buffers; callers
 * then queue events and messages and run blocks with processBlock(). While it opens and runs, the
 * plug-in calls back into the host services here, which append to one list of deliveries. Those
 * are stamped on the clock blockStart_, which moves on after a block has run or been slept
 * through, so a callback sees the start of its own block. A throw inside a block retires the
 * instance.
 */
#include "host/hosted_instance.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <set>
#include <utility>

#include "host/session.h"

namespace host {

namespace {

// Read as a float this is a NaN, which compares unequal even to itself, so guardsIntact() compares
// bits and not floats.
constexpr uint32_t kGuardPattern = 0x7FC0DEADu;

// Walks its own copy of the pin list, so a later change of pinList_ does not reach an iterator
// already handed out. With two pins, firstPin() and one nextPin() answer kOk; further nextPin()
// calls answer kFail, as index_ stops at the size. Past the end, or over an empty list, direction
// and type read as kFail.
class PinListIterator final : public mp::RefCounted<mp::HostPinIterator> {
public:
    explicit PinListIterator(std::vector<PinDescription> pins) : pins_(std::move(pins)) {}

    int32_t queryInterface(const mp::Guid&, void** object) override {
        *object = nullptr;
        return mp::kNoSupport;
    }
    int32_t firstPin() override {
        index_ = 0;
        return index_ < pins_.size() ? mp::kOk : mp::kFail;
    }
    int32_t nextPin() override {
        if (index_ < pins_.size()) ++index_;
        return index_ < pins_.size() ? mp::kOk : mp::kFail;
    }
    int32_t pinDirection() override {
        return index_ < pins_.size() ? pins_[index_].direction : mp::kFail;
    }
    int32_t pinDataType() override {
        return index_ < pins_.size() ? pins_[index_].dataType : mp::kFail;
    }

private:
    std::vector<PinDescription> pins_;
    size_t index_ = 0;
};

}  // namespace

HostedInstance::HostedInstance(std::wstring identifier, const InstanceOptions& options,
                               SharedMemoryPool& sharedMemory)
    : identifier_(std::move(identifier)), options_(options), sharedMemory_(sharedMemory) {
    deliveries_.reserve(4096);
}

HostedInstance::~HostedInstance() {
    if (plugin_ != nullptr) plugin_->releaseReference();
}

void HostedInstance::fail(const std::string& what) const {
    throw HostError(narrow(identifier_) + ": " + what);
}

// Asks the factory for an instance and trades it for its plug-in interface. The pointer returned
// carries the reference from queryInterface(), so the caller must store it in plugin_, where the
// destructor gives it back.
mp::IMpPlugin2* HostedInstance::makePlugin(const ModuleLibrary& library,
                                           const std::wstring& identifier, HostedInstance& host) {
    mp::IMpInstance* instance = nullptr;
    auto* hostUnknown = static_cast<mp::IMpUnknown*>(static_cast<mp::DspHost*>(&host));
    const int32_t result =
        library.factory().makeInstance(identifier.c_str(), mp::kPartAudio, hostUnknown, &instance);
    if (result == mp::kNoSupport) host.fail("unknown identifier (no audio part registered)");
    if (result != mp::kOk || instance == nullptr) {
        host.fail("the module could not be created (factory answered " + std::to_string(result) +
                  ")");
    }
    void* plugin = nullptr;
    const int32_t query = instance->queryInterface(mp::kPluginIid, &plugin);
    // Released only after the query, so that the plug-in reference is already held when the
    // factory's one goes.
    instance->releaseReference();
    if (query != mp::kOk || plugin == nullptr) host.fail("the instance is not an audio part");
    return static_cast<mp::IMpPlugin2*>(plugin);
}

// If a step throws, the unique_ptr destroys the half-built instance, which also releases its
// plug-in. The order matters: pinList_ must be filled before the open step, where the plug-in may
// iterate it, and the buffers go to the pins bound once that step is done.
std::unique_ptr<HostedInstance> HostedInstance::create(const ModuleLibrary& library,
                                                       const std::wstring& identifier,
                                                       const InstanceOptions& options,
                                                       SharedMemoryPool& sharedMemory) {
    if (options.blockSize <= 0) throw HostError("the block size must be at least 1");
    // Written as a negated comparison so that NaN, for which > is false, is refused too.
    if (!(options.sampleRate > 0.0f) || options.sampleRate > 1e7f) {
        throw HostError("the sample rate must be above 0 and at most 10 MHz");
    }
    std::unique_ptr<HostedInstance> instance(new HostedInstance(identifier, options, sharedMemory));
    instance->plugin_ = makePlugin(library, identifier, *instance);

    // Keyed by pin id, so pins come out in id order whatever index the plug-in lists them at. An
    // index that pinInfo() refuses is skipped, and of two pins with one id the later stays.
    auto readPinMap = [](mp::IMpPlugin2& plugin) {
        std::map<int32_t, PinDescription> pins;
        const int32_t count = plugin.pinCount();
        for (int32_t i = 0; i < count; ++i) {
            int32_t id = 0, direction = 0, dataType = 0;
            if (plugin.pinInfo(i, &id, &direction, &dataType) == mp::kOk) {
                pins[id] = {direction, dataType};
            }
        }
        return pins;
    };

    std::map<int32_t, PinDescription> fixed = readPinMap(*instance->plugin_);
    if (fixed.empty()) {
        // Modules that bind their fixed pins in the open step: a probe opened over an empty
        // list shows them.
        InstanceOptions probeOptions = options;
        probeOptions.extraPins.clear();
        // The probe's own pinList_ stays empty, and the probe is destroyed at the end of this
        // block, before the real instance is opened.
        HostedInstance probe(identifier, probeOptions, sharedMemory);
        probe.plugin_ = makePlugin(library, identifier, probe);
        probe.openPlugin();
        fixed = readPinMap(*probe.plugin_);
    }
    // Fixed pins in id order, then the extras in the caller's order: after three fixed pins, two
    // extras stand at positions 3 and 4.
    for (const auto& [id, pin] : fixed) instance->pinList_.push_back(pin);
    for (const PinDescription& pin : options.extraPins) instance->pinList_.push_back(pin);

    instance->openPlugin();
    instance->boundPins_ = readPinMap(*instance->plugin_);
    instance->attachBuffers();
    return instance;
}

void HostedInstance::openPlugin() {
    int32_t result = mp::kFail;
    try {
        result = plugin_->open();
    } catch (...) {
        fail("the open step threw: " + describeCurrentException());
    }
    if (result != mp::kOk) fail("the open step failed with code " + std::to_string(result));
}

// Inputs and outputs get a buffer alike: blockSize zero samples, then kGuardSamples of the guard
// pattern, so with a block size of 64 the guard starts at index 64. runBlock() is passed no
// buffers, so the pointers given here must stay valid between blocks; do not resize or erase
// entries of buffers_ while the plug-in lives.
void HostedInstance::attachBuffers() {
    for (const auto& [id, pin] : boundPins_) {
        if (pin.dataType != mp::kTypeAudio) continue;
        std::vector<float> buffer(static_cast<size_t>(options_.blockSize + kGuardSamples), 0.0f);
        std::fill(buffer.begin() + options_.blockSize, buffer.end(),
                  std::bit_cast<float>(kGuardPattern));
        auto& stored = buffers_[id] = std::move(buffer);
        if (plugin_->setBuffer(id, stored.data()) != mp::kOk) {
            fail("refused a buffer for its audio pin " + std::to_string(id));
        }
    }
}

const PinDescription* HostedInstance::boundPin(int32_t pinId) const {
    auto it = boundPins_.find(pinId);
    return it == boundPins_.end() ? nullptr : &it->second;
}

float* HostedInstance::audioBuffer(int32_t pinId) {
    auto it = buffers_.find(pinId);
    return it == buffers_.end() ? nullptr : it->second.data();
}

// Sees writes past blockSize, but not writes past the length of a shorter block. processBlock()
// does not call it; the caller decides when to look.
bool HostedInstance::guardsIntact() const {
    for (const auto& [id, buffer] : buffers_) {
        for (size_t i = static_cast<size_t>(options_.blockSize); i < buffer.size(); ++i) {
            if (std::bit_cast<uint32_t>(buffer[i]) != kGuardPattern) return false;
        }
    }
    return true;
}

// Offsets count from the start of the next block and are checked there, not here. Events at the
// same offset are delivered in the order they were queued.
void HostedInstance::queueValue(int32_t offset, int32_t pinId, std::vector<unsigned char> bytes) {
    queued_.push_back({offset, mp::kEventPinValue, pinId, std::move(bytes)});
}

void HostedInstance::queueStreaming(int32_t offset, int32_t pinId, bool streaming) {
    queued_.push_back(
        {offset, streaming ? mp::kEventStreamingStart : mp::kEventStreamingStop, pinId, {}});
}

void HostedInstance::queueMidi(int32_t offset, int32_t pinId, std::vector<unsigned char> bytes) {
    queued_.push_back({offset, mp::kEventMidi, pinId, std::move(bytes)});
}

void HostedInstance::queueRunStart(int32_t offset) {
    queued_.push_back({offset, mp::kEventRunStart, -1, {}});
}

// Messages have no offset: processBlock() hands them over in posting order, before the block's
// events.
void HostedInstance::postToDsp(int32_t id, std::vector<unsigned char> bytes) {
    toDsp_.push_back({id, std::move(bytes)});
}

// Gives the first block a defined start: a run start, a zero value for control inputs and a
// stopped stream for audio inputs, each left out where the caller queued its own at offset 0. A
// value queued at offset 5 does not count, so that pin gets zero at 0 and the caller's value at 5.
void HostedInstance::addFirstBlockEvents() {
    std::set<std::pair<int32_t, int32_t>> given;
    bool runStartGiven = false;
    for (const QueuedEvent& e : queued_) {
        if (e.offset != 0) continue;
        if (e.kind == mp::kEventRunStart) runStartGiven = true;
        const bool streamingEvent =
            e.kind == mp::kEventStreamingStart || e.kind == mp::kEventStreamingStop;
        // Start and stop share one key, so either of them keeps the default stop away.
        given.insert({e.pinId, streamingEvent ? mp::kEventStreamingStart : e.kind});
    }
    std::vector<QueuedEvent> first;
    if (!runStartGiven) first.push_back({0, mp::kEventRunStart, -1, {}});
    for (const auto& [id, pin] : boundPins_) {
        if (pin.isControlInput() && !given.count({id, mp::kEventPinValue})) {
            first.push_back({0, mp::kEventPinValue, id, zeroValueBytes(pin.dataType)});
        }
        if (pin.isAudioInput() && !given.count({id, mp::kEventStreamingStart})) {
            first.push_back({0, mp::kEventStreamingStop, id, {}});
        }
    }
    // Placed in front so that the stable sort keeps them ahead of the caller's events at offset 0.
    queued_.insert(queued_.begin(), std::make_move_iterator(first.begin()),
                   std::make_move_iterator(first.end()));
}

const char* audioCallName(AudioCall call) {
    switch (call) {
        case AudioCall::routine:
            return "a process routine";
        case AudioCall::textValue:
            return "a text pin taking a value";
        case AudioCall::blobValue:
            return "a blob pin taking a value";
        case AudioCall::otherValue:
            return "a pin taking a value";
        case AudioCall::pinHandler:
            return "the pin-change handler";
        case AudioCall::pinHandlerAfterRateChange:
            return "the pin-change handler at a new sample rate";
        case AudioCall::midiHandler:
            return "a MIDI handler";
        case AudioCall::runStart:
            return "the run start";
        case AudioCall::guiMessage:
            return "a message from the graphical half";
        case AudioCall::runner:
            return "the block runner";
    }
    return "?";
}

// Nested calls are not counted twice: callLeft() charges an allocation to the innermost open call
// alone.
uint64_t CallStats::totalAllocations() const {
    uint64_t total = 0;
    for (uint64_t count : allocations) total += count;
    return total;
}

// Runs the call with openCalls_ as a stack whose bottom entry is the runner. The runner is charged
// what the inner calls leave over: of 7 allocations, 3 made inside a routine, it gets 4. If the
// call throws, the runner's share is not added.
template <class Call>
void HostedInstance::countedCall(Call call) {
    if (!options_.watchCalls) {
        call();
        return;
    }
    openCalls_.clear();
    openCalls_.push_back({AudioCall::runner, allocations::count(), 0});
    const allocations::Armed armed;
    call();
    const OpenCall& outer = openCalls_.front();
    callStats_.allocations[static_cast<size_t>(AudioCall::runner)] +=
        allocations::count() - outer.allocationsAtEntry - outer.allocationsOfInnerCalls;
}

// Returns true when the block ran and false when it was slept through. Bad lengths and offsets
// throw before failed_ is set, so the instance can still be run, and the queue is kept.
bool HostedInstance::processBlock(int32_t length) {
    if (failed_) fail("the instance failed earlier and is not run again");
    if (length <= 0 || length > options_.blockSize) {
        throw HostError("a block must have 1 to " + std::to_string(options_.blockSize) +
                        " samples, not " + std::to_string(length));
    }
    if (firstBlock_) {
        addFirstBlockEvents();
        firstBlock_ = false;
    }
    for (const QueuedEvent& e : queued_) {
        if (e.offset < 0 || e.offset >= length) {
            throw HostError("an event at offset " + std::to_string(e.offset) +
                            " lies outside a block of " + std::to_string(length));
        }
    }
    // Sleep lasts until an event or a message is waiting. The clock moves on all the same, so
    // later deliveries keep their true times. The first block is not skipped, as it has at least a
    // run start queued.
    if (asleep_ && queued_.empty() && toDsp_.empty()) {
        blockStart_ += length;
        return false;
    }
    asleep_ = false;
    currentLength_ = length;
    std::stable_sort(
        queued_.begin(), queued_.end(),
        [](const QueuedEvent& a, const QueuedEvent& b) { return a.offset < b.offset; });
    // These entries point into the bytes held by queued_, so queued_ must stay untouched until
    // runBlock() returns.
    blockEvents_.clear();
    for (const QueuedEvent& e : queued_) {
        blockEvents_.push_back({e.offset, e.kind, e.pinId, static_cast<int32_t>(e.bytes.size()),
                                e.bytes.empty() ? nullptr : e.bytes.data()});
    }
    // Set for the length of the block: a throw, or a fail() from inside a host service, leaves it
    // set, so the instance is not run again.
    failed_ = true;
    try {
        countedCall([&] {
            for (const Message& message : toDsp_) {
                plugin_->receiveMessageFromGui(
                    message.id, static_cast<int32_t>(message.bytes.size()),
                    message.bytes.empty() ? nullptr : message.bytes.data());
            }
            plugin_->runBlock(length, blockEvents_.data(),
                              static_cast<int32_t>(blockEvents_.size()));
        });
    } catch (...) {
        fail("a block threw: " + describeCurrentException());
    }
    failed_ = false;
    toDsp_.clear();
    queued_.clear();
    blockStart_ += length;
    ++blocksRun_;
    return true;
}

void HostedInstance::record(Delivery delivery) { deliveries_.push_back(std::move(delivery)); }

int32_t HostedInstance::queryInterface(const mp::Guid& iid, void** object) {
    if (iid == mp::kDspHostIid) {
        *object = static_cast<mp::DspHost*>(this);
        return mp::kOk;
    }
    if (iid == mp::kCallWatchIid && options_.watchCalls) {
        *object = static_cast<mp::CallWatch*>(this);
        return mp::kOk;
    }
    *object = nullptr;
    return mp::kNoSupport;
}

int32_t HostedInstance::querySampleRate(float* sampleRate) {
    *sampleRate = options_.sampleRate;
    return mp::kOk;
}

int32_t HostedInstance::queryBlockSize(int32_t* blockSize) {
    *blockSize = options_.blockSize;
    return mp::kOk;
}

// position counts from the block's start: 10 in a block starting at 128 is recorded as 138. An
// unbound pin id is recorded as a value, not as MIDI. The bytes are copied, so data need only last
// for the call.
int32_t HostedInstance::deliverPinValue(int32_t pinId, int32_t position, int32_t size,
                                        const void* data) {
    const allocations::Paused paused;
    const PinDescription* pin = boundPin(pinId);
    Delivery delivery{pin != nullptr && pin->dataType == mp::kTypeMidi ? Delivery::Kind::midi
                                                                       : Delivery::Kind::value,
                      blockStart_ + position, pinId};
    if (size > 0 && data != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        delivery.bytes.assign(bytes, bytes + size);
    }
    record(std::move(delivery));
    return mp::kOk;
}

int32_t HostedInstance::deliverPinStreaming(int32_t pinId, int32_t position, bool streaming) {
    const allocations::Paused paused;
    Delivery delivery{Delivery::Kind::streaming, blockStart_ + position, pinId};
    delivery.on = streaming;
    record(std::move(delivery));
    return mp::kOk;
}

// Recorded even with honourSleep off, and stamped at the block's end. asleep_ takes effect at the
// next processBlock(), which clears it if it has something to run.
int32_t HostedInstance::requestSleep() {
    const allocations::Paused paused;
    if (options_.honourSleep) asleep_ = true;
    record({Delivery::Kind::sleep, blockStart_ + currentLength_});
    return mp::kOk;
}

// A message brings no position, so it carries the block's start.
int32_t HostedInstance::postToGui(int32_t id, int32_t size, const void* data) {
    const allocations::Paused paused;
    Delivery delivery{Delivery::Kind::message, blockStart_};
    delivery.messageId = id;
    if (size > 0 && data != nullptr) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        delivery.bytes.assign(bytes, bytes + size);
    }
    record(std::move(delivery));
    return mp::kOk;
}

int32_t HostedInstance::makePinIterator(mp::HostPinIterator** iterator) {
    const allocations::Paused paused;
    *iterator = new PinListIterator(pinList_);
    return mp::kOk;
}

int32_t HostedInstance::obtainSharedMemory(const wchar_t* name, float sampleRate, int32_t sizeBytes,
                                           void** address, bool* mustFill) {
    const allocations::Paused paused;
    if (name == nullptr) return mp::kFail;
    const SharedMemoryPool::Answer answer = sharedMemory_.obtain(name, sampleRate, sizeBytes);
    if (answer.address == nullptr) return mp::kFail;
    *address = answer.address;
    *mustFill = answer.mustFill;
    return mp::kOk;
}

mp::DspHostExtension* HostedInstance::queryExtension() {
    return options_.offerExtension ? static_cast<mp::DspHostExtension*>(this) : nullptr;
}

int32_t HostedInstance::reportLatency(int32_t samples) {
    const allocations::Paused paused;
    Delivery delivery{Delivery::Kind::latency, blockStart_};
    delivery.samples = samples;
    latencyReports_.push_back(delivery);
    record(std::move(delivery));
    return mp::kOk;
}

// A call code without a case is charged to the runner kind. rateChangedSinceHandler_ is used up by
// the first pin handler call that finds it set; later ones count as plain handler calls.
void HostedInstance::callEntered(int32_t call, int32_t pinId) {
    const allocations::Paused paused;
    AudioCall kind = AudioCall::runner;
    switch (call) {
        case mp::kCallRoutine:
            ++callStats_.routineCalls;
            kind = AudioCall::routine;
            break;
        case mp::kCallValue: {
            const PinDescription* pin = boundPin(pinId);
            const int32_t type = pin != nullptr ? pin->dataType : -1;
            kind = type == mp::kTypeText   ? AudioCall::textValue
                   : type == mp::kTypeBlob ? AudioCall::blobValue
                                           : AudioCall::otherValue;
            break;
        }
        case mp::kCallPinHandler:
            kind = rateChangedSinceHandler_ ? AudioCall::pinHandlerAfterRateChange
                                            : AudioCall::pinHandler;
            rateChangedSinceHandler_ = false;
            break;
        case mp::kCallMidiHandler:
            kind = AudioCall::midiHandler;
            break;
        case mp::kCallRunStart:
            kind = AudioCall::runStart;
            break;
        case mp::kCallGuiMessage:
            kind = AudioCall::guiMessage;
            break;
        default:
            break;
    }
    // Empty during the open step and while calls are not watched; routineCalls has been counted by
    // then.
    if (openCalls_.empty()) return;
    openCalls_.push_back({kind, allocations::count(), 0});
}

void HostedInstance::callLeft(int32_t) {
    const allocations::Paused paused;
    // The bottom entry belongs to countedCall() and is not popped here.
    if (openCalls_.size() < 2) return;
    const OpenCall call = openCalls_.back();
    openCalls_.pop_back();
    const uint64_t made = allocations::count() - call.allocationsAtEntry;
    callStats_.allocations[static_cast<size_t>(call.kind)] += made - call.allocationsOfInnerCalls;
    // The parent gets the full count, nested calls included. If a value call makes 3, one of them
    // in a handler inside it, the handler is charged 1, the value call 2, and the runner sees 3 as
    // inner.
    openCalls_.back().allocationsOfInnerCalls += made;
}

}  // namespace host
