/*
 * Tests modules with random but repeatable input and reports the first fault together with a
 * shrunken reproduction. validate finds out which halves an identifier has, checks the audio half
 * and goes on to the graphical half only if that passed. The cases follow from the seed, the
 * identifier, an index and the module's pins, so the checks can run in a child process that may
 * crash while the parent rebuilds the failing case from its index. Child and parent talk in text
 * lines over a pipe. A shrinker then tries ever smaller variants of the failing case and keeps
 * those that fail the same check.
 */
#include "host/validator.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

#include "host/allocation_watch.h"
#include "host/cairo_drawing.h"
#include "host/gui_instance.h"
#include "host/host_error.h"
#include "host/session.h"

// Present when the executable runs under LeakSanitizer.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

namespace host {

namespace {

// ---- Per-identifier exceptions ---------------------------------------------------------------

struct ExceptionEntry {
    const wchar_t* identifier;
    ModuleExceptions exceptions;
};

// Random sources seed each instance differently on purpose: only what does not depend on the
// drawn numbers (announcements, sleep) is compared between instances.
constexpr ModuleExceptions kRandomSource{ModuleExceptions::Identity::statistics};

// exceptionsFor searches this table for an exact name; identifiers that are not in it get the
// default, the full comparison between instances.
constexpr ExceptionEntry kExceptions[] = {
    {L"VK_NoiseGen", kRandomSource},
    {L"VK_RandomFloatDSP", kRandomSource},
    {L"VK_RandomIntDSP", kRandomSource},
    {L"VK_RandomVolts", kRandomSource},
};

// ---- Deterministic randomness ------------------------------------------------------------------

uint64_t mix(uint64_t x) {
    // Each step can be undone (an addition, xor with a shifted copy, multiplication by an odd
    // number), so two different inputs never give the same result. Neighbouring seeds, indexes and
    // sample times therefore never fall together here.
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// Takes in the characters one after the other, so their order matters. The hash enters the seeds,
// which gives each module its own cases under one seed; changing it changes the cases that an
// already reported seed leads to.
uint64_t hashText(const std::wstring& text) {
    uint64_t h = 0xCBF29CE484222325ull;
    for (wchar_t c : text) h = (h ^ static_cast<uint32_t>(c)) * 0x100000001B3ull;
    return h;
}

// A counter run through mix, so the sequence depends on the seed alone. A case can be rebuilt only
// if the same draws happen in the same order: one additional draw anywhere shifts all the values
// after it.
class Random {
public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t next() { return mix(state_++ * 0x2545F4914F6CDD1Dull + 0x1234567ull); }
    // Gives 0 to n - 1. For n = 0 it answers 0 without drawing.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }
    // Both ends are included: between(-4, 20) takes a remainder of 25 and subtracts 4. high must
    // not lie below low, as the divisor high - low + 1 would reach zero.
    int64_t between(int64_t low, int64_t high) {
        return low + static_cast<int64_t>(next() % static_cast<uint64_t>(high - low + 1));
    }
    // The upper 53 bits fill a double exactly and give 0 up to just below 1. So chance(0) never
    // hits and chance(1) always does.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
    bool chance(double p) { return unit() < p; }
    template <class T, size_t N>
    const T& pick(const T (&items)[N]) {
        return items[below(N)];
    }

private:
    uint64_t state_;
};

// ---- Values by data type -------------------------------------------------------------------

constexpr float kRates[] = {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f, 31999.5f};
// generateScenario walks this list in order during its fixed pass, so each size is run at least
// once whatever the seed.
constexpr int32_t kBlockSizes[] = {1, 2, 3, 17, 64, 100, 127, 1024, 4096};

// Values on which ordinary arithmetic or conversion tends to trip: NaNs of several bit patterns,
// infinities, subnormals, both zeros and the limits of integers. 2147483648 is one more than the
// largest int32_t, -2147483904 is the next float below the smallest one, and 16777217 cannot be
// held by a float and becomes 16777216.
float specialFloat(Random& random) {
    constexpr float kInf = std::numeric_limits<float>::infinity();
    const float specials[] = {
        std::numeric_limits<float>::quiet_NaN(),
        -std::numeric_limits<float>::quiet_NaN(),
        std::bit_cast<float>(0x7F800001u),  // signalling NaN
        std::bit_cast<float>(0xFFC12345u),
        kInf,
        -kInf,
        std::numeric_limits<float>::max(),
        -std::numeric_limits<float>::max(),
        std::numeric_limits<float>::min(),
        std::numeric_limits<float>::denorm_min(),
        -std::numeric_limits<float>::denorm_min(),
        std::bit_cast<float>(0x007FFFFFu),  // largest subnormal
        0.0f,
        -0.0f,
        1e30f,
        -1e30f,
        1e-30f,
        2147483648.0f,
        -2147483904.0f,
        16777217.0f,
    };
    return random.pick(specials);
}

// Mixes ranges on purpose, as each finds different faults: -1 to 1, -10 to 10, small whole
// numbers, all magnitudes, raw bit patterns and the special values.
float randomFloat(Random& random) {
    switch (random.below(6)) {
        case 0:
            return static_cast<float>(random.unit() * 2.0 - 1.0);
        case 1:
            return static_cast<float>(random.unit() * 20.0 - 10.0);
        case 2:
            return static_cast<float>(random.between(-4, 20));
        case 3:
            // The exponent is drawn evenly, so tiny and huge numbers turn up as often as ordinary
            // ones. The product is formed in double; an exponent near -40 becomes a subnormal
            // float or zero.
            return static_cast<float>((random.unit() * 2.0 - 1.0) *
                                      std::pow(10.0, random.between(-40, 38)));
        case 4:
            // Any 32 bits at all, so NaNs with unusual payloads appear here too.
            return std::bit_cast<float>(static_cast<uint32_t>(random.next()));
        default:
            return specialFloat(random);
    }
}

// For a list the first case stays within 0 to 8, and below(4) leaves out the last case, the wide
// range of -100000 to 100000. Extreme and arbitrary values are still sent to lists.
int32_t randomInt(Random& random, bool list) {
    const int32_t extremes[] = {std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::min() + 1,
                                std::numeric_limits<int32_t>::max(),
                                std::numeric_limits<int32_t>::max() - 1,
                                -1,
                                0,
                                1 << 30,
                                -(1 << 30),
                                65536,
                                -65536};
    switch (random.below(list ? 4 : 5)) {
        case 0:
            return static_cast<int32_t>(random.between(0, list ? 8 : 20));
        case 1:
            return static_cast<int32_t>(random.between(-10, 100));
        case 2:
            return random.pick(extremes);
        case 3:
            return static_cast<int32_t>(random.next());
        default:
            return static_cast<int32_t>(random.between(-100000, 100000));
    }
}

// Produces UTF-16 code units as bytes, low byte first: 0x4E2D becomes 2D 4E. One text in twenty
// has 200 to 3000 units, the others at most 40.
std::vector<unsigned char> randomText(Random& random) {
    const size_t length = random.chance(0.05) ? random.between(200, 3000) : random.between(0, 40);
    const uint16_t specials[] = {0x0000, 0x0020, 0x0009, 0x000A, 0xD800, 0xDBFF, 0xDC00,
                                 0xDFFF, 0xFFFE, 0xFFFF, 0x00E9, 0x4E2D, 0xFEFF, 0x002D};
    const char hex[] = "0123456789abcdefABCDEF #,-+.xXgG";
    std::vector<unsigned char> bytes;
    bytes.reserve(length * 2);
    // One text in three is made only of the characters in hex. In the others about 60 % of the
    // units come from there, 20 % from specials, which has lone surrogates and a zero unit, and 20
    // % are arbitrary, so the text need not be valid UTF-16.
    const uint32_t style = random.below(3);
    for (size_t i = 0; i < length; ++i) {
        uint16_t unit = 0;
        const uint32_t roll = random.below(10);
        if (style == 0 || roll < 6) {
            // The subtraction leaves out the string's closing zero.
            unit = static_cast<unsigned char>(hex[random.below(sizeof(hex) - 1)]);
        } else if (roll < 8) {
            unit = random.pick(specials);
        } else {
            unit = static_cast<uint16_t>(random.next());
        }
        bytes.push_back(static_cast<unsigned char>(unit & 0xFF));
        bytes.push_back(static_cast<unsigned char>(unit >> 8));
    }
    return bytes;
}

std::vector<unsigned char> randomBlob(Random& random) {
    // The cases cover sizes of whole floats, whole pairs of floats and sizes that divide into
    // neither, so a module that assumes whole records is put to the test.
    size_t size = 0;
    switch (random.below(5)) {
        case 0:
            size = random.between(0, 16);
            break;
        case 1:
            size = 4 * random.between(0, 64);
            break;
        case 2:
            size = 8 * random.between(0, 300);
            break;
        case 3:
            size = random.between(1000, 20000);
            break;
        default:
            size = random.between(0, 100);
            break;
    }
    std::vector<unsigned char> bytes(size);
    if (random.chance(0.5)) {
        // Float records, the layout of impulse responses and point frames.
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const float value = randomFloat(random);
            // Only whole floats are written. In a blob of 10 bytes the last two keep their zeros.
            std::memcpy(bytes.data() + i, &value, 4);
        }
    } else {
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.next());
    }
    return bytes;
}

std::vector<unsigned char> randomMidi(Random& random) {
    std::vector<unsigned char> bytes;
    switch (random.below(4)) {
        case 0: {
            // Channel messages with a proper form: the status carries the channel in its low four
            // bits, so 0x90 with channel 5 gives 0x95, and both data bytes stay below 128.
            const unsigned char statuses[] = {0x80, 0x90, 0xA0, 0xB0, 0xE0};
            bytes = {static_cast<unsigned char>(random.pick(statuses) | random.below(16)),
                     static_cast<unsigned char>(random.below(128)),
                     static_cast<unsigned char>(random.below(128))};
            break;
        }
        case 1:
            // The 32 values cover 0xC0 to 0xDF, the statuses that take a single data byte. That
            // byte may exceed 127 here, which a well-formed message never has.
            bytes = {static_cast<unsigned char>(0xC0 | random.below(32)),
                     static_cast<unsigned char>(random.below(256))};
            break;
        case 2: {
            // A system exclusive message between its start and end bytes, with 0 to 40 data bytes,
            // so the empty one occurs as well.
            bytes.push_back(0xF0);
            const size_t length = random.between(0, 40);
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<unsigned char>(random.below(128)));
            }
            bytes.push_back(0xF7);
            break;
        }
        default: {
            // One to six arbitrary bytes, which mostly form no valid message.
            const size_t length = random.between(1, 6);
            for (size_t i = 0; i < length; ++i) {
                bytes.push_back(static_cast<unsigned char>(random.next()));
            }
            break;
        }
    }
    return bytes;
}

// Gives bytes in the size the type uses, except that one bool in ten is an arbitrary byte instead
// of 0 or 1. A type not listed gets four random bytes.
std::vector<unsigned char> valueBytes(Random& random, int32_t dataType) {
    switch (dataType) {
        case mp::kTypeFloat:
            return floatBytes(randomFloat(random));
        case mp::kTypeInt:
            return intBytes(randomInt(random, false));
        case mp::kTypeList:
            return intBytes(randomInt(random, true));
        case mp::kTypeBool:
            if (random.chance(0.1)) return {static_cast<unsigned char>(random.next())};
            return {static_cast<unsigned char>(random.below(2))};
        case mp::kTypeText:
            return randomText(random);
        case mp::kTypeBlob:
            return randomBlob(random);
        case mp::kTypeMidi:
            return randomMidi(random);
        default:
            return intBytes(static_cast<int32_t>(random.next()));
    }
}

// What an audio input carries next: streaming noise, silence, DC, NaN and huge values, or one
// constant (a static input holds one value).
ScenarioEvent randomInput(Random& random, int64_t time, int32_t pinId, bool mayStream) {
    ScenarioEvent event;
    event.time = time;
    event.kind = ScenarioEvent::Kind::input;
    event.pinId = pinId;
    event.dataType = mp::kTypeAudio;
    // A static input must hold one value, so noise and wild samples are offered only when this is
    // true. Streaming inputs get noise in 50 %, wild samples in 20 %, silence in 10 % and a
    // constant in 20 % of cases; static ones get silence in 80 % and a constant in 20 %.
    event.streaming = mayStream && random.chance(0.6);
    const uint32_t roll = random.below(10);
    if (event.streaming && roll < 5) {
        event.signal = ScenarioEvent::Signal::noise;
        const float levels[] = {1.0f, 0.5f, 0.01f, 10.0f, 1e6f, 1e30f, 1e-40f};
        event.level = random.pick(levels);
    } else if (event.streaming && roll < 7) {
        event.signal = ScenarioEvent::Signal::wild;
    } else if (roll < 8) {
        event.signal = ScenarioEvent::Signal::silence;
    } else {
        event.signal = ScenarioEvent::Signal::constant;
        event.level = random.chance(0.5) ? randomFloat(random) : specialFloat(random);
    }
    return event;
}

// Depends only on its arguments and keeps no state. Hence the copies of a module get the same
// samples, and a shrunken scenario still feeds the same noise at a given time, although events
// around it have been removed.
float inputSample(const ScenarioEvent& state, uint64_t seed, int32_t pinId, int64_t time) {
    switch (state.signal) {
        case ScenarioEvent::Signal::silence:
            return 0.0f;
        case ScenarioEvent::Signal::constant:
            return state.level;
        case ScenarioEvent::Signal::noise: {
            const uint64_t h = mix(
                seed ^ mix(static_cast<uint64_t>(pinId) * 0x51ull + static_cast<uint64_t>(time)));
            // The upper 24 bits are scaled to -1 up to just below 1: 0 gives -1 and 2^23 gives 0.
            // A float holds 24 bits exactly, so nothing is rounded.
            const float unit = static_cast<float>(h >> 40) * 0x1p-23f - 1.0f;
            return unit * state.level;
        }
        case ScenarioEvent::Signal::wild: {
            const uint64_t h = mix(seed ^ mix(static_cast<uint64_t>(pinId) * 0x77ull +
                                              static_cast<uint64_t>(time) + 0xABCDull));
            // A new generator for each sample, because the number of draws per sample varies and
            // must not influence the next sample.
            Random random(h);
            return random.chance(0.3) ? specialFloat(random) : randomFloat(random);
        }
    }
    return 0.0f;
}

// ---- Scenario generation ---------------------------------------------------------------------

struct PinMap {
    // The pins the module bound, by pin id.
    std::map<int32_t, PinDescription> bound;
    // The host's pins in order; addRandomEvent uses the position as the pin id, so the order must
    // survive serialise and parsePinMap.
    std::vector<PinDescription> hostList;
};

using PinProbe =
    std::function<PinMap(float sampleRate, int32_t blockSize, const std::vector<PinDescription>&)>;

// Creates an instance only to read its pins and destroys it on return. The pool is its own, so
// shared tables made here do not reach the run that follows. A failing creation throws HostError,
// which the callers turn into a fault or a note.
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

// Half the scenarios have no extra pins. Otherwise there are 1 to 10, and in half of those cases
// all are of one kind, which gives the module a long row of equal pins.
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
    const bool sameKind = random.chance(0.5);
    const PinDescription first = random.pick(kinds);
    for (int64_t i = 0; i < count; ++i) pins.push_back(sameKind ? first : random.pick(kinds));
    return pins;
}

bool isAudioInput(const PinDescription& pin) {
    return pin.dataType == mp::kTypeAudio && pin.direction == mp::kDirectionIn;
}
bool isAudioOutput(const PinDescription& pin) {
    return pin.dataType == mp::kTypeAudio && pin.direction == mp::kDirectionOut;
}

// One event at time for a pin chosen among the module's bound pins, the host's extra pins and
// ids nobody bound.
void addRandomEvent(Random& random, const PinMap& pins, int64_t time,
                    std::vector<ScenarioEvent>& events) {
    // Out of 100 rolls, 2 start a run, 3 send a message, 3 go to an id that nobody bound, 6 to a
    // pin of the host's list and the rest to a bound pin.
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
        // Mostly small ids from 0 to 3, otherwise any 32-bit number.
        event.pinId = static_cast<int32_t>(
            random.chance(0.8) ? random.between(0, 3) : static_cast<int32_t>(random.next()));
        event.bytes.resize(random.between(0, 24));
        for (unsigned char& byte : event.bytes) byte = static_cast<unsigned char>(random.next());
        events.push_back(event);
        return;
    }
    int32_t pinId = 0;
    // These defaults stay in force when the module binds no pins and the roll missed the host's
    // list: the event is then a float value for pin 0.
    PinDescription pin{mp::kDirectionIn, mp::kTypeFloat};
    if (roll < 8 || (pins.bound.empty() && pins.hostList.empty())) {
        // The last id is the size of the host's list, so exactly one past its last pin.
        const int32_t ids[] = {-1, -100, 1000, std::numeric_limits<int32_t>::max(),
                               static_cast<int32_t>(pins.hostList.size())};
        pinId = random.pick(ids);
        const int32_t types[] = {mp::kTypeFloat, mp::kTypeInt, mp::kTypeBool, mp::kTypeBlob};
        pin.dataType = random.pick(types);
    } else if (roll < 14 && !pins.hostList.empty()) {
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
    if (isAudioInput(pin)) {
        events.push_back(randomInput(random, time, pinId, true));
        return;
    }
    // Audio travels in buffers, not as values, so an audio output gets no event at all.
    if (pin.dataType == mp::kTypeAudio) return;
    event.kind =
        pin.dataType == mp::kTypeMidi ? ScenarioEvent::Kind::midi : ScenarioEvent::Kind::value;
    event.bytes = valueBytes(random, pin.dataType);
    events.push_back(std::move(event));
}

// Equal arguments and equal pins from probe give an equal scenario. The parent depends on this
// when it rebuilds a case that failed in a child. Index 1 runs many copies, 2 to 11 form a fixed
// pass over rates and block sizes, and the other indexes are random.
Scenario generateScenario(uint64_t seed, const std::wstring& identifier, int32_t index,
                          const PinProbe& probe) {
    Random random(mix(seed ^ mix(hashText(identifier) + static_cast<uint64_t>(index))));
    Scenario scenario;
    // Drawn separately and stored in the scenario, so inputSample needs nothing from this
    // generator and the input stays the same while events are being removed.
    scenario.seed = random.next();
    scenario.index = index;
    constexpr int32_t kFixedPass = 10;
    if (index == 1) {
        // Many instances side by side.
        scenario.copies = 12;
        scenario.sampleRate = 44100.0f;
        scenario.blockSize = 64;
    } else if (index >= 2 && index < 2 + kFixedPass) {
        // Index 2 gives k = 0, 8000 Hz with blocks of 1; index 9 gives k = 7, where the seven
        // rates start over at 8000 Hz with blocks of 1024. Index 11 is past the nine sizes and
        // draws one from 4 to 700.
        const int32_t k = index - 2;
        scenario.sampleRate = kRates[k % std::size(kRates)];
        scenario.blockSize = k < static_cast<int32_t>(std::size(kBlockSizes))
                                 ? kBlockSizes[k]
                                 : static_cast<int32_t>(random.between(4, 700));
    } else {
        // In 15 % of cases a rate that is in no table, often with a fraction of a quarter, for
        // example 31234.75.
        scenario.sampleRate = random.chance(0.85)
                                  ? random.pick(kRates)
                                  : static_cast<float>(random.between(1000, 200000)) +
                                        static_cast<float>(random.below(4)) * 0.25f;
        scenario.blockSize = random.chance(0.7) ? random.pick(kBlockSizes)
                                                : static_cast<int32_t>(random.between(1, 2048));
    }
    // Rolls 0 to 11 keep full blocks, 12 to 16 draw lengths up to the block size and 17 to 19 use
    // single samples. With block size 64, roll 18 and count 3 the pattern is 1, 1, 1, 64; the full
    // block at the end makes sure the largest length occurs too.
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
    scenario.extraPins = randomExtraPins(random);
    const int64_t blocks = index == 1 ? 6 : random.between(4, 14);
    // Very small blocks get 64 to 800 samples more, as 4 blocks of one sample would leave no room
    // for events.
    scenario.length =
        scenario.blockSize * blocks + (scenario.blockSize < 64 ? random.between(64, 800) : 0);

    // Comes after the extra pins are chosen, since they may change what the module binds. The
    // probe does not touch random, so probing in a child process instead of here leaves the later
    // draws the same.
    const PinMap pins = probe(scenario.sampleRate, scenario.blockSize, scenario.extraPins);

    // Start: every audio input gets a signal, some control inputs a value.
    for (const auto& [id, pin] : pins.bound) {
        if (isAudioInput(pin)) {
            scenario.events.push_back(randomInput(random, 0, id, true));
        } else if (pin.direction == mp::kDirectionIn && pin.dataType != mp::kTypeMidi &&
                   random.chance(0.5)) {
            ScenarioEvent event;
            event.pinId = id;
            event.dataType = pin.dataType;
            event.bytes = valueBytes(random, pin.dataType);
            scenario.events.push_back(std::move(event));
        }
    }
    // Busy stretches with events at random samples, and quiet ones in which every input holds
    // still, long enough for the module to go to sleep.
    int64_t time = 1;
    while (time < scenario.length) {
        const bool quiet = random.chance(0.35);
        // A quiet stretch lasts 2 to 5 blocks and contains nothing but one event per audio input
        // at its start; a busy one lasts 1 to 4.
        const int64_t span =
            scenario.blockSize * (quiet ? random.between(2, 5) : random.between(1, 4));
        const int64_t end = std::min(scenario.length, time + span);
        if (quiet) {
            for (const auto& [id, pin] : pins.bound) {
                // Passing false makes the input static with silence or a constant, so no sample
                // changes until the stretch ends.
                if (isAudioInput(pin))
                    scenario.events.push_back(randomInput(random, time, id, false));
            }
        } else {
            // Gives 0 to 8 expected events per block, with at least 16 samples counted as a block:
            // size 64 and a draw of 4 give 0.0625 per sample. A draw of 0 leaves only the rare
            // events of the inner loop below.
            const double perSample = static_cast<double>(random.between(0, 8)) /
                                     std::max<int32_t>(scenario.blockSize, 16);
            // The inner loop may fire several times at one sample, so simultaneous events, even
            // for the same pin, are tried as well.
            for (int64_t t = time; t < end; ++t) {
                if (random.chance(perSample)) addRandomEvent(random, pins, t, scenario.events);
                while (random.chance(0.02)) addRandomEvent(random, pins, t, scenario.events);
            }
        }
        time = end;
    }
    // ScenarioRun walks the list once from front to back, so it must be in time order. Events at
    // the same sample keep the order in which they were drawn.
    std::stable_sort(
        scenario.events.begin(), scenario.events.end(),
        [](const ScenarioEvent& a, const ScenarioEvent& b) { return a.time < b.time; });
    return scenario;
}

// ---- Running a scenario with its checks ------------------------------------------------------

std::string pinText(int32_t pinId) { return "pin " + std::to_string(pinId); }

// Shows the value and its bits, because two different NaNs look alike as numbers. 1 is shown as "1
// (0x3F800000)", and nine digits are enough to tell any two finite floats apart.
std::string floatText(float value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.9g (0x%08" PRIX32 ")", static_cast<double>(value),
                  std::bit_cast<uint32_t>(value));
    return text;
}

// {1, 255} becomes "01 FF". Beyond the limit an ellipsis follows, so the text does not show the
// full length.
std::string hexBytes(const std::vector<unsigned char>& bytes, size_t limit = 24) {
    std::string text;
    char part[4];
    for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
        std::snprintf(part, sizeof part, "%02X", bytes[i]);
        if (!text.empty()) text += ' ';
        text += part;
    }
    if (bytes.size() > limit) text += " …";
    return text;
}

std::string describeDelivery(const Delivery& d) {
    std::string text = "@" + std::to_string(d.time) + " ";
    switch (d.kind) {
        case Delivery::Kind::value:
            return text + "value " + pinText(d.pinId) + " [" + hexBytes(d.bytes) + "]";
        case Delivery::Kind::midi:
            return text + "MIDI " + pinText(d.pinId) + " [" + hexBytes(d.bytes) + "]";
        case Delivery::Kind::streaming:
            return text + pinText(d.pinId) + (d.on ? " streaming" : " static");
        case Delivery::Kind::sleep:
            return text + "sleep";
        case Delivery::Kind::latency:
            return text + "latency " + std::to_string(d.samples);
        case Delivery::Kind::message:
            return text + "message " + std::to_string(d.messageId) + " [" + hexBytes(d.bytes) + "]";
    }
    return text;
}

// With structureOnly set, a first delivery that is neither streaming nor sleep counts as equal to
// anything. compareCopies filters both lists beforehand and passes false, so there all fields
// count.
bool sameDelivery(const Delivery& a, const Delivery& b, bool structureOnly) {
    if (structureOnly) {
        const bool aStructural =
            a.kind == Delivery::Kind::streaming || a.kind == Delivery::Kind::sleep;
        if (!aStructural) return true;
    }
    return a.kind == b.kind && a.time == b.time && a.pinId == b.pinId && a.on == b.on &&
           a.samples == b.samples && a.messageId == b.messageId && a.bytes == b.bytes;
}

// Collects the deliveries from index from onwards, only streaming changes and sleep when
// structureOnly is set. The result points into all, so it must not be used after the instance has
// delivered anything more.
std::vector<const Delivery*> comparable(const std::vector<Delivery>& all, size_t from,
                                        bool structureOnly) {
    std::vector<const Delivery*> result;
    for (size_t i = from; i < all.size(); ++i) {
        const Delivery& d = all[i];
        if (!structureOnly || d.kind == Delivery::Kind::streaming ||
            d.kind == Delivery::Kind::sleep) {
            result.push_back(&d);
        }
    }
    return result;
}

// The samples behind each audio buffer must still hold these bits after a block. They are compared
// as integers because the pattern is a NaN, which is not equal even to itself.
constexpr uint32_t kGuardPattern = 0x7FC0DEADu;

// Plays one scenario on its copies side by side and checks them after each block. A block goes
// through queueEvents, fillInputs, a snapshot, processing with the checks on each copy, and last
// compareCopies. The identifier and the scenario are kept by reference, so both must outlive the
// run.
class ScenarioRun {
public:
    ScenarioRun(const ModuleLibrary& library, const std::wstring& identifier, const Scenario& s,
                SharedMemoryPool& pool)
        : identifier_(identifier), scenario_(s), exceptions_(exceptionsFor(identifier)) {
        InstanceOptions options;
        options.sampleRate = s.sampleRate;
        options.blockSize = s.blockSize;
        options.extraPins = s.extraPins;
        options.watchRoutines = true;
        // At least one copy is made, whatever the scenario says, because the pins and the
        // comparison start from the first one.
        for (int32_t i = 0; i < std::max(s.copies, 1); ++i) {
            copies_.push_back({HostedInstance::create(library, identifier, options, pool)});
        }
        // The copies are created with the same options, so the first one's pins serve for all.
        for (const auto& [id, pin] : copies_.front().instance->boundPins()) {
            if (isAudioInput(pin)) inputs_.push_back({id, ScenarioEvent{}});
            if (isAudioOutput(pin)) outputs_.push_back(id);
        }
    }

    // afterBlock, when given, sees the first instance after each block that passed its checks.
    using BlockHook = std::function<std::optional<Fault>(HostedInstance&)>;
    // Stops at the first fault. A fault from the block's own checks gets the sample at which its
    // block starts; a fault from the hook is returned as it is, and the caller sets its time.
    std::optional<Fault> run(const BlockHook& afterBlock = nullptr) {
        int64_t time = 0;
        size_t next = 0;
        size_t patternIndex = 0;
        const auto& events = scenario_.events;
        while (time < scenario_.length) {
            int64_t length = scenario_.blockSize;
            if (!scenario_.blockLengths.empty()) {
                length =
                    std::clamp(scenario_.blockLengths[patternIndex % scenario_.blockLengths.size()],
                               1, scenario_.blockSize);
                ++patternIndex;
            }
            // The last block may be shorter, so the run ends exactly at the scenario's length.
            length = std::min<int64_t>(length, scenario_.length - time);
            // Events first up to next belong to this block. With blocks of 64 and events at 0, 10
            // and 64, the first block takes two and the third waits for the second block.
            const size_t first = next;
            while (next < events.size() && events[next].time < time + length) ++next;
            if (auto fault = runBlock(time, static_cast<int32_t>(length), first, next)) {
                fault->time = time;
                return fault;
            }
            if (afterBlock) {
                if (auto fault = afterBlock(*copies_.front().instance)) return fault;
            }
            time += length;
        }
        return std::nullopt;
    }

private:
    struct Copy {
        std::unique_ptr<HostedInstance> instance;
        // Deliveries up to here were compared after earlier blocks.
        size_t deliveriesSeen = 0;
    };
    struct Input {
        int32_t pinId;
        // The latest input event applied to this pin. It stays in force across blocks until
        // another one replaces it.
        ScenarioEvent state;
    };

    void queueEvents(int64_t time, size_t first, size_t last) {
        for (Copy& copy : copies_) {
            for (size_t i = first; i < last; ++i) {
                const ScenarioEvent& e = scenario_.events[i];
                // Turns the scenario time into an offset from the block's start: an event at 150
                // in a block from 128 gets 22.
                const auto offset = static_cast<int32_t>(std::max<int64_t>(e.time - time, 0));
                switch (e.kind) {
                    case ScenarioEvent::Kind::value:
                        copy.instance->queueValue(offset, e.pinId, e.bytes);
                        break;
                    case ScenarioEvent::Kind::midi:
                        copy.instance->queueMidi(offset, e.pinId, e.bytes);
                        break;
                    case ScenarioEvent::Kind::runStart:
                        copy.instance->queueRunStart(offset);
                        break;
                    case ScenarioEvent::Kind::guiMessage:
                        // Messages carry no offset and are handed over before the block runs.
                        copy.instance->postToDsp(e.pinId, e.bytes);
                        break;
                    case ScenarioEvent::Kind::input:
                        // Only the streaming flag is announced. The matching samples come from
                        // fillInputs, which switches the signal at the same sample.
                        copy.instance->queueStreaming(offset, e.pinId, e.streaming);
                        break;
                }
            }
        }
    }

    // Goes sample by sample and applies each input event just before its own sample. In a block
    // from 128, an event at 130 leaves samples 0 and 1 with the old signal and starts the new one
    // at 2. Every copy gets the same value, which compareCopies takes for granted.
    void fillInputs(int64_t time, int32_t length, size_t first, size_t last) {
        size_t cursor = first;
        for (int32_t i = 0; i < length; ++i) {
            while (cursor < last && scenario_.events[cursor].time <= time + i) {
                const ScenarioEvent& e = scenario_.events[cursor++];
                if (e.kind != ScenarioEvent::Kind::input) continue;
                // An input event for a pin the module did not bind finds no entry here and so
                // changes no samples.
                for (Input& input : inputs_) {
                    if (input.pinId == e.pinId) input.state = e;
                }
            }
            for (const Input& input : inputs_) {
                const float sample =
                    inputSample(input.state, scenario_.seed, input.pinId, time + i);
                for (Copy& copy : copies_) copy.instance->audioBuffer(input.pinId)[i] = sample;
            }
        }
    }

    std::optional<Fault> runBlock(int64_t time, int32_t length, size_t first, size_t last) {
        // True when the block has an event of any kind, even one for an unknown pin. The sleep
        // checks are then left out, as an event may wake the module.
        const bool pending = first != last;
        queueEvents(time, first, last);
        fillInputs(time, length, first, last);
        const int32_t blockSize = scenario_.blockSize;
        // The snapshot covers the guard samples as well.
        const size_t bufferSize = static_cast<size_t>(blockSize + kGuardSamples);

        // What each copy looked like right before processing. It must be taken after fillInputs,
        // which writes the input buffers itself, or the host's own writing would be reported as
        // the module's.
        struct Before {
            std::map<int32_t, std::vector<float>> buffers;
            RoutineStats stats;
            int64_t blocksRun;
            size_t deliveries;
            bool asleep;
        };
        std::vector<Before> before(copies_.size());
        for (size_t c = 0; c < copies_.size(); ++c) {
            HostedInstance& instance = *copies_[c].instance;
            for (const auto& [id, pin] : instance.boundPins()) {
                if (pin.dataType != mp::kTypeAudio) continue;
                const float* buffer = instance.audioBuffer(id);
                before[c].buffers[id].assign(buffer, buffer + bufferSize);
            }
            before[c].stats = instance.routineStats();
            before[c].blocksRun = instance.blocksRun();
            before[c].deliveries = instance.deliveries().size();
            before[c].asleep = instance.isAsleep();
        }

        for (size_t c = 0; c < copies_.size(); ++c) {
            HostedInstance& instance = *copies_[c].instance;
            try {
                instance.processBlock(length);
            } catch (const HostError& e) {
                // Only HostError becomes a fault here; other exceptions pass through.
                return Fault{"exception", e.what()};
            }
            if (auto fault = checkBuffers(instance, before[c].buffers, length)) return fault;
            const RoutineStats& stats = instance.routineStats();
            // The counters run over the instance's whole life, so the difference is what this
            // block allocated. With the counts taken from routineStats, even a single allocation
            // in a process routine is a fault.
            const uint64_t allocations = stats.allocations - before[c].stats.allocations;
            if (allocations > 0) {
                return Fault{"heap allocation in a process routine",
                             std::to_string(allocations) + " allocation(s) in " +
                                 std::to_string(stats.calls - before[c].stats.calls) +
                                 " routine call(s) of one block"};
            }
            // A copy that was asleep and got no event must do nothing: run no routine, send
            // nothing and leave its outputs as they were.
            if (before[c].asleep && !pending) {
                if (instance.blocksRun() != before[c].blocksRun ||
                    stats.calls != before[c].stats.calls) {
                    return Fault{"ran while asleep", "a routine ran in a block without events"};
                }
                if (instance.deliveries().size() != before[c].deliveries) {
                    // The old count is the index of the first new delivery, which is the one
                    // shown.
                    return Fault{"sent while asleep",
                                 describeDelivery(instance.deliveries()[before[c].deliveries])};
                }
                for (int32_t id : outputs_) {
                    const float* buffer = instance.audioBuffer(id);
                    // Compares bits over the full block size, not just this block's length, so
                    // equal NaNs pass and a change behind the block is noticed.
                    if (std::memcmp(buffer, before[c].buffers[id].data(),
                                    sizeof(float) * static_cast<size_t>(blockSize)) != 0) {
                        return Fault{"output changed while asleep", pinText(id)};
                    }
                }
            }
        }
        return compareCopies(length);
    }

    std::optional<Fault> checkBuffers(HostedInstance& instance,
                                      std::map<int32_t, std::vector<float>>& before,
                                      int32_t length) {
        const int32_t blockSize = scenario_.blockSize;
        for (auto& [id, saved] : before) {
            const float* buffer = instance.audioBuffer(id);
            const bool input = isAudioInput(*instance.boundPin(id));
            // The guard lies behind the full block size even when the current block is shorter.
            for (int32_t i = blockSize; i < blockSize + kGuardSamples; ++i) {
                if (std::bit_cast<uint32_t>(buffer[i]) != kGuardPattern) {
                    return Fault{"write past the end of a buffer",
                                 pinText(id) + ", guard sample " + std::to_string(i - blockSize) +
                                     " became " + floatText(buffer[i])};
                }
            }
            // A module may not write to its inputs at all, and to outputs only within the block.
            // With length 20 and block size 64, an input is checked from sample 0 and an output
            // from 20 to 63.
            const int32_t from = input ? 0 : length;
            for (int32_t i = from; i < blockSize; ++i) {
                // Bits again, so a NaN left alone counts as unchanged and a switch from 0 to -0 is
                // still found.
                if (std::bit_cast<uint32_t>(buffer[i]) != std::bit_cast<uint32_t>(saved[i])) {
                    return Fault{input ? "input buffer changed" : "write past the block",
                                 pinText(id) + ", sample " + std::to_string(i) + " of a block of " +
                                     std::to_string(length) + " went from " + floatText(saved[i]) +
                                     " to " + floatText(buffer[i])};
                }
            }
        }
        return std::nullopt;
    }

    // Holds each copy against the first one, by output bits and by what was sent. Since input and
    // events were the same, a difference means that instances influence each other or depend on
    // something outside, such as memory that was never set. For random sources only streaming
    // changes and sleep are compared.
    std::optional<Fault> compareCopies(int32_t length) {
        const bool structureOnly = exceptions_.identity == ModuleExceptions::Identity::statistics;
        Copy& reference = copies_.front();
        for (size_t c = 1; c < copies_.size(); ++c) {
            Copy& copy = copies_[c];
            if (!structureOnly) {
                for (int32_t id : outputs_) {
                    const float* a = reference.instance->audioBuffer(id);
                    const float* b = copy.instance->audioBuffer(id);
                    for (int32_t i = 0; i < length; ++i) {
                        if (std::bit_cast<uint32_t>(a[i]) != std::bit_cast<uint32_t>(b[i])) {
                            return Fault{"instances differ",
                                         pinText(id) + " sample " + std::to_string(i) +
                                             " of the block: instance 1 " + floatText(a[i]) +
                                             ", instance " + std::to_string(c + 1) + " " +
                                             floatText(b[i])};
                        }
                    }
                }
            }
            const auto a = comparable(reference.instance->deliveries(), reference.deliveriesSeen,
                                      structureOnly);
            const auto b =
                comparable(copy.instance->deliveries(), copy.deliveriesSeen, structureOnly);
            // Runs to the longer of the two lists, so a delivery that one instance sent and the
            // other did not is reported against "nothing".
            for (size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
                if (i >= a.size() || i >= b.size() || !sameDelivery(*a[i], *b[i], false)) {
                    return Fault{"instances differ",
                                 "sent: instance 1 " +
                                     (i < a.size() ? describeDelivery(*a[i]) : "nothing") +
                                     ", instance " + std::to_string(c + 1) + " " +
                                     (i < b.size() ? describeDelivery(*b[i]) : "nothing")};
                }
            }
        }
        // Done after all comparisons, since the first copy's mark is needed for each of them. The
        // next block then looks at new deliveries only.
        for (Copy& copy : copies_) copy.deliveriesSeen = copy.instance->deliveries().size();
        return std::nullopt;
    }

    const std::wstring& identifier_;
    const Scenario& scenario_;
    ModuleExceptions exceptions_;
    std::vector<Copy> copies_;
    std::vector<Input> inputs_;
    std::vector<int32_t> outputs_;
};

// ---- Lifecycle -------------------------------------------------------------------------------

std::optional<Fault> checkLifecycle(const ModuleLibrary& library, const std::wstring& identifier,
                                    uint64_t seed, SharedMemoryPool& pool) {
    // Its own stream of random numbers, apart from those of the scenarios. The 100 cycles share
    // the pool with each other and with the scenarios after them, so a module also meets tables
    // that an earlier instance left behind.
    Random random(mix(seed ^ hashText(identifier) ^ 0x11FEull));
    for (int32_t cycle = 0; cycle < 100; ++cycle) {
        InstanceOptions options;
        options.sampleRate = random.pick(kRates);
        options.blockSize = random.pick(kBlockSizes);
        options.extraPins = randomExtraPins(random);
        options.watchRoutines = true;
        // Built before the attempt, so that a failure in creation can be reported with the options
        // that led to it.
        const std::string where = "create, open and destroy, cycle " + std::to_string(cycle + 1) +
                                  " of 100 (rate " + std::to_string(options.sampleRate) +
                                  ", block size " + std::to_string(options.blockSize) + ", " +
                                  std::to_string(options.extraPins.size()) + " extra host pins)";
        try {
            auto instance = HostedInstance::create(library, identifier, options, pool);
            // Cycles 10, 20 and so on also run a full block and then a single sample; the others
            // are destroyed without having processed anything. The instance goes at the end of the
            // try block, before the next one is made.
            if (cycle % 10 == 9) {
                instance->processBlock(options.blockSize);
                instance->processBlock(1);
                if (!instance->guardsIntact()) {
                    return Fault{"write past the end of a buffer", where};
                }
            }
        } catch (const HostError& e) {
            return Fault{"create/open failed", where + ": " + e.what()};
        }
    }
    return std::nullopt;
}

// ---- Child processes -------------------------------------------------------------------------

struct ChildOutcome {
    bool clean = false;  // exited with status 0
    std::string description;
    std::string output;
};

// Runs body in a forked copy of this process and collects what it writes to fd. The child sees the
// parent's memory as it was at the fork, and its later changes do not come back, so results must
// pass through the pipe. A crash ends only the child and is described in the outcome.
ChildOutcome runInChild(const std::function<void(int fd)>& body, bool quiet) {
    // Text still buffered at the fork would exist in both processes, and the child's flush at its
    // end would print it a second time.
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw HostError("cannot make a pipe for a child process");
    const pid_t pid = fork();
    if (pid < 0) throw HostError("cannot fork a child process");
    if (pid == 0) {
        close(pipeFds[0]);
        // Hides what the module and any sanitizer print; the pipe is not affected.
        if (quiet) {
            const int devNull = open("/dev/null", O_WRONLY);
            if (devNull >= 0) {
                dup2(devNull, 1);
                dup2(devNull, 2);
            }
        }
        body(pipeFds[1]);
        std::fflush(nullptr);
        // Leaves without running the exit handlers and static destructors that the child inherited
        // from the parent.
        _exit(0);
    }
    // The parent has to give up its own writing end: while it stays open, read never reports the
    // end of the data and the loop below would not finish.
    close(pipeFds[1]);
    ChildOutcome outcome;
    char chunk[4096];
    // Reads until the child has closed its end, and only then waits for it. The other way round, a
    // child with more output than the pipe holds would block while writing, and both would wait
    // for ever.
    for (;;) {
        const ssize_t got = read(pipeFds[0], chunk, sizeof chunk);
        if (got <= 0) break;
        outcome.output.append(chunk, static_cast<size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    outcome.clean = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // After an exit with status 0 neither branch applies and the description stays empty; callers
    // fill in "ended early" where they need a text.
    if (WIFSIGNALED(status)) {
        outcome.description = "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
                              strsignal(WTERMSIG(status)) + ")";
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
        outcome.description = "exited with status " + std::to_string(WEXITSTATUS(status)) +
                              " (a sanitizer report, if any, is above)";
    }
    return outcome;
}

void writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        // write may accept only part of the data, so the rest is tried again. On an error it gives
        // up quietly, and the reader gets a shortened text.
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

// Makes a text fit into one field of a line. Newlines and backslashes become two characters and
// can be restored by unescape; a tab becomes a space for good, because tabs separate the fields.
std::string escape(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += ' ';
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // "\n" written as two characters becomes a newline; any other character after a
            // backslash stands for itself, which restores the doubled backslash. A lone backslash
            // at the very end is kept.
            out += text[i + 1] == 'n' ? '\n' : text[i + 1];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string faultLine(const Fault& fault) {
    // The three fields are check, time and detail. As escape has removed tabs and newlines, the
    // first two tabs are the separators and the line ends with the fault.
    return escape(fault.check) + "\t" + std::to_string(fault.time) + "\t" + escape(fault.detail);
}

// Reverses faultLine and expects its exact form, for example "crash", tab, "64", tab and the
// detail. A time that is not a number makes stoll throw.
Fault parseFault(const std::string& line) {
    Fault fault;
    const size_t a = line.find('\t');
    const size_t b = line.find('\t', a + 1);
    fault.check = unescape(line.substr(0, a));
    fault.time = std::stoll(line.substr(a + 1, b - a - 1));
    fault.detail = unescape(line.substr(b + 1));
    return fault;
}

// Runs one check in a child process: the fault it reports, none, or a crash of the child
// (described after what).
std::optional<Fault> checkInChild(const std::function<std::optional<Fault>()>& check,
                                  const std::string& what) {
    ChildOutcome outcome = runInChild(
        [&](int fd) {
            if (auto fault = check()) {
                writeAll(fd, "fault " + faultLine(*fault) + "\n");
            } else {
                writeAll(fd, "ok\n");
            }
        },
        true);
    // A reported fault is used even if the child ended badly afterwards, since it says more than
    // the crash does.
    if (outcome.output.rfind("fault ", 0) == 0) {
        std::string line = outcome.output.substr(6);
        if (!line.empty() && line.back() == '\n') line.pop_back();
        return parseFault(line);
    }
    // Both are needed: a child that reported success but was then killed or left with another
    // status counts as crashed.
    if (outcome.output == "ok\n" && outcome.clean) return std::nullopt;
    return Fault{"crash", what + " " + outcome.description};
}

// One line per pin: "b" with id, direction and type for a bound pin, "h" with direction and type
// for one of the host's. The host's pins carry no id, as their order supplies it.
std::string serialise(const PinMap& pins) {
    std::string text;
    for (const auto& [id, pin] : pins.bound) {
        text += "b " + std::to_string(id) + " " + std::to_string(pin.direction) + " " +
                std::to_string(pin.dataType) + "\n";
    }
    for (const PinDescription& pin : pins.hostList) {
        text += "h " + std::to_string(pin.direction) + " " + std::to_string(pin.dataType) + "\n";
    }
    return text;
}

// Counterpart of serialise. Whatever is not tagged "b" is read as a host pin, so a new kind of
// line needs a branch of its own here.
PinMap parsePinMap(const std::string& text) {
    PinMap pins;
    std::istringstream in(text);
    std::string tag;
    while (in >> tag) {
        if (tag == "b") {
            int32_t id = 0;
            PinDescription pin{};
            in >> id >> pin.direction >> pin.dataType;
            pins.bound[id] = pin;
        } else {
            PinDescription pin{};
            in >> pin.direction >> pin.dataType;
            pins.hostList.push_back(pin);
        }
    }
    return pins;
}

// ---- Shrinking -------------------------------------------------------------------------------

class Shrinker {
public:
    using Attempt = std::function<std::optional<Fault>(const Scenario&)>;

    // attempt runs a scenario and returns its fault, if any. check is the name of the fault to
    // preserve; a candidate that fails in another way is not accepted.
    Shrinker(Attempt attempt, std::string check)
        : attempt_(std::move(attempt)), check_(std::move(check)) {}

    // Goes from coarse to fine: shorten the run, drop events, then try plain block lengths, no
    // extra pins and fewer copies. Each smaller scenario is accepted only after it was run and
    // failed the same check, and fault then describes that run.
    Scenario shrink(Scenario scenario, Fault& fault) {
        cutAfter(scenario, fault);
        // A crash tells no block: halve the run while it still fails.
        while (fault.time < 0 && scenario.length > 1 && budget_ > 0) {
            Scenario candidate = scenario;
            candidate.length = scenario.length / 2;
            // Events past the new end would never be played, so they go as well.
            std::erase_if(candidate.events,
                          [&](const ScenarioEvent& e) { return e.time >= candidate.length; });
            // Halving stops at the first half that no longer fails; the removal of events takes
            // over from the last length that did.
            if (!keeps(candidate, fault)) break;
            scenario = std::move(candidate);
        }
        // Remove ever smaller runs of events while the fault stays.
        for (size_t chunk = std::max<size_t>(scenario.events.size() / 2, 1); chunk >= 1;
             chunk /= 2) {
            // 100 events are tried in runs of 50, 25, 12, 6, 3 and 1. Large runs first means that
            // a few attempts remove most of what is not needed.
            for (size_t start = 0; start < scenario.events.size() && budget_ > 0;) {
                Scenario candidate = scenario;
                const size_t end = std::min(start + chunk, candidate.events.size());
                candidate.events.erase(
                    candidate.events.begin() + static_cast<std::ptrdiff_t>(start),
                    candidate.events.begin() + static_cast<std::ptrdiff_t>(end));
                if (keeps(candidate, fault)) {
                    scenario = std::move(candidate);
                    cutAfter(scenario, fault);
                } else {
                    // Moves on only after a failed removal. After a successful one the following
                    // events have slid to start, so the same position is tried again.
                    start += chunk;
                }
            }
            if (chunk == 1) break;
        }
        if (!scenario.blockLengths.empty()) {
            Scenario candidate = scenario;
            candidate.blockLengths.clear();
            if (keeps(candidate, fault)) scenario = std::move(candidate);
        }
        if (!scenario.extraPins.empty()) {
            Scenario candidate = scenario;
            candidate.extraPins.clear();
            if (keeps(candidate, fault)) scenario = std::move(candidate);
        }
        // Goes down to two and not to one, since differences between instances can only show with
        // two.
        if (scenario.copies > 2) {
            Scenario candidate = scenario;
            candidate.copies = 2;
            if (keeps(candidate, fault)) scenario = std::move(candidate);
        }
        cutAfter(scenario, fault);
        return scenario;
    }

private:
    // Each attempt uses up one unit of the budget. Only the check's name has to match, so the pin,
    // sample or values in the detail may change on the way. fault is left alone unless the
    // candidate is accepted.
    bool keeps(const Scenario& candidate, Fault& fault) {
        if (budget_ <= 0) return false;
        --budget_;
        std::optional<Fault> result = attempt_(candidate);
        if (!result || result->check != check_) return false;
        fault = *result;
        return true;
    }

    // Nothing after the block that showed the fault matters.
    void cutAfter(Scenario& scenario, Fault& fault) {
        if (fault.time < 0) return;
        // fault.time is where the failing block starts, so one block size more surely contains it:
        // a fault at 640 with blocks of 64 gives a length of 704. The shorter run must still prove
        // itself through keeps.
        const int64_t end = fault.time + scenario.blockSize;
        if (end >= scenario.length) return;
        Scenario candidate = scenario;
        candidate.length = end;
        std::erase_if(candidate.events, [&](const ScenarioEvent& e) { return e.time >= end; });
        if (keeps(candidate, fault)) scenario = std::move(candidate);
    }

    Attempt attempt_;
    std::string check_;
    // Limits the number of runs, as each may need a new process. Once it is used up, the smallest
    // scenario so far is the result.
    int32_t budget_ = 400;
};

const char* typeName(int32_t dataType) {
    switch (dataType) {
        case mp::kTypeList:
            return "list";
        case mp::kTypeText:
            return "text";
        case mp::kTypeMidi:
            return "MIDI";
        case mp::kTypeBool:
            return "bool";
        case mp::kTypeAudio:
            return "audio";
        case mp::kTypeFloat:
            return "float";
        case mp::kTypeInt:
            return "int";
        case mp::kTypeBlob:
            return "blob";
        default:
            return "?";
    }
}

std::string describeValue(const ScenarioEvent& e) {
    int32_t word = 0;
    float number = 0.0f;
    // The number is meaningful only with exactly four bytes; a float or integer of another size is
    // shown as hex instead.
    if (e.bytes.size() == 4) {
        std::memcpy(&word, e.bytes.data(), 4);
        std::memcpy(&number, e.bytes.data(), 4);
    }
    switch (e.dataType) {
        case mp::kTypeFloat:
            return e.bytes.size() == 4 ? floatText(number) : hexBytes(e.bytes);
        case mp::kTypeInt:
        case mp::kTypeList:
            return e.bytes.size() == 4 ? std::to_string(word) : hexBytes(e.bytes);
        case mp::kTypeText: {
            std::wstring text;
            // Puts the low byte first, as randomText wrote it: 2D 4E becomes 0x4E2D. A single byte
            // left at the end is not shown.
            for (size_t i = 0; i + 1 < e.bytes.size(); i += 2) {
                text.push_back(static_cast<wchar_t>(e.bytes[i] | (e.bytes[i + 1] << 8)));
            }
            std::string shown;
            for (wchar_t c : text.substr(0, 60)) {
                if (c >= 0x20 && c < 0x7F) {
                    shown += static_cast<char>(c);
                } else {
                    char part[12];
                    std::snprintf(part, sizeof part, "\\u%04X", static_cast<unsigned>(c));
                    shown += part;
                }
            }
            return "\"" + shown + (text.size() > 60 ? "…" : "") + "\" (" +
                   std::to_string(text.size()) + " units)";
        }
        default:
            return std::to_string(e.bytes.size()) + " bytes [" + hexBytes(e.bytes) + "]";
    }
}

const char* signalName(ScenarioEvent::Signal signal) {
    switch (signal) {
        case ScenarioEvent::Signal::silence:
            return "silence";
        case ScenarioEvent::Signal::constant:
            return "constant";
        case ScenarioEvent::Signal::noise:
            return "noise of level";
        case ScenarioEvent::Signal::wild:
            return "wild samples (NaN, infinities, subnormals, huge)";
    }
    return "?";
}

// ---- Graphical halves ------------------------------------------------------------------------

// The view every drawing half draws into; layouts larger than it are clipped by the host.
constexpr int32_t kViewWidth = 400;
constexpr int32_t kViewHeight = 300;
// Images a drawing half may keep between draws (backgrounds, grids, traces) before its objects
// count as piling up.
constexpr int64_t kKeptDrawingObjects = 16;

// Layouts every drawing half is drawn at: the view's own size, the smallest ones, a long thin
// strip, an empty one, a fractional one and one away from the origin.
constexpr mp_gui::Rect kGuiRects[] = {
    {0.0f, 0.0f, static_cast<float>(kViewWidth), static_cast<float>(kViewHeight)},
    {0.0f, 0.0f, 1.0f, 1.0f},
    {0.0f, 0.0f, 2.0f, 3.0f},
    {0.0f, 0.0f, 4000.0f, 10.0f},
    {0.0f, 0.0f, 0.0f, 0.0f},
    {0.0f, 0.0f, 10.5f, 7.25f},
    {13.0f, 7.0f, 113.0f, 57.0f},
};

// One thing the host does to a graphical half; a drawing half is drawn after each.
struct GuiStep {
    // The kind decides which fields count: place uses rect, set and store use pinId and bytes,
    // signal uses pinId alone, message uses pinId and bytes, and audio uses the scenario. set
    // changes a pin and signals it, store changes it silently, and signal signals it without a new
    // value.
    enum class Kind { place, set, store, signal, message, audio };
    Kind kind = Kind::set;
    mp_gui::Rect rect{};
    int32_t pinId = 0;  // the message id of a message
    int32_t dataType = -1;
    std::vector<unsigned char> bytes;
    // A run of the audio half whose values and messages are handed on as they come.
    Scenario audio;
};

struct GuiPins {
    bool draws = false;
    std::vector<GuiInstance::Pin> pins;
};

// Passes no drawing factory, because the instance is only asked for its pins and whether it draws,
// and is destroyed without being started.
GuiPins probeGuiDirectly(const ModuleLibrary& library, const std::wstring& identifier) {
    auto gui = GuiInstance::create(library, identifier, nullptr);
    return {gui->draws(), gui->pins()};
}

// A "d" line tells whether the half draws, followed by a "p" line with id and type for each pin.
// The pins keep their order, which generateGuiScript needs to rebuild the same script.
std::string serialise(const GuiPins& pins) {
    std::string text = "d " + std::to_string(pins.draws ? 1 : 0) + "\n";
    for (const GuiInstance::Pin& pin : pins.pins) {
        text += "p " + std::to_string(pin.id) + " " + std::to_string(pin.dataType) + "\n";
    }
    return text;
}

GuiPins parseGuiPins(const std::string& text) {
    GuiPins pins;
    std::istringstream in(text);
    std::string tag;
    while (in >> tag) {
        if (tag == "d") {
            int draws = 0;
            in >> draws;
            pins.draws = draws != 0;
        } else {
            GuiInstance::Pin pin{0, 0};
            in >> pin.id >> pin.dataType;
            pins.pins.push_back(pin);
        }
    }
    return pins;
}

std::vector<unsigned char> pointBytes(const std::vector<float>& coordinates) {
    std::vector<unsigned char> bytes(coordinates.size() * 4);
    // An empty vector may have a null data pointer, which memcpy does not accept even for zero
    // bytes.
    if (!bytes.empty()) std::memcpy(bytes.data(), coordinates.data(), bytes.size());
    return bytes;
}

// Point frames as the oscilloscopes send them (pairs of floats), and what no audio half sends.
std::vector<unsigned char> randomFrame(Random& random) {
    switch (random.below(8)) {
        case 0:
            return {};
        case 1:
            return pointBytes({randomFloat(random), randomFloat(random)});
        case 2: {
            // Not a whole number of points.
            int64_t size = random.between(1, 40);
            // A point takes 8 bytes, so a size of 16 is raised to 17 to leave a broken last point.
            if (size % 8 == 0) ++size;
            std::vector<unsigned char> bytes(static_cast<size_t>(size));
            for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random.next());
            return bytes;
        }
        case 3:
        case 4: {
            // A trace inside the view, of any length.
            const float amplitudes[] = {0.01f, 0.1f, 0.6f, 1.0f, 5.0f};
            const float amplitude = random.pick(amplitudes);
            // Either a handful of points or 200 to 3000 of them, so both short and very long lines
            // are drawn.
            const int64_t count =
                random.chance(0.3) ? random.between(2, 8) : random.between(200, 3000);
            const double turns = static_cast<double>(random.between(1, 7));
            std::vector<float> coordinates;
            for (int64_t i = 0; i < count; ++i) {
                const double phase = static_cast<double>(i) / static_cast<double>(count);
                // x runs evenly from -amplitude to just below +amplitude, while y follows a sine
                // with 1 to 7 periods over that width. Half-way through, phase is 0.5 and x is 0.
                coordinates.push_back(static_cast<float>((2.0 * phase - 1.0) * amplitude));
                coordinates.push_back(
                    static_cast<float>(std::sin(6.283185307179586 * turns * phase) * amplitude));
            }
            return pointBytes(coordinates);
        }
        case 5: {
            // Points far outside the view, NaN and infinities among ordinary ones.
            const int64_t count = random.between(2, 300);
            std::vector<float> coordinates;
            for (int64_t i = 0; i < 2 * count; ++i) {
                coordinates.push_back(random.chance(0.3) ? specialFloat(random)
                                                         : randomFloat(random));
            }
            return pointBytes(coordinates);
        }
        default:
            return randomBlob(random);
    }
}

std::vector<unsigned char> randomColourText(Random& random) {
    const wchar_t* forms[] = {
        L"",         L"FF00FFC0",    L"80000000", L"0x40ff8000", L"  ff102030",
        L"-1",       L"+FF",         L"#FF0000",  L"1FF00FFC0",  L"zz",
        L"0x",       L"0X",          L"00000000", L"FFFFFFFF",   L"ffffffffffffffffffffffff",
        L"\u00A0FF", L"-0x80000000", L"FF 00"};
    // 40 % of the texts come from the list of difficult forms, 30 % are up to 12 random hex
    // digits, some with a prefix, and 30 % are arbitrary text from randomText.
    const uint32_t roll = random.below(10);
    if (roll < 4) return textBytes(random.pick(forms));
    if (roll < 7) {
        const char digits[] = "0123456789abcdefABCDEF";
        std::wstring text = random.chance(0.2) ? L"0x" : L"";
        for (int64_t n = random.between(0, 12); n > 0; --n) {
            // sizeof counts the closing zero as well, hence the subtraction.
            text.push_back(static_cast<wchar_t>(digits[random.below(sizeof digits - 1)]));
        }
        return textBytes(text);
    }
    return randomText(random);
}

std::vector<unsigned char> guiValueBytes(Random& random, int32_t dataType) {
    switch (dataType) {
        case mp::kTypeBlob:
            return randomFrame(random);
        case mp::kTypeText:
            return randomColourText(random);
        case mp::kTypeBool:
            // About one bool in five arrives as four bytes instead of one, and some of the others
            // as an arbitrary byte, so the half must cope with both sizes and with values other
            // than 0 and 1.
            if (random.chance(0.2)) return intBytes(static_cast<int32_t>(random.next()));
            if (random.chance(0.1)) return {static_cast<unsigned char>(random.next())};
            return {static_cast<unsigned char>(random.below(2))};
        case mp::kTypeInt:
        case mp::kTypeList:
            // 40 % are small numbers from -2 to 8, where a choice or a switch has its valid range
            // and its borders; the rest come from the full mixture.
            return intBytes(random.chance(0.4) ? static_cast<int32_t>(random.between(-2, 8))
                                               : randomInt(random, false));
        case mp::kTypeFloat:
            return floatBytes(random.chance(0.3) ? static_cast<float>(random.unit() * 25.0 - 2.0)
                                                 : randomFloat(random));
        default:
            return {};
    }
}

// A message as the plotter's audio half sends it (two floats), or any bytes of 0 to 64.
GuiStep randomMessage(Random& random) {
    GuiStep step;
    step.kind = GuiStep::Kind::message;
    const int32_t ids[] = {1, -1, std::numeric_limits<int32_t>::min(), 0x7FFF};
    // Most messages use id 0, the others an id that looks unusual, including negative ones.
    step.pinId = random.chance(0.7) ? 0 : random.pick(ids);
    const uint32_t roll = random.below(10);
    // 30 % are two floats between -2 and 2, 30 % two arbitrary floats, and 40 % up to 64 random
    // bytes, where a length of 0 is possible.
    if (roll < 3) {
        step.bytes = pointBytes({static_cast<float>(random.unit() * 4.0 - 2.0),
                                 static_cast<float>(random.unit() * 4.0 - 2.0)});
    } else if (roll < 6) {
        step.bytes = pointBytes({randomFloat(random), randomFloat(random)});
    } else {
        step.bytes.resize(random.between(0, 64));
        for (unsigned char& byte : step.bytes) byte = static_cast<unsigned char>(random.next());
    }
    return step;
}

GuiStep setStep(const GuiInstance::Pin& pin, std::vector<unsigned char> bytes,
                GuiStep::Kind kind = GuiStep::Kind::set) {
    GuiStep step;
    step.kind = kind;
    step.pinId = pin.id;
    // Kept only so that describeGuiScript can show the bytes properly; apply does not look at it.
    step.dataType = pin.dataType;
    step.bytes = std::move(bytes);
    return step;
}

GuiStep messageStep(int32_t id, std::vector<unsigned char> bytes) {
    GuiStep step;
    step.kind = GuiStep::Kind::message;
    step.pinId = id;
    step.bytes = std::move(bytes);
    return step;
}

GuiStep placeStep(const mp_gui::Rect& rect) {
    GuiStep step;
    step.kind = GuiStep::Kind::place;
    step.rect = rect;
    return step;
}

// The audio half over a random scenario long enough for a few oscilloscope frames (a frame is a
// thirtieth of a second) and plotter periods.
GuiStep audioStep(uint64_t seed, const std::wstring& identifier, int32_t round,
                  const PinProbe& probe) {
    GuiStep step;
    step.kind = GuiStep::Kind::audio;
    // An index this high falls into the random branch of generateScenario and stays apart from the
    // low ones that validateAudio starts with.
    step.audio = generateScenario(seed, identifier, 100000 + round, probe);
    // One instance is enough, since here its output feeds the graphical half and is not compared.
    step.audio.copies = 1;
    // A tenth of a second: 4800 samples at 48000 Hz, or three frames of a thirtieth each. Where
    // this makes the run longer, the added part has no events and the inputs keep their last
    // signals.
    const auto frames = static_cast<int64_t>(step.audio.sampleRate * 0.1f);
    step.audio.length = std::clamp<int64_t>(frames, step.audio.length, 40000);
    return step;
}

// Round 0 takes every layout in turn, each with the frames, texts and messages that matter at
// small sizes; every round then does random steps, with one run of the audio half among them.
std::vector<GuiStep> generateGuiScript(uint64_t seed, const std::wstring& identifier, int32_t round,
                                       const GuiPins& pins, bool audioPart, const PinProbe& probe) {
    // The round enters the seed, so each round can be rebuilt by itself without playing the
    // earlier ones.
    Random random(
        mix(seed ^ (mix(hashText(identifier) ^ 0x6D1ull) + static_cast<uint64_t>(round))));
    std::vector<GuiStep> steps;
    // The fixed part holds no random draws. It sends blobs of no bytes, one point, a far-off
    // point, 5 bytes, two points and one and a half points, once for every layout.
    if (round == 0) {
        for (const mp_gui::Rect& rect : kGuiRects) {
            if (pins.draws) steps.push_back(placeStep(rect));
            for (const GuiInstance::Pin& pin : pins.pins) {
                if (pin.dataType == mp::kTypeBlob) {
                    steps.push_back(setStep(pin, {}));
                    steps.push_back(setStep(pin, pointBytes({0.0f, 0.0f})));
                    steps.push_back(setStep(pin, pointBytes({1e30f, -1e30f})));
                    steps.push_back(setStep(pin, {1, 2, 3, 4, 5}));
                    steps.push_back(setStep(pin, pointBytes({-1.0f, 1.0f, 1.0f, -1.0f})));
                    steps.push_back(setStep(pin, {0, 0, 0, 0, 0, 0, 0, 0, 9, 9, 9, 9}));
                } else if (pin.dataType == mp::kTypeText) {
                    steps.push_back(setStep(pin, textBytes(L"#zz")));
                    steps.push_back(setStep(pin, textBytes(L"")));
                }
            }
            // Payloads of 0, 1, 7, 8 and 64 bytes, so sizes below, at and above two floats all
            // occur. The last one is all 0xFF, which reads as NaN.
            steps.push_back(messageStep(0, {}));
            steps.push_back(messageStep(0, {7}));
            steps.push_back(messageStep(0, {1, 2, 3, 4, 5, 6, 7}));
            steps.push_back(messageStep(0, pointBytes({1e30f, -1e30f})));
            steps.push_back(messageStep(0, pointBytes({-1.0f, 1.0f})));
            steps.push_back(messageStep(0, std::vector<unsigned char>(64, 0xFF)));
        }
    }
    const int64_t count = random.between(40, 120);
    // Without an audio half the position is -1, which the loop never reaches. With one, the audio
    // step is inserted before the step drawn at that position, so it comes on top of count.
    const int64_t audioAt = audioPart ? random.between(0, count - 1) : -1;
    for (int64_t i = 0; i < count; ++i) {
        if (i == audioAt) steps.push_back(audioStep(seed, identifier, round, probe));
        const uint32_t roll = random.below(100);
        // With pins present, rolls below 60 go to a pin: 45 set it, 10 store and 5 signal. Rolls
        // 60 to 87 send a message and 88 to 99 move the half, or send a message if it does not
        // draw. Without pins the lower rolls become messages too.
        if (pins.pins.empty() || roll >= 60) {
            if (roll >= 88 && pins.draws) {
                mp_gui::Rect rect = random.pick(kGuiRects);
                if (random.chance(0.5)) {
                    // Sizes of up to 600 x 400 go beyond the view of 400 x 300, so clipped layouts
                    // are covered as well.
                    rect = {0.0f, 0.0f, static_cast<float>(random.between(1, 600)),
                            static_cast<float>(random.between(1, 400))};
                }
                steps.push_back(placeStep(rect));
            } else {
                steps.push_back(randomMessage(random));
            }
            continue;
        }
        const GuiInstance::Pin& pin =
            pins.pins[random.below(static_cast<uint32_t>(pins.pins.size()))];
        if (roll < 45) {
            steps.push_back(setStep(pin, guiValueBytes(random, pin.dataType)));
        } else if (roll < 55) {
            steps.push_back(
                setStep(pin, guiValueBytes(random, pin.dataType), GuiStep::Kind::store));
        } else {
            steps.push_back(setStep(pin, {}, GuiStep::Kind::signal));
        }
    }
    return steps;
}

// Reads the count by adding a reference and dropping it again, so the object is left as it was. A
// result of 1 means that only the owner still holds it.
int32_t referencesOf(mp::IMpUnknown* object) {
    object->addReference();
    return object->releaseReference();
}

// One graphical half through a script, with a view to draw into; Fault.time is the step at
// which the fault showed (-1 while starting, the step count once the half is gone).
class GuiRun {
public:
    GuiRun(const ModuleLibrary& library, const std::wstring& identifier)
        : library_(library), identifier_(identifier) {}

    std::optional<Fault> run(const std::vector<GuiStep>& steps) {
        // Made before the graphical half and still alive after it, so the checks below can see
        // what the half left behind.
        CairoDrawing view(kViewWidth, kViewHeight);
        std::optional<Fault> fault;
        try {
            fault = runSteps(view, steps);
        } catch (const HostError& e) {
            // step_ is a member so that it is still known here, after the exception has left
            // runSteps.
            fault = Fault{"exception", e.what(), step_};
        }
        if (fault) return fault;
        // One past the last step: it marks faults that show only once the half is gone, and
        // GuiShrinker then cuts nothing off the end.
        const auto end = static_cast<int64_t>(steps.size());
        if (view.liveObjects() != 0) {
            return Fault{"drawing objects not released",
                         std::to_string(view.liveObjects()) +
                             " drawing object(s) still alive after the half was destroyed",
                         end};
        }
        // The view itself holds one reference. Any more belong to the half, which should have
        // returned them when it was destroyed.
        if (referencesOf(view.factory()) != 1) {
            return Fault{"drawing reference kept",
                         "the drawing factory holds " +
                             std::to_string(referencesOf(view.factory()) - 1) +
                             " reference(s) of the destroyed half",
                         end};
        }
        return std::nullopt;
    }

private:
    std::optional<Fault> runSteps(CairoDrawing& view, const std::vector<GuiStep>& steps) {
        // Faults while creating, starting or first drawing are reported with -1, as they belong to
        // no step.
        step_ = -1;
        // A local object, so the half is destroyed when this function returns, including the
        // return after a fault, and before run looks at the view.
        auto gui = GuiInstance::create(library_, identifier_, view.factory());
        const GuiDescription description = guiDescription(identifier_);
        gui->start(kGuiRects[0], description.initialValues);
        if (auto fault = draw(*gui, view)) return fault;
        for (const GuiStep& step : steps) {
            // Counted up before the step is applied, so a fault in the first one carries 0, the
            // number describeGuiScript prints for it.
            ++step_;
            if (auto fault = apply(step, *gui, view, description)) return fault;
            if (auto fault = draw(*gui, view)) return fault;
        }
        return std::nullopt;
    }

    std::optional<Fault> apply(const GuiStep& step, GuiInstance& gui, CairoDrawing& view,
                               const GuiDescription& description) {
        switch (step.kind) {
            case GuiStep::Kind::place:
                // A half that does not draw has no layout and is not placed; its scripts contain
                // no such step either.
                if (gui.draws()) gui.placeInRect(step.rect);
                break;
            case GuiStep::Kind::set:
                gui.setPin(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::store:
                gui.storePin(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::signal:
                gui.signalPin(step.pinId);
                break;
            case GuiStep::Kind::message:
                gui.deliverMessage(step.pinId, step.bytes);
                break;
            case GuiStep::Kind::audio:
                return runAudio(step.audio, gui, view, description);
        }
        return std::nullopt;
    }

    // The audio half's values and messages reach the graphical half block by block, and each
    // that asks for a redraw gets one.
    std::optional<Fault> runAudio(const Scenario& scenario, GuiInstance& gui, CairoDrawing& view,
                                  const GuiDescription& description) {
        // Each audio step has its own pool, so its shared tables do not depend on the steps before
        // it.
        SharedMemoryPool pool;
        std::unique_ptr<ScenarioRun> run;
        try {
            run = std::make_unique<ScenarioRun>(library_, identifier_, scenario, pool);
        } catch (const HostError& e) {
            return Fault{"create/open failed", std::string("audio half: ") + e.what(), step_};
        }
        // Number of deliveries already handed on. It lives outside the hook because the instance's
        // list keeps growing from block to block.
        size_t seen = 0;
        // Tells afterwards whose fault it was, that of a draw inside the hook or one found by the
        // audio checks.
        bool drawingFault = false;
        std::optional<Fault> fault = run->run([&](HostedInstance& audio) -> std::optional<Fault> {
            const std::vector<Delivery>& deliveries = audio.deliveries();
            for (; seen < deliveries.size(); ++seen) {
                // Each delivery is offered to the graphical half in order; a draw follows only if
                // it was passed on and the half draws and wants to be redrawn.
                if (forwardToGui(deliveries[seen], description, gui) && gui.draws() &&
                    gui.redrawRequested()) {
                    if (auto drawFault = draw(gui, view)) {
                        drawingFault = true;
                        return drawFault;
                    }
                }
            }
            return std::nullopt;
        });
        if (!fault) return std::nullopt;
        if (!drawingFault) {
            // The prefix keeps the two halves apart, as both can report an "exception", and the
            // shrinker goes by this name.
            fault->check = "audio half: " + fault->check;
            fault->detail +=
                " (in the block starting at sample " + std::to_string(fault->time) + ")";
        }
        // The audio run counts in samples, but the scripts count in steps. So the sample has to go
        // into the detail first, and the time then becomes the number of this step.
        fault->time = step_;
        return fault;
    }

    std::optional<Fault> draw(GuiInstance& gui, CairoDrawing& view) {
        if (!gui.draws()) return std::nullopt;
        // Each draw begins on an empty view, so nothing from the draw before can hide what is
        // missing.
        view.clearView();
        const int32_t code = gui.draw(view.drawingHost());
        if (code != mp::kOk) {
            return Fault{"drawDisplay failed", "it answered " + std::to_string(code), step_};
        }
        // The context belongs to the host and is lent for one draw only. A half that queried it
        // must have released it by the time it returns.
        if (referencesOf(view.drawingHost()) != 1) {
            return Fault{"drawing reference kept",
                         "the drawing context handed to drawDisplay is still referenced after "
                         "the draw",
                         step_};
        }
        // Some objects may be kept from draw to draw, so only more than kKeptDrawingObjects counts
        // as a fault here. Once the half is destroyed, run demands zero.
        if (view.liveObjects() > kKeptDrawingObjects) {
            return Fault{
                "drawing objects not released",
                std::to_string(view.liveObjects()) + " drawing objects alive between draws", step_};
        }
        return std::nullopt;
    }

    const ModuleLibrary& library_;
    const std::wstring& identifier_;
    int64_t step_ = -1;
};

// Removes steps while the same check still fails, then everything after the failing step.
class GuiShrinker {
public:
    using Attempt = std::function<std::optional<Fault>(const std::vector<GuiStep>&)>;

    GuiShrinker(Attempt attempt, std::string check)
        : attempt_(std::move(attempt)), check_(std::move(check)) {}

    std::vector<GuiStep> shrink(std::vector<GuiStep> steps, Fault& fault) {
        // The cheapest step comes first: if everything after the failing step can go, all later
        // attempts run faster.
        cutAfter(steps, fault);
        for (size_t chunk = std::max<size_t>(steps.size() / 2, 1); chunk >= 1; chunk /= 2) {
            for (size_t start = 0; start < steps.size() && budget_ > 0;) {
                std::vector<GuiStep> candidate = steps;
                const size_t end = std::min(start + chunk, candidate.size());
                candidate.erase(candidate.begin() + static_cast<std::ptrdiff_t>(start),
                                candidate.begin() + static_cast<std::ptrdiff_t>(end));
                // Removing a step moves the later ones forward, so the failing step has a new
                // number afterwards; keeps takes it from the candidate's own fault.
                if (keeps(candidate, fault)) {
                    steps = std::move(candidate);
                    cutAfter(steps, fault);
                } else {
                    // Only a failed removal moves on; after a successful one, start already points
                    // at the steps that followed.
                    start += chunk;
                }
            }
            if (chunk == 1) break;
        }
        return steps;
    }

private:
    bool keeps(const std::vector<GuiStep>& candidate, Fault& fault) {
        // Works like Shrinker's, with a budget of 300 attempts: once it is used up, nothing
        // smaller is accepted and the present script is the result.
        if (budget_ <= 0) return false;
        --budget_;
        std::optional<Fault> result = attempt_(candidate);
        if (!result || result->check != check_) return false;
        fault = *result;
        return true;
    }

    void cutAfter(std::vector<GuiStep>& steps, Fault& fault) {
        // With a fault at step 7 of 50, steps 0 to 7 remain. Nothing is cut for -1, a fault before
        // the first step, nor for a fault at the last step or after the half is gone.
        if (fault.time < 0 || fault.time + 1 >= static_cast<int64_t>(steps.size())) return;
        std::vector<GuiStep> candidate(steps.begin(), steps.begin() + fault.time + 1);
        if (keeps(candidate, fault)) steps = std::move(candidate);
    }

    Attempt attempt_;
    std::string check_;
    int32_t budget_ = 300;
};

std::string rectText(const mp_gui::Rect& rect) {
    char text[96];
    std::snprintf(text, sizeof text, "{%g, %g, %g, %g}", static_cast<double>(rect.left),
                  static_cast<double>(rect.top), static_cast<double>(rect.right),
                  static_cast<double>(rect.bottom));
    return text;
}

std::string describeGuiBytes(int32_t dataType, const std::vector<unsigned char>& bytes) {
    // Types other than blobs share the text form used for audio scenarios, so a value looks the
    // same in both reports.
    if (dataType != mp::kTypeBlob) {
        ScenarioEvent event;
        event.dataType = dataType;
        event.bytes = bytes;
        return describeValue(event);
    }
    std::string text = std::to_string(bytes.size()) + " bytes";
    // Blobs are read as points of two floats. A size that does not divide by 8 is shown as plain
    // bytes, which makes the broken length visible.
    if (bytes.size() % 8 != 0) return text + ", not whole points [" + hexBytes(bytes) + "]";
    text += " = " + std::to_string(bytes.size() / 8) + " points";
    // At most three points are written out: 40 bytes are announced as 5 points, of which three
    // appear, followed by an ellipsis.
    for (size_t i = 0; i + 8 <= bytes.size() && i < 24; i += 8) {
        float x = 0.0f;
        float y = 0.0f;
        std::memcpy(&x, bytes.data() + i, 4);
        std::memcpy(&y, bytes.data() + i + 4, 4);
        char point[64];
        std::snprintf(point, sizeof point, "%s(%.9g, %.9g)", i == 0 ? ": " : ", ",
                      static_cast<double>(x), static_cast<double>(y));
        text += point;
    }
    if (bytes.size() > 24) text += " …";
    return text;
}

std::string describeGuiScript(const std::vector<GuiStep>& steps, bool draws) {
    std::ostringstream out;
    out << "start: every pin set (the host's initial values, else 0, false or empty) and "
           "signalled once in id order"
        << (draws ? ", placed in " + rectText(kGuiRects[0]) + " and drawn on a view of " +
                        std::to_string(kViewWidth) + "x" + std::to_string(kViewHeight)
                  : std::string())
        << "\n  then " << steps.size() << " steps" << (draws ? ", each followed by a draw" : "")
        << ":\n";
    // The numbers start at 0, like the step number in a fault, so "at step 7" can be looked up
    // directly.
    for (size_t i = 0; i < steps.size(); ++i) {
        const GuiStep& s = steps[i];
        out << "    " << i << ". ";
        switch (s.kind) {
            case GuiStep::Kind::place:
                out << "placed in " << rectText(s.rect);
                break;
            case GuiStep::Kind::set:
                out << pinText(s.pinId) << " (" << typeName(s.dataType)
                    << ") set and signalled: " << describeGuiBytes(s.dataType, s.bytes);
                break;
            case GuiStep::Kind::store:
                out << pinText(s.pinId) << " (" << typeName(s.dataType)
                    << ") set without a signal: " << describeGuiBytes(s.dataType, s.bytes);
                break;
            case GuiStep::Kind::signal:
                out << pinText(s.pinId) << " signalled";
                break;
            case GuiStep::Kind::message:
                out << "message " << s.pinId << " from the audio half: " << s.bytes.size()
                    << " bytes [" << hexBytes(s.bytes) << "]";
                break;
            case GuiStep::Kind::audio: {
                out << "the audio half runs; its linked values and messages are handed on "
                       "(with a draw after each that asks for one):\n      ";
                std::string scenario = describeScenario(s.audio);
                // Indents the lines of the nested scenario under its step by inserting spaces
                // after each newline, except one at the very end. The search goes on behind the
                // newline just handled, so none is treated twice.
                for (size_t at = scenario.find('\n');
                     at != std::string::npos && at + 1 < scenario.size();
                     at = scenario.find('\n', at + 1)) {
                    scenario.insert(at + 1, "      ");
                }
                while (!scenario.empty() && scenario.back() == '\n') scenario.pop_back();
                out << scenario;
                break;
            }
        }
        out << "\n";
    }
    return out.str();
}

}  // namespace

ModuleExceptions exceptionsFor(const std::wstring& identifier) {
    for (const ExceptionEntry& entry : kExceptions) {
        if (identifier == entry.identifier) return entry.exceptions;
    }
    return {};
}

// Turns a failed creation into a fault, so callers need to handle only one kind of answer. Each
// call makes new instances, while the shared memory is the caller's and may already hold tables.
std::optional<Fault> runScenario(const ModuleLibrary& library, const std::wstring& identifier,
                                 const Scenario& scenario, SharedMemoryPool& sharedMemory) {
    std::unique_ptr<ScenarioRun> run;
    try {
        run = std::make_unique<ScenarioRun>(library, identifier, scenario, sharedMemory);
    } catch (const HostError& e) {
        return Fault{"create/open failed", e.what()};
    }
    return run->run();
}

std::string describeScenario(const Scenario& s) {
    std::ostringstream out;
    char rate[32];
    // Nine digits reproduce the float exactly, which matters for fractional rates.
    std::snprintf(rate, sizeof rate, "%.9g", static_cast<double>(s.sampleRate));
    out << "rate " << rate << " Hz, block size " << s.blockSize << ", blocks of ";
    if (s.blockLengths.empty()) {
        out << "full length";
    } else {
        for (size_t i = 0; i < s.blockLengths.size(); ++i)
            out << (i ? " " : "") << s.blockLengths[i];
        out << " samples in turn";
    }
    out << ", " << s.copies << " instances, " << s.length << " samples";
    char seed[32];
    // All 16 digits of the noise seed, as it is needed to compute the input samples again.
    std::snprintf(seed, sizeof seed, "%016" PRIX64, s.seed);
    out << ", input noise seed " << seed << "\n";
    if (!s.extraPins.empty()) {
        out << "  extra host pins:";
        for (const PinDescription& pin : s.extraPins) {
            out << " " << (pin.direction == mp::kDirectionIn ? "in" : "out") << "/"
                << typeName(pin.dataType);
        }
        out << "\n";
    }
    out << "  " << s.events.size() << " events:\n";
    for (const ScenarioEvent& e : s.events) {
        out << "    @" << e.time << " ";
        switch (e.kind) {
            case ScenarioEvent::Kind::value:
                out << "value " << pinText(e.pinId) << " (" << typeName(e.dataType)
                    << "): " << describeValue(e);
                break;
            case ScenarioEvent::Kind::midi:
                // MIDI is shown up to 64 bytes instead of 24, so the messages from randomMidi fit
                // in full.
                out << "MIDI " << pinText(e.pinId) << ": [" << hexBytes(e.bytes, 64) << "]";
                break;
            case ScenarioEvent::Kind::runStart:
                out << "run start";
                break;
            case ScenarioEvent::Kind::guiMessage:
                out << "message " << e.pinId << " from the graphical half: [" << hexBytes(e.bytes)
                    << "]";
                break;
            case ScenarioEvent::Kind::input:
                out << "audio input " << pinText(e.pinId) << " "
                    << (e.streaming ? "streaming " : "static ") << signalName(e.signal);
                // Only these two signals use the level; for the others it has no meaning and is
                // left out.
                if (e.signal == ScenarioEvent::Signal::constant ||
                    e.signal == ScenarioEvent::Signal::noise) {
                    out << " " << floatText(e.level);
                }
                break;
        }
        out << "\n";
    }
    return out.str();
}

Validator::Validator(const ModuleLibrary& library, ValidatorOptions options)
    : library_(library), options_(options) {}

ValidationResult Validator::validate(const std::wstring& identifier) {
    ValidationResult result;
    result.identifier = identifier;
    bool known = false;
    bool audio = false;
    bool graphical = false;
    // Finds the name among the registered identifiers and notes which halves it has. A name that
    // is not there is reported as a fault without loading anything more.
    for (const auto& entry : library_.identifiers()) {
        if (entry.name != identifier) continue;
        known = true;
        for (int32_t kind : entry.partKinds) {
            if (kind == mp::kPartAudio) audio = true;
            if (kind == mp::kPartGui) graphical = true;
        }
    }
    if (!known) {
        result.passed = false;
        result.fault = {"unknown identifier", "the module file registers no such identifier"};
        return result;
    }
    if (audio) {
        validateAudio(identifier, result);
        // A fault in the audio half ends the validation. The graphical scripts run that half too,
        // so they would mostly meet the same fault again.
        if (!result.passed) return result;
    }
    if (graphical) validateGraphical(identifier, audio, result);
    return result;
}

// Has two phases. First everything runs once, in one child process if isolate is set, until the
// first fault. Then the failing scenario is rebuilt from its index and shrunk. Index 0 stands for
// the lifecycle checks, scenarios start at 1, and -1 means that no single scenario is to blame.
void Validator::validateAudio(const std::wstring& identifier, ValidationResult& result) {
    if (!allocations::available()) {
        result.notes.push_back(
            "allocations not counted: this executable lacks the counting allocator");
    }

    const uint64_t seed = options_.seed;
    // Time is counted as audio at 48000 samples a second: 2 seconds give 96000 samples. It is no
    // measure of real time, so the same options run the same scenarios on a fast and on a slow
    // machine.
    const int64_t budget = static_cast<int64_t>(options_.seconds * 48000.0);
    const ModuleLibrary& library = library_;
    constexpr int32_t kAlwaysRun = 12;  // the side-by-side run and the pass over block sizes

    // Runs everything, reporting through the callbacks; returns normally also after a fault.
    auto runAll = [&](const std::function<void(int32_t)>& started,
                      const std::function<void(int32_t, const Fault&)>& failed,
                      const std::function<void(int32_t, int64_t)>& finished) {
        SharedMemoryPool pool;
        // Announced before the work begins. If the process dies, the last number announced is the
        // one to blame.
        started(0);
        if (auto fault = checkLifecycle(library, identifier, seed, pool)) {
            failed(0, *fault);
            return;
        }
        // Probes in this process: with isolate on, runAll is already inside a child.
        PinProbe probe = [&](float rate, int32_t blockSize,
                             const std::vector<PinDescription>& extra) {
            return probeDirectly(library, identifier, rate, blockSize, extra);
        };
        int64_t samples = 0;
        int32_t index = 1;
        // Indexes 1 to 11 run whatever the budget is; after them scenarios go on until their
        // lengths add up to the budget. A single scenario may overshoot it.
        for (; index < kAlwaysRun || samples < budget; ++index) {
            started(index);
            Scenario scenario;
            try {
                scenario = generateScenario(seed, identifier, index, probe);
            } catch (const HostError& e) {
                failed(index, Fault{"create/open failed", e.what()});
                return;
            }
            // The pool is shared by all scenarios, so tables stay alive between them. A fault that
            // needs such a left-over table may not show again while shrinking, where each attempt
            // has a fresh pool.
            if (auto fault = runScenario(library, identifier, scenario, pool)) {
                failed(index, *fault);
                return;
            }
            samples += scenario.length;
        }
        // The symbol is weak and null without LeakSanitizer. The check is made only in a child,
        // where nothing else of the program follows. The leak is reported with -1, because it
        // cannot be tied to one scenario.
        if (__lsan_do_recoverable_leak_check != nullptr && options_.isolate &&
            __lsan_do_recoverable_leak_check() != 0) {
            failed(-1, Fault{"memory leak", "LeakSanitizer's report is above"});
            return;
        }
        // index is one past the last scenario here, so with the lifecycle checks as number 0 it is
        // the number of parts that ran.
        finished(index, samples);
    };

    int32_t faultIndex = -1;
    bool crashed = false;
    if (options_.isolate) {
        ChildOutcome outcome = runInChild(
            [&](int fd) {
                runAll(
                    [&](int32_t index) { writeAll(fd, "start " + std::to_string(index) + "\n"); },
                    [&](int32_t index, const Fault& fault) {
                        writeAll(fd,
                                 "fault " + std::to_string(index) + "\t" + faultLine(fault) + "\n");
                    },
                    [&](int32_t count, int64_t samples) {
                        writeAll(fd, "done " + std::to_string(count) + " " +
                                         std::to_string(samples) + "\n");
                    });
            },
            false);
        std::istringstream lines(outcome.output);
        std::string line;
        int32_t lastStarted = -1;
        bool done = false;
        while (std::getline(lines, line)) {
            if (line.rfind("start ", 0) == 0) {
                lastStarted = std::stoi(line.substr(6));
            } else if (line.rfind("fault ", 0) == 0) {
                // The first tab ends the index; what follows is the fault as faultLine wrote it.
                // "fault 5", tab, "instances differ" and so on gives index 5.
                const size_t tab = line.find('\t');
                faultIndex = std::stoi(line.substr(6, tab - 6));
                result.fault = parseFault(line.substr(tab + 1));
                result.passed = false;
            } else if (line.rfind("done ", 0) == 0) {
                std::istringstream numbers(line.substr(5));
                numbers >> result.scenarios >> result.samples;
                done = true;
            }
        }
        // No fault was reported, but the run did not reach its end or the process ended badly, as
        // after a signal or a sanitizer's exit. The scenario announced last takes the blame.
        if (result.passed && (!done || !outcome.clean)) {
            result.passed = false;
            crashed = true;
            faultIndex = lastStarted;
            result.fault = {"crash",
                            "the run " + (outcome.description.empty() ? std::string("ended early")
                                                                      : outcome.description)};
        }
    } else {
        // Without isolation the callbacks fill in the result directly. A crash of the module then
        // takes this program with it, so the shrinking of crashes applies to isolated runs only.
        runAll([](int32_t) {},
               [&](int32_t index, const Fault& fault) {
                   faultIndex = index;
                   result.fault = fault;
                   result.passed = false;
               },
               [&](int32_t count, int64_t samples) {
                   result.scenarios = count;
                   result.samples = samples;
               });
    }
    result.scenarioIndex = faultIndex;
    // Below 1 there is no scenario to rebuild: 0 is the lifecycle, which describes its own cycle,
    // and -1 a leak or an unknown place.
    if (result.passed || faultIndex < 1) return;

    // Shrink the failing scenario to the smallest one that fails the same way.
    PinProbe probe = [&](float rate, int32_t blockSize, const std::vector<PinDescription>& extra) {
        // Listing the pins creates an instance, which may itself be what crashes, so with
        // isolation it happens in a child and the pins come back as text.
        if (!options_.isolate) return probeDirectly(library, identifier, rate, blockSize, extra);
        ChildOutcome outcome = runInChild(
            [&](int fd) {
                try {
                    writeAll(fd,
                             serialise(probeDirectly(library, identifier, rate, blockSize, extra)));
                } catch (const HostError&) {
                    // Any status other than 0 marks the outcome as failed; the parent then throws
                    // in its own process.
                    _exit(3);
                }
            },
            true);
        if (!outcome.clean) throw HostError("the module fails while its pins are listed");
        return parsePinMap(outcome.output);
    };
    Scenario scenario;
    try {
        // The same seed, identifier and index give the scenario that failed, provided the module
        // binds the same pins as before.
        scenario = generateScenario(seed, identifier, faultIndex, probe);
    } catch (const HostError& e) {
        result.reproduction = std::string("(not shrunk: ") + e.what() + ")\n";
        return;
    }
    // A new pool for each candidate, so no attempt depends on the ones before it.
    Shrinker::Attempt attempt = [&](const Scenario& candidate) -> std::optional<Fault> {
        if (!options_.isolate) {
            SharedMemoryPool pool;
            return runScenario(library, identifier, candidate, pool);
        }
        return checkInChild(
            [&] {
                SharedMemoryPool pool;
                return runScenario(library, identifier, candidate, pool);
            },
            "the run");
    };
    // A copy, since shrink overwrites it with each smaller failure. The name of the check to look
    // for is still taken from the result.
    Fault fault = result.fault;
    Scenario smallest = Shrinker(attempt, result.fault.check).shrink(scenario, fault);
    // The fault from the smallest scenario fits the reproduction that is printed. For a crash the
    // first description is kept.
    if (!crashed) result.fault = fault;
    result.reproduction = describeScenario(smallest);
    if (crashed && options_.isolate) {
        // Once more where its report can be seen.
        if (options_.progress != nullptr) {
            *options_.progress << "the smallest reproduction, run again for its report:\n";
        }
        // Not quiet this time, so a sanitizer's report reaches the user. The outcome is not needed
        // any more.
        runInChild(
            [&](int) {
                SharedMemoryPool pool;
                runScenario(library, identifier, smallest, pool);
            },
            false);
    }
}

// Proceeds like validateAudio, with rounds of scripted steps instead of scenarios. Here a fault's
// time is a step number, so it is moved into the detail and set to -1 before returning; format
// would otherwise print it as a sample.
void Validator::validateGraphical(const std::wstring& identifier, bool audio,
                                  ValidationResult& result) {
    const uint64_t seed = options_.seed;
    const ModuleLibrary& library = library_;
    // Round 0 takes every layout in turn; the others are random, a few more per second of budget.
    const int32_t rounds = 2 + static_cast<int32_t>(std::min(options_.seconds, 100.0) * 4.0);
    PinProbe audioProbe = [&](float rate, int32_t blockSize,
                              const std::vector<PinDescription>& extra) {
        return probeDirectly(library, identifier, rate, blockSize, extra);
    };

    auto runAll = [&](const std::function<void(int32_t)>& started,
                      const std::function<void(int32_t, const Fault&)>& failed,
                      const std::function<void(int32_t, int64_t)>& finished) {
        GuiPins pins;
        // Marks the listing of the pins. A crash there leaves -1 as the last number started, and
        // no attempt is made to shrink it.
        started(-1);
        try {
            pins = probeGuiDirectly(library, identifier);
        } catch (const HostError& e) {
            failed(-1, Fault{"create failed", e.what()});
            return;
        }
        int64_t steps = 0;
        for (int32_t round = 0; round < rounds; ++round) {
            started(round);
            std::vector<GuiStep> script;
            try {
                script = generateGuiScript(seed, identifier, round, pins, audio, audioProbe);
            } catch (const HostError& e) {
                failed(round, Fault{"create/open failed", e.what()});
                return;
            }
            if (auto fault = GuiRun(library, identifier).run(script)) {
                failed(round, *fault);
                return;
            }
            // Counts the steps of finished scripts only, for the summary line.
            steps += static_cast<int64_t>(script.size());
        }
        if (__lsan_do_recoverable_leak_check != nullptr && options_.isolate &&
            __lsan_do_recoverable_leak_check() != 0) {
            failed(-1, Fault{"memory leak", "LeakSanitizer's report is above"});
            return;
        }
        finished(rounds, steps);
    };

    int32_t faultRound = -1;
    bool crashed = false;
    // The one place that records a graphical fault, used for faults from the child, for crashes
    // and for runs without isolation. The flag tells format that the index is a round and not a
    // scenario.
    auto fail = [&](int32_t round, const Fault& fault) {
        faultRound = round;
        result.fault = fault;
        result.passed = false;
        result.graphicalFault = true;
    };
    if (options_.isolate) {
        ChildOutcome outcome = runInChild(
            [&](int fd) {
                runAll(
                    [&](int32_t round) { writeAll(fd, "start " + std::to_string(round) + "\n"); },
                    [&](int32_t round, const Fault& fault) {
                        writeAll(fd,
                                 "fault " + std::to_string(round) + "\t" + faultLine(fault) + "\n");
                    },
                    [&](int32_t count, int64_t steps) {
                        writeAll(fd, "done " + std::to_string(count) + " " + std::to_string(steps) +
                                         "\n");
                    });
            },
            false);
        std::istringstream lines(outcome.output);
        std::string line;
        int32_t lastStarted = -1;
        bool done = false;
        while (std::getline(lines, line)) {
            if (line.rfind("start ", 0) == 0) {
                lastStarted = std::stoi(line.substr(6));
            } else if (line.rfind("fault ", 0) == 0) {
                const size_t tab = line.find('\t');
                // The line has the same form as in validateAudio, with the round in place of the
                // scenario's index.
                fail(std::stoi(line.substr(6, tab - 6)), parseFault(line.substr(tab + 1)));
            } else if (line.rfind("done ", 0) == 0) {
                std::istringstream numbers(line.substr(5));
                numbers >> result.guiRounds >> result.guiSteps;
                done = true;
            }
        }
        // Only if no fault line came: a reported fault is more exact than the fact that the child
        // ended badly.
        if (result.passed && (!done || !outcome.clean)) {
            crashed = true;
            fail(lastStarted,
                 Fault{"crash", "the graphical half's run " + (outcome.description.empty()
                                                                   ? std::string("ended early")
                                                                   : outcome.description)});
        }
    } else {
        runAll([](int32_t) {}, fail,
               [&](int32_t count, int64_t steps) {
                   result.guiRounds = count;
                   result.guiSteps = steps;
               });
    }
    result.scenarioIndex = faultRound;
    // Nothing to shrink after success, nor for faults outside the rounds, such as a failed
    // creation or a leak.
    if (result.passed || faultRound < 0) {
        result.fault.time = -1;
        return;
    }

    // Shrink the failing round to the fewest steps that fail the same way.
    PinProbe probe = audioProbe;
    GuiPins pins;
    try {
        // Both the audio pins and the graphical pins are listed in children here, because the
        // module has already failed once and may do so again while being created.
        if (options_.isolate) {
            probe = [&](float rate, int32_t blockSize, const std::vector<PinDescription>& extra) {
                ChildOutcome outcome = runInChild(
                    [&](int fd) {
                        try {
                            writeAll(fd, serialise(probeDirectly(library, identifier, rate,
                                                                 blockSize, extra)));
                        } catch (const HostError&) {
                            _exit(3);
                        }
                    },
                    true);
                if (!outcome.clean) throw HostError("the module fails while its pins are listed");
                return parsePinMap(outcome.output);
            };
            ChildOutcome outcome = runInChild(
                [&](int fd) {
                    try {
                        writeAll(fd, serialise(probeGuiDirectly(library, identifier)));
                    } catch (const HostError&) {
                        _exit(3);
                    }
                },
                true);
            if (!outcome.clean) throw HostError("the graphical half fails while it is created");
            pins = parseGuiPins(outcome.output);
        } else {
            // Without isolation the plain probe set above stays in use, and the graphical pins are
            // read in this process.
            pins = probeGuiDirectly(library, identifier);
        }
    } catch (const HostError& e) {
        result.reproduction = std::string("(not shrunk: ") + e.what() + ")\n";
        result.fault.time = -1;
        return;
    }
    // The same round and the same pins give the script that failed. draws matters too, as it
    // decides whether layout steps are drawn.
    const std::vector<GuiStep> script =
        generateGuiScript(seed, identifier, faultRound, pins, audio, probe);
    GuiShrinker::Attempt attempt =
        [&](const std::vector<GuiStep>& candidate) -> std::optional<Fault> {
        // Each attempt creates a new graphical half and a new view, so the candidates do not
        // influence each other.
        if (!options_.isolate) return GuiRun(library, identifier).run(candidate);
        return checkInChild([&] { return GuiRun(library, identifier).run(candidate); },
                            "the graphical half's run");
    };
    Fault fault = result.fault;
    // The starting fault also supplies the step number from which the first cut is made.
    const std::vector<GuiStep> smallest =
        GuiShrinker(attempt, result.fault.check).shrink(script, fault);
    if (!crashed) result.fault = fault;
    // Only a number that belongs to a step of the smallest script is mentioned: neither -1 for the
    // start nor the step count used after the half is destroyed.
    if (fault.time >= 0 && fault.time < static_cast<int64_t>(smallest.size())) {
        result.fault.detail += " (at step " + std::to_string(fault.time) + ")";
    }
    result.fault.time = -1;
    result.reproduction = describeGuiScript(smallest, pins.draws);
    if (crashed && options_.isolate) {
        if (options_.progress != nullptr) {
            *options_.progress << "the smallest reproduction, run again for its report:\n";
        }
        // The smallest script runs once more with its output visible, only for what it prints.
        runInChild([&](int) { GuiRun(library, identifier).run(smallest); }, false);
    }
}

// A pass takes one line, with any notes at its end. A fault gives the place, the check, the
// detail, the reproduction if there is one, and the command to repeat it.
std::string Validator::format(const ValidationResult& result) const {
    const uint64_t seed = options_.seed;
    std::ostringstream out;
    const std::string name = narrow(result.identifier);
    if (result.passed) {
        out << name << ": ok (" << result.scenarios << " scenarios, " << result.samples
            << " samples";
        if (result.guiRounds > 0) {
            out << "; graphical half: " << result.guiRounds << " rounds, " << result.guiSteps
                << " steps";
        }
        out << ")";
        for (const std::string& note : result.notes) out << "; " << note;
        out << "\n";
        return out.str();
    }
    out << name << ": FAULT, seed " << seed;
    // The same index has different meanings: a round for a graphical fault, the lifecycle checks
    // for 0 and a scenario above that. For -1 no place is named.
    if (result.graphicalFault) {
        out << ", graphical half";
        if (result.scenarioIndex >= 0) out << ", round " << result.scenarioIndex;
    } else if (result.scenarioIndex == 0) {
        out << ", lifecycle checks";
    } else if (result.scenarioIndex > 0) {
        out << ", scenario " << result.scenarioIndex;
    }
    out << ": " << result.fault.check << "\n  " << result.fault.detail << "\n";
    // Only audio faults still carry a time here; for graphical ones it was set to -1.
    if (result.fault.time >= 0)
        out << "  in the block starting at sample " << result.fault.time << "\n";
    if (!result.reproduction.empty()) {
        out << "  smallest reproduction found:\n  " << result.reproduction;
    }
    // The seed alone would not do: the seconds decide how many scenarios and rounds run, and so
    // whether the failing one is reached.
    out << "  run again: vkhost validate " << name << " --seed " << seed << " --seconds "
        << options_.seconds << "\n";
    return out.str();
}

}  // namespace host
