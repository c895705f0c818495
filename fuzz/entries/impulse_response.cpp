// Impulse responses of any bytes and size into the short convolver, at any sample of a run whose
// input streams noise, wild samples or constants, under every per-block check of the validator.

#include <algorithm>
#include <cstring>

#include "fuzz/module_file.h"
#include "fuzz/target.h"
#include "host/host_error.h"
#include "host/validator.h"

namespace {

constexpr int32_t kSignalPin = 0;
constexpr int32_t kResponsePin = 1;

// The four bytes are taken as a bit pattern, so NaNs, infinities and denormals come through as
// levels too.
float readFloat(fuzz::ByteReader& in) {
    const uint32_t bits = in.u32();
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

void impulseResponse(const uint8_t* data, size_t size) {
    if (size == 0) return;
    // The 64 samples added to the length leave a shorter last block for sizes such as 3 and 100:
    // one block of 100 gives a run of 164. Eight blocks of 1024 would be 8256 samples and are cut
    // to 4096.
    constexpr int32_t kBlockSizes[] = {1, 3, 16, 64, 100, 1024};
    fuzz::ByteReader in(data, size);
    host::Scenario s;
    s.seed = in.u32();
    s.blockSize = kBlockSizes[in.byte() % std::size(kBlockSizes)];
    s.length = std::min<int64_t>(static_cast<int64_t>(1 + in.byte() % 8) * s.blockSize + 64, 4096);
    while (!in.empty()) {
        host::ScenarioEvent e;
        // The length is at least 65, so the remainder is defined and the time lies inside the run.
        e.time = in.u16() % s.length;
        const uint8_t kind = in.byte();
        if (kind % 3 != 2) {
            e.kind = host::ScenarioEvent::Kind::value;
            e.pinId = kResponsePin;
            e.dataType = mp::kTypeBlob;
            // Mostly short responses; now and then one past the 1024 taps in use.
            e.bytes = in.bytes(kind & 0x80 ? in.u16() % 8200 : in.byte());
        } else {
            e.kind = host::ScenarioEvent::Kind::input;
            e.pinId = kSignalPin;
            e.dataType = mp::kTypeAudio;
            const uint8_t signal = in.byte();
            e.streaming = (signal & 0x80) != 0;
            e.signal = static_cast<host::ScenarioEvent::Signal>(signal % 4);
            // Noise and wild samples are kept for streaming input; an input that is not streaming
            // gets a constant instead.
            if (!e.streaming && (e.signal == host::ScenarioEvent::Signal::noise ||
                                 e.signal == host::ScenarioEvent::Signal::wild)) {
                e.signal = host::ScenarioEvent::Signal::constant;
            }
            e.level = readFloat(in);
        }
        s.events.push_back(std::move(e));
    }
    // Stable, so events at the same sample stay in input order and the same bytes give the same
    // run.
    std::stable_sort(
        s.events.begin(), s.events.end(),
        [](const host::ScenarioEvent& a, const host::ScenarioEvent& b) { return a.time < b.time; });
    host::SharedMemoryPool pool;
    // The scenario goes into the message because the raw input bytes do not show what was run.
    if (auto fault = host::runScenario(fuzz::moduleFile(), L"VK_ShortConv", s, pool)) {
        fuzz::fail("VK_ShortConv: " + std::string(host::faultName(fault->kind)) + ": " +
                   fault->detail + "\n" + host::describeScenario(s));
    }
}

const bool registered = fuzz::registerTarget("impulse_response", &impulseResponse);

}  // namespace
