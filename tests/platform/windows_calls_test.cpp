// The operating-system stand-ins behave as the modules expect of the real calls.

#include "platform/windows_calls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/allocation_watch.h"

namespace {

// The path override is state of the whole process and outlives a test. TearDown also runs after a
// failed assertion, so a test that needs the real path never sees one left by another.
class ExecutablePath : public ::testing::Test {
protected:
    void TearDown() override { platform::setExecutablePathOverride({}); }
};

TEST_F(ExecutablePath, RealPathEndsInTheTestExecutable) {
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    const std::wstring path(buffer, length);
    // The returned length leaves out the terminator, so the unit at that index must be the zero.
    EXPECT_EQ(buffer[length], L'\0');
    EXPECT_NE(path.find(L"vk_tests"), std::wstring::npos);
}

// The context module asks for the path on the audio thread, where the real call allocates
// nothing.
TEST_F(ExecutablePath, AsksNoHeapAllocation) {
    // Without a working counter both counts would be equal whatever happened, and the test would
    // pass without proving anything.
    ASSERT_TRUE(host::allocations::available());
    wchar_t buffer[MAX_PATH];
    const uint64_t before = host::allocations::count();
    host::allocations::arm();
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    // Counting stops before the checks, whose own allocations must not be added.
    host::allocations::disarm();
    EXPECT_GT(length, 0u);
    EXPECT_EQ(host::allocations::count(), before);
}

TEST_F(ExecutablePath, LongPathIsCutToItsFirst259UnitsAndTerminated) {
    struct Case {
        size_t length;
        DWORD expectedResult;
        size_t expectedUnits;
    };
    // MAX_PATH is 260. A path of 259 units fits with its terminator and returns its length. From
    // 260 units on, the call returns the buffer size 260 and keeps 259 units.
    for (const Case& c :
         std::vector<Case>{{1, 1, 1}, {259, 259, 259}, {260, 260, 259}, {1000, 260, 259}}) {
        std::wstring path(c.length, L'a');
        // A running alphabet shows a cut or shift at the wrong place, which a row of equal letters
        // would hide.
        for (size_t i = 0; i < path.size(); ++i) path[i] = static_cast<wchar_t>(L'a' + i % 26);
        platform::setExecutablePathOverride(path);
        // The one unit beyond MAX_PATH is a marker that the call, told the size is MAX_PATH, must
        // leave alone.
        wchar_t buffer[MAX_PATH + 1];
        std::fill(std::begin(buffer), std::end(buffer), L'#');
        const DWORD result = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
        EXPECT_EQ(result, c.expectedResult) << c.length;
        EXPECT_EQ(std::wstring(buffer), path.substr(0, c.expectedUnits)) << c.length;
        EXPECT_EQ(buffer[MAX_PATH], L'#') << "wrote past the buffer";
    }
}

// The surrogate pair must stay two separate units, even where wchar_t is wide enough to hold the
// whole character in one.
TEST_F(ExecutablePath, NonAsciiPathArrivesAsUtf16Units) {
    platform::setExecutablePathOverride(L"/opt/\u00e9t\u00e9/\xD83C\xDFB5/PatchEdit.exe");
    wchar_t buffer[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, buffer, MAX_PATH);
    EXPECT_EQ(std::wstring(buffer, length), L"/opt/\u00e9t\u00e9/\xD83C\xDFB5/PatchEdit.exe");
}

TEST(MessageBox, RecorderSeesTextCaptionAndFlagsAndNothingBlocks) {
    std::vector<platform::MessageBoxCall> calls;
    platform::setMessageBoxRecorder([&](const platform::MessageBoxCall& c) { calls.push_back(c); });
    EXPECT_EQ(MessageBoxA(nullptr, "text", "VK DSP", MB_TOPMOST | MB_ICONWARNING), IDOK);
    // The recorder refers to the local vector, so it is taken out before the vector goes out of
    // scope.
    platform::setMessageBoxRecorder({});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, "text");
    EXPECT_EQ(calls[0].caption, "VK DSP");
    // MB_TOPMOST is 0x40000 and MB_ICONWARNING is 0x30, which together make 0x40030.
    EXPECT_EQ(calls[0].type, 0x40030u);
}

}  // namespace
