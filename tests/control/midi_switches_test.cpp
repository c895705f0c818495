/*
 * Sends timed MIDI messages through the MIDI switches and compares what leaves each output, bytes
 * and sample times together. In these modules pin 0 holds the selection or the on state and pin 2
 * the flag that allows a burst when a route is left. The burst helper builds the expected
 * messages, and concat joins them with the passed notes in sending order.
 */
#include <gtest/gtest.h>

#include <vector>

#include "rig/rig.h"

namespace {

using rig::Rig;
using Message = std::pair<int64_t, std::vector<unsigned char>>;

// Note-on on the first channel, key 60, velocity 100.
const std::vector<unsigned char> kNoteOn = {0x90, 60, 100};

// One control change 0x7B with value 0, which is All Notes Off in MIDI, for each of the 16
// channels, all at the same sample.
std::vector<Message> burstAt(int64_t time) {
    std::vector<Message> burst;
    for (unsigned char c = 0; c < 16; ++c)
        burst.push_back({time, {static_cast<unsigned char>(0xB0 + c), 0x7B, 0}});
    return burst;
}

std::vector<Message> concat(std::vector<Message> a, const std::vector<Message>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// The outputs are extra pins behind the three fixed ones, so output n is pin 3 + n.
Rig oneToMany(int outputs) {
    return Rig(L"VK_MIDISwitch1Many",
               {.extraPins = std::vector<host::PinDescription>(
                    static_cast<size_t>(outputs), {mp::kDirectionOut, mp::kTypeMidi})});
}

TEST(MidiSwitch1Many, OutputsArePinsFromThreeOnAndTheBurstGoesOnTheOldRoute) {
    Rig r = oneToMany(3);
    EXPECT_EQ(r.instance().boundPins().size(), 6u);
    r->setBool(0, 2, true);
    r->sendMidi(5, 1, kNoteOn);
    // A note-on at the sample of the change leaves through the old output, ahead of the burst.
    r->sendMidi(10, 1, kNoteOn);
    r->setInt(10, 0, 2);
    r->sendMidi(20, 1, kNoteOn);
    r.run(64);
    // The first group's selection 0 with the flag on already sends a burst on output 0.
    const auto expected =
        concat(concat(concat(burstAt(0), {{5, kNoteOn}, {10, kNoteOn}}), burstAt(10)), {});
    EXPECT_EQ(r.midi(3), expected);
    EXPECT_TRUE(r.midi(4).empty());
    EXPECT_EQ(r.midi(5), std::vector<Message>({{20, kNoteOn}}));
}

TEST(MidiSwitch1Many, FlagOffSendsNothingAtTheChangeAndARepeatedSelectionBurstsAgain) {
    Rig off = oneToMany(3);
    off->setInt(10, 0, 2);
    off.run(64);
    EXPECT_TRUE(off.midi(3).empty());

    Rig repeat = oneToMany(3);
    repeat->setInt(0, 0, 1);
    repeat->setBool(5, 2, true);
    // Selects the same output once more. With the flag on this still counts as leaving it, so the
    // burst at 10 goes to pin 4; turning the flag on at 5 sent nothing.
    repeat->setInt(10, 0, 1);
    repeat.run(64);
    EXPECT_EQ(repeat.midi(4), burstAt(10));
}

TEST(MidiSwitch1Many, SelectionOutsideTheOutputsDropsEverythingAndSendsNoBurst) {
    // Just below and just above the valid range of 0 to 2.
    for (int32_t selection : {-1, 3}) {
        Rig r = oneToMany(3);
        r->setInt(0, 0, selection);
        r->setBool(2, 2, true);
        r->sendMidi(4, 1, kNoteOn);
        // The route left here led nowhere, so no burst goes out although the flag is on.
        r->setInt(8, 0, 0);
        r->sendMidi(9, 1, kNoteOn);
        r.run(16);
        std::vector<Message> all;
        for (int pin = 3; pin < 6; ++pin) {
            for (const auto& m : r.midi(pin)) all.push_back(m);
        }
        EXPECT_EQ(all, std::vector<Message>({{9, kNoteOn}})) << selection;
    }
    Rig none = oneToMany(0);
    none->sendMidi(1, 1, kNoteOn);
    none.run(8);
    EXPECT_EQ(none.instance().boundPins().size(), 3u);
}

TEST(MidiSwitchMany1, SelectedInputPassesAtItsOwnSamplesOthersAreDropped) {
    // Here the inputs are the extra pins, so selection 1 means pin 4, and the nine-byte system
    // exclusive message must pass whole.
    Rig r(L"VK_MIDISwitchMany1", {.extraPins = {{mp::kDirectionIn, mp::kTypeMidi},
                                                {mp::kDirectionIn, mp::kTypeMidi},
                                                {mp::kDirectionIn, mp::kTypeMidi}}});
    r->setInt(0, 0, 1);
    const std::vector<unsigned char> sysex = {0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7};
    r->sendMidi(3, 3, kNoteOn);
    r->sendMidi(4, 4, kNoteOn);
    r->sendMidi(7, 4, sysex);
    r->sendMidi(8, 5, kNoteOn);
    r.run(16);
    EXPECT_EQ(r.midi(1), std::vector<Message>({{4, kNoteOn}, {7, sysex}}));
}

TEST(MidiSwitch11List, NonZeroOpensZeroClosesWithABurstEveryTime) {
    Rig r(L"VK_MIDISwitch11List");
    r->setBool(0, 2, true);
    r->setInt(1, 0, 5);
    r->sendMidi(2, 1, kNoteOn);
    r->setInt(3, 0, 0);
    r->sendMidi(4, 1, kNoteOn);
    // Closing while already closed sends another burst.
    r->setInt(6, 0, 0);
    r.run(8);
    EXPECT_EQ(r.midi(3),
              concat(concat(concat(burstAt(0), {{2, kNoteOn}}), burstAt(3)), burstAt(6)));
}

TEST(MidiSwitch11Bool, OpeningNeverBurstsAndClosingWithTheFlagOffIsSilent) {
    Rig r(L"VK_MIDISwitch11Bool");
    r->setBool(1, 0, true);
    r->sendMidi(2, 1, kNoteOn);
    // The flag on pin 2 was never set, so closing adds nothing to the one note passed at 2.
    r->setBool(3, 0, false);
    r->sendMidi(4, 1, kNoteOn);
    r.run(8);
    EXPECT_EQ(r.midi(3), std::vector<Message>({{2, kNoteOn}}));
    EXPECT_EQ(r.sleeps().front(), 8);
}

}  // namespace
