// The graphical-half bases: pin binding and callbacks, values both ways, messages, placement and
// the host interfaces, seen through small test halves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/gui_instance.h"
#include "host/recording_drawing.h"
#include "host/session.h"
#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/gui.h"

namespace {

// Outside the halves, because the entry "destroyed" is written while one goes away and read
// afterwards. Tests that compare the log clear it first.
std::vector<std::string> guiLog;

class ProbeGui : public GuiInvisibleBase {
public:
    // The pins get ids 0 to 4 in this order, and the tests address them by number. count and blob
    // have no callback, so a signal on them logs nothing.
    ProbeGui() {
        bindGuiPin(flag, &ProbeGui::onFlag);
        bindGuiPin(count);
        bindGuiPin(level, &ProbeGui::onLevel);
        bindGuiPin(text, &ProbeGui::onText);
        bindGuiPin(blob);
    }
    ~ProbeGui() override { guiLog.push_back("destroyed"); }

    // Logs count before raising it, then sends count ahead of flag, so each call yields two
    // transmissions: pin 1, then pin 0.
    void onFlag() {
        guiLog.push_back("flag " + std::to_string(flag.getValue()) + " count " +
                         std::to_string(count.getValue()));
        count.setValue(count.getValue() + 1);
        count.transmitValue();
        flag.transmitValue();
    }
    void onLevel() { guiLog.push_back("level " + std::to_string(level.getValue())); }
    void onText() {
        guiLog.push_back("text " + std::to_string(text.getValue().size()));
        // The size of 2 leaves out the terminating zero of the literal.
        postToDsp(7, 2, "hi");
    }

    MpGuiPin<bool> flag;
    MpGuiPin<int32_t> count;
    MpGuiPin<float> level;
    StringGuiPin text;
    MpGuiPin<MpBlob> blob;
};

class ProbeView : public mp_gui::MpGuiGfxBase {
public:
    ProbeView() { bindGuiPin(level); }
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* context = nullptr;
        drawingHost->queryInterface(mp_gui::kDrawingContextIid, &context);
        mp::GraphicsHost* host = getGraphicsHost();
        mp_gui::DrawingFactory* factory = nullptr;
        host->queryDrawingFactory(&factory);
        // The two trailing digits tell whether the context and the factory were obtained; "11"
        // means both.
        guiLog.push_back("draw " + std::to_string(layoutRect.right - layoutRect.left) + " " +
                         std::to_string(context != nullptr) + std::to_string(factory != nullptr));
        // Both pointers obtained here hold a reference that has to be given back, or the count of
        // live objects checked at the end of the drawing test would not reach 0.
        mp_gui::release(factory);
        if (context != nullptr) static_cast<mp_gui::DrawingContext*>(context)->releaseReference();
        return 0;
    }
    int32_t onDspMessage(int32_t id, int32_t size, const void*) override {
        guiLog.push_back("message " + std::to_string(id) + " " + std::to_string(size));
        // Differs from the -1 of the default handler, so the test can tell that this override
        // answered.
        return 5;
    }
    MpGuiPin<float> level;
};

const bool registered = [] {
    registerModuleClass(L"Test_ProbeGui", mp::kPartGui, &createModule<ProbeGui>);
    registerModuleClass(L"Test_ProbeView", mp::kPartGui, &createModule<ProbeView>);
    return true;
}();

TEST(GuiBase, PinsAreNumberedInBindingOrderWithTheirTypes) {
    guiLog.clear();
    auto gui = host::GuiInstance::create(rig::testModules(), L"Test_ProbeGui", nullptr);
    std::vector<int32_t> types;
    for (const auto& pin : gui->pins()) types.push_back(pin.dataType);
    EXPECT_EQ(types, (std::vector<int32_t>{mp::kTypeBool, mp::kTypeInt, mp::kTypeFloat,
                                           mp::kTypeText, mp::kTypeBlob}));
    EXPECT_FALSE(gui->draws());
    // Destroys the half now, so that its last entry is in the log for the check below.
    gui.reset();
    EXPECT_EQ(guiLog, std::vector<std::string>{"destroyed"});
}

TEST(GuiBase, StartUpSetsAndSignalsEveryPinOnceInIdOrder) {
    guiLog.clear();
    auto gui = host::GuiInstance::create(rig::testModules(), L"Test_ProbeGui", nullptr);
    // Only pin 2 gets a value; the callbacks of the others still run, with false and an empty
    // text.
    gui->start({0, 0, 10, 10}, {{2, host::floatBytes(0.5f)}});
    EXPECT_EQ(guiLog, (std::vector<std::string>{"flag 0 count 0", "level 0.500000", "text 0"}));
}

TEST(GuiBase, CallbacksRunOnEverySignalAndValuesTravelOut) {
    guiLog.clear();
    auto gui = host::GuiInstance::create(rig::testModules(), L"Test_ProbeGui", nullptr);
    gui->setPin(0, {1});
    gui->setPin(0, {1});
    // Stores without signalling, which is why no level entry appears in the log below.
    gui->storePin(2, host::floatBytes(2.0f));
    gui->setPin(3, host::textBytes(L"abc"));
    EXPECT_EQ(guiLog, (std::vector<std::string>{"flag 1 count 0", "flag 1 count 1", "text 3"}));
    const auto& sent = gui->transmissions();
    // Two for each of the two flag signals. count goes out as 1 and then as 2, since the half
    // keeps its raised value between calls.
    ASSERT_EQ(sent.size(), 4u);
    EXPECT_EQ(sent[0].pinId, 1);
    EXPECT_EQ(sent[0].bytes, host::intBytes(1));
    EXPECT_EQ(sent[1].pinId, 0);
    EXPECT_EQ(sent[1].bytes, std::vector<unsigned char>{1});
    EXPECT_EQ(sent[2].bytes, host::intBytes(2));
    ASSERT_EQ(gui->messagesToDsp().size(), 1u);
    EXPECT_EQ(gui->messagesToDsp()[0].id, 7);
    EXPECT_EQ(gui->messagesToDsp()[0].bytes, (std::vector<unsigned char>{'h', 'i'}));
    // Values the pin cannot use are refused.
    EXPECT_THROW(gui->storePin(2, {1, 2}), host::HostError);
    // Text comes in units of two bytes, so three bytes cannot be whole characters.
    EXPECT_THROW(gui->storePin(3, {1, 2, 3}), host::HostError);
    EXPECT_THROW(gui->storePin(9, {}), host::HostError);
}

TEST(GuiBase, ATextPinRefusesASizeWithoutBytes) {
    ProbeGui gui;
    // Four bytes make two characters, "a" and "b", each with its low byte first.
    ASSERT_EQ(gui.setPin(3, 4, "a\0b\0"), mp::kOk);
    EXPECT_EQ(gui.setPin(3, 4, nullptr), mp::kFail);
    // The refused call must leave the earlier text as it was.
    EXPECT_EQ(gui.text.getValue(), L"ab");
}

TEST(GuiBase, TheDefaultDspMessageHandlerAnswersMinusOne) {
    auto gui = host::GuiInstance::create(rig::testModules(), L"Test_ProbeGui", nullptr);
    EXPECT_EQ(gui->deliverMessage(3, {1, 2}), -1);
}

TEST(GuiBase, ADrawingHalfIsPlacedBeforeItDrawsAndAsksForRedraws) {
    guiLog.clear();
    host::RecordingDrawing drawing;
    auto gui = host::GuiInstance::create(rig::testModules(), L"Test_ProbeView", drawing.factory());
    ASSERT_TRUE(gui->draws());
    // Drawing before start() has given the half a rectangle is refused.
    EXPECT_THROW(gui->draw(drawing.drawingHost()), host::HostError);
    gui->start({0, 0, 30, 20});
    // Being placed for the first time asks for a redraw, and drawing clears the request.
    EXPECT_TRUE(gui->redrawRequested());
    gui->draw(drawing.drawingHost());
    EXPECT_FALSE(gui->redrawRequested());
    gui->placeInRect({0, 0, 30, 20});
    EXPECT_FALSE(gui->redrawRequested()) << "the same layout asks for nothing";
    gui->placeInRect({0, 0, 40, 20});
    EXPECT_TRUE(gui->redrawRequested());
    gui->draw(drawing.drawingHost());
    EXPECT_EQ(gui->deliverMessage(4, {9}), 5);
    // Neither the refused draw nor the repeated placement leaves an entry; the widths 30 and 40
    // come from the two layouts that were drawn.
    EXPECT_EQ(guiLog,
              (std::vector<std::string>{"draw 30.000000 11", "draw 40.000000 11", "message 4 1"}));
    gui.reset();
    // Counted only after the half is gone, so references it held itself are included.
    EXPECT_EQ(drawing.liveObjects(), 0);
}

TEST(GuiBase, AnUnknownIdentifierIsRefused) {
    EXPECT_THROW(host::GuiInstance::create(rig::testModules(), L"Test_Nothing", nullptr),
                 host::HostError);
}

}  // namespace
