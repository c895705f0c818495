// The block runner's pin lookups and flag clearing: ids far apart, pins bound in the open step,
// and event times that flag more pins than the runner tracks one by one.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

using rig::Rig;

constexpr int32_t kSmallIn = 3, kAudioOut = 2000, kAudioIn = 5000, kFloatIn = 70000,
                  kMidiIn = 1 << 20;

// Binds under ids far beyond any compact range, as a module binding by host position might,
// with a hole below them.
class SparseIds : public MpBase2 {
public:
    SparseIds() {
        bindPin(floatIn, kFloatIn);
        bindPin(audioIn, kAudioIn);
        bindPin(midiIn, kMidiIn);
        bindPin(smallIn, kSmallIn);
        bindPin(audioOut, kAudioOut);
        duplicateResult = bindPin(duplicate, kAudioIn);
        nextAfter = nextPinId();
        selectProcessRoutine(&SparseIds::processCopy);
    }
    void onPinsUpdated() override {
        std::string entry = "pins@" + std::to_string(blockOffset);
        if (audioIn.streamingChanged()) entry += " audio:" + std::to_string(audioIn.isStreaming());
        if (floatIn.updated()) entry += " float:" + std::to_string(floatIn.getValue());
        if (smallIn.updated()) entry += " small:" + std::to_string(smallIn.getValue());
        log.push_back(entry);
        audioOut.markStreaming(audioIn.isStreaming());
    }
    void handleMidi(int32_t pinId, const unsigned char*, int32_t size) override {
        log.push_back("midi@" + std::to_string(blockOffset) + " pin:" + std::to_string(pinId) +
                      " size:" + std::to_string(size));
    }
    void processCopy(int32_t sampleCount) {
        const float* in = audioIn.getBuffer();
        float* out = audioOut.getBuffer();
        for (int32_t i = blockOffset; i < blockOffset + sampleCount; ++i) out[i] = in[i] * 2.0f;
    }

    MpControlPin<float, 0, 6> floatIn;
    AudioInPin audioIn;
    MidiInPin midiIn;
    MpControlPin<int32_t, 0, 8> smallIn;
    AudioOutPin audioOut;
    AudioInPin duplicate;
    int32_t duplicateResult = 0;
    int32_t nextAfter = 0;
    std::vector<std::string> log;
};

// An audio input bound in the create function and one bound in the open step, after it.
class OpenBinder : public MpBase2 {
public:
    OpenBinder() {
        bindPin(early);
        bindPin(level);
    }
    int32_t openInstance() override {
        bindPin(late);
        return MpBase2::openInstance();
    }
    void onPinsUpdated() override {
        log.push_back(std::to_string(early.streamingChanged()) +
                      std::to_string(late.streamingChanged()) + std::to_string(level.updated()));
    }
    AudioInPin early;
    MpControlPin<float, 0, 6> level;
    AudioInPin late;
    std::vector<std::string> log;
};

// More control inputs than one event time's flags are tracked for.
class ManyInputs : public MpBase2 {
public:
    static constexpr int32_t kInputs = 40;
    ManyInputs() {
        for (auto& pin : inputs) bindPin(pin);
    }
    void onPinsUpdated() override {
        std::string entry;
        for (int32_t i = 0; i < kInputs; ++i) {
            if (inputs[i].updated()) entry += std::to_string(i) + " ";
        }
        log.push_back(entry);
    }
    std::array<MpControlPin<float, 0, 6>, kInputs> inputs;
    std::vector<std::string> log;
};

const bool registered = [] {
    registerModuleClass(L"TestSparseIds", mp::kPartAudio, &createModule<SparseIds>);
    registerModuleClass(L"TestOpenBinder", mp::kPartAudio, &createModule<OpenBinder>);
    registerModuleClass(L"TestManyInputs", mp::kPartAudio, &createModule<ManyInputs>);
    return true;
}();

TEST(PinTable, SparseLargeIdsAreBoundListedAndReachedByEveryEvent) {
    Rig r(rig::testModules(), L"TestSparseIds", {.blockSize = 16});
    auto& m = r.module<SparseIds>();
    EXPECT_NE(m.duplicateResult, 0);
    EXPECT_FALSE(m.duplicate.isBound());
    EXPECT_EQ(m.nextAfter, kMidiIn + 1);

    mp::IMpPlugin2& plugin = r.instance().plugin();
    ASSERT_EQ(plugin.pinCount(), 5);
    std::vector<int32_t> listed;
    for (int32_t i = 0; i < 5; ++i) {
        int32_t id = 0, direction = 0, dataType = 0;
        ASSERT_EQ(plugin.pinInfo(i, &id, &direction, &dataType), 0);
        listed.push_back(id);
    }
    EXPECT_EQ(listed, std::vector<int32_t>({kSmallIn, kAudioOut, kAudioIn, kFloatIn, kMidiIn}));

    r->feedAudio(kAudioIn, {1.0f, 2.0f, 3.0f});
    r->setFloat(5, kFloatIn, 1.5f);
    r->setInt(6, kSmallIn, 4);
    r->sendMidi(7, kMidiIn, {0x90, 60, 1});
    // Unbound ids, in the table's range and beyond it, and MIDI to a pin that takes none.
    r->setFloat(8, 1, 1.0f);
    r->setFloat(9, kFloatIn + 1, 1.0f);
    r->sendMidi(10, kFloatIn, {0x80, 60, 0});
    r.run(16);
    const std::vector<std::string> expected = {"pins@0 audio:1 float:0.000000 small:0",
                                               "pins@3 audio:0", "pins@5 float:1.500000",
                                               "pins@6 small:4", "midi@7 pin:1048576 size:3"};
    EXPECT_EQ(m.log, expected);
    const std::vector<float> doubled = {2.0f, 4.0f, 6.0f, 6.0f};
    EXPECT_EQ(std::vector<float>(r.output(kAudioOut).begin(), r.output(kAudioOut).begin() + 4),
              doubled);
}

// The input and the output it follows both sit beyond the table.
TEST(PinTable, StreamingPinsUnderLargeIdsKeepTheModuleAwake) {
    Rig r(rig::testModules(), L"TestSparseIds", {.blockSize = 16});
    r->setStreaming(0, kAudioIn, true);
    r.run(16 * 4);
    EXPECT_TRUE(r.sleeps().empty());
    r->setStreaming(64, kAudioIn, false);
    r.run(16 * 2);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({80}));
}

TEST(PinTable, InitialFlagsOfPinsBoundInOpenLastUntilTheFirstPinChange) {
    Rig r(rig::testModules(), L"TestOpenBinder", {.blockSize = 16});
    // Straight to the module, so that no streaming event reaches the audio inputs: their
    // flags stay as the pins started.
    const float value = 1.0f;
    const std::vector<mp::HostEvent> events = {{2, mp::kEventPinValue, 1, 4, &value},
                                               {5, mp::kEventPinValue, 1, 4, &value}};
    r.instance().plugin().runBlock(16, events.data(), 2);
    EXPECT_EQ(r.module<OpenBinder>().log, std::vector<std::string>({"111", "001"}));
}

TEST(PinTable, EventTimeFlaggingManyPinsClearsThemAll) {
    Rig r(rig::testModules(), L"TestManyInputs", {.blockSize = 16});
    r.run(16);
    auto& m = r.module<ManyInputs>();
    m.log.clear();
    for (int32_t i = 0; i < ManyInputs::kInputs; ++i) r->setFloat(16 + 3, i, 1.0f);
    r->setFloat(16 + 4, 33, 2.0f);
    r->setFloat(16 + 5, 2, 2.0f);
    r.run(16);
    std::string all;
    for (int32_t i = 0; i < ManyInputs::kInputs; ++i) all += std::to_string(i) + " ";
    EXPECT_EQ(m.log, std::vector<std::string>({all, "33 ", "2 "}));
}

}  // namespace
