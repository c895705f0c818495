/*
 * Checks the pulse that VK_PC2Trig puts out when a message reaches its DSP side, and the messages
 * its GUI side sends. A message starts or restarts the pulse, its length in milliseconds is taken
 * over at that moment, and the end is announced as static. The tests run one block first, so that
 * settings are in place before the message is posted.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "host/gui_instance.h"
#include "rig/block_sizes.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Announcement = Rig::Announcement;

struct Pulse {
    int64_t activeFrom;
    int64_t restFrom;
};

// Counts the samples at the active level after a message delivered before block `messageBlock`.
int64_t activeSamples(Rig& r, float active, int64_t from, int64_t to) {
    int64_t count = 0;
    for (int64_t i = from; i < to; ++i) count += r.output(2)[static_cast<size_t>(i)] == active;
    return count;
}

// 10 ms at 48 kHz are 480 samples. The last of them is already at rest, so the output is active
// for 479.
TEST(PC2Trig, TenMillisecondsGive479ActiveSamplesThenStaticAtThe480th) {
    for (bool invert : {false, true}) {
        rig::forEachBlockSize([&](int32_t block) {
            Rig r(L"VK_PC2Trig", {.sampleRate = 48000.0f, .blockSize = block});
            r->setFloat(0, 0, 10.0f);
            r->setBool(0, 1, invert);
            r.run(block);
            r->postToDsp(block, 7, {});
            r.run(1000);
            const float active = invert ? 0.0f : 1.0f;
            EXPECT_EQ(activeSamples(r, active, block, block + 1000), 479) << block;
            EXPECT_EQ(r.output(2)[static_cast<size_t>(block + 479)], 1.0f - active);
            const auto announced = r.announcements(2);
            EXPECT_EQ(announced.back(), (Announcement{block + 479, false})) << block;
            EXPECT_EQ(announced[announced.size() - 2], (Announcement{block, true})) << block;
        });
    }
}

TEST(PC2Trig, SecondMessageRestartsAndLengthChangesWaitForTheNextMessage) {
    Rig r(L"VK_PC2Trig", {.sampleRate = 48000.0f, .blockSize = 256});
    r->setFloat(0, 0, 10.0f);
    r.run(256);
    // The first pulse runs from 256 and is cut at 512 by the next message, which leaves 256 active
    // samples of it.
    r->postToDsp(256, 1, {});
    r.run(256);
    r->postToDsp(512, 1, {});
    r->setFloat(600, 0, 1.0f);
    r.run(1024);
    // 256 samples of the first pulse, then 479 from the restart though the length changed.
    EXPECT_EQ(activeSamples(r, 1.0f, 256, 1536), 256 + 479);
}

TEST(PC2Trig, PinChangeMidPulseLetsTheModuleSleepBeforeThePulseEnds) {
    Rig r(L"VK_PC2Trig", {.sampleRate = 48000.0f, .blockSize = 100});
    r->setFloat(0, 0, 10.0f);
    r.run(100);
    r->postToDsp(100, 1, {});
    // The event announces static although the pulse, started at 100, has used 50 of its 479
    // samples.
    r->setBool(150, 1, false);
    r.run(400);
    // Static at 150 restarts the one-block count: asleep from 300 with the pulse still active.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({100, 300}));
    EXPECT_EQ(r.output(2)[399], 1.0f);
    // A pin event wakes it and the pulse goes on from where it stopped.
    r->setBool(500, 1, false);
    r.run(100);
    EXPECT_EQ(r.output(2)[599], 1.0f);
    EXPECT_EQ(r.sleeps().back(), 600);
}

TEST(PC2Trig, LengthsOfOneZeroAndNotANumber) {
    struct Case {
        float ms;
        bool staticAfterMessage;
    };
    // One sample of length leaves no active sample and ends static. Negative and NaN lengths give
    // no active sample either, yet the last announcement stays streaming. 1e30 ms fills all 32
    // samples after the message.
    for (const Case& c : std::vector<Case>{
             {1.0f / 48.0f, true}, {-3.0f, false}, {std::nanf(""), false}, {1e30f, false}}) {
        Rig r(L"VK_PC2Trig", {.sampleRate = 48000.0f, .blockSize = 16});
        r->setFloat(0, 0, c.ms);
        r.run(16);
        r->postToDsp(16, 0, {});
        r.run(32);
        EXPECT_EQ(activeSamples(r, 1.0f, 0, 48), c.ms > 1e20f ? 32 : 0) << c.ms;
        EXPECT_EQ(r.announcements(2).back().streaming, !c.staticAfterMessage) << c.ms;
    }
}

}  // namespace

namespace {

// The id follows the pin's value, and a signal without a change sends it again.
TEST(PC2TrigGui, EverySignalSendsTheValueAsTheMessageId) {
    auto gui = host::GuiInstance::create(rig::moduleFile(), L"VK_PC2Trig", nullptr);
    gui->start({0, 0, 0, 0});
    gui->setPin(0, host::intBytes(5));
    gui->signalPin(0);
    const auto& sent = gui->messagesToDsp();
    // Start-up signals the pin once with its initial 0.
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, 0);
    EXPECT_EQ(sent[1].id, 5);
    EXPECT_EQ(sent[2].id, 5);
    EXPECT_TRUE(sent[2].bytes.empty());
}

}  // namespace
