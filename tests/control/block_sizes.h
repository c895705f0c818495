#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "rig/rig.h"

namespace rig {

// Readable failure messages for announcement lists.
inline void PrintTo(const Rig::Announcement& a, std::ostream* os) {
    *os << "{" << a.time << ", " << (a.streaming ? "streaming" : "static") << "}";
}

}  // namespace rig

namespace control_test {

// Every scenario runs at each of these host block sizes: a single sample, an odd size that puts
// block ends anywhere, a usual size and one larger than most scenarios.
inline constexpr int32_t kBlockSizes[] = {1, 7, 64, 4096};

template <class Scenario>
void forEachBlockSize(Scenario&& scenario) {
    for (int32_t blockSize : kBlockSizes) {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        scenario(blockSize);
    }
}

using BoolValues = std::vector<std::pair<int64_t, bool>>;
using IntValues = std::vector<std::pair<int64_t, int32_t>>;
using Announcements = std::vector<rig::Rig::Announcement>;

// Every bool value a pin sent, with its absolute sample.
inline BoolValues boolValues(const rig::Rig& r, int32_t pinId) {
    BoolValues result;
    for (const auto& [time, bytes] : r.values(pinId)) {
        result.emplace_back(time, bytes.size() == 1 && bytes[0] != 0);
    }
    return result;
}

// The first block's run start announces every output at sample 0.
inline constexpr rig::Rig::Announcement kRunStart{0, true};

}  // namespace control_test
