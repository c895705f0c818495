// The block runner, the pins' flags and the sleep rules, seen through small modules that log what
// the SDK does to them.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/mp_base.h"

namespace {

using rig::Rig;

// Logs every call the SDK makes, with the blockOffset it saw.
class ProbeModule : public MpBase2 {
public:
    // Binding order gives the pins the ids 0 to 6, which kAudioIn to kBoolOut repeat; a pin moved
    // here must move there too.
    ProbeModule() {
        bindPin(audioIn);
        bindPin(floatIn);
        bindPin(listIn);
        bindPin(midiIn);
        bindPin(audioOut);
        bindPin(floatOut);
        bindPin(boolOut);
        selectProcessRoutine(&ProbeModule::processCopy);
    }

    // Names only the pins whose flag is set, so an entry shows both what changed and what did not.
    // std::to_string writes floats with six decimals: 3.5 is logged as 3.500000.
    void onPinsUpdated() override {
        std::string entry = "pins@" + std::to_string(blockOffset);
        if (audioIn.streamingChanged()) entry += " audio:" + std::to_string(audioIn.isStreaming());
        if (floatIn.updated()) entry += " float:" + std::to_string(floatIn.getValue());
        if (listIn.updated()) entry += " list:" + std::to_string(listIn.getValue());
        log.push_back(entry);
        if (sendOnUpdate) floatOut.assignIfChanged(floatIn.getValue());
        if (announceOnUpdate) audioOut.markStreaming(audioIn.isStreaming());
        if (sleepRequest == 1) allowSleep(true);
        if (sleepRequest == 2) allowSleep(false);
    }
    void onRunStart() override {
        log.push_back("runstart@" + std::to_string(blockOffset));
        // The base version sends every control output and announces the audio output, so tests
        // that count sends or sleeps turn it off.
        if (defaultRunStart) MpBase2::onRunStart();
    }
    // Adds listIn's value to the entry, which shows whether a value event at the same time was
    // applied before the MIDI.
    void handleMidi(int32_t pinId, const unsigned char* bytes, int32_t size) override {
        log.push_back("midi@" + std::to_string(blockOffset) + " pin:" + std::to_string(pinId) +
                      " size:" + std::to_string(size) + " first:" + std::to_string(bytes[0]) +
                      " list:" + std::to_string(listIn.getValue()));
    }

    // Called once for each piece of a block and writes only that piece's samples. The added 1
    // tells copied silence from a buffer that was never written.
    void processCopy(int32_t sampleCount) {
        pieces.push_back({blockOffset, sampleCount});
        const float* in = audioIn.getBuffer();
        float* out = audioOut.getBuffer();
        for (int32_t i = blockOffset; i < blockOffset + sampleCount; ++i) out[i] = in[i] + 1.0f;
    }

    struct Piece {
        int32_t offset;
        int32_t count;
        friend bool operator==(const Piece&, const Piece&) = default;
    };

    AudioInPin audioIn;
    MpControlPin<float, 0, 6> floatIn;
    MpControlPin<int, 0, 0> listIn;
    MidiInPin midiIn;
    AudioOutPin audioOut;
    MpControlPin<float, 1, 6> floatOut;
    MpControlPin<bool, 1, 4> boolOut;

    std::vector<std::string> log;
    std::vector<Piece> pieces;
    bool sendOnUpdate = false;
    bool announceOnUpdate = false;
    bool defaultRunStart = true;
    // 0 leaves the sleep mode alone, 1 calls allowSleep(true) and 2 allowSleep(false), on every
    // pin update.
    int sleepRequest = 0;
};

constexpr int kAudioIn = 0, kFloatIn = 1, kListIn = 2, kMidiIn = 3, kAudioOut = 4, kFloatOut = 5,
              kBoolOut = 6;

class ThrowingModule : public MpBase2 {
public:
    // Throws while the object is being built, so the factory has to answer without an instance.
    ThrowingModule() { throw std::bad_alloc(); }
};

class DuplicateBinder : public MpBase2 {
public:
    // Asks for id 3 twice. The results are kept in members because a constructor cannot return
    // them and the test looks at them later.
    DuplicateBinder() {
        firstResult = bindPin(first, 3);
        secondResult = bindPin(second, 3);
        nextAfter = nextPinId();
    }
    AudioInPin first;
    AudioInPin second;
    int32_t firstResult = 0;
    int32_t secondResult = 0;
    int32_t nextAfter = 0;
};

// A module with no audio pins, as the control-rate families are.
class ControlOnly : public MpBase2 {
public:
    ControlOnly() {
        bindPin(in);
        bindPin(out);
    }
    // Sends only when the doubled value differs from the last one, so an equal input wakes the
    // module but delivers nothing.
    void onPinsUpdated() override { out.assignIfChanged(in.getValue() * 2); }
    MpControlPin<int, 0, 8> in;
    MpControlPin<int, 1, 8> out;
};

// Adds nothing but a type of its own, by which dynamic_cast can tell which registration produced
// an instance.
class FirstProbe : public ProbeModule {};

// Initialised before main runs, so the identifiers are there when the first test asks for them.
// The bool only gives the registrations a place to run.
const bool registered = [] {
    registerModuleClass(L"TestProbe", mp::kPartAudio, &createModule<ProbeModule>);
    registerModuleClass(L"TestThrowing", mp::kPartAudio, &createModule<ThrowingModule>);
    registerModuleClass(L"TestDuplicate", mp::kPartAudio, &createModule<DuplicateBinder>);
    registerModuleClass(L"TestControlOnly", mp::kPartAudio, &createModule<ControlOnly>);
    // The order of these two lines matters: the test expects the FirstProbe registration to win.
    registerModuleClass(L"TestFirstWins", mp::kPartAudio, &createModule<FirstProbe>);
    registerModuleClass(L"TestFirstWins", mp::kPartAudio, &createModule<ProbeModule>);
    return true;
}();

// Returns a rig that has not run yet, so a test can still set the probe's switches before the
// first event group.
Rig probe(int32_t blockSize = 64) {
    return Rig(rig::testModules(), L"TestProbe", {.blockSize = blockSize});
}

TEST(BlockRunner, FirstGroupRunsRunStartThenOnePinsUpdatedWithEveryFlagSet) {
    Rig r = probe();
    r.run(64);
    auto& m = r.module<ProbeModule>();
    ASSERT_EQ(m.log.size(), 2u);
    EXPECT_EQ(m.log[0], "runstart@0");
    // The new audio input starts with streamingChanged set; every control input gets a value.
    EXPECT_EQ(m.log[1], "pins@0 audio:0 float:0.000000 list:0");
}

TEST(BlockRunner, OneEventTimeAppliesValuesThenMidiThenRunStartThenOnePinsUpdated) {
    // The events are queued in a different order from the one expected, so the log shows the
    // runner's order and not the caller's.
    Rig r = probe();
    r->setInt(70, kListIn, 5);
    r->sendMidi(70, kMidiIn, {0x90, 60, 100});
    r->setFloat(70, kFloatIn, 2.5f);
    r->setFloat(70, kFloatIn, 3.5f);
    r.instance().queueRunStart(0);
    r.run(64);
    // Drops the entries of the first block, leaving only the group at 70.
    r.module<ProbeModule>().log.clear();
    // Counted from the start of the coming block: 64 + 6 is 70, the same moment as the events
    // queued above in absolute time.
    r.instance().queueRunStart(6);
    r.run(64);
    // 144 is 0x90, the first MIDI byte. The MIDI entry already sees list 5, and of the two floats
    // only the later 3.5 shows, under a single pins entry.
    const std::vector<std::string> expected = {"midi@6 pin:3 size:3 first:144 list:5", "runstart@6",
                                               "pins@6 float:3.500000 list:5"};
    EXPECT_EQ(r.module<ProbeModule>().log, expected);
}

TEST(BlockRunner, SplitsAtEveryEventTimeAndNowhereElse) {
    Rig r = probe();
    r->setFloat(0, kFloatIn, 1.0f);
    r->setFloat(10, kFloatIn, 1.0f);
    r->setInt(10, kListIn, 1);
    r->sendMidi(40, kMidiIn, {0xB0, 1, 2});
    r->setFloat(64 + 63, kFloatIn, 1.0f);
    r.run(128);
    using P = ProbeModule::Piece;
    // The first block is cut at 10 and 40. The two events at 10 make one cut, and the event at 0
    // makes no empty piece. Sample 127 is offset 63 of the second block, which leaves a last piece
    // of one sample.
    const std::vector<P> expected = {{0, 10}, {10, 30}, {40, 24}, {0, 63}, {63, 1}};
    EXPECT_EQ(r.module<ProbeModule>().pieces, expected);
    // A time with only MIDI calls no pin-change handler.
    for (const std::string& entry : r.module<ProbeModule>().log) {
        EXPECT_EQ(entry.find("pins@40"), std::string::npos);
    }
}

TEST(BlockRunner, RepeatedEqualValuesCountAsUpdatesAndFlagsLastOneGroup) {
    Rig r = probe();
    r->setFloat(5, kFloatIn, 0.0f);
    r->setStreaming(9, kAudioIn, false);
    r->setInt(20, kListIn, 0);
    r.run(64);
    // All three events repeat the value their pin already has, and each still gets an entry. None
    // of them shows a flag from the group before.
    const std::vector<std::string> expected = {"runstart@0", "pins@0 audio:0 float:0.000000 list:0",
                                               "pins@5 float:0.000000", "pins@9 audio:0",
                                               "pins@20 list:0"};
    EXPECT_EQ(r.module<ProbeModule>().log, expected);
}

TEST(BlockRunner, ValueOfUnusableSizeIsIgnoredEntirely) {
    Rig r = probe();
    r.run(64);
    // Two bytes cannot fill a float, and pin 99 on the next line does not exist. Neither may cause
    // a pins entry, so the log stays at the two from the first block.
    r->setValue(70, kFloatIn, {1, 2});
    r->setValue(71, 99, {0, 0, 0, 0});
    r.run(64);
    EXPECT_EQ(r.module<ProbeModule>().log.size(), 2u);
}

TEST(BlockRunner, ValueEventWithoutBytesIsIgnored) {
    Rig r = probe();
    r.run(64);
    // Passed straight to runBlock: both events claim four bytes but carry a null pointer.
    const mp::HostEvent events[] = {{3, mp::kEventPinValue, kFloatIn, 4, nullptr},
                                    {3, mp::kEventPinValue, kListIn, 4, nullptr}};
    r.instance().plugin().runBlock(64, events, 2);
    EXPECT_EQ(r.module<ProbeModule>().log.size(), 2u);
}

TEST(BlockRunner, PositionMinusOneIsTheEventTimeAndSendsOnlyChanges) {
    Rig r = probe();
    r.module<ProbeModule>().sendOnUpdate = true;
    r->setFloat(10, kFloatIn, 0.5f);
    r->setFloat(20, kFloatIn, 0.5f);
    r->setFloat(30, kFloatIn, -0.0f);
    // This is offset 36 of the second block; the send is still expected at the absolute time 100.
    r->setFloat(100, kFloatIn, 7.0f);
    r.run(128);
    // The first group's 0 equals the initial 0 and is not sent by the handler; -0.0 differs
    // from 0.5.
    const std::vector<std::pair<int64_t, float>> expected = {
        {0, 0.0f}, {10, 0.5f}, {30, -0.0f}, {100, 7.0f}};
    // The default run start sends the output's value at 0 unconditionally.
    EXPECT_EQ(r.floatValues(kFloatOut), expected);
}

TEST(BlockRunner, NanAlwaysCountsAsChangedAndSignedZerosAsEqual) {
    Rig r = probe();
    r.module<ProbeModule>().sendOnUpdate = true;
    // Without the default run start the initial 0 is not sent, so every recorded value comes from
    // the handler.
    r.module<ProbeModule>().defaultRunStart = false;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    r->setFloat(3, kFloatIn, nan);
    // NaN is unequal even to itself, so repeating it counts as a change and is sent again.
    r->setFloat(4, kFloatIn, nan);
    r->setFloat(5, kFloatIn, -0.0f);
    r.run(64);
    const auto sent = r.floatValues(kFloatOut);
    ASSERT_EQ(sent.size(), 3u);
    // An equality check could never match a NaN.
    EXPECT_TRUE(std::isnan(sent[0].second));
    EXPECT_TRUE(std::isnan(sent[1].second));
    EXPECT_EQ(sent[2], std::make_pair(int64_t{5}, -0.0f));
}

TEST(BlockRunner, DefaultRunStartSendsEveryControlOutputAndAnnouncesAudioByAscendingId) {
    Rig r = probe();
    r.run(64);
    const auto& all = r.instance().deliveries();
    // At least three, since other deliveries, such as a sleep, may follow those of the run start.
    ASSERT_GE(all.size(), 3u);
    EXPECT_EQ(all[0].kind, host::Delivery::Kind::streaming);
    EXPECT_EQ(all[0].pinId, kAudioOut);
    EXPECT_TRUE(all[0].on);
    EXPECT_EQ(all[1].pinId, kFloatOut);
    // The float output sends four zero bytes and the bool output a single one.
    EXPECT_EQ(all[1].bytes, std::vector<unsigned char>(4, 0));
    EXPECT_EQ(all[2].pinId, kBoolOut);
    EXPECT_EQ(all[2].bytes, std::vector<unsigned char>{0});
}

TEST(BlockRunner, ProcessRoutineSeesInputsAtBlockOffset) {
    Rig r = probe(16);
    // 40 samples end in the middle of the third block of 16; from there the input is expected to
    // hold its last value, 39.
    std::vector<float> ramp(40);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    r->feedAudio(kAudioIn, ramp);
    // Splits the first block into 7 and 9 samples. A routine reading from the block's start
    // instead of blockOffset would put 1 rather than 8 at sample 7.
    r->setFloat(7, kFloatIn, 1.0f);
    r.run(48);
    const auto& out = r.output(kAudioOut);
    for (size_t i = 0; i < 48; ++i) {
        EXPECT_EQ(out[i], (i < 40 ? static_cast<float>(i) : 39.0f) + 1.0f) << i;
    }
}

// expectedSleeps holds absolute sample times, which fall on block ends.
struct SleepCase {
    const char* name;
    int sleepRequest;  // 0 automatic, 1 allowSleep(true), 2 allowSleep(false)
    bool inputStreams;
    bool announce;
    std::vector<int64_t> expectedSleeps;
};

// googletest finds this by the argument's type and prints the name instead of the raw bytes of the
// case.
void PrintTo(const SleepCase& c, std::ostream* os) { *os << c.name; }

class SleepRules : public ::testing::TestWithParam<SleepCase> {};

// Block size 64; a pin event at 100 wakes a sleeping module.
TEST_P(SleepRules, SleepFollowsModeCountdownAndStreaming) {
    const SleepCase& c = GetParam();
    Rig r = probe();
    auto& m = r.module<ProbeModule>();
    // Set before the first run, so that the group at 0 already acts on them.
    m.sleepRequest = c.sleepRequest;
    m.announceOnUpdate = c.announce;
    // The default would announce the audio output as streaming by itself and disturb the cases
    // that announce nothing.
    m.defaultRunStart = false;
    if (c.inputStreams) r->setStreaming(0, kAudioIn, true);
    r->setFloat(100, kFloatIn, 1.0f);
    r.run(64 * 6);
    // A countdown that runs out inside a block takes effect at its end: announced at 100, 64
    // samples lead to 164, and the sleep comes at 192.
    EXPECT_EQ(r.sleeps(), c.expectedSleeps);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SleepRules,
    ::testing::Values(
        // Nothing streams and nothing was announced: sleep after the first block, and again at
        // the end of the block the event woke.
        SleepCase{"automaticQuiet", 0, false, false, {64, 128}},
        // A static announcement at 0 counts one block from there; at 100, one block from 100.
        SleepCase{"automaticAnnounced", 0, false, true, {64, 192}},
        // A streaming input keeps an automatic module awake.
        SleepCase{"automaticStreamingInput", 0, true, false, {}},
        // Free ignores streaming but not the countdown.
        SleepCase{"freeStreaming", 1, true, false, {64, 128}},
        SleepCase{"freeStreamingAnnounced", 1, true, true, {64, 192}},
        // Awake never sleeps.
        SleepCase{"awake", 2, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sleep, SleepingModuleIsNotRunAndItsOutputsStayAsTheyWere) {
    Rig r = probe(8);
    r.module<ProbeModule>().announceOnUpdate = true;
    r->feedAudio(kAudioIn, {5.0f, 6.0f});
    r.run(8 * 4);
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({16}));
    EXPECT_EQ(r.instance().blocksRun(), 2);
    const auto& out = r.output(kAudioOut);
    // The last sample written was 6 + 1, and the sleeping module leaves it in place.
    for (size_t i = 16; i < out.size(); ++i) EXPECT_EQ(out[i], 7.0f) << i;
    r->setFloat(40, kFloatIn, 1.0f);
    // Covers two blocks, 32 to 40 and 40 to 48. The event falls in the second, so only one more
    // block is run.
    r.run(16);
    EXPECT_EQ(r.instance().blocksRun(), 3);
}

TEST(Factory, AnswersMinusTwoForUnknownAndMinusOneWhenCreationThrows) {
    auto& factory = rig::testModules().factory();
    // Starts as a pointer that is not null, so the check below can see the factory clear it.
    mp::IMpInstance* instance = reinterpret_cast<mp::IMpInstance*>(1);
    EXPECT_EQ(factory.makeInstance(L"NoSuchModule", mp::kPartAudio, nullptr, &instance), -2);
    EXPECT_EQ(instance, nullptr);
    // The name is known, but only as an audio part; asking for the graphical part counts as
    // unknown.
    EXPECT_EQ(factory.makeInstance(L"TestProbe", mp::kPartGui, nullptr, &instance), -2);
    EXPECT_EQ(factory.makeInstance(L"TestThrowing", mp::kPartAudio, nullptr, &instance), -1);
    EXPECT_EQ(instance, nullptr);
}

TEST(Factory, FirstRegistrationWins) {
    Rig r(rig::testModules(), L"TestFirstWins");
    EXPECT_NE(dynamic_cast<FirstProbe*>(&r.instance().plugin()), nullptr);
    // Adds up the part kinds under this name, so a duplicate would show whether it was listed as a
    // second entry or inside the first.
    int registrations = 0;
    for (const auto& entry : rig::testModules().identifiers()) {
        if (entry.name == L"TestFirstWins")
            registrations += static_cast<int>(entry.partKinds.size());
    }
    EXPECT_EQ(registrations, 1);
}

TEST(Factory, HostReportsFactoryErrorsClearly) {
    host::SharedMemoryPool pool;
    try {
        host::HostedInstance::create(rig::testModules(), L"TestThrowing", {}, pool);
        FAIL() << "no error";
    } catch (const host::HostError& e) {
        // The message has to name the module, or a failing load would be hard to trace.
        EXPECT_NE(std::string(e.what()).find("TestThrowing"), std::string::npos);
    }
}

TEST(Pins, IdBoundTwiceIsRefusedAndNeverGetsABuffer) {
    Rig r(rig::testModules(), L"TestDuplicate");
    auto& m = r.module<DuplicateBinder>();
    EXPECT_EQ(m.firstResult, 0);
    EXPECT_NE(m.secondResult, 0);
    // The next free id follows the one bound, and the refused second binding does not move it
    // further.
    EXPECT_EQ(m.nextAfter, 4);
    EXPECT_FALSE(m.second.isBound());
    EXPECT_NE(m.first.getBuffer(), nullptr);
    EXPECT_EQ(m.second.getBuffer(), nullptr);
}

TEST(Sleep, ControlOnlyModuleSleepsBetweenEventGroups) {
    Rig r(rig::testModules(), L"TestControlOnly", {.blockSize = 32});
    r->setInt(40, 0, 21);
    r->setInt(100, 0, 21);
    r.run(160);
    // The start group keeps the first block awake until 32. The event at 40 wakes the block that
    // ends at 64, and the one at 100 the block that ends at 128.
    EXPECT_EQ(r.sleeps(), std::vector<int64_t>({32, 64, 128}));
    // The second 21 wakes the module, but its doubled value is still 42, so nothing is sent at
    // 100. The 0 at time 0 comes from the default run start.
    const std::vector<std::pair<int64_t, int32_t>> expected = {{0, 0}, {40, 42}};
    EXPECT_EQ(r.intValues(1), expected);
}

}  // namespace
