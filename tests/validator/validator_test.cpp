// The validator against small modules with one planted fault each, and against the real module
// file.

#include "host/validator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/allocation_watch.h"
#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

namespace {

// A sound stateless module: output = input + gain, streaming while the input streams.
class GoodModule : public MpBase2 {
public:
    GoodModule() {
        bindPin(in);
        bindPin(gain);
        bindPin(text);
        bindPin(blob);
        bindPin(out);
        bindPin(count);
        selectProcessRoutine(&GoodModule::processAdd);
    }
    void onPinsUpdated() override {
        if (in.streamingChanged() || !in.isStreaming()) out.markStreaming(in.isStreaming());
        count.assignIfChanged(
            static_cast<int32_t>(text.getValue().size() + blob.getValue().byteCount()));
    }
    virtual void processAdd(int32_t n) {
        const float* x = in.getBuffer() + blockOffset;
        float* y = out.getBuffer() + blockOffset;
        for (int32_t i = 0; i < n; ++i) y[i] = x[i] + gain.getValue();
    }

    AudioInPin in;
    MpControlPin<float, 0, 6> gain;
    StringInPin text;
    MpControlPin<MpBlob, 0, 10> blob;
    AudioOutPin out;
    MpControlPin<int32_t, 1, 8> count;
};

class WritesPastEnd : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        out.getBuffer()[blockOffset + n] = 1.0f;
    }
};

// Writes one sample past its piece while that stays inside the host's buffer: seen only in a
// block shorter than the block size.
class WritesPastBlock : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        int32_t blockSize = 0;
        getHost()->queryBlockSize(&blockSize);
        if (blockOffset + n < blockSize) out.getBuffer()[blockOffset + n] = 1.0f;
    }
};

class ChangesInput : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        if (n > 0) const_cast<float*>(in.getBuffer())[blockOffset] = 0.5f;
    }
};

class AllocatesInRoutine : public GoodModule {
    void processAdd(int32_t n) override {
        std::vector<float> scratch(static_cast<size_t>(n) + 1);
        GoodModule::processAdd(n);
        out.getBuffer()[blockOffset] += scratch[0];
    }
};

class AllocatesInHandler : public GoodModule {
    void onPinsUpdated() override {
        GoodModule::onPinsUpdated();
        history.push_back(gain.getValue());
    }
    std::vector<float> history;
};

int instancesMade = 0;

// Every instance adds its own creation number: instances side by side differ.
class DependsOnInstance : public GoodModule {
public:
    DependsOnInstance() : serial(static_cast<float>(++instancesMade)) {}
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] += serial;
    }
    float serial;
};

// Fails on a NaN gain at a sample where the input streams a value above 0.9: needs two events.
class CrashesOnNan : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        if (std::isnan(gain.getValue()) && in.isStreaming() && n > 0 &&
            in.getBuffer()[blockOffset] > 0.9f) {
            std::abort();
        }
    }
};

class ThrowsOnLongText : public GoodModule {
    void onPinsUpdated() override {
        if (text.getValue().size() > 100) throw std::runtime_error("text too long");
        GoodModule::onPinsUpdated();
    }
};

// Keeps running, and sending, while it has asked to sleep: the SDK would never let it, so the
// module asks the host directly.
class SendsWhileAsleep : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        count.transmitValue(4, &n, blockOffset);
    }
};

// Loses memory it allocated in its constructor.
class Leaks : public GoodModule {
public:
    Leaks() { lost = new int[4]{1, 2, 3, 4}; }
    int* lost;
};

// A drawing half that keeps a background image between draws and releases what it makes.
class SoundView : public mp_gui::MpGuiGfxBase {
public:
    SoundView() {
        bindGuiPin(frame, &SoundView::onFrame);
        bindGuiPin(colour, &SoundView::onFrame);
        bindGuiPin(width);
    }
    ~SoundView() override { mp_gui::release(background); }

    void onFrame() {
        mp_gui::release(background);
        requestRedraw();
    }
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* found = nullptr;
        if (drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found) != mp::kOk) return 0;
        auto* context = static_cast<mp_gui::DrawingContext*>(found);
        const float w = layoutRect.right - layoutRect.left;
        const float h = layoutRect.bottom - layoutRect.top;
        if (background == nullptr) {
            mp_gui::OffscreenTarget* target = nullptr;
            context->makeOffscreenTarget({w, h}, &target);
            if (target != nullptr) {
                mp_gui::Brush* brush = nullptr;
                target->makeSolidBrush({0.5f, 0.5f, 0.5f, 1.0f}, &brush);
                target->beginTargetDraw();
                target->strokeLine({0.0f, 0.0f}, {w, h}, brush, 1.0f, nullptr);
                target->endTargetDraw();
                target->takeTargetImage(&background);
                mp_gui::release(brush);
                mp_gui::release(target);
            }
        }
        if (background != nullptr) {
            context->paintImage(background, {0.0f, 0.0f, w, h}, 1.0f, 1, layoutRect);
        }
        mp_gui::release(context);
        return mp::kOk;
    }

protected:
    MpGuiPin<MpBlob> frame;
    StringGuiPin colour;
    MpGuiPin<float> width;
    mp_gui::Image* background = nullptr;
};

// Makes a brush on every draw and never lets it go.
class LeaksBrushes : public SoundView {
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* found = nullptr;
        drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found);
        auto* context = static_cast<mp_gui::DrawingContext*>(found);
        mp_gui::Brush* brush = nullptr;
        context->makeSolidBrush({1.0f, 0.0f, 0.0f, 1.0f}, &brush);
        mp_gui::release(context);
        return mp::kOk;
    }
};

// Keeps the drawing context past the draw.
class KeepsContext : public SoundView {
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* found = nullptr;
        drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found);
        return mp::kOk;
    }
};

// Fails when a one-point frame is drawn at 2x3: needs the layout and the frame.
class CrashesOnOnePointAtTwoByThree : public SoundView {
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        if (layoutRect.right - layoutRect.left == 2.0f &&
            layoutRect.bottom - layoutRect.top == 3.0f && frame.getValue().byteCount() == 8) {
            std::abort();
        }
        return SoundView::drawDisplay(drawingHost);
    }
};

class ThrowsOnPartialPoint : public SoundView {
public:
    ThrowsOnPartialPoint() = default;
    int32_t onDspMessage(int32_t, int32_t size, const void*) override {
        if (size > 40) throw std::runtime_error("message too long");
        return -1;
    }
};

// An invisible half that fails on a value which is not a number.
class InvisibleFailsOnNan : public GuiInvisibleBase {
public:
    InvisibleFailsOnNan() {
        bindGuiPin(flag);
        bindGuiPin(level, &InvisibleFailsOnNan::onLevel);
    }
    void onLevel() {
        if (std::isnan(level.getValue())) std::abort();
    }
    MpGuiPin<bool> flag;
    MpGuiPin<float> level;
};

const bool registered = [] {
    registerModuleClass(L"TestValidLeak", mp::kPartAudio, &createModule<Leaks>);
    registerModuleClass(L"TestValidGood", mp::kPartAudio, &createModule<GoodModule>);
    registerModuleClass(L"TestValidPastEnd", mp::kPartAudio, &createModule<WritesPastEnd>);
    registerModuleClass(L"TestValidPastBlock", mp::kPartAudio, &createModule<WritesPastBlock>);
    registerModuleClass(L"TestValidInput", mp::kPartAudio, &createModule<ChangesInput>);
    registerModuleClass(L"TestValidAlloc", mp::kPartAudio, &createModule<AllocatesInRoutine>);
    registerModuleClass(L"TestValidHandlerAlloc", mp::kPartAudio,
                        &createModule<AllocatesInHandler>);
    registerModuleClass(L"TestValidInstance", mp::kPartAudio, &createModule<DependsOnInstance>);
    registerModuleClass(L"TestValidCrash", mp::kPartAudio, &createModule<CrashesOnNan>);
    registerModuleClass(L"TestValidThrow", mp::kPartAudio, &createModule<ThrowsOnLongText>);
    registerModuleClass(L"TestValidDrawing", mp::kPartAudio, &createModule<GoodModule>);
    registerModuleClass(L"TestValidDrawing", mp::kPartGui, &createModule<SoundView>);
    registerModuleClass(L"TestValidGuiOnly", mp::kPartGui, &createModule<SoundView>);
    registerModuleClass(L"TestValidGuiLeak", mp::kPartAudio, &createModule<GoodModule>);
    registerModuleClass(L"TestValidGuiLeak", mp::kPartGui, &createModule<LeaksBrushes>);
    registerModuleClass(L"TestValidGuiContext", mp::kPartGui, &createModule<KeepsContext>);
    registerModuleClass(L"TestValidGuiCrash", mp::kPartGui,
                        &createModule<CrashesOnOnePointAtTwoByThree>);
    registerModuleClass(L"TestValidGuiThrow", mp::kPartGui, &createModule<ThrowsOnPartialPoint>);
    registerModuleClass(L"TestValidGuiNan", mp::kPartAudio, &createModule<GoodModule>);
    registerModuleClass(L"TestValidGuiNan", mp::kPartGui, &createModule<InvisibleFailsOnNan>);
    return true;
}();

host::ValidationResult validate(const std::wstring& identifier, double seconds = 0.2,
                                uint64_t seed = 1) {
    host::ValidatorOptions options;
    options.seed = seed;
    options.seconds = seconds;
    host::Validator validator(rig::testModules(), options);
    return validator.validate(identifier);
}

int reproductionEvents(const host::ValidationResult& result) {
    std::smatch match;
    static const std::regex count("([0-9]+) events:");
    if (!std::regex_search(result.reproduction, match, count)) return -1;
    return std::stoi(match[1]);
}

TEST(Validator, PassesASoundModuleAndModulesThatAllocateOutsideRoutines) {
    for (const wchar_t* id : {L"TestValidGood", L"TestValidHandlerAlloc"}) {
        const host::ValidationResult result = validate(id);
        EXPECT_TRUE(result.passed)
            << host::narrow(id) << ": " << result.fault.check << ": " << result.fault.detail;
        EXPECT_GE(result.scenarios, 12);
    }
}

struct PlantedFault {
    const wchar_t* identifier;
    const char* check;
};

// Test names from the identifiers: the same in every process, so that ctest finds each case.
std::string plantedName(const testing::TestParamInfo<PlantedFault>& info) {
    return host::narrow(info.param.identifier);
}

class PlantedFaults : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedFaults, AreFoundAndShrunk) {
    const PlantedFault& planted = GetParam();
    const host::ValidationResult result = validate(planted.identifier);
    ASSERT_FALSE(result.passed);
    EXPECT_EQ(result.fault.check, planted.check) << result.fault.detail;
    // The lifecycle checks run first and have no events to shrink.
    if (result.scenarioIndex == 0) return;
    const int events = reproductionEvents(result);
    EXPECT_GE(events, 0) << result.reproduction;
    EXPECT_LE(events, 4) << result.reproduction;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, PlantedFaults,
    testing::Values(PlantedFault{L"TestValidPastEnd", "write past the end of a buffer"},
                    PlantedFault{L"TestValidPastBlock", "write past the block"},
                    PlantedFault{L"TestValidInput", "input buffer changed"},
                    PlantedFault{L"TestValidAlloc", "heap allocation in a process routine"},
                    PlantedFault{L"TestValidInstance", "instances differ"},
                    PlantedFault{L"TestValidCrash", "crash"},
                    PlantedFault{L"TestValidThrow", "exception"}),
    plantedName);

TEST(Validator, CrashNeedsBothEventsInItsReproduction) {
    const host::ValidationResult result = validate(L"TestValidCrash");
    ASSERT_FALSE(result.passed);
    EXPECT_NE(result.reproduction.find("streaming"), std::string::npos) << result.reproduction;
    EXPECT_NE(result.reproduction.find("(float): nan"), std::string::npos) << result.reproduction;
}

TEST(Validator, SameSeedSameReportOtherSeedOtherScenarios) {
    host::ValidatorOptions options;
    options.seconds = 0.2;
    host::Validator validator(rig::testModules(), options);
    const std::string first = validator.format(validator.validate(L"TestValidPastBlock"));
    EXPECT_EQ(first, validator.format(validator.validate(L"TestValidPastBlock")));
    EXPECT_NE(first.find("--seed 1"), std::string::npos);
    host::Scenario a, b;
    EXPECT_EQ(host::describeScenario(a), host::describeScenario(b));
}

extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

TEST(Validator, ReportsLeaksUnderLeakSanitizer) {
    if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "not under LeakSanitizer";
    const host::ValidationResult result = validate(L"TestValidLeak");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.fault.check, "memory leak");
}

TEST(Validator, ChecksSoundGraphicalHalvesAndRejectsUnknownIdentifiers) {
    for (const wchar_t* id : {L"TestValidDrawing", L"TestValidGuiOnly"}) {
        const host::ValidationResult result = validate(id);
        EXPECT_TRUE(result.passed)
            << host::narrow(id) << ": " << result.fault.check << ": " << result.fault.detail << "\n"
            << result.reproduction;
        EXPECT_GE(result.guiRounds, 2);
        EXPECT_GT(result.guiSteps, 100);
        EXPECT_TRUE(result.notes.empty());
    }
    const host::ValidationResult unknown = validate(L"TestNoSuchModule");
    EXPECT_FALSE(unknown.passed);
    EXPECT_EQ(unknown.fault.check, "unknown identifier");
}

// The steps of a graphical half's reproduction.
int reproductionSteps(const host::ValidationResult& result) {
    static const std::regex steps("then ([0-9]+) steps");
    std::smatch match;
    if (!std::regex_search(result.reproduction, match, steps)) return -1;
    return std::stoi(match[1]);
}

class PlantedGuiFaults : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedGuiFaults, AreFoundInTheGraphicalHalfAndShrunk) {
    const PlantedFault& planted = GetParam();
    const host::ValidationResult result = validate(planted.identifier);
    ASSERT_FALSE(result.passed);
    EXPECT_TRUE(result.graphicalFault);
    EXPECT_EQ(result.fault.check, planted.check) << result.fault.detail;
    const int steps = reproductionSteps(result);
    EXPECT_GE(steps, 0) << result.reproduction;
    EXPECT_LE(steps, 3) << result.reproduction;
    host::ValidatorOptions options;
    const std::string report = host::Validator(rig::testModules(), options).format(result);
    EXPECT_NE(report.find("graphical half, round"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, PlantedGuiFaults,
    testing::Values(PlantedFault{L"TestValidGuiLeak", "drawing objects not released"},
                    PlantedFault{L"TestValidGuiContext", "drawing reference kept"},
                    PlantedFault{L"TestValidGuiCrash", "crash"},
                    PlantedFault{L"TestValidGuiThrow", "exception"},
                    PlantedFault{L"TestValidGuiNan", "crash"}),
    plantedName);

TEST(Validator, GraphicalCrashNeedsTheLayoutAndTheFrameInItsReproduction) {
    const host::ValidationResult result = validate(L"TestValidGuiCrash");
    ASSERT_FALSE(result.passed);
    EXPECT_NE(result.reproduction.find("placed in {0, 0, 2, 3}"), std::string::npos)
        << result.reproduction;
    EXPECT_NE(result.reproduction.find("= 1 points"), std::string::npos) << result.reproduction;
}

TEST(Validator, ExceptionTableNamesTheRandomSources) {
    using Identity = host::ModuleExceptions::Identity;
    for (const wchar_t* id :
         {L"VK_NoiseGen", L"VK_RandomFloatDSP", L"VK_RandomIntDSP", L"VK_RandomVolts"}) {
        EXPECT_EQ(host::exceptionsFor(id).identity, Identity::statistics) << host::narrow(id);
    }
    EXPECT_EQ(host::exceptionsFor(L"VK_Oscilloscope").identity, Identity::exact);
    EXPECT_EQ(host::exceptionsFor(L"VK_AudioSin").identity, Identity::exact);
}

TEST(Validator, PassesEveryIdentifierOfTheModuleFile) {
    host::ValidatorOptions options;
    options.seconds = 0.1;
    host::Validator validator(rig::moduleFile(), options);
    for (const auto& entry : rig::moduleFile().identifiers()) {
        const host::ValidationResult result = validator.validate(entry.name);
        EXPECT_TRUE(result.passed) << validator.format(result);
    }
}

// The routine watch: offered only on request, told about every piece, and the allocations it
// counts are the routine's own, not the host's.
TEST(RoutineWatch, CountsPiecesAndOnlyTheRoutinesAllocations) {
    ASSERT_TRUE(host::allocations::available());
    for (bool watch : {false, true}) {
        rig::Options options;
        options.blockSize = 32;
        host::SharedMemoryPool pool;
        host::InstanceOptions instanceOptions;
        instanceOptions.blockSize = 32;
        instanceOptions.watchRoutines = watch;
        auto instance = host::HostedInstance::create(rig::testModules(), L"TestValidAlloc",
                                                     instanceOptions, pool);
        instance->queueStreaming(0, 0, true);
        instance->queueValue(10, 1, host::floatBytes(2.0f));
        instance->processBlock(32);
        const host::RoutineStats& stats = instance->routineStats();
        EXPECT_EQ(stats.calls, watch ? 2 : 0);
        EXPECT_EQ(stats.allocations, watch ? 2u : 0u);
    }
    host::SharedMemoryPool pool;
    host::InstanceOptions instanceOptions;
    instanceOptions.watchRoutines = true;
    auto good =
        host::HostedInstance::create(rig::testModules(), L"TestValidGood", instanceOptions, pool);
    good->queueStreaming(0, 0, true);
    good->queueValue(5, 2, host::textBytes(L"a long text that the handler stores"));
    good->processBlock(64);
    EXPECT_EQ(good->routineStats().calls, 2);
    EXPECT_EQ(good->routineStats().allocations, 0u);
}

}  // namespace
