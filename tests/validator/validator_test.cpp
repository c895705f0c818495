// The validator against small modules with one planted fault each, and against the real module
// file.

#include "host/validator.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "host/allocation_watch.h"
#include "host/module_descriptions.h"
#include "rig/rig.h"
#include "sdk/factory.h"
#include "sdk/gui.h"
#include "sdk/mp_base.h"

namespace {

// A sound stateless module: output = input + gain, streaming while the input streams.
class GoodModule : public MpBase2 {
public:
    // The binding order fixes the pin numbers: the CallWatch test queues its events for in as pin
    // 0, gain as pin 1 and text as pin 2, so moving a line here sends those events to other pins.
    GoodModule() {
        bindPin(in);
        bindPin(gain);
        bindPin(text);
        bindPin(blob);
        bindPin(out);
        bindPin(count);
        // processAdd is virtual, so this member pointer reaches the override of whichever derived
        // class is running. The faulty modules below therefore replace the routine without
        // selecting it again.
        selectProcessRoutine(&GoodModule::processAdd);
    }
    void onPinsUpdated() override {
        // While the input is static, each pin change announces the output static anew, since a new
        // gain moves the output level without any change of streaming. While the input streams,
        // only the change itself is announced.
        if (in.streamingChanged() || !in.isStreaming()) out.markStreaming(in.isStreaming());
        // Makes the text and blob values visible on an output: a text of size 3 and a blob of 8
        // bytes give 11. It also means that every run of this handler reads both pins, which is
        // where the copies allowed for in testAllowances come from.
        count.assignIfChanged(
            static_cast<int32_t>(text.getValue().size() + blob.getValue().byteCount()));
    }
    // Handles one piece of a block: n samples starting at blockOffset. Overrides call this first
    // and then add their fault, so that everything but the fault stays sound.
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

// Writes one sample after each piece. In a block of 32 cut at 10, the first piece writes sample
// 10, which the second piece then overwrites, while the second piece writes index 32, just after
// the block.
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
        // The check keeps the index below the block size. With a block size of 32, a block of 20
        // samples gets a stray write at index 20, while a full block ends at 32 and gets none.
        if (blockOffset + n < blockSize) out.getBuffer()[blockOffset + n] = 1.0f;
    }
};

// Overwrites the first input sample of a piece through a const_cast. The output is computed
// beforehand and stays right, so the fault can be seen only by looking at the input buffer
// afterwards, and only where the sample was not 0.5 already.
class ChangesInput : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        if (n > 0) const_cast<float*>(in.getBuffer())[blockOffset] = 0.5f;
    }
};

class AllocatesInRoutine : public GoodModule {
    void processAdd(int32_t n) override {
        // The extra element makes the vector non-empty for any piece, so every call allocates and
        // scratch[0] exists. The elements start at zero, so adding one to the output leaves the
        // sound as it was: the allocation is the only fault.
        std::vector<float> scratch(static_cast<size_t>(n) + 1);
        GoodModule::processAdd(n);
        out.getBuffer()[blockOffset] += scratch[0];
    }
};

class AllocatesInHandler : public GoodModule {
    void onPinsUpdated() override {
        GoodModule::onPinsUpdated();
        // Allocates only when the vector has to grow, not at every call. The CallWatch test
        // expects an allocation in each of its first two handler calls, so reserving room here
        // would break it.
        history.push_back(gain.getValue());
    }
    std::vector<float> history;
};

// Shared by all instances in the process and never reset, so no two instances made get the same
// number, whichever test makes them.
int instancesMade = 0;

// Every instance adds its own creation number: instances side by side differ.
class DependsOnInstance : public GoodModule {
public:
    DependsOnInstance() : serial(static_cast<float>(++instancesMade)) {}
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        // The first instance adds 1 to every sample and the second adds 2, so two instances given
        // the same input cannot agree.
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] += serial;
    }
    float serial;
};

// Fails on a NaN gain at a sample where the input streams a value above 0.9: needs two events.
class CrashesOnNan : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        // Looks only at the first sample of the piece, and n > 0 must come before that read.
        // Either condition alone does no harm: a NaN gain with a static input passes, and so does
        // a loud streaming input with an ordinary gain.
        if (std::isnan(gain.getValue()) && in.isStreaming() && n > 0 &&
            in.getBuffer()[blockOffset] > 0.9f) {
            std::abort();
        }
    }
};

class ThrowsOnLongText : public GoodModule {
    void onPinsUpdated() override {
        // Thrown before the base handler runs, so neither the streaming state nor count is updated
        // for such a text. A size of exactly 100 still passes.
        if (text.getValue().size() > 100) throw std::runtime_error("text too long");
        GoodModule::onPinsUpdated();
    }
};

// Writes every sample of a piece but its last.
class LeavesLastSample : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        // The base routine has already filled the whole piece, so the fixed bit pattern is put
        // over its last sample. A piece of one sample is left complete. The table of planted
        // faults expects this to be reported as unwritten output.
        if (n > 1) out.getBuffer()[blockOffset + n - 1] = lastWritten;
    }
    // The bit_cast keeps the pattern bit for bit; converting the integer to float would store a
    // different value.
    float lastWritten = std::bit_cast<float>(0x7FA5A5A5u);
};

// A NaN on an input sample close to 1, which ordinary noise gives now and then.
class NanNearOne : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        const float* x = in.getBuffer() + blockOffset;
        for (int32_t i = 0; i < n; ++i) {
            // The range is open at both ends, so a constant input of exactly 1 does not trigger
            // it. The result depends on the sample alone, not on the instance or on how the block
            // is cut.
            if (x[i] > 0.99f && x[i] < 1.0f) out.getBuffer()[blockOffset + i] = std::nanf("");
        }
    }
};

// Announced static, its output creeps on.
class CreepsWhileStatic : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        if (in.isStreaming()) return;
        // The counter runs on from piece to piece: the first static sample is raised by 0.001 and
        // the thirtieth by 0.03. It is not set back when the input streams, so a later static
        // stretch goes on from where the last one ended.
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] += 1e-3f * (++creep);
    }
    float creep = 0.0f;
};

// Counts the samples it runs past the point where the SDK lets a static module sleep: a host
// that sleeps it never lets it get there, one that keeps it awake does.
class Drowsy : public GoodModule {
public:
    void onPinsUpdated() override {
        GoodModule::onPinsUpdated();
        // Each pin change starts the count towards sleep again. pastSleep is kept, so time
        // gathered earlier can still be reported after the module has been woken.
        sinceStatic = 0;
    }
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        int32_t blockSize = 0;
        getHost()->queryBlockSize(&blockSize);
        if (!in.isStreaming()) sinceStatic += n;
        // With a block size of 64 the limit is 128. Static pieces of 64 bring sinceStatic to 64,
        // 128 and 192, and only the third is past the limit, as 128 itself is not. A piece that
        // crosses the limit counts in full.
        if (in.isStreaming() || sinceStatic <= 2 * blockSize) return;
        pastSleep += n;
        whilePastSleep(n);
    }
    // The hook for derived modules, called with the piece length after the output has been written
    // and pastSleep raised. Drowsy itself does nothing visible here.
    virtual void whilePastSleep(int32_t) {}
    int64_t sinceStatic = 0;
    int32_t pastSleep = 0;
};

class SendsPastSleep : public Drowsy {
    // Sends the running total, four bytes for an int32_t, at the start of the piece. As Drowsy
    // calls this only past the limit, the module sends nothing extra while a host would be keeping
    // it awake anyway.
    void whilePastSleep(int32_t) override { count.transmitValue(4, &pastSleep, blockOffset); }
};

class WritesPastSleep : public Drowsy {
    void whilePastSleep(int32_t n) override {
        // Lifts the whole piece by 1, so the output differs from the level it held before the
        // point of sleep.
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] += 1.0f;
    }
};

// Tells, at every pin change, how long it ran past the point of sleep.
class ReportsTimePastSleep : public Drowsy {
    void onPinsUpdated() override {
        Drowsy::onPinsUpdated();
        // Must follow the base handler, which sets count to the text and blob size; this
        // assignment replaces that value. The result is 0 if the module never ran past the limit,
        // so the same events give different counts with and without sleep.
        count.assignIfChanged(pastSleep);
    }
};

// Free to sleep while it keeps its output announced streaming.
class SleepsWhileStreaming : public GoodModule {
public:
    SleepsWhileStreaming() { allowSleep(true); }
    // Leaves out the base handler on purpose of the fault: that one would announce the output
    // static along with the input. Here it stays streaming after every pin change, whatever the
    // input does.
    void onPinsUpdated() override { out.markStreaming(true); }
    void processAdd(int32_t n) override {
        // Ignores the input and writes the gain alone, so the samples are in fact constant
        // although the output is announced as streaming.
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] = gain.getValue();
    }
};

// Sends a block's length past the piece it ran.
class SendsPastTheBlock : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        int32_t blockSize = 0;
        getHost()->queryBlockSize(&blockSize);
        int32_t word = n;
        // Adding the block size puts the position outside the block for every piece. With a block
        // size of 32, a piece of 10 at offset 5 sends at 47, while the last position in a full
        // block is 31.
        count.transmitValue(4, &word, blockOffset + n + blockSize);
    }
};

// Sends at the end of each piece, then at its start.
class SendsBackwards : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        // With one sample both sends would fall on the same position and nothing would be out of
        // order. From two on they run backwards: a piece of 4 at offset 8 sends at 11 and then at
        // 8.
        if (n < 2) return;
        int32_t word = n;
        count.transmitValue(4, &word, blockOffset + n - 1);
        count.transmitValue(4, &word, blockOffset);
    }
};

// Its output shows how long each piece was.
class DependsOnPieces : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        // Only odd lengths show: a block of 32 run whole gets nothing added, while the same block
        // cut into 5 and 27 gets 0.25 on every sample. Cuts into even pieces agree with the whole
        // block.
        for (int32_t i = 0; i < n; ++i) out.getBuffer()[blockOffset + i] += (n % 2) * 0.25f;
    }
};

// Fails at the rates and block sizes of the strictest hosts only.
class ThrowsAtLargeSizes : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        float rate = 0.0f;
        getHost()->querySampleRate(&rate);
        // Both limits are exclusive, so a piece of 8192 samples at a rate of 400000 still runs.
        // The text of the exception is looked for by LargeBlocksAndRatesAreAlwaysRun.
        if (n > 8192 || rate > 400000.0f) throw std::runtime_error("too large");
    }
};

// A NaN once it has run more than 600 000 samples.
class NanAfterManySamples : public GoodModule {
    void processAdd(int32_t n) override {
        GoodModule::processAdd(n);
        for (int32_t i = 0; i < n; ++i) {
            // The count spans all pieces an instance runs. Sample 600 001 is the first NaN and
            // every later one is a NaN too, so a run has to be long in a single instance to show
            // it.
            if (++samples > 600000) out.getBuffer()[blockOffset + i] = std::nanf("");
        }
    }
    int64_t samples = 0;
};

// Loses memory it allocated in its constructor.
class Leaks : public GoodModule {
public:
    // The instance holds the only pointer to the array and has no destructor to delete it, so the
    // array becomes unreachable once the instance is gone. That is what LeakSanitizer looks for.
    Leaks() { lost = new int[4]{1, 2, 3, 4}; }
    int* lost;
};

// A drawing half that keeps a background image between draws and releases what it makes.
class SoundView : public mp_gui::MpGuiGfxBase {
public:
    SoundView() {
        // A new frame or colour drops the stored background and asks for a redraw. width has no
        // handler, so a change of it does neither.
        bindGuiPin(frame, &SoundView::onFrame);
        bindGuiPin(colour, &SoundView::onFrame);
        bindGuiPin(width);
    }
    ~SoundView() override { mp_gui::release(background); }

    void onFrame() {
        // drawDisplay rebuilds the background only when the pointer is null, so dropping it here
        // relies on release leaving it null.
        mp_gui::release(background);
        requestRedraw();
    }
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* found = nullptr;
        // Without a drawing context there is nothing to paint, and the draw still counts as a
        // success. When one is found it comes with a reference, which has to be given back before
        // returning.
        if (drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found) != mp::kOk)
            return mp::kOk;
        auto* context = static_cast<mp_gui::DrawingContext*>(found);
        const float w = layoutRect.right - layoutRect.left;
        const float h = layoutRect.bottom - layoutRect.top;
        if (background == nullptr) {
            mp_gui::OffscreenTarget* target = nullptr;
            context->makeOffscreenTarget({w, h}, &target);
            // If no target could be made, background stays null, this draw paints nothing, and the
            // next draw tries again.
            if (target != nullptr) {
                mp_gui::Brush* brush = nullptr;
                target->makeSolidBrush({0.5f, 0.5f, 0.5f, 1.0f}, &brush);
                target->beginTargetDraw();
                target->strokeLine({0.0f, 0.0f}, {w, h}, brush, 1.0f, nullptr);
                target->endTargetDraw();
                // The image is taken after the target's drawing has ended and before the target is
                // released. It is then the only object kept between draws; the brush and the
                // target go at once.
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
    // Null means not built yet. The first draw fills it, and the destructor or onFrame gives it
    // up.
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
        // The context is given back as it should be, which leaves the brush as the only object
        // outstanding. The fault is thus reported as an unreleased drawing object and not as a
        // kept drawing reference.
        mp_gui::release(context);
        return mp::kOk;
    }
};

// Keeps the drawing context past the draw.
class KeepsContext : public SoundView {
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        void* found = nullptr;
        // The reference handed out in found is dropped with the local variable and never released.
        // Nothing is drawn, so the kept reference is the only fault.
        drawingHost->queryInterface(mp_gui::kDrawingContextIid, &found);
        return mp::kOk;
    }
};

// Fails when a one-point frame is drawn at 2x3: needs the layout and the frame.
class CrashesOnOnePointAtTwoByThree : public SoundView {
    int32_t drawDisplay(mp::IMpUnknown* drawingHost) override {
        // All three conditions must hold in the same draw, the 8 bytes being one point. The sizes
        // are small whole numbers, which float holds exactly, so comparing with == works. Any
        // other draw goes on to the sound base class.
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
        // Only the size counts; the message number and the contents are not looked at. A message
        // of 40 bytes is answered with kFail and one of 41 throws.
        if (size > 40) throw std::runtime_error("message too long");
        return mp::kFail;
    }
};

// An invisible half that fails on a value which is not a number.
class InvisibleFailsOnNan : public GuiInvisibleBase {
public:
    InvisibleFailsOnNan() {
        bindGuiPin(flag);
        // Only level has a handler, so the abort comes during the delivery of a pin value, without
        // any drawing.
        bindGuiPin(level, &InvisibleFailsOnNan::onLevel);
    }
    void onLevel() {
        if (std::isnan(level.getValue())) std::abort();
    }
    MpGuiPin<bool> flag;
    MpGuiPin<float> level;
};

// Initialising this constant runs the registrations before main, so the modules are known before
// any test starts. An identifier registered for both parts gets two halves, and where the
// graphical half is the faulty one, as in TestValidGuiLeak, its audio half is GoodModule, so that
// the fault can only come from the drawing side.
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
    registerModuleClass(L"TestValidUnwritten", mp::kPartAudio, &createModule<LeavesLastSample>);
    registerModuleClass(L"TestValidNan", mp::kPartAudio, &createModule<NanNearOne>);
    registerModuleClass(L"TestValidCreep", mp::kPartAudio, &createModule<CreepsWhileStatic>);
    registerModuleClass(L"TestValidSendsAsleep", mp::kPartAudio, &createModule<SendsPastSleep>);
    registerModuleClass(L"TestValidWritesAsleep", mp::kPartAudio, &createModule<WritesPastSleep>);
    registerModuleClass(L"TestValidSleepShows", mp::kPartAudio,
                        &createModule<ReportsTimePastSleep>);
    registerModuleClass(L"TestValidSleepsStreaming", mp::kPartAudio,
                        &createModule<SleepsWhileStreaming>);
    registerModuleClass(L"TestValidSendsPast", mp::kPartAudio, &createModule<SendsPastTheBlock>);
    registerModuleClass(L"TestValidBackwards", mp::kPartAudio, &createModule<SendsBackwards>);
    registerModuleClass(L"TestValidPieces", mp::kPartAudio, &createModule<DependsOnPieces>);
    registerModuleClass(L"TestValidLarge", mp::kPartAudio, &createModule<ThrowsAtLargeSizes>);
    registerModuleClass(L"TestValidLateNan", mp::kPartAudio, &createModule<NanAfterManySamples>);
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

// The test modules' text and blob pins copy their values, as the SDK's pins do.
host::ModuleAllowances testAllowances(const std::wstring& identifier) {
    host::ModuleAllowances allowances = host::allowancesFor(identifier);
    // rfind with position 0 matches only at the very start, so this is a prefix test. The list is
    // replaced, not extended. Identifiers without the prefix, such as TestNoSuchModule, keep what
    // allowancesFor gave.
    if (identifier.rfind(L"TestValid", 0) == 0) {
        allowances.allocatingCalls = {host::AudioCall::textValue, host::AudioCall::blobValue};
    }
    return allowances;
}

// SameSeedSameReportOtherSeedOtherScenarios looks for "--seed 1" in a report made with these
// defaults, so the default seed cannot change alone.
host::ValidatorOptions testOptions(double seconds = 0.2, uint64_t seed = 1) {
    host::ValidatorOptions options;
    options.seed = seed;
    options.seconds = seconds;
    options.allowances = testAllowances;
    return options;
}

host::ValidationResult validate(const std::wstring& identifier, double seconds = 0.2,
                                uint64_t seed = 1) {
    // Each call gets its own validator, so results do not depend on which tests ran before.
    host::Validator validator(rig::testModules(), testOptions(seconds, seed));
    return validator.validate(identifier);
}

int reproductionEvents(const host::ValidationResult& result) {
    std::smatch match;
    static const std::regex count("([0-9]+) events:");
    // A reproduction containing "3 events:" gives 3. Without such a count the result is -1, which
    // callers tell apart from a genuine 0 by expecting at least 0.
    if (!std::regex_search(result.reproduction, match, count)) return -1;
    return std::stoi(match[1]);
}

TEST(Validator, PassesASoundModule) {
    const host::ValidationResult result = validate(L"TestValidGood");
    EXPECT_TRUE(result.passed) << host::faultName(result.fault.kind) << ": " << result.fault.detail
                               << "\n"
                               << result.reproduction;
    // Without a lower bound, a validator that ran hardly anything would also pass this test.
    EXPECT_GE(result.scenarios, 13);
}

struct PlantedFault {
    const wchar_t* identifier;
    host::FaultKind kind;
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
    // Compares the names and not the enum values, so that a mismatch prints readable words.
    EXPECT_EQ(host::faultName(result.fault.kind), std::string(host::faultName(planted.kind)))
        << result.fault.detail << "\n"
        << result.reproduction;
    // The lifecycle checks run first and have no events to shrink.
    if (result.scenarioIndex == 0) return;
    const int events = reproductionEvents(result);
    EXPECT_GE(events, 0) << result.reproduction;
    // The bound checks the shrinking: a scenario left at its full length would fail here even
    // though the right fault was found. CrashesOnNan, for one, needs two events.
    EXPECT_LE(events, 4) << result.reproduction;
}

using Kind = host::FaultKind;

// TestValidLeak is missing from the list because it shows only under LeakSanitizer, and
// TestValidLateNan because it passes at the default length; each has a test of its own.
INSTANTIATE_TEST_SUITE_P(
    Validator, PlantedFaults,
    testing::Values(PlantedFault{L"TestValidPastEnd", Kind::writePastEnd},
                    PlantedFault{L"TestValidPastBlock", Kind::writePastBlock},
                    PlantedFault{L"TestValidInput", Kind::inputChanged},
                    PlantedFault{L"TestValidAlloc", Kind::allocation},
                    PlantedFault{L"TestValidHandlerAlloc", Kind::allocation},
                    PlantedFault{L"TestValidInstance", Kind::instancesDiffer},
                    PlantedFault{L"TestValidCrash", Kind::crash},
                    PlantedFault{L"TestValidThrow", Kind::exception},
                    PlantedFault{L"TestValidUnwritten", Kind::unwrittenOutput},
                    PlantedFault{L"TestValidNan", Kind::nonFiniteOutput},
                    PlantedFault{L"TestValidCreep", Kind::staticOutputChanged},
                    PlantedFault{L"TestValidSendsAsleep", Kind::sentWhileAsleep},
                    PlantedFault{L"TestValidWritesAsleep", Kind::outputChangedWhileAsleep},
                    PlantedFault{L"TestValidSleepShows", Kind::sleepChangesResult},
                    PlantedFault{L"TestValidSleepsStreaming", Kind::ranWhileAsleep},
                    PlantedFault{L"TestValidSendsPast", Kind::deliveryOutsideBlock},
                    PlantedFault{L"TestValidBackwards", Kind::deliveriesOutOfOrder},
                    PlantedFault{L"TestValidPieces", Kind::blockCutsDisagree},
                    PlantedFault{L"TestValidLarge", Kind::createFailed}),
    plantedName);

// Faults of the strictest ranges show in the lifecycle checks or the fixed pass over every rate
// and block size.
TEST(Validator, LargeBlocksAndRatesAreAlwaysRun) {
    const host::ValidationResult result = validate(L"TestValidLarge");
    ASSERT_FALSE(result.passed);
    EXPECT_LE(result.scenarioIndex, 12);
    // The text comes from the exception in ThrowsAtLargeSizes, which shows that the planted fault
    // was met and not some other failure.
    EXPECT_NE(result.fault.detail.find("too large"), std::string::npos) << result.fault.detail;
}

// A fault after many samples passes the short scenarios and shows in the long one.
TEST(Validator, TheLongScenarioFindsLateFaults) {
    // The pass at the default length is half of the test: it shows that the long scenario alone
    // makes the difference. One million samples then go well past the 600 000 at which the module
    // turns bad.
    EXPECT_TRUE(validate(L"TestValidLateNan").passed);
    host::ValidatorOptions options = testOptions();
    options.longSamples = 1'000'000;
    host::Validator validator(rig::testModules(), options);
    const host::ValidationResult result = validator.validate(L"TestValidLateNan");
    ASSERT_FALSE(result.passed);
    EXPECT_EQ(result.fault.kind, Kind::nonFiniteOutput);
    const std::string report = validator.format(result);
    EXPECT_NE(report.find("the long scenario"), std::string::npos) << report;
    EXPECT_NE(report.find("--long"), std::string::npos) << report;
}

TEST(Validator, CrashNeedsBothEventsInItsReproduction) {
    const host::ValidationResult result = validate(L"TestValidCrash");
    ASSERT_FALSE(result.passed);
    EXPECT_NE(result.reproduction.find("streaming"), std::string::npos) << result.reproduction;
    // The sign is optional because a printed NaN can carry one, depending on its sign bit.
    EXPECT_TRUE(std::regex_search(result.reproduction, std::regex("\\(float\\): -?nan")))
        << result.reproduction;
}

TEST(Validator, SameSeedSameReportOtherSeedOtherScenarios) {
    host::Validator validator(rig::testModules(), testOptions());
    const std::string first = validator.format(validator.validate(L"TestValidPastBlock"));
    // The same validator runs twice, so this also fails if a validation leaves something behind
    // that changes the next one.
    EXPECT_EQ(first, validator.format(validator.validate(L"TestValidPastBlock")));
    EXPECT_NE(first.find("--seed 1"), std::string::npos);
    host::Scenario a, b;
    EXPECT_EQ(host::describeScenario(a), host::describeScenario(b));
}

// As a weak declaration the symbol has a null address when LeakSanitizer is not linked in, so the
// program still links and the test can ask at run time whether to skip.
extern "C" __attribute__((weak)) int __lsan_do_recoverable_leak_check();

TEST(Validator, ReportsLeaksUnderLeakSanitizer) {
    if (__lsan_do_recoverable_leak_check == nullptr) GTEST_SKIP() << "not under LeakSanitizer";
    const host::ValidationResult result = validate(L"TestValidLeak");
    EXPECT_FALSE(result.passed);
    EXPECT_EQ(result.fault.kind, Kind::memoryLeak);
}

TEST(Validator, ChecksSoundGraphicalHalvesAndRejectsUnknownIdentifiers) {
    for (const wchar_t* id : {L"TestValidDrawing", L"TestValidGuiOnly"}) {
        const host::ValidationResult result = validate(id);
        EXPECT_TRUE(result.passed) << host::narrow(id) << ": " << host::faultName(result.fault.kind)
                                   << ": " << result.fault.detail << "\n"
                                   << result.reproduction;
        // These bounds make sure the graphical half was really exercised; a pass with no rounds or
        // steps would say nothing.
        EXPECT_GE(result.guiRounds, 2);
        EXPECT_GT(result.guiSteps, 100);
        EXPECT_TRUE(result.notes.empty());
    }
    const host::ValidationResult unknown = validate(L"TestNoSuchModule");
    EXPECT_FALSE(unknown.passed);
    EXPECT_EQ(unknown.fault.kind, Kind::unknownIdentifier);
}

// The steps of a graphical half's reproduction.
int reproductionSteps(const host::ValidationResult& result) {
    static const std::regex steps("then ([0-9]+) steps");
    std::smatch match;
    // Like reproductionEvents, gives -1 when the text has no count, for example when the fault was
    // not in a graphical half.
    if (!std::regex_search(result.reproduction, match, steps)) return -1;
    return std::stoi(match[1]);
}

class PlantedGuiFaults : public testing::TestWithParam<PlantedFault> {};

TEST_P(PlantedGuiFaults, AreFoundInTheGraphicalHalfAndShrunk) {
    const PlantedFault& planted = GetParam();
    const host::ValidationResult result = validate(planted.identifier);
    ASSERT_FALSE(result.passed);
    EXPECT_TRUE(result.graphicalFault);
    EXPECT_EQ(result.fault.kind, planted.kind) << result.fault.detail;
    const int steps = reproductionSteps(result);
    EXPECT_GE(steps, 0) << result.reproduction;
    EXPECT_LE(steps, 3) << result.reproduction;
    host::ValidatorOptions options;
    // Formatted by a fresh validator with default options: the result alone has to carry what the
    // report says about the round.
    const std::string report = host::Validator(rig::testModules(), options).format(result);
    EXPECT_NE(report.find("graphical half, round"), std::string::npos) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Validator, PlantedGuiFaults,
    testing::Values(PlantedFault{L"TestValidGuiLeak", Kind::drawingObjectsNotReleased},
                    PlantedFault{L"TestValidGuiContext", Kind::drawingReferenceKept},
                    PlantedFault{L"TestValidGuiCrash", Kind::crash},
                    PlantedFault{L"TestValidGuiThrow", Kind::exception},
                    PlantedFault{L"TestValidGuiNan", Kind::crash}),
    plantedName);

TEST(Validator, GraphicalCrashNeedsTheLayoutAndTheFrameInItsReproduction) {
    const host::ValidationResult result = validate(L"TestValidGuiCrash");
    ASSERT_FALSE(result.passed);
    // The layout and the one-point frame must both survive the shrinking, since
    // CrashesOnOnePointAtTwoByThree does not abort with only one of them.
    EXPECT_NE(result.reproduction.find("placed in {0, 0, 2, 3}"), std::string::npos)
        << result.reproduction;
    EXPECT_NE(result.reproduction.find("= 1 points"), std::string::npos) << result.reproduction;
}

TEST(Validator, AllowanceTableNamesEachCaseWithItsReason) {
    int rows = 0;
    for (const host::ModuleDescription& description : host::moduleDescriptions()) {
        for (const host::Allowance& allowance : description.allowances) {
            EXPECT_TRUE(rig::moduleFile().hasPart(description.identifier, mp::kPartAudio))
                << host::narrow(description.identifier);
            EXPECT_GT(allowance.reason.size(), 20u) << host::narrow(description.identifier);
            ++rows;
        }
    }
    // With an empty table the loops above would check nothing and still pass.
    EXPECT_GT(rows, 0);
    for (const wchar_t* id :
         {L"VK_NoiseGen", L"VK_RandomFloatDSP", L"VK_RandomIntDSP", L"VK_RandomVolts"}) {
        EXPECT_TRUE(host::allowancesFor(id).seededPerInstance) << host::narrow(id);
    }
    const host::ModuleAllowances scope = host::allowancesFor(L"VK_Oscilloscope");
    EXPECT_EQ(scope.allocatingCalls,
              std::vector<host::AudioCall>{host::AudioCall::pinHandlerAfterRateChange});
    // An ordinary module must come out with no allowance at all, so that exceptions have to be
    // entered one by one.
    const host::ModuleAllowances plain = host::allowancesFor(L"VK_AudioSin");
    EXPECT_FALSE(plain.seededPerInstance);
    EXPECT_TRUE(plain.allocatingCalls.empty());
    EXPECT_FALSE(plain.nonFiniteOnFiniteInput);
}

TEST(Validator, PassesEveryIdentifierOfTheModuleFile) {
    host::ValidatorOptions options;
    options.seconds = 0.1;
    host::Validator validator(rig::moduleFile(), options);
    for (const auto& entry : rig::moduleFile().identifiers()) {
        // One validator serves the whole module file with the default allowances, not those of
        // testAllowances.
        const host::ValidationResult result = validator.validate(entry.name);
        EXPECT_TRUE(result.passed) << validator.format(result);
    }
}

// The call watch: offered only on request, told about every piece, and every allocation is
// put down to the call that made it, not to the host's services.
TEST(CallWatch, PutsEachAllocationDownToItsCall) {
    // Without a working allocation count, the zeros expected below would prove nothing.
    ASSERT_TRUE(host::allocations::available());
    const auto at = [](const host::CallStats& stats, host::AudioCall call) {
        return stats.allocations[static_cast<size_t>(call)];
    };
    for (bool watch : {false, true}) {
        // Declared before the instance, which is created with it, so that the pool is destroyed
        // after the instance.
        host::SharedMemoryPool pool;
        host::InstanceOptions instanceOptions;
        instanceOptions.blockSize = 32;
        instanceOptions.watchCalls = watch;
        auto instance = host::HostedInstance::create(rig::testModules(), L"TestValidAlloc",
                                                     instanceOptions, pool);
        instance->queueStreaming(0, 0, true);
        // The gain change at sample 10 cuts the block of 32 into pieces of 10 and 22.
        // AllocatesInRoutine allocates once per piece, hence two calls and two allocations when
        // watched. Unwatched, the module allocates just the same but every figure stays 0.
        instance->queueValue(10, 1, host::floatBytes(2.0f));
        instance->processBlock(32);
        const host::CallStats& stats = instance->callStats();
        EXPECT_EQ(stats.routineCalls, watch ? 2 : 0);
        EXPECT_EQ(at(stats, host::AudioCall::routine), watch ? 2u : 0u);
        EXPECT_EQ(stats.totalAllocations(), watch ? 2u : 0u);
    }
    host::SharedMemoryPool pool;
    host::InstanceOptions instanceOptions;
    instanceOptions.watchCalls = true;
    auto handler = host::HostedInstance::create(rig::testModules(), L"TestValidHandlerAlloc",
                                                instanceOptions, pool);
    handler->queueStreaming(0, 0, true);
    // The event at sample 5 cuts the 64 samples into 5 and 59 and causes a second handler call.
    // The text is 44 characters long because a short one may fit inside a string object and need
    // no allocation.
    handler->queueValue(5, 2, host::textBytes(L"a long text that the pin copies into its own"));
    handler->processBlock(64);
    const host::CallStats& stats = handler->callStats();
    EXPECT_EQ(stats.routineCalls, 2);
    // The routine here is GoodModule's own, which allocates nothing, so a count in this place
    // would mean that the handler's allocations were put down to the wrong call.
    EXPECT_EQ(at(stats, host::AudioCall::routine), 0u);
    EXPECT_GT(at(stats, host::AudioCall::textValue), 0u);
    // The first handler call is at a new rate; the second is not.
    EXPECT_GT(at(stats, host::AudioCall::pinHandlerAfterRateChange), 0u);
    EXPECT_GT(at(stats, host::AudioCall::pinHandler), 0u);
    EXPECT_EQ(at(stats, host::AudioCall::runner), 0u);
}

}  // namespace
