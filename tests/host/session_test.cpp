// The host's one block loop: instances side by side fed alike, inputs from a source, a hook that
// sees every block and may end the run.

#include "host/session.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "rig/rig.h"

namespace {

// A ramp that streams from its start and turns static at a given sample.
class Ramp final : public host::InputSource {
public:
    explicit Ramp(int64_t stopAt) : stopAt_(stopAt) {}
    void fill(int64_t start, int32_t length, float* buffer,
              std::vector<host::StreamingChange>& changes) override {
        // Only the block at sample 0 announces streaming. Later blocks add no change until the
        // stop.
        if (start == 0) changes.push_back({0, true});
        for (int32_t i = 0; i < length; ++i) {
            // A change's offset counts from the start of its block, not of the run: with a stop at
            // 20 and a block from 5, i is 15 and 15 is what gets pushed.
            if (start + i == stopAt_) changes.push_back({i, false});
            buffer[i] = static_cast<float>(std::min(start + i, stopAt_));
        }
    }

private:
    int64_t stopAt_;
};

class Blocks final : public host::BlockHook {
public:
    explicit Blocks(int64_t stopAfter) : stopAfter_(stopAfter) {}
    void beforeBlock(const host::Block& block) override { before.push_back(block.start); }
    bool afterBlock(const host::Block& block) override {
        after.push_back({block.start, block.length});
        // The test is on the block's end, so the block that crosses the limit is still finished
        // and recorded: with 40, the block 26 + 16 = 42 is the last.
        return block.start + block.length < stopAfter_;
    }
    std::vector<int64_t> before;
    std::vector<std::pair<int64_t, int32_t>> after;

private:
    int64_t stopAfter_;
};

TEST(Session, DrivesInstancesAlikeAndLetsItsHookEndTheRun) {
    host::SharedMemoryPool pool;
    host::InstanceOptions options;
    options.blockSize = 16;
    std::vector<std::unique_ptr<host::HostedInstance>> owned;
    std::vector<host::HostedInstance*> instances;
    for (int i = 0; i < 2; ++i) {
        owned.push_back(
            host::HostedInstance::create(rig::moduleFile(), L"VK_AudioMax", options, pool));
        instances.push_back(owned.back().get());
    }
    host::Session session(instances);
    session.setInput(0, std::make_unique<Ramp>(20));
    session.holdAudio(1, 0.5f);
    // The two lengths alternate, neither above blockSize, which puts the stop at 20 on the last
    // sample of the second block.
    session.setBlockPattern({5, 16});
    Blocks hook(40);
    session.setHook(&hook);
    EXPECT_FALSE(session.run(100));
    const std::vector<std::pair<int64_t, int32_t>> blocks = {{0, 5}, {5, 16}, {21, 5}, {26, 16}};
    EXPECT_EQ(hook.after, blocks);
    EXPECT_EQ(hook.before, (std::vector<int64_t>{0, 5, 21, 26}));
    EXPECT_EQ(session.position(), 42);
    const std::vector<float>& out = session.output(3);
    ASSERT_EQ(out.size(), 42u);
    // The output is the larger input: 0.5 while the ramp is below it, then the ramp, then the 20
    // it holds.
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[3], 3.0f);
    EXPECT_EQ(out[30], 20.0f);
    for (host::HostedInstance* instance : instances) {
        std::vector<std::pair<int64_t, bool>> announced;
        for (const host::Delivery& d : instance->deliveries()) {
            if (d.kind == host::Delivery::Kind::streaming) announced.emplace_back(d.time, d.on);
        }
        // The block's offset 15 comes back as run time 5 + 15 = 20, for both instances.
        EXPECT_EQ(announced.back(), (std::pair<int64_t, bool>{20, false}));
    }
}

}  // namespace
