// render and draw's opt-in allocation check: an allocation on the audio thread that the module's
// description does not allow ends the run; one it allows does not.

#include <gtest/gtest.h>

#include <string>

#include "cli/audio_run.h"
#include "rig/rig.h"
#include "rig/vkhost.h"

namespace {

using rig::VkhostCli;

// TestValidHandlerAlloc (the validator's planted fault) grows a vector in its pin-change handler.
TEST_F(VkhostCli, CheckAllocationsFailsOnAnAllocationTheDescriptionDoesNotAllow) {
    for (bool check : {false, true}) {
        vkhost::RenderOptions options;
        options.identifier = "TestValidHandlerAlloc";
        options.length = 256;
        options.settings = {{1, "2.5", 10}, {1, "3.5", 100}};
        options.tracePath = file("trace.jsonl").string();
        options.checkAllocations = check;
        host::SharedMemoryPool pool;
        host::InstanceOptions instanceOptions;
        instanceOptions.watchCalls = check;
        auto instance = host::HostedInstance::create(rig::testModules(), L"TestValidHandlerAlloc",
                                                     instanceOptions, pool);
        if (!check) {
            EXPECT_NO_THROW(vkhost::runAudioPart(options, instance.get(), {}));
            continue;
        }
        try {
            vkhost::runAudioPart(options, instance.get(), {});
            ADD_FAILURE() << "the allocation passed";
        } catch (const vkhost::CliError& e) {
            EXPECT_NE(std::string(e.what()).find("heap allocation on the audio thread"),
                      std::string::npos)
                << e.what();
            EXPECT_NE(std::string(e.what()).find("pin-change handler"), std::string::npos)
                << e.what();
        }
    }
}

// The oscilloscope sizes its frame in the handler at a new rate, as allowed; its drawing half is
// not on the audio thread.
TEST_F(VkhostCli, DrawChecksAllocationsToo) {
    const rig::Result result = vkhost({"draw", "VK_Oscilloscope", "--length", "4800",
                                       "--check-allocations", "--png", "scope.png"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

// The text pin copies its value and the handler parses into a buffer: both allowed.
TEST_F(VkhostCli, CheckAllocationsPassesWhatTheDescriptionAllows) {
    const rig::Result result =
        vkhost({"render", "VK_Text2Blob", "--length", "128", "--check-allocations", "--set",
                "0=00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff@5", "--trace",
                "trace.jsonl"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
}

}  // namespace
