// The event stream into any module of the module file: the bytes choose the identifier, the rate,
// the block sizes, the host's extra pins and every event with its data, and the run goes through
// the validator's per-block checks.
//
// The input is a fixed header and then fixed-size event records, and the target's mutator works
// on whole records (copying, moving, dropping and adding them), so that the fuzzer keeps the
// structure and reaches long scenarios with many events.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>

#include "fuzz/module_file.h"
#include "fuzz/target.h"
#include "host/host_error.h"
#include "host/validator.h"

namespace {

const std::vector<std::wstring>& audioIdentifiers() {
    static const std::vector<std::wstring> ids = [] {
        std::vector<std::wstring> result;
        for (const auto& entry : fuzz::moduleFile().identifiers()) {
            if (std::find(entry.partKinds.begin(), entry.partKinds.end(), mp::kPartAudio) !=
                entry.partKinds.end()) {
                result.push_back(entry.name);
            }
        }
        return result;
    }();
    return ids;
}

// Header: identifier u16, rate choice u8, block choice u8, rate f32, block size u16, block
// count u16, noise seed u32, four block lengths u16 (0 ends the pattern), six extra pins u8
// (0 none), two spare bytes.
constexpr size_t kHeaderSize = 32;
// Record: time u16, kind u8, pin i8, four argument bytes.
constexpr size_t kRecordSize = 8;
// Longer runs than the short scenarios of the validator, for faults after many events.
constexpr int64_t kMaxLength = int64_t{1} << 17;

uint16_t u16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t u32At(const uint8_t* p) {
    return static_cast<uint32_t>(u16At(p)) | (static_cast<uint32_t>(u16At(p + 2)) << 16);
}
float floatAt(const uint8_t* p) {
    const uint32_t bits = u32At(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

// Bytes of a longer value (a text, a blob) drawn from a seed: float records half the time, the
// layout of impulse responses and point frames.
std::vector<unsigned char> longValue(size_t size, uint32_t seed) {
    std::minstd_rand random(seed | 1u);
    std::vector<unsigned char> bytes(size);
    if ((seed & 1u) != 0) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        for (size_t i = 0; i + 4 <= size; i += 4) {
            const float value = unit(random);
            std::memcpy(bytes.data() + i, &value, 4);
        }
    } else {
        for (unsigned char& byte : bytes) byte = static_cast<unsigned char>(random());
    }
    return bytes;
}

host::Scenario decode(const uint8_t* data, size_t size) {
    constexpr float kRates[] = {8000.0f,   22050.0f, 44100.0f,  48000.0f,  96000.0f,
                                192000.0f, 31999.5f, 384000.0f, 768000.0f, 1234.5678f};
    constexpr int32_t kBlockSizes[] = {1, 2, 3, 17, 64, 100, 127, 1024, 4096, 8192, 16384};
    std::array<uint8_t, kHeaderSize> header{};
    std::memcpy(header.data(), data, std::min(size, kHeaderSize));
    const uint8_t* h = header.data();
    host::Scenario s;
    if (h[2] < 240) {
        s.sampleRate = kRates[h[2] % std::size(kRates)];
    } else {
        const float rate = floatAt(h + 4);
        s.sampleRate = rate > 1.0f && rate <= 1e6f ? rate : 44100.0f;
    }
    s.blockSize =
        h[3] < 200 ? kBlockSizes[h[3] % std::size(kBlockSizes)] : 1 + u16At(h + 8) % 16384;
    const int64_t blocks = 1 + u16At(h + 10) % 64;
    s.length = std::min<int64_t>(blocks * s.blockSize, kMaxLength);
    s.seed = u32At(h + 12);
    for (size_t i = 0; i < 4; ++i) {
        const uint16_t length = u16At(h + 16 + 2 * i);
        if (length == 0) break;
        s.blockLengths.push_back(1 + length % s.blockSize);
    }
    if (!s.blockLengths.empty()) s.blockLengths.push_back(s.blockSize);
    for (size_t i = 0; i < 6; ++i) {
        const uint8_t pin = h[24 + i];
        if (pin == 0) continue;
        const int32_t types[] = {0, 1, 2, 4, 5, 6, 8, 10};
        s.extraPins.push_back({pin & 1, types[(pin >> 1) % std::size(types)]});
    }
    // The spare bits choose the cross-run checks, so that a plain run is fast to explore.
    s.sleepless = (h[30] & 1) != 0;
    if ((h[30] & 2) != 0) {
        s.cutBlockSize = kBlockSizes[h[31] % std::size(kBlockSizes)];
        s.cutBlockLengths = {1 + h[31] % s.cutBlockSize, s.cutBlockSize};
    }
    for (size_t at = kHeaderSize; at + kRecordSize <= size; at += kRecordSize) {
        const uint8_t* r = data + at;
        host::ScenarioEvent e;
        e.time = u16At(r) % s.length;
        e.pinId = static_cast<int8_t>(r[3]);
        const uint8_t* args = r + 4;
        switch (r[2] % 8) {
            case 0:
                e.kind = host::ScenarioEvent::Kind::value;
                e.bytes.assign(args, args + 4);
                break;
            case 1:
                e.kind = host::ScenarioEvent::Kind::value;
                e.bytes.assign(args, args + args[0] % 5);
                break;
            case 2:
                e.kind = host::ScenarioEvent::Kind::value;
                e.bytes = longValue(static_cast<size_t>(args[0]) * 8 + args[1] % 8, u32At(args));
                break;
            case 3:
                e.kind = host::ScenarioEvent::Kind::midi;
                e.bytes.assign(args, args + 1 + args[0] % 4);
                if ((e.bytes[0] & 0x80) == 0) e.bytes[0] |= 0x90;
                break;
            case 4:
                e.kind = host::ScenarioEvent::Kind::runStart;
                break;
            case 5:
                e.kind = host::ScenarioEvent::Kind::guiMessage;
                e.bytes.assign(args, args + 4);
                break;
            default: {
                e.kind = host::ScenarioEvent::Kind::input;
                e.streaming = (args[0] & 0x80) != 0;
                e.signal = static_cast<host::ScenarioEvent::Signal>(args[0] % 4);
                if (!e.streaming && (e.signal == host::ScenarioEvent::Signal::noise ||
                                     e.signal == host::ScenarioEvent::Signal::wild)) {
                    e.signal = host::ScenarioEvent::Signal::constant;
                }
                const float levels[] = {1.0f, 0.5f, 0.01f, 10.0f, 1e6f, 1e-40f, 0.0f, -1.0f};
                const uint8_t raw[4] = {args[1], args[2], args[3], static_cast<uint8_t>(args[0])};
                e.level =
                    (args[1] & 0x80) != 0 ? levels[args[2] % std::size(levels)] : floatAt(raw);
                break;
            }
        }
        s.events.push_back(std::move(e));
    }
    std::stable_sort(
        s.events.begin(), s.events.end(),
        [](const host::ScenarioEvent& a, const host::ScenarioEvent& b) { return a.time < b.time; });
    return s;
}

void eventStream(const uint8_t* data, size_t size) {
    const auto& ids = audioIdentifiers();
    if (ids.empty() || size == 0) return;
    const size_t header = std::min(size, size_t{2});
    uint8_t first[2] = {0, 0};
    std::memcpy(first, data, header);
    const std::wstring& identifier = ids[u16At(first) % ids.size()];
    const host::Scenario scenario = decode(data, size);
    host::SharedMemoryPool pool;
    if (auto fault = host::runScenario(fuzz::moduleFile(), identifier, scenario, pool)) {
        fuzz::fail(host::narrow(identifier) + ": " + std::string(host::faultName(fault->kind)) +
                   ": " + fault->detail + "\n" + host::describeScenario(scenario));
    }
}

// Mutations of whole records, with the fuzzer's byte mutations for the header and inside one
// record.
size_t mutateEventStream(uint8_t* data, size_t size, size_t maxSize, unsigned seed,
                         fuzz::MutateBytes mutateBytes) {
    if (maxSize < kHeaderSize + kRecordSize) return mutateBytes(data, size, maxSize);
    if (size < kHeaderSize) {
        std::memset(data + size, 0, kHeaderSize - size);
        size = kHeaderSize;
    }
    size -= (size - kHeaderSize) % kRecordSize;
    const size_t records = (size - kHeaderSize) / kRecordSize;
    const size_t room = (maxSize - kHeaderSize) / kRecordSize;
    std::minstd_rand random(seed | 1u);
    auto pick = [&](size_t n) { return n == 0 ? 0 : static_cast<size_t>(random() % n); };
    uint8_t* first = data + kHeaderSize;
    auto record = [&](size_t i) { return first + i * kRecordSize; };
    switch (random() % 8) {
        case 0: {
            const size_t changed = mutateBytes(data, kHeaderSize, kHeaderSize);
            std::memset(data + changed, 0, kHeaderSize - changed);
            return size;
        }
        case 1:
        case 2:
            if (records == 0) break;
            {
                uint8_t* r = record(pick(records));
                const size_t changed = mutateBytes(r, kRecordSize, kRecordSize);
                std::memset(r + changed, 0, kRecordSize - changed);
            }
            return size;
        case 3:
            if (records == 0 || records >= room) break;
            {
                // A copy of a record elsewhere, often at another time: the same kind of event
                // again.
                const size_t from = pick(records);
                const size_t to = pick(records + 1);
                uint8_t copy[kRecordSize];
                std::memcpy(copy, record(from), kRecordSize);
                std::memmove(record(to + 1), record(to), (records - to) * kRecordSize);
                std::memcpy(record(to), copy, kRecordSize);
                if (random() % 2 != 0) {
                    const uint16_t time = static_cast<uint16_t>(random());
                    record(to)[0] = static_cast<uint8_t>(time);
                    record(to)[1] = static_cast<uint8_t>(time >> 8);
                }
            }
            return size + kRecordSize;
        case 4:
            if (records == 0) break;
            {
                const size_t at = pick(records);
                std::memmove(record(at), record(at + 1), (records - at - 1) * kRecordSize);
            }
            return size - kRecordSize;
        case 5:
            if (records < 2) break;
            {
                uint8_t swap[kRecordSize];
                uint8_t* a = record(pick(records));
                uint8_t* b = record(pick(records));
                std::memcpy(swap, a, kRecordSize);
                std::memcpy(a, b, kRecordSize);
                std::memcpy(b, swap, kRecordSize);
            }
            return size;
        case 6:
            if (records == 0 || records >= room) break;
            {
                // A run of records repeated at the end: a burst of events again.
                const size_t from = pick(records);
                const size_t count = std::min(1 + pick(records - from), room - records);
                std::memmove(record(records), record(from), count * kRecordSize);
                return size + count * kRecordSize;
            }
        default:
            break;
    }
    if (records >= room) return size;
    uint8_t* r = record(records);
    for (size_t i = 0; i < kRecordSize; ++i) r[i] = static_cast<uint8_t>(random());
    return size + kRecordSize;
}

const bool registered = fuzz::registerTarget("event_stream", &eventStream, &mutateEventStream);

}  // namespace
