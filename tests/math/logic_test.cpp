// The logic gate over a variable number of inputs, the boolean inverter and the integer copy.

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <utility>
#include <vector>

#include "rig/list_host.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using BoolValues = std::vector<std::pair<int64_t, bool>>;
using IntValues = std::vector<std::pair<int64_t, int32_t>>;

// Pins 0 to 2 are fixed, and the gate inputs count up from 3, so input i of a case sits on pin 3 +
// i.
constexpr int32_t kMode = 0, kInvert = 1, kGateOut = 2, kFirstGateInput = 3;

// Turns the recorded bytes of a boolean pin into values, taking any nonzero byte as true. The size
// check does not stop the test, so the test for empty is what keeps bytes[0] from being read when
// there is none.
BoolValues boolValues(const Rig& r, int32_t pinId) {
    BoolValues result;
    for (const auto& [time, bytes] : r.values(pinId)) {
        EXPECT_EQ(bytes.size(), 1u);
        result.emplace_back(time, !bytes.empty() && bytes[0] != 0);
    }
    return result;
}

std::vector<host::PinDescription> boolInputs(size_t count) {
    return std::vector<host::PinDescription>(count, {mp::kDirectionIn, mp::kTypeBool});
}

// The extra pins follow the three fixed ones: gate(2) has its inputs on pins 3 and 4, and gate(0)
// has none.
Rig gate(size_t inputCount) {
    return Rig(L"VK_LogicGate", {.blockSize = 64, .extraPins = boolInputs(inputCount)});
}

TEST(LogicGate, PinsListedBeyondTheThirdBecomeBooleanInputsWhateverTheHostCallsThem) {
    Rig r(L"VK_LogicGate",
          {.extraPins = {{mp::kDirectionOut, mp::kTypeFloat}, {mp::kDirectionIn, mp::kTypeAudio}}});
    const std::map<int32_t, host::PinDescription> expected = {
        {0, {mp::kDirectionIn, mp::kTypeList}},  {1, {mp::kDirectionIn, mp::kTypeBool}},
        {2, {mp::kDirectionOut, mp::kTypeBool}}, {3, {mp::kDirectionIn, mp::kTypeBool}},
        {4, {mp::kDirectionIn, mp::kTypeBool}},
    };
    EXPECT_EQ(r.instance().boundPins(), expected);
    // And they work as gate inputs: OR of false, true.
    r->setInt(0, kMode, 1);
    r->setBool(10, 4, true);
    r.run(64);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}, {10, true}}));
}

TEST(LogicGate, ShortHostListsGiveNoInputsAndTheIteratorIsAlwaysReleased) {
    for (size_t listed : {0u, 1u, 2u, 3u, 4u, 6u}) {
        SCOPED_TRACE(listed);
        // This host's list also covers the three fixed positions, unlike the extra pins given to a
        // Rig. Six listed pins therefore leave three gate inputs, and three or fewer leave none.
        rig::ListHost listHost(boolInputs(listed));
        listHost.open(L"VK_LogicGate");
        EXPECT_EQ(listHost.openResult, 0);
        const size_t expectedPins = 3 + (listed > 3 ? listed - 3 : 0);
        const auto pins = listHost.boundPins();
        ASSERT_EQ(pins.size(), expectedPins);
        for (size_t i = 0; i < pins.size(); ++i) EXPECT_EQ(pins[i].id, static_cast<int32_t>(i));
        // Holds for the empty list as well: the iterator is fetched once and must be released
        // once, however early the list ends.
        EXPECT_EQ(listHost.iteratorsMade, 1);
        EXPECT_EQ(listHost.iteratorsReleased, 1);
    }
}

TEST(LogicGate, WithoutInputsSendsNothingAfterTheRunStart) {
    Rig r = gate(0);
    // Neither inversion nor mode triggers a result by itself, and with no gate input nothing else
    // can, so only the initial false is seen.
    r->setBool(10, kInvert, true);
    r->setInt(20, kMode, 1);
    r->setBool(70, kInvert, false);
    r.run(128);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}}));
}

// Mode 0 combines with AND; the other modes used here, -1, 1, 2 and 7, combine with OR. Inversion
// is applied to the combined result, so mode 1 with {false, true} inverted gives false.
struct GateCase {
    int32_t mode;
    bool invert;
    std::vector<bool> inputs;
    bool expected;
};

TEST(LogicGate, CombinesItsInputsByModeAndInversion) {
    const std::vector<GateCase> cases = {
        {0, false, {true}, true},
        {0, false, {false}, false},
        {1, false, {true}, true},
        {1, false, {false}, false},
        {0, true, {false}, true},
        {0, false, {true, true, false}, false},
        {0, false, {true, true, true}, true},
        {1, false, {false, false, true}, true},
        {1, false, {false, false, false}, false},
        {-1, false, {false, true, false}, true},
        {7, false, {false, false}, false},
        {0, true, {true, true}, false},
        {1, true, {false, false}, true},
        {1, true, {false, true}, false},
        {0, false, std::vector<bool>(12, true), true},
        {0, false, {true, true, true, true, true, true, true, true, true, true, false}, false},
        {2, true, std::vector<bool>(12, false), true},
    };
    for (const GateCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " invert " << c.invert
                                          << " inputs " << c.inputs.size());
        Rig r = gate(c.inputs.size());
        r->setInt(0, kMode, c.mode);
        r->setBool(0, kInvert, c.invert);
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            r->setBool(0, kFirstGateInput + static_cast<int32_t>(i), c.inputs[i]);
        }
        r.run(64);
        BoolValues expected = {{0, false}};
        // A false result equals what the run start already sent, so only a true one adds a second
        // entry at sample 0.
        if (c.expected) expected.emplace_back(0, true);
        EXPECT_EQ(boolValues(r, kGateOut), expected);
    }
}

TEST(LogicGate, InvertAloneChangesNothingUntilAGateInputReceivesAValue) {
    Rig r = gate(2);
    r->setBool(0, 3, true);
    r->setBool(0, 4, true);
    r->setBool(100, kInvert, true);
    // Pin 3 is already true, yet receiving the value again makes the gate compute: AND gives true
    // and the waiting inversion turns it into false. That is why the change shows at 200 and not
    // at 100.
    r->setBool(200, 3, true);
    r.run(256);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}, {0, true}, {200, false}}));
}

TEST(LogicGate, ModeAloneChangesNothingUntilAnyGateInputReceivesEvenAnUnchangedValue) {
    Rig r = gate(2);
    r->setBool(0, 3, true);
    r->setBool(0, 4, false);
    r->setInt(100, kMode, 1);
    // The mode has been OR since sample 100, but the output still holds the AND result, false.
    // This unchanged value brings the new mode into effect, and true or false gives true.
    r->setBool(150, 3, true);
    r.run(256);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}, {150, true}}));
}

TEST(LogicGate, SendsOnlyChangesAndSleepsBetweenEvents) {
    Rig r = gate(1);
    r->setBool(10, 3, true);
    r->setBool(20, 3, true);
    r->setBool(100, 3, false);
    // The repeated false wakes the block from 256 to 320 but sends nothing, so it shows only in
    // the sleeps and in the count of blocks run.
    r->setBool(300, 3, false);
    r.run(384);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}, {10, true}, {100, false}}));
    // Each woken block ends asleep; blocks without events are skipped.
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64, 128, 320}));
    EXPECT_EQ(r.instance().blocksRun(), 3);
}

TEST(LogicGate, ARunStartResendsTheCurrentOutput) {
    Rig r = gate(1);
    r->setBool(10, 3, true);
    r.run(64);
    // The offset counts from the start of the next block: 64 + 7 puts the resent value at sample
    // 71. It is the current true, not the initial false.
    r.instance().queueRunStart(7);
    r.run(64);
    EXPECT_EQ(boolValues(r, kGateOut), (BoolValues{{0, false}, {10, true}, {71, true}}));
}

TEST(BoolInverter, SendsTheNegationOnlyWhenItChanges) {
    Rig r(L"VK_BoolInverter");
    // Nothing is sent here: the output has been true since sample 0, because the input already
    // counted as false before it received a value.
    r->setBool(100, 0, false);
    r->setBool(200, 0, true);
    r->setBool(210, 0, true);
    r->setBool(300, 0, false);
    r.run(384);
    // The run start sends false, then the first value (false) makes it true.
    EXPECT_EQ(boolValues(r, 1), (BoolValues{{0, false}, {0, true}, {200, false}, {300, true}}));
}

TEST(List2Int, CopiesItsInputAndSendsOnlyChanges) {
    Rig r(L"VK_List2Int");
    EXPECT_EQ(r.instance().boundPin(0)->dataType, mp::kTypeInt);
    // An explicit 0 matches the initial output and is not sent, whereas the 0 at sample 60 is,
    // since INT_MAX went out before it.
    r->setInt(10, 0, 0);
    r->setInt(20, 0, -5);
    r->setInt(30, 0, -5);
    r->setInt(40, 0, INT_MIN);
    r->setInt(50, 0, INT_MAX);
    r->setInt(60, 0, 0);
    r.run(64);
    EXPECT_EQ(r.intValues(1), (IntValues{{0, 0}, {20, -5}, {40, INT_MIN}, {50, INT_MAX}, {60, 0}}));
    EXPECT_EQ(r.sleeps(), (std::vector<int64_t>{64}));
}

}  // namespace
