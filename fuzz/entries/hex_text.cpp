// Any UTF-16 text into the hex-text module, through the host: each time the text arrives the
// module sends exactly the bytes the text spells, or an empty blob when any record is not two hex
// digits and a space or NUL.

#include <string>
#include <vector>

#include "fuzz/module_file.h"
#include "fuzz/target.h"
#include "host/hosted_instance.h"
#include "host/session.h"

namespace {

int hexDigit(uint16_t unit) {
    if (unit >= 0x30 && unit <= 0x39) return unit - 0x30;
    const uint16_t upper = unit & ~0x20u;
    if (upper >= 0x41 && upper <= 0x46) return upper - 0x41 + 10;
    return -1;
}

// Records of three units; the end of the text stands for a NUL separator.
std::vector<unsigned char> spelledBytes(const std::vector<uint16_t>& units) {
    const size_t length = units.size();
    if (length < 2) return {};
    const size_t records = (length + 1) / 3;
    std::vector<unsigned char> bytes;
    for (size_t k = 0; k < records; ++k) {
        const int high = hexDigit(units[3 * k]);
        const int low = hexDigit(units[3 * k + 1]);
        const uint16_t separator = 3 * k + 2 < length ? units[3 * k + 2] : 0;
        if (high < 0 || low < 0 || (separator != 0x20 && separator != 0)) return {};
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

void hexText(const uint8_t* data, size_t size) {
    std::vector<unsigned char> textBytes(data, data + (size & ~size_t{1}));
    std::vector<uint16_t> units;
    for (size_t i = 0; i + 1 < textBytes.size(); i += 2) {
        units.push_back(static_cast<uint16_t>(textBytes[i] | (textBytes[i + 1] << 8)));
    }
    const std::vector<unsigned char> expected = spelledBytes(units);
    try {
        host::SharedMemoryPool pool;
        host::InstanceOptions options;
        options.blockSize = 16;
        auto instance =
            host::HostedInstance::create(fuzz::moduleFile(), L"VK_Text2Blob", options, pool);
        for (int round = 0; round < 2; ++round) {
            const size_t before = instance->deliveries().size();
            instance->queueValue(0, 0, textBytes);
            instance->processBlock(16);
            const std::vector<host::Delivery>& all = instance->deliveries();
            const host::Delivery* last = nullptr;
            for (size_t i = before; i < all.size(); ++i) {
                if (all[i].kind == host::Delivery::Kind::value && all[i].pinId == 1) last = &all[i];
            }
            if (last == nullptr) {
                fuzz::fail("a text of " + std::to_string(units.size()) + " units sent no blob");
            } else if (last->bytes != expected) {
                fuzz::fail("a text of " + std::to_string(units.size()) + " units sent " +
                           std::to_string(last->bytes.size()) + " bytes, it spells " +
                           std::to_string(expected.size()));
            }
        }
    } catch (const host::HostError& e) {
        fuzz::fail(e.what());
    }
}

const bool registered = fuzz::registerTarget("hex_text", &hexText);

}  // namespace
