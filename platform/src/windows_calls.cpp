/*
 * Answers the executable-path query and the message box, each from a hook when one is set. The
 * setters store the override path and the recorder under one mutex; without them the calls fall
 * back to the path read from /proc/self/exe and to standard error.
 */
#include "platform/windows_calls.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

#include "sdk/utf16.h"

namespace {

std::mutex hookMutex;
std::function<void(const platform::MessageBoxCall&)> messageBoxRecorder;
std::wstring executablePathOverride;

std::wstring readExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    // readlink adds no NUL and returns the byte count, so the buffer is cut to that.
    path.resize(static_cast<size_t>(length));
    return utf16::fromUtf8(path);
}

// Read once, when the library loads: the call itself allocates nothing, as the system's does not.
const std::wstring& ownExecutablePath() {
    static const std::wstring path = readExecutablePath();
    return path;
}
// Its initialiser forces the read at load; the value is true even for an empty path.
const bool executablePathRead = !ownExecutablePath().empty() || true;

}  // namespace

DWORD GetModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::lock_guard lock(hookMutex);
    const std::wstring& path =
        executablePathOverride.empty() ? ownExecutablePath() : executablePathOverride;
    // Strictly less leaves room for the NUL: with size 260, 259 units fit and return 259, while
    // 260 are cut to 259 and return 260.
    if (path.size() < size) {
        path.copy(buffer, path.size());
        buffer[path.size()] = L'\0';
        return static_cast<DWORD>(path.size());
    }
    path.copy(buffer, size - 1);
    buffer[size - 1] = L'\0';
    return size;
}

int MessageBoxA(HWND, const char* text, const char* caption, UINT type) {
    platform::MessageBoxCall call{text != nullptr ? text : "", caption != nullptr ? caption : "",
                                  type};
    std::function<void(const platform::MessageBoxCall&)> recorder;
    {
        std::lock_guard lock(hookMutex);
        // Copied so that it runs unlocked: a recorder calling a setter would otherwise lock the
        // non-recursive mutex twice.
        recorder = messageBoxRecorder;
    }
    if (recorder) {
        recorder(call);
    } else {
        std::fprintf(stderr, "[%s] %s\n", call.caption.c_str(), call.text.c_str());
    }
    return IDOK;
}

namespace platform {

void setMessageBoxRecorder(std::function<void(const MessageBoxCall&)> recorder) {
    std::lock_guard lock(hookMutex);
    messageBoxRecorder = std::move(recorder);
}

void setExecutablePathOverride(std::wstring path) {
    std::lock_guard lock(hookMutex);
    executablePathOverride = std::move(path);
}

}  // namespace platform
