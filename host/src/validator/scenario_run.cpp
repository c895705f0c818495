/*
 * Runs one scenario on several instances of a module at once and yields the first fault, found
 * either by the checks of a single instance or by comparing what the instances sent and wrote. The
 * constructor puts the copies and the optional sleepless instance into one session, and builds a
 * second session with other block lengths when the scenario asks for one. run() advances the main
 * session by a block, lets the cut session catch up and compares the stretch both have covered. A
 * hook around the blocks of each session leaves its verdict in fault_, which run() returns once a
 * block is refused. Deliveries are cleared after each block that passes, so whatever the cut
 * comparison needs is first copied into the two Heard buffers.
 */
#include "validator/scenario_run.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "host/host_error.h"
#include "validator/describe.h"
#include "validator/scenario.h"

namespace host::validator {

namespace {

// One audio input of a scenario: the signal its last input event chose, streaming as the event
// says from the event's sample on.
class ScenarioInput final : public InputSource {
public:
    // The events must be in time order, because fill only ever looks at the next one.
    ScenarioInput(std::vector<ScenarioEvent> events, uint64_t seed, int32_t pinId)
        : events_(std::move(events)), seed_(seed), pinId_(pinId) {}

    // Expects consecutive stretches: next_ only moves forward and state_ carries over between
    // calls, so a call with an earlier start would still get the later state.
    void fill(int64_t start, int32_t length, float* buffer,
              std::vector<StreamingChange>& changes) override {
        for (int32_t i = 0; i < length; ++i) {
            const int64_t t = start + i;
            // Several events may fall on one sample; each is announced, but only the last shapes
            // the samples. With start 100 and an event at 103, the change is recorded at offset 3
            // and buffer[3] is the first sample of the new signal.
            for (; next_ < events_.size() && events_[next_].time <= t; ++next_) {
                state_ = events_[next_];
                changes.push_back({i, state_.streaming});
            }
            // Passes the scenario's time, not the offset in the block, so the signal does not
            // depend on where blocks are cut. Comparing the two sessions rests on this.
            buffer[i] = inputSample(state_, seed_, pinId_, t);
        }
    }

private:
    std::vector<ScenarioEvent> events_;
    uint64_t seed_;
    int32_t pinId_;
    size_t next_ = 0;
    // Default-constructed until the first event is reached; samples before it are made from that
    // state, with no change announced.
    ScenarioEvent state_;
};

// NaNs count as one value: their sign and payload are no result of the module's arithmetic.
// Nor is the sign of a zero that a sleep or a cut decided.
bool sameSample(float a, float b) {
    // No tolerance is applied: apart from NaNs and zeros, a difference in the last bit counts as a
    // difference.
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) ||
           (std::isnan(a) && std::isnan(b)) || (a == 0.0f && b == 0.0f);
}

// Time is part of the match, so the same value sent one sample later is a different delivery.
bool sameDelivery(const Delivery& a, const Delivery& b) {
    return a.kind == b.kind && a.time == b.time && a.pinId == b.pinId && a.on == b.on &&
           a.samples == b.samples && a.messageId == b.messageId && a.bytes == b.bytes;
}

// Seeded modules agree on structure only: announcements, and sleep where it is compared.
std::vector<const Delivery*> comparable(const std::vector<Delivery>& all, bool structureOnly,
                                        bool withSleep) {
    // The result points into the list passed in, so it must be used before that list is changed or
    // cleared.
    std::vector<const Delivery*> result;
    for (const Delivery& d : all) {
        // Sleep is sorted out first, so withSleep alone decides about it, whatever structureOnly
        // says.
        if (d.kind == Delivery::Kind::sleep) {
            if (withSleep) result.push_back(&d);
        } else if (!structureOnly || d.kind == Delivery::Kind::streaming) {
            result.push_back(&d);
        }
    }
    return result;
}

std::string describeOrNothing(const std::vector<const Delivery*>& list, size_t i) {
    return i < list.size() ? describeDelivery(*list[i]) : std::string("nothing");
}

// The first difference between two lists of deliveries, described.
std::optional<std::string> firstDifference(const std::vector<const Delivery*>& a,
                                           const std::vector<const Delivery*>& b,
                                           const std::string& nameA, const std::string& nameB) {
    // Runs to the longer length so that a surplus delivery is found too: with 2 and 3 entries that
    // agree at first, index 2 is reported as "nothing" against the third delivery.
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || !sameDelivery(*a[i], *b[i])) {
            return "sent: " + nameA + " " + describeOrNothing(a, i) + ", " + nameB + " " +
                   describeOrNothing(b, i);
        }
    }
    return std::nullopt;
}

// Identical instances must agree bit for bit (exact); other runs as sameSample says.
std::optional<std::string> firstSampleDifference(const std::vector<float>& a,
                                                 const std::vector<float>& b, int32_t pinId,
                                                 const std::string& nameA, const std::string& nameB,
                                                 bool exact = false) {
    // Compares as far as both blocks reach. The index in the text counts from the start of the
    // block, not of the scenario.
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        // The exact form also tells 0.0 from -0.0 and one NaN payload from another.
        const bool same = exact ? std::bit_cast<uint32_t>(a[i]) == std::bit_cast<uint32_t>(b[i])
                                : sameSample(a[i], b[i]);
        if (!same) {
            return pinText(pinId) + " sample " + std::to_string(i) + " of the block: " + nameA +
                   " " + floatText(a[i]) + ", " + nameB + " " + floatText(b[i]);
        }
    }
    return std::nullopt;
}

}  // namespace

// Ties a session's block callbacks to the run. One hook serves the main session with all its
// instances, the other the single cut instance; the run owns both hooks, so the reference back to
// it stays valid.
class ScenarioRun::Hook final : public BlockHook {
public:
    Hook(ScenarioRun& run, bool main) : run_(run), main_(main) {}
    void beforeBlock(const Block&) override {
        if (main_) {
            // Covers the sleepless instance as well as the copies; each before() is matched by the
            // after() in afterMainBlock.
            for (auto& checks : run_.checks_) checks->before();
        } else {
            run_.cutChecks_->before();
        }
    }
    bool afterBlock(const Block& block) override {
        // Overwritten on every block, so fault_ is empty again after each one that passes.
        run_.fault_ = main_ ? run_.afterMainBlock(block) : run_.afterCutBlock(block);
        // A negative time means that the check named none. The block's start takes its place, and
        // shrinking later uses it to shorten the scenario.
        if (run_.fault_ && run_.fault_->time < 0) run_.fault_->time = block.start;
        return !run_.fault_;
    }

private:
    ScenarioRun& run_;
    bool main_;
};

// The scenario is kept by reference and must outlive the run. A HostError thrown while instances
// are created leaves this constructor; runScenario turns it into a fault.
ScenarioRun::ScenarioRun(const ModuleLibrary& library, const std::wstring& identifier,
                         const Scenario& s, SharedMemoryPool& pool, ModuleAllowances allowances)
    : scenario_(s), allowances_(std::move(allowances)) {
    InstanceOptions options;
    options.sampleRate = s.sampleRate;
    options.blockSize = s.blockSize;
    options.extraPins = s.extraPins;
    options.watchCalls = true;
    // At least one copy is made even for a count of 0, since the code below and the comparisons
    // use the first instance without asking.
    copies_ = static_cast<size_t>(std::max(s.copies, 1));
    for (size_t i = 0; i < copies_; ++i) {
        instances_.push_back(HostedInstance::create(library, identifier, options, pool));
    }
    if (s.sleepless) {
        InstanceOptions sleepless = options;
        sleepless.honourSleep = false;
        // Appended after the copies, so it has index copies_ and is the last entry of both
        // instances_ and checks_. compareSleepless and the i >= copies_ tests depend on that
        // order.
        instances_.push_back(HostedInstance::create(library, identifier, sleepless, pool));
    }
    // Worked out once from the first instance's pins and given to the checks of every instance,
    // the cut one included, so all judge by the same limit.
    const int64_t ordinary = ordinaryUntil(s, instances_.front()->boundPins());
    for (size_t i = 0; i < instances_.size(); ++i) {
        InstanceChecks::Options checkOptions;
        checkOptions.ordinaryUntil = ordinary;
        // The sleepless instance keeps running where the others sleep; the comparison with them
        // judges that stretch.
        if (i >= copies_) checkOptions.checkStaticTruth = checkOptions.checkSleepRequests = false;
        checks_.push_back(
            std::make_unique<InstanceChecks>(*instances_[i], allowances_, checkOptions));
    }
    std::vector<HostedInstance*> mainInstances;
    // The session works on plain pointers; instances_ keeps the ownership.
    for (auto& instance : instances_) mainInstances.push_back(instance.get());
    main_ = makeSession(mainInstances);
    main_->setBlockPattern(s.blockLengths);
    mainHook_ = std::make_unique<Hook>(*this, true);
    main_->setHook(mainHook_.get());
    // A cut block size of 0 means no second session. cut_ then stays null, which run() and
    // afterMainBlock test before using anything that belongs to it.
    if (s.cutBlockSize > 0) {
        InstanceOptions cutOptions = options;
        // Only the block size differs from the main instances; sample rate and extra pins stay the
        // same, so a difference in the result comes with the cutting of blocks.
        cutOptions.blockSize = s.cutBlockSize;
        cutInstance_ = HostedInstance::create(library, identifier, cutOptions, pool);
        InstanceChecks::Options checkOptions;
        checkOptions.ordinaryUntil = ordinary;
        cutChecks_ = std::make_unique<InstanceChecks>(*cutInstance_, allowances_, checkOptions);
        cut_ = makeSession({cutInstance_.get()});
        cut_->setBlockPattern(s.cutBlockLengths);
        cutHook_ = std::make_unique<Hook>(*this, false);
        cut_->setHook(cutHook_.get());
    }
}

// Defined here because unique_ptr needs the complete Hook to delete it, and the header only
// declares that class.
ScenarioRun::~ScenarioRun() = default;

// Feeds the scenario's events into a new session. Both sessions are built through it and so get
// the same events at the same sample times. The first instance's pins stand for those of the whole
// group.
std::unique_ptr<Session> ScenarioRun::makeSession(const std::vector<HostedInstance*>& instances) {
    auto session = std::make_unique<Session>(instances);
    session->keepOutputs(false);
    std::map<int32_t, std::vector<ScenarioEvent>> inputEvents;
    for (const auto& [id, pin] : instances.front()->boundPins()) {
        // The bare lookup creates an empty list, so an audio input without any event still gets a
        // ScenarioInput below.
        if (pin.isAudioInput()) inputEvents[id];
    }
    for (const ScenarioEvent& e : scenario_.events) {
        switch (e.kind) {
            case ScenarioEvent::Kind::value:
                session->setValue(e.time, e.pinId, e.bytes);
                break;
            case ScenarioEvent::Kind::midi:
                session->sendMidi(e.time, e.pinId, e.bytes);
                break;
            case ScenarioEvent::Kind::runStart:
                session->startRun(e.time);
                break;
            case ScenarioEvent::Kind::guiMessage:
                session->postToDsp(e.time, e.pinId, e.bytes);
                break;
            case ScenarioEvent::Kind::input: {
                // An input event whose pin is not a bound audio input is dropped. Shrinking can
                // lead to this, as it may empty extraPins while the events stay.
                auto it = inputEvents.find(e.pinId);
                if (it != inputEvents.end()) it->second.push_back(e);
                break;
            }
        }
    }
    for (auto& [id, events] : inputEvents) {
        session->setInput(id,
                          std::make_unique<ScenarioInput>(std::move(events), scenario_.seed, id));
    }
    return session;
}

// Returns the first fault, or nothing when the whole length passed. The positions are not set
// back, so after a completed run a second call would run no blocks.
std::optional<Fault> ScenarioRun::run(const BlockObserver& afterBlock) {
    observer_ = afterBlock;
    const int64_t length = scenario_.length;
    // Remembers which session is at work, so that the handler below can name the right position
    // and block pattern.
    Session* running = main_.get();
    try {
        while (main_->position() < length) {
            running = main_.get();
            if (!main_->runBlock(length - main_->position())) return fault_;
            if (!cut_) continue;
            running = cut_.get();
            // The cut session may need several blocks or may overshoot. With main blocks of 512
            // and cut blocks of 200, main at 512 leaves the cut session at 600; main at 1024 then
            // takes it to 1200.
            while (cut_->position() < main_->position()) {
                if (!cut_->runBlock(length - cut_->position())) return fault_;
            }
            if (auto fault = compareCuts()) return fault;
        }
    } catch (const HostError& e) {
        std::string detail = e.what();
        // Without a cut session cut_ is null while running is not, so the test fails as it should.
        if (running == cut_.get()) {
            detail += " (under " +
                      describeBlocks(scenario_.cutBlockSize, scenario_.cutBlockLengths) + ")";
        }
        return Fault{FaultKind::exception, detail, running->position()};
    }
    return std::nullopt;
}

// The order matters: an instance's own checks come first, so a broken rule is named as such and
// not merely as a difference between instances. Clearing comes last, because the comparisons, the
// observer and keep all read the deliveries.
std::optional<Fault> ScenarioRun::afterMainBlock(const Block& block) {
    for (size_t i = 0; i < checks_.size(); ++i) {
        if (auto fault = checks_[i]->after(block)) {
            if (i >= copies_) fault->detail += " (in the instance the host never lets sleep)";
            return fault;
        }
    }
    if (auto fault = compareCopies(block)) return fault;
    if (auto fault = compareSleepless(block)) return fault;
    if (observer_) {
        if (auto fault = observer_(*instances_.front())) return fault;
    }
    // Kept only when a cut session exists, since nothing else empties heardMain_. The first copy
    // is enough, as compareCopies has just held the others against it.
    if (cut_) keep(*checks_.front(), block, heardMain_);
    for (auto& instance : instances_) instance->clearDeliveries();
    return std::nullopt;
}

// Checks the cut instance alone. Its blocks end at other samples than the main ones, so the
// comparison waits for compareCuts.
std::optional<Fault> ScenarioRun::afterCutBlock(const Block& block) {
    if (auto fault = cutChecks_->after(block)) {
        fault->detail +=
            " (under " + describeBlocks(scenario_.cutBlockSize, scenario_.cutBlockLengths) + ")";
        return fault;
    }
    keep(*cutChecks_, block, heardCut_);
    cutInstance_->clearDeliveries();
    return std::nullopt;
}

// Holds every further copy against the first. With one copy the loop has no turns; for modules
// seeded per instance the samples are left out, but announcements and sleep must still agree.
std::optional<Fault> ScenarioRun::compareCopies(const Block&) {
    const bool structureOnly = allowances_.seededPerInstance;
    InstanceChecks& reference = *checks_.front();
    const auto a = comparable(reference.delivered(), structureOnly, true);
    for (size_t c = 1; c < copies_; ++c) {
        InstanceChecks& copy = *checks_[c];
        const std::string name = "instance " + std::to_string(c + 1);
        if (!structureOnly) {
            for (int32_t id : reference.outputIds()) {
                if (auto d = firstSampleDifference(reference.heard(id), copy.heard(id), id,
                                                   "instance 1", name, true)) {
                    return Fault{FaultKind::instancesDiffer, *d};
                }
            }
        }
        const auto b = comparable(copy.delivered(), structureOnly, true);
        if (auto d = firstDifference(a, b, "instance 1", name)) {
            return Fault{FaultKind::instancesDiffer, *d};
        }
    }
    return std::nullopt;
}

// Where the first copy sleeps, the instance kept awake must send nothing new and write the samples
// the sleeping one holds; where both run, they must agree.
std::optional<Fault> ScenarioRun::compareSleepless(const Block&) {
    // Must come before checks_.back() is used: without a sleepless instance the last entry is an
    // ordinary copy.
    if (!scenario_.sleepless) return std::nullopt;
    InstanceChecks& sleeper = *checks_.front();
    InstanceChecks& awake = *checks_.back();
    const bool structureOnly = allowances_.seededPerInstance;
    const auto sent = comparable(awake.delivered(), structureOnly, false);
    if (allowances_.sleepCutsResult) return std::nullopt;
    // The first copy did not run in this block, so what it holds is the reference instead of what
    // it wrote.
    if (!sleeper.ran()) {
        for (const Delivery* d : sent) {
            // Announcing again the state the sleeping instance holds loses nothing.
            if (d->kind == Delivery::Kind::streaming && !d->on && sleeper.isHeld(d->pinId)) {
                continue;
            }
            return Fault{FaultKind::sentWhileAsleep, "kept awake, it sent " + describeDelivery(*d) +
                                                         " where it had asked to sleep"};
        }
        if (structureOnly) return std::nullopt;
        for (int32_t id : sleeper.outputIds()) {
            if (auto d = firstSampleDifference(sleeper.heard(id), awake.heard(id), id,
                                               "asleep it holds", "kept awake it wrote")) {
                return Fault{FaultKind::outputChangedWhileAsleep, *d};
            }
        }
        return std::nullopt;
    }
    // Sleep requests are left out on both sides, because the host honours them in one instance
    // only.
    const auto reference = comparable(sleeper.delivered(), structureOnly, false);
    if (auto d = firstDifference(reference, sent, "the instance let sleep", "the one kept awake")) {
        return Fault{FaultKind::sleepChangesResult, *d};
    }
    if (structureOnly) return std::nullopt;
    for (int32_t id : sleeper.outputIds()) {
        if (auto d = firstSampleDifference(sleeper.heard(id), awake.heard(id), id,
                                           "the instance let sleep", "the one kept awake")) {
            return Fault{FaultKind::sleepChangesResult, *d};
        }
    }
    return std::nullopt;
}

// Appends one block to a buffer. Both sessions filter by the same allowances, which keeps the two
// delivery lists comparable entry by entry.
void ScenarioRun::keep(InstanceChecks& checks, const Block&, Heard& heard) {
    for (int32_t id : checks.outputIds()) {
        const std::vector<float>& samples = checks.heard(id);
        heard.samples[id].insert(heard.samples[id].end(), samples.begin(), samples.end());
    }
    const ModuleAllowances& a = allowances_;
    for (const Delivery& d : checks.delivered()) {
        bool compared = true;
        switch (d.kind) {
            case Delivery::Kind::sleep:
                compared = false;
                break;
            case Delivery::Kind::value:
            case Delivery::Kind::midi:
                compared = !a.valuesDependOnBlockSize && !a.sleepCutsResult && !a.seededPerInstance;
                break;
            case Delivery::Kind::streaming: {
                // Announcing again the state an output is in says nothing new; how often a
                // module does so may follow its calls.
                auto [state, fresh] = heard.announced.try_emplace(d.pinId, !d.on);
                // A pin without an entry has just been given the opposite of d.on, so its first
                // announcement counts as a change. The sequence on, on, off gives a change,
                // nothing, a change.
                compared = state->second != d.on && !a.announcementsAtPieceEnds &&
                           !a.samplesSettlePerPiece && !a.sleepCutsResult;
                // Updated even when the announcement is not compared, so the next one is judged by
                // the latest state.
                state->second = d.on;
                break;
            }
            case Delivery::Kind::latency:
            case Delivery::Kind::message:
                compared = !a.hostStampedTimes && !a.seededPerInstance;
                break;
        }
        if (compared) heard.deliveries.push_back(d);
    }
}

// Compares the stretch both sessions have finished and drops it from both buffers, so that between
// calls they hold only what one session is ahead by.
std::optional<Fault> ScenarioRun::compareCuts() {
    // With main at 512 and the cut session at 600, the limit is 512 and 88 samples per output of
    // the cut run wait for the next call.
    const int64_t limit = std::min(main_->position(), cut_->position());
    const std::string mainBlocks = describeBlocks(scenario_.blockSize, scenario_.blockLengths);
    const std::string cutBlocks = describeBlocks(scenario_.cutBlockSize, scenario_.cutBlockLengths);
    const bool samplesCompared = !allowances_.samplesSettlePerPiece &&
                                 !allowances_.sleepCutsResult && !allowances_.seededPerInstance;
    const auto count = static_cast<size_t>(limit - heardMain_.from);
    for (auto& [id, a] : heardMain_.samples) {
        std::deque<float>& b = heardCut_.samples[id];
        // The flag sits in the loop condition, not around the outer loop, because the samples must
        // be erased below even when they are not compared.
        for (size_t i = 0; samplesCompared && i < count; ++i) {
            if (!sameSample(a[i], b[i])) {
                const int64_t t = heardMain_.from + static_cast<int64_t>(i);
                return Fault{FaultKind::blockCutsDisagree,
                             pinText(id) + " sample " + std::to_string(t) + ": under " +
                                 mainBlocks + " " + floatText(a[i]) + ", under " + cutBlocks + " " +
                                 floatText(b[i]),
                             t};
            }
        }
        a.erase(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(count));
        b.erase(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(count));
    }
    // Both buffers move on together, so one index means the same sample in each.
    heardMain_.from = heardCut_.from = limit;
    // Takes from the front up to the first delivery at or past limit, relying on the order of
    // time. With a limit of 512, one at 511 is taken and one at 512 stays for the next call.
    auto take = [&](std::deque<Delivery>& from) {
        std::vector<Delivery> taken;
        while (!from.empty() && from.front().time < limit) {
            taken.push_back(std::move(from.front()));
            from.pop_front();
        }
        return taken;
    };
    const std::vector<Delivery> a = take(heardMain_.deliveries);
    const std::vector<Delivery> b = take(heardCut_.deliveries);
    for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
        if (i >= a.size() || i >= b.size() || !sameDelivery(a[i], b[i])) {
            // When the main list has run out, the surplus delivery of the cut run gives the time.
            const int64_t t = i < a.size() ? a[i].time : b[i].time;
            return Fault{FaultKind::blockCutsDisagree,
                         "sent under " + mainBlocks + ": " +
                             (i < a.size() ? describeDelivery(a[i]) : "nothing") + ", under " +
                             cutBlocks + ": " + (i < b.size() ? describeDelivery(b[i]) : "nothing"),
                         t};
        }
    }
    return std::nullopt;
}

}  // namespace host::validator
