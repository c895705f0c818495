/*
 * Generates reproducible test runs and supplies their input samples. A generator settles the rate
 * and block size first, hands them to the probe to learn which pins exist, then lays events along
 * the time line and sorts them. An audio input is stored as an event that describes a signal, and
 * inputSample computes any one sample of it from that event, a seed, the pin and the time.
 * ordinaryUntil reads the sorted events to find where unusual input begins. The random choices of
 * a generator share one Random, so an added or reordered draw changes the rest of the scenario.
 */
#include "validator/scenario.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "sdk/events.h"

namespace host::validator {

// Learns the pins by creating a short-lived instance with exactly these settings. The pool is
// declared before the instance and so outlives it, also when an exception leaves the function; an
// error from create goes to the caller.
PinMap probeDirectly(const ModuleLibrary& library, const std::wstring& identifier, float sampleRate,
                     int32_t blockSize, const std::vector<PinDescription>& extraPins) {
    SharedMemoryPool pool;
    InstanceOptions options;
    options.sampleRate = sampleRate;
    options.blockSize = blockSize;
    options.extraPins = extraPins;
    auto instance = HostedInstance::create(library, identifier, options, pool);
    return {instance->boundPins(), instance->pinList()};
}

// Half of the calls return no pins. The table lists audio inputs and bool inputs twice, which
// gives each of them 2 chances in 13 instead of 1.
std::vector<PinDescription> randomExtraPins(Random& random) {
    if (random.chance(0.5)) return {};
    const PinDescription kinds[] = {
        {mp::kDirectionIn, mp::kTypeAudio},  {mp::kDirectionIn, mp::kTypeAudio},
        {mp::kDirectionOut, mp::kTypeAudio}, {mp::kDirectionIn, mp::kTypeFloat},
        {mp::kDirectionIn, mp::kTypeInt},    {mp::kDirectionIn, mp::kTypeList},
        {mp::kDirectionIn, mp::kTypeBool},   {mp::kDirectionIn, mp::kTypeBool},
        {mp::kDirectionIn, mp::kTypeText},   {mp::kDirectionIn, mp::kTypeBlob},
        {mp::kDirectionIn, mp::kTypeMidi},   {mp::kDirectionOut, mp::kTypeMidi},
        {mp::kDirectionOut, mp::kTypeFloat},
    };
    std::vector<PinDescription> pins;
    const int64_t count = random.between(1, 10);
    // Half of the lists repeat a single kind, so a module that looks for several pins of one type
    // can find up to ten.
    const bool sameKind = random.chance(0.5);
    const PinDescription first = random.pick(kinds);
    for (int64_t i = 0; i < count; ++i) pins.push_back(sameKind ? first : random.pick(kinds));
    return pins;
}

namespace {

// What an audio input carries next: streaming noise, silence, DC, NaN and huge values, or one
// constant (a static input holds one value). Ordinary inputs keep to finite samples of ordinary
// size.
ScenarioEvent randomInput(Random& random, int64_t time, int32_t pinId, bool mayStream,
                          bool ordinary) {
    ScenarioEvent event;
    event.time = time;
    event.kind = ScenarioEvent::Kind::input;
    event.pinId = pinId;
    event.dataType = mp::kTypeAudio;
    // With mayStream false this stays false, and since noise and wild both require streaming, such
    // an input can only become silence or a constant. A streaming event may still carry either of
    // those two.
    event.streaming = mayStream && random.chance(0.6);
    const uint32_t roll = random.below(10);
    if (event.streaming && roll < 5) {
        event.signal = ScenarioEvent::Signal::noise;
        const float levels[] = {1.0f, 0.5f, 0.01f, 10.0f, 1e6f, 1e30f, 1e-40f};
        const float ordinaryLevels[] = {1.0f, 0.5f, 0.01f, 10.0f, 1e-3f};
        event.level = ordinary ? random.pick(ordinaryLevels) : random.pick(levels);
    } else if (event.streaming && roll < 7 && !ordinary) {
        event.signal = ScenarioEvent::Signal::wild;
    } else if (roll < 8) {
        // For a streaming input rolls 5 and 6 reach this branch only when ordinary is set, since
        // wild takes them otherwise. Silence thus gets 3 rolls in 10 for ordinary streaming
        // inputs, 1 in 10 for other streaming ones and 8 in 10 for static ones.
        event.signal = ScenarioEvent::Signal::silence;
    } else {
        event.signal = ScenarioEvent::Signal::constant;
        event.level = ordinary             ? ordinaryFloat(random)
                      : random.chance(0.5) ? randomFloat(random)
                                           : specialFloat(random);
    }
    return event;
}

// One event at time for a pin chosen among the module's bound pins, the host's extra pins and
// ids nobody bound.
void addRandomEvent(Random& random, const PinMap& pins, int64_t time, bool ordinary,
                    std::vector<ScenarioEvent>& events) {
    // One roll splits the events: 0 and 1 start a run, 2 to 4 send a GUI message, 5 to 7 aim at
    // odd ids, 8 to 13 pick from the host's list, and the rest pick a bound pin. When the host's
    // list is empty, 8 to 13 go to the bound pins as well.
    const uint32_t roll = random.below(100);
    if (roll < 2) {
        ScenarioEvent event;
        event.time = time;
        event.kind = ScenarioEvent::Kind::runStart;
        events.push_back(event);
        return;
    }
    if (roll < 5) {
        ScenarioEvent event;
        event.time = time;
        event.kind = ScenarioEvent::Kind::guiMessage;
        event.pinId = static_cast<int32_t>(
            random.chance(0.8) ? random.between(0, 3) : static_cast<int32_t>(random.next()));
        event.bytes.resize(random.between(0, 24));
        for (unsigned char& byte : event.bytes) byte = static_cast<unsigned char>(random.next());
        // Random bytes read as floats can be NaN or huge, so an ordinary scenario drops the whole
        // payload and sends an empty message instead.
        if (ordinary && !ordinaryRecords(event.bytes)) event.bytes.clear();
        events.push_back(event);
        return;
    }
    // These defaults stand when nothing is bound, the host's list has pins and the roll is 14 or
    // more: the event is then a float value for pin 0.
    int32_t pinId = 0;
    PinDescription pin{mp::kDirectionIn, mp::kTypeFloat};
    if (roll < 8 || (pins.bound.empty() && pins.hostList.empty())) {
        // The last id is the first index past the end of the host's list: with 5 pins it is 5.
        const int32_t ids[] = {-1, -100, 1000, std::numeric_limits<int32_t>::max(),
                               static_cast<int32_t>(pins.hostList.size())};
        pinId = random.pick(ids);
        const int32_t types[] = {mp::kTypeFloat, mp::kTypeInt, mp::kTypeBool, mp::kTypeBlob};
        pin.dataType = random.pick(types);
    } else if (roll < 14 && !pins.hostList.empty()) {
        // A pin of the host's list is addressed by its position, so the index serves as the id.
        pinId = static_cast<int32_t>(random.below(static_cast<uint32_t>(pins.hostList.size())));
        pin = pins.hostList[static_cast<size_t>(pinId)];
    } else if (!pins.bound.empty()) {
        auto it =
            std::next(pins.bound.begin(), random.below(static_cast<uint32_t>(pins.bound.size())));
        pinId = it->first;
        pin = it->second;
        // Outputs get a value now and then, which a module must ignore.
        if (pin.direction == mp::kDirectionOut && !random.chance(0.05)) return;
    }
    ScenarioEvent event;
    event.time = time;
    event.pinId = pinId;
    event.dataType = pin.dataType;
    if (pin.isAudioInput()) {
        events.push_back(randomInput(random, time, pinId, true, ordinary));
        return;
    }
    // Audio inputs have returned above, so this drops audio outputs, for which there is no value
    // to send.
    if (pin.dataType == mp::kTypeAudio) return;
    event.kind =
        pin.dataType == mp::kTypeMidi ? ScenarioEvent::Kind::midi : ScenarioEvent::Kind::value;
    event.bytes = valueBytes(random, pin.dataType, ordinary);
    events.push_back(std::move(event));
}

// The start: every audio input gets a signal, some control inputs a value.
void addStartEvents(Random& random, const PinMap& pins, bool ordinary,
                    std::vector<ScenarioEvent>& events) {
    // Value events set neither time nor kind here and so rely on the defaults of ScenarioEvent.
    // Control inputs that miss the even chance get no start event.
    for (const auto& [id, pin] : pins.bound) {
        if (pin.isAudioInput()) {
            events.push_back(randomInput(random, 0, id, true, ordinary));
        } else if (pin.isControlInput() && random.chance(0.5)) {
            ScenarioEvent event;
            event.pinId = id;
            event.dataType = pin.dataType;
            event.bytes = valueBytes(random, pin.dataType, ordinary);
            events.push_back(std::move(event));
        }
    }
}

// The stable sort keeps events of the same sample in the order they were generated, so that a
// replay delivers them alike. ordinaryUntil depends on the order by time.
void sortEvents(Scenario& scenario) {
    std::stable_sort(
        scenario.events.begin(), scenario.events.end(),
        [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.time < b.time; });
}

// Another host block size and other cuts for the same events.
void chooseCuts(Random& random, Scenario& scenario) {
    // Must run after blockLengths is filled, because the test below reads it.
    scenario.cutBlockSize = random.chance(0.5) ? random.pick(kBlockSizes)
                                               : static_cast<int32_t>(random.between(1, 700));
    // Equal sizes with no pattern in the first run could leave both runs cut alike. The leading 1
    // sets them apart: with block size 64 and no further lengths the list becomes 1, 64.
    if (scenario.cutBlockSize == scenario.blockSize && scenario.blockLengths.empty()) {
        scenario.cutBlockLengths = {1};
    }
    // Each length lies between 1 and cutBlockSize, so no cut exceeds the block size, and a list
    // that is not empty ends with a full block. With a count of 0 and different sizes the list
    // stays empty.
    const int64_t count = random.between(0, 4);
    for (int64_t i = 0; i < count; ++i) {
        scenario.cutBlockLengths.push_back(
            static_cast<int32_t>(random.between(1, scenario.cutBlockSize)));
    }
    if (!scenario.cutBlockLengths.empty())
        scenario.cutBlockLengths.push_back(scenario.cutBlockSize);
}

}  // namespace

Scenario generateScenario(uint64_t seed, const std::wstring& identifier, int32_t index,
                          const PinProbe& probe) {
    // The index enters before the inner mix, so neighbouring scenarios of one module get unrelated
    // sequences, and each can be generated again alone without the ones before it.
    Random random(mix(seed ^ mix(hashText(identifier) + static_cast<uint64_t>(index))));
    Scenario scenario;
    scenario.seed = random.next();
    scenario.index = index;
    const int32_t fixedFirst = kManyInstancesScenario + 1;
    if (index == kManyInstancesScenario) {
        scenario.copies = 12;
        scenario.sampleRate = 44100.0f;
        scenario.blockSize = 64;
    } else if (index >= fixedFirst && index < fixedFirst + kFixedPassScenarios) {
        // The tables hold 10 rates and 11 block sizes. As these counts share no factor, stepping
        // through both together gives 110 different pairs before one repeats: k = 10 returns to
        // the first rate but takes the last block size, 16384.
        const int32_t k = index - fixedFirst;
        scenario.sampleRate = kRates[k % std::size(kRates)];
        scenario.blockSize = kBlockSizes[k % std::size(kBlockSizes)];
    } else {
        // The other 15 percent are rates from 1000 upwards in steps of a quarter, such as
        // 44100.25, so fractional rates beyond those in the table occur.
        scenario.sampleRate = random.chance(0.85)
                                  ? random.pick(kRates)
                                  : static_cast<float>(random.between(1000, 200000)) +
                                        static_cast<float>(random.below(4)) * 0.25f;
        scenario.blockSize = random.chance(0.7) ? random.pick(kBlockSizes)
                                                : static_cast<int32_t>(random.between(1, 2048));
    }
    // Every third scenario keeps its inputs ordinary, where a non-finite output is a fault.
    const bool ordinary = index % 3 == 0;
    // Rolls 0 to 11 leave the block lengths empty, 12 to 16 choose random lengths and 17 to 19
    // single samples. With block size 64, roll 18 and a count of 3 the list is 1, 1, 1, 64.
    const uint32_t patternRoll = random.below(20);
    if (patternRoll >= 12) {
        const int64_t count = random.between(1, 5);
        for (int64_t i = 0; i < count; ++i) {
            scenario.blockLengths.push_back(
                patternRoll >= 17 ? 1
                                  : static_cast<int32_t>(random.between(1, scenario.blockSize)));
        }
        scenario.blockLengths.push_back(scenario.blockSize);
    }
    chooseCuts(random, scenario);
    scenario.extraPins = randomExtraPins(random);
    const int64_t blocks = index == kManyInstancesScenario ? 6 : random.between(4, 14);
    // Blocks under 64 samples get 64 to 800 samples more; otherwise a block size of 1 would give a
    // run of at most 14 samples.
    scenario.length =
        scenario.blockSize * blocks + (scenario.blockSize < 64 ? random.between(64, 800) : 0);

    // Probed only now, because the pins a module binds may depend on the rate, the block size and
    // the extra pins chosen above.
    const PinMap pins = probe(scenario.sampleRate, scenario.blockSize, scenario.extraPins);
    addStartEvents(random, pins, ordinary, scenario.events);
    // Busy stretches with events at random samples, and quiet ones in which every input holds
    // still, long enough for the module to go to sleep.
    int64_t time = 1;
    while (time < scenario.length) {
        const bool quiet = random.chance(0.35);
        const int64_t span =
            scenario.blockSize * (quiet ? random.between(2, 5) : random.between(1, 4));
        // Clipping to the length keeps each event inside the scenario, so nothing has to be
        // removed afterwards.
        const int64_t end = std::min(scenario.length, time + span);
        if (quiet) {
            // Passing false for mayStream makes each audio input static. No other event is added
            // before the stretch ends, so nothing disturbs it.
            for (const auto& [id, pin] : pins.bound) {
                if (pin.isAudioInput()) {
                    scenario.events.push_back(randomInput(random, time, id, false, ordinary));
                }
            }
        } else {
            // Aims at 0 to 8 events per block. The floor of 16 matters for tiny blocks: at block
            // size 1 the chance per sample is at most 8 / 16, where dividing by 1 would put events
            // on every sample.
            const double perSample = static_cast<double>(random.between(0, 8)) /
                                     std::max<int32_t>(scenario.blockSize, 16);
            for (int64_t t = time; t < end; ++t) {
                if (random.chance(perSample)) {
                    addRandomEvent(random, pins, t, ordinary, scenario.events);
                }
                // Runs even when perSample is 0 and may repeat, which puts several events on the
                // same sample. It adds about 2 events per 100 samples.
                while (random.chance(0.02)) {
                    addRandomEvent(random, pins, t, ordinary, scenario.events);
                }
            }
        }
        time = end;
    }
    sortEvents(scenario);
    return scenario;
}

Scenario generateLongScenario(uint64_t seed, const std::wstring& identifier, int32_t index,
                              int64_t length, const PinProbe& probe) {
    // The index is stored but takes no part in the seed, so the same seed and identifier give the
    // same draws for any index. The constant keeps the sequence apart from those of
    // generateScenario.
    Random random(mix(seed ^ mix(hashText(identifier) ^ 0x10A6ull)));
    Scenario scenario;
    scenario.seed = random.next();
    scenario.index = index;
    scenario.sampleRate = 48000.0f;
    scenario.blockSize = random.chance(0.5) ? 64 : 512;
    scenario.length = length;
    scenario.copies = 1;
    // Too long to keep a second run in step; the short scenarios check the cuts.
    scenario.cutBlockSize = 0;
    const PinMap pins = probe(scenario.sampleRate, scenario.blockSize, scenario.extraPins);
    // Ordinary is true here and in the calls below, so a long run holds no input that would excuse
    // a non-finite output.
    addStartEvents(random, pins, true, scenario.events);
    // A few events a second, and now and then a quiet stretch of a second.
    for (int64_t time = 1; time < length;) {
        if (random.chance(0.2)) {
            for (const auto& [id, pin] : pins.bound) {
                if (pin.isAudioInput()) {
                    scenario.events.push_back(randomInput(random, time, id, false, true));
                }
            }
            // One second at the fixed rate of 48000. The next event comes no sooner, so the static
            // inputs hold for the whole stretch.
            time += 48000;
            continue;
        }
        addRandomEvent(random, pins, time, true, scenario.events);
        // Averages about 12000 samples, a quarter of a second, between events.
        time += random.between(1, 24000);
    }
    std::erase_if(scenario.events, [&](const ScenarioEvent& e) { return e.time >= length; });
    sortEvents(scenario);
    return scenario;
}

// Depends on nothing but its arguments, so a sample has the same value however the run is cut into
// blocks and in whatever order samples are asked for. A generator carried from sample to sample
// would lose that.
float inputSample(const ScenarioEvent& state, uint64_t seed, int32_t pinId, int64_t time) {
    switch (state.signal) {
        case ScenarioEvent::Signal::silence:
            return 0.0f;
        case ScenarioEvent::Signal::constant:
            return state.level;
        case ScenarioEvent::Signal::noise: {
            const uint64_t h = mix(
                seed ^ mix(static_cast<uint64_t>(pinId) * 0x51ull + static_cast<uint64_t>(time)));
            // The shift leaves 24 bits, which a float holds exactly. Scaling gives 0 up to just
            // below 2, and subtracting 1 gives -1 up to just below 1: 0x800000 becomes 1.0 and
            // then 0.
            const float unit = static_cast<float>(h >> 40) * 0x1p-23f - 1.0f;
            return unit * state.level;
        }
        case ScenarioEvent::Signal::wild: {
            // The multiplier and offset differ from those of noise, so the two signals do not
            // follow the same hashes.
            const uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(pinId) * 0x77ull +
                                              static_cast<uint64_t>(time) + 0xABCDull));
            // A sample may need several draws, so it gets its own generator seeded by the hash,
            // and no state passes to the next sample.
            Random random(h);
            return random.chance(0.3) ? specialFloat(random) : randomFloat(random);
        }
    }
    return 0.0f;
}

// Returns the time of the first event in the list that is not ordinary, or the scenario's length
// when there is none. The events must be sorted by time, or a later one could be returned first.
int64_t ordinaryUntil(const Scenario& scenario, const std::map<int32_t, PinDescription>& pins) {
    for (const ScenarioEvent& e : scenario.events) {
        bool ordinary = true;
        switch (e.kind) {
            case ScenarioEvent::Kind::input:
                // Checking the level is enough for noise, because inputSample multiplies it by a
                // factor of at most 1 in magnitude. A wild signal matches none of these and so
                // never counts as ordinary.
                ordinary = e.signal == ScenarioEvent::Signal::silence ||
                           (e.signal == ScenarioEvent::Signal::constant && isOrdinary(e.level)) ||
                           (e.signal == ScenarioEvent::Signal::noise && isOrdinary(e.level));
                break;
            case ScenarioEvent::Kind::value: {
                auto it = pins.find(e.pinId);
                // Values sent to unknown ids or to outputs do not count, whatever they hold. The
                // type comes from the pin map, not from the event, and only floats and blobs carry
                // float records to judge.
                if (it == pins.end() || it->second.direction != mp::kDirectionIn) break;
                if (it->second.dataType == mp::kTypeFloat || it->second.dataType == mp::kTypeBlob) {
                    ordinary = ordinaryRecords(e.bytes);
                }
                break;
            }
            case ScenarioEvent::Kind::guiMessage:
                // Judged whatever id the message carries, as there is no pin to look up.
                ordinary = ordinaryRecords(e.bytes);
                break;
            default:
                break;
        }
        if (!ordinary) return e.time;
    }
    return scenario.length;
}

}  // namespace host::validator
