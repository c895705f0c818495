// The event stream into any module of the module file: the bytes choose the identifier, the rate,
// the block sizes, the host's extra pins and every event with its data, and the run goes through
// the validator's per-block checks.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "fuzz/entries/target.h"
#include "host/host_error.h"
#include "host/module_library.h"
#include "host/validator.h"

namespace {

const host::ModuleLibrary& library() {
    static const std::unique_ptr<host::ModuleLibrary> loaded =
        host::ModuleLibrary::load(host::ModuleLibrary::defaultPath());
    return *loaded;
}

const std::vector<std::wstring>& audioIdentifiers() {
    static const std::vector<std::wstring> ids = [] {
        std::vector<std::wstring> result;
        for (const auto& entry : library().identifiers()) {
            if (std::find(entry.partKinds.begin(), entry.partKinds.end(), mp::kPartAudio) !=
                entry.partKinds.end()) {
                result.push_back(entry.name);
            }
        }
        return result;
    }();
    return ids;
}

float readFloat(fuzz::ByteReader& in) {
    const uint32_t bits = in.u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

host::Scenario decode(fuzz::ByteReader& in) {
    constexpr float kRates[] = {8000.0f,  22050.0f,  44100.0f, 48000.0f,
                                96000.0f, 192000.0f, 31999.5f};
    constexpr int32_t kBlockSizes[] = {1, 2, 3, 17, 64, 100, 127, 1024, 4096};
    host::Scenario s;
    s.seed = in.u32();
    const uint8_t rateChoice = in.byte();
    if (rateChoice < 224) {
        s.sampleRate = kRates[rateChoice % std::size(kRates)];
    } else {
        const float rate = readFloat(in);
        s.sampleRate = rate > 1.0f && rate <= 1e6f ? rate : 44100.0f;
    }
    const uint8_t sizeChoice = in.byte();
    s.blockSize =
        sizeChoice < 200 ? kBlockSizes[sizeChoice % std::size(kBlockSizes)] : 1 + in.u16() % 2048;
    for (uint8_t n = in.byte() % 4; n > 0; --n) {
        s.blockLengths.push_back(1 + in.u16() % s.blockSize);
    }
    for (uint8_t n = in.byte() % 6; n > 0; --n) {
        const uint8_t pin = in.byte();
        const int32_t types[] = {0, 1, 2, 4, 5, 6, 8, 10};
        s.extraPins.push_back({pin & 1, types[(pin >> 1) % std::size(types)]});
    }
    const int64_t blocks = 1 + in.byte() % 16;
    s.length = std::min<int64_t>(blocks * s.blockSize, 1 << 14);
    while (!in.empty()) {
        host::ScenarioEvent e;
        e.time = in.u16() % s.length;
        const uint8_t kind = in.byte();
        e.pinId = static_cast<int8_t>(in.byte());
        switch (kind % 8) {
            case 0:
            case 1:
            case 2:
                e.kind = host::ScenarioEvent::Kind::value;
                e.bytes = in.bytes(in.byte() % 5 == 0 ? in.u16() % 2048 : in.byte() % 9);
                break;
            case 3:
                e.kind = host::ScenarioEvent::Kind::midi;
                e.bytes = in.bytes(1 + in.byte() % 16);
                if (e.bytes.empty()) e.bytes.push_back(0x90);
                break;
            case 4:
                e.kind = host::ScenarioEvent::Kind::runStart;
                break;
            case 5:
                e.kind = host::ScenarioEvent::Kind::guiMessage;
                e.bytes = in.bytes(in.byte() % 32);
                break;
            default: {
                e.kind = host::ScenarioEvent::Kind::input;
                const uint8_t signal = in.byte();
                e.streaming = (signal & 0x80) != 0;
                e.signal = static_cast<host::ScenarioEvent::Signal>(signal % 4);
                if (!e.streaming && (e.signal == host::ScenarioEvent::Signal::noise ||
                                     e.signal == host::ScenarioEvent::Signal::wild)) {
                    e.signal = host::ScenarioEvent::Signal::constant;
                }
                e.level = readFloat(in);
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
    fuzz::ByteReader in(data, size);
    const std::wstring& identifier = ids[in.byte() % ids.size()];
    const host::Scenario scenario = decode(in);
    host::SharedMemoryPool pool;
    if (auto fault = host::runScenario(library(), identifier, scenario, pool)) {
        fuzz::fail(host::narrow(identifier) + ": " + std::string(host::faultName(fault->kind)) +
                   ": " + fault->detail + "\n" + host::describeScenario(scenario));
    }
}

const bool registered = fuzz::registerTarget("event_stream", &eventStream);

}  // namespace
