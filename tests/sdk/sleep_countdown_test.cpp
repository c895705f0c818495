// The sleep countdown of a module that stays awake for longer than a 32-bit sample count.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

// Stays awake while its input is 0 and is free to sleep otherwise; announces nothing.
class LongAwake : public MpBase2 {
public:
    LongAwake() { bindPin(in); }
    void onPinsUpdated() override { allowSleep(in.getValue() != 0); }
    MpControlPin<int, 0, 8> in;
};

const bool registered = [] {
    registerModuleClass(L"TestLongAwake", mp::kPartAudio, &createModule<LongAwake>);
    return true;
}();

TEST(Sleep, CountdownSurvivesMoreThanThirtyTwoBitsOfSamplesAwake) {
    constexpr int32_t kBlock = 1 << 24;
    rig::Rig r(rig::testModules(), L"TestLongAwake", {.blockSize = kBlock});
    const int64_t blocks = 130;  // 2^31 samples and a bit more
    r->setInt((blocks - 1) * kBlock + 5, 0, 1);
    r.run(blocks * kBlock);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>{blocks * kBlock});
}

}  // namespace
