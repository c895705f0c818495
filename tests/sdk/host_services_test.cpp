// The module base's host services: what they answer through a host, and the one rule without a
// host (0 or kFail, nothing sent).

#include <gtest/gtest.h>

#include <vector>

#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

using rig::Rig;

// Asks every service once in its open step and fills its output with a step in its routine.
class ServiceUser : public MpBase2 {
public:
    ServiceUser() {
        bindPin(out);
        selectProcessRoutine(&ServiceUser::processFill);
    }

    int32_t openInstance() override {
        askEveryService();
        return MpBase2::openInstance();
    }

    void askEveryService() {
        sampleRate = hostSampleRate();
        blockSize = hostBlockSize();
        reportLatency(12);
        messageResult = postToGui(3, 0, nullptr);
        void* address = nullptr;
        bool mustFill = false;
        tableResult = obtainSharedMemory(L"TEST TABLE", -1.0f, 16, &address, &mustFill);
        tableFound = address != nullptr;
    }

    // Half the piece at 1, the rest at 2.
    void processFill(int32_t sampleCount) {
        const int32_t half = sampleCount / 2;
        out.fill(blockOffset, half, 1.0f);
        out.fill(blockOffset + half, sampleCount - half, 2.0f);
    }

    AudioOutPin out;
    float sampleRate = -1.0f;
    int32_t blockSize = -1;
    int32_t messageResult = 1;
    int32_t tableResult = 1;
    bool tableFound = false;
};

const bool registered =
    registerModuleClass(L"TestServiceUser", mp::kPartAudio, &createModule<ServiceUser>);

TEST(HostServices, AnswerThroughTheHost) {
    Rig r(rig::testModules(), L"TestServiceUser", {.sampleRate = 44100.0f, .blockSize = 32});
    const auto& module = r.module<ServiceUser>();
    EXPECT_EQ(module.sampleRate, 44100.0f);
    EXPECT_EQ(module.blockSize, 32);
    EXPECT_EQ(module.messageResult, mp::kOk);
    EXPECT_EQ(module.tableResult, mp::kOk);
    EXPECT_TRUE(module.tableFound);
    ASSERT_EQ(r.instance().latencyReports().size(), 1u);
    EXPECT_EQ(r.instance().latencyReports()[0].samples, 12);
}

TEST(HostServices, WithoutAHostAnswerZeroOrFailAndSendNothing) {
    ServiceUser module;
    ASSERT_EQ(module.getHost(), nullptr);
    module.askEveryService();
    EXPECT_EQ(module.sampleRate, 0.0f);
    EXPECT_EQ(module.blockSize, 0);
    EXPECT_EQ(module.messageResult, mp::kFail);
    EXPECT_EQ(module.tableResult, mp::kFail);
    EXPECT_FALSE(module.tableFound);
}

TEST(HostServices, FillWritesItsSamplesOfThePieceOnly) {
    Rig r(rig::testModules(), L"TestServiceUser", {.blockSize = 8});
    r->setBlockPattern({3, 5});
    r.run(8);
    EXPECT_EQ(r.output(0), (std::vector<float>{1, 2, 2, 1, 1, 2, 2, 2}));
}

}  // namespace
