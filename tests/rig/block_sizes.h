#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace rig {

// The host block sizes a behaviour that must not depend on how a block is cut runs at: a single
// sample, two, odd sizes that put block ends anywhere, usual sizes and one larger than most
// scenarios.
inline constexpr int32_t kBlockSizes[] = {1, 2, 17, 64, 100, 300, 4096};

template <class Scenario>
void forEachBlockSize(Scenario&& scenario) {
    for (int32_t blockSize : kBlockSizes) {
        SCOPED_TRACE("block size " + std::to_string(blockSize));
        scenario(blockSize);
    }
}

}  // namespace rig
