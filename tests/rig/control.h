#pragma once

// What the control family's tests read back: values a pin sent and streaming announcements.

#include <cstdint>
#include <utility>
#include <vector>

#include "rig/rig.h"

namespace rig {

using BoolValues = std::vector<std::pair<int64_t, bool>>;
using IntValues = std::vector<std::pair<int64_t, int32_t>>;
using Announcements = std::vector<Rig::Announcement>;

// Every bool value a pin sent, with its absolute sample.
inline BoolValues boolValues(const Rig& r, int32_t pinId) {
    BoolValues result;
    for (const auto& [time, bytes] : r.values(pinId)) {
        result.emplace_back(time, bytes.size() == 1 && bytes[0] != 0);
    }
    return result;
}

// The first block's run start announces every output at sample 0.
inline constexpr Rig::Announcement kRunStart{0, true};

}  // namespace rig
