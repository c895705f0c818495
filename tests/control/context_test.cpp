/*
 * Runs the VK_Context module under substituted executable paths and as a GUI instance. The DSP
 * tests set a path, build a rig and then read which pin values were delivered, so the override
 * comes before the rig. The GUI test checks when a value on pin 0 is passed on to pin 1.
 */
#include <gtest/gtest.h>

#include "host/gui_instance.h"
#include "platform/windows_calls.h"
#include "rig/rig.h"

namespace {

using rig::Rig;
using Sent = std::vector<std::pair<int64_t, std::vector<unsigned char>>>;

class ContextDsp : public ::testing::Test {
protected:
    // The override outlives the rig, so it is cleared here to keep one test's path out of the
    // next.
    void TearDown() override { platform::setExecutablePathOverride({}); }
};

TEST_F(ContextDsp, InsideTheEditorNothingIsSent) {
    platform::setExecutablePathOverride(L"C:\\Program Files\\Host\\PatchEdit.exe");
    Rig r(L"VK_Context");
    r.run(64);
    // Equal sizes mean that the deliveries hold the sleep requests and nothing else.
    EXPECT_TRUE(r.instance().deliveries().size() == r.sleeps().size());
}

TEST_F(ContextDsp, AnyOtherProgramSetsBothOutputsPinOneFirstOnlyAtTheFirstRunStart) {
    for (const wchar_t* path : {L"C:\\Host\\patchedit.exe", L"/usr/bin/player",
                                L"C:\\PatchEdit.exe.backup\\Player.exe"}) {
        platform::setExecutablePathOverride(path);
        Rig r(L"VK_Context");
        r.run(64);
        // A second run start must add no further values; the list below still has one entry per
        // pin.
        r.instance().queueRunStart(3);
        r.run(64);
        // The name is matched case-sensitively and anywhere in the path: the lower-case file
        // counts as outside, while the folder PatchEdit.exe.backup counts as inside and expects no
        // values.
        const bool expectOutside = std::wstring(path).find(L"PatchEdit.exe") == std::wstring::npos;
        std::vector<int32_t> pins;
        for (const auto& d : r.instance().deliveries()) {
            if (d.kind == host::Delivery::Kind::value) {
                pins.push_back(d.pinId);
                EXPECT_EQ(d.time, 0);
                EXPECT_EQ(d.bytes, std::vector<unsigned char>{1});
            }
        }
        EXPECT_EQ(pins, expectOutside ? std::vector<int32_t>({1, 0}) : std::vector<int32_t>{});
    }
}

TEST_F(ContextDsp, EditorNameBeyondTheCutCountsAsOutside) {
    // The name starts at index 256, after 255 letters and the separator.
    platform::setExecutablePathOverride(std::wstring(255, L'x') + L"\\PatchEdit.exe");
    Rig r(L"VK_Context");
    r.run(64);
    EXPECT_EQ(r.values(1).size(), 1u);
}

}  // namespace

namespace {

std::vector<unsigned char> boolByte(bool v) { return {static_cast<unsigned char>(v ? 1 : 0)}; }

TEST(ContextGui, RelaysPinZeroToPinOneOnlyWhenTheyDiffer) {
    auto gui = host::GuiInstance::create(rig::moduleFile(), L"VK_Context", nullptr);
    EXPECT_FALSE(gui->draws());
    gui->start({0, 0, 0, 0});
    EXPECT_TRUE(gui->transmissions().empty()) << "false equals the initial false";
    gui->setPin(0, boolByte(true));
    gui->setPin(0, boolByte(true));
    ASSERT_EQ(gui->transmissions().size(), 1u);
    EXPECT_EQ(gui->transmissions()[0].pinId, 1);
    EXPECT_EQ(gui->transmissions()[0].index, 0);
    EXPECT_EQ(gui->transmissions()[0].bytes, boolByte(true));
    // The host sets pin 1 without a callback; the next comparison uses that value.
    gui->storePin(1, boolByte(false));
    // Pin 0 is still true and pin 1 was stored as false, so signalling without a new value is
    // enough to send.
    gui->signalPin(0);
    ASSERT_EQ(gui->transmissions().size(), 2u);
    EXPECT_EQ(gui->transmissions()[1].bytes, boolByte(true));
}

}  // namespace
