#include "platform/windows_calls.h"

#include <unistd.h>

#include <cstdio>
#include <mutex>
#include <string>
#include <utility>

namespace {

std::mutex hookMutex;
std::function<void(const platform::MessageBoxCall&)> messageBoxRecorder;
std::wstring executablePathOverride;

// UTF-8 bytes of the file system to UTF-16 code units, one unit per element.
std::wstring toUtf16Units(const std::string& utf8) {
    std::wstring units;
    for (size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        uint32_t code = 0xFFFD;
        size_t length = 1;
        if (lead < 0x80) {
            code = lead;
        } else if ((lead >> 5) == 0x6) {
            length = 2;
            code = lead & 0x1F;
        } else if ((lead >> 4) == 0xE) {
            length = 3;
            code = lead & 0x0F;
        } else if ((lead >> 3) == 0x1E) {
            length = 4;
            code = lead & 0x07;
        }
        if (length > 1) {
            bool valid = i + length <= utf8.size();
            for (size_t k = 1; valid && k < length; ++k) {
                const auto next = static_cast<unsigned char>(utf8[i + k]);
                valid = (next >> 6) == 0x2;
                code = (code << 6) | (next & 0x3F);
            }
            if (!valid) {
                code = 0xFFFD;
                length = 1;
            }
        }
        if (code >= 0x10000) {
            code -= 0x10000;
            units.push_back(static_cast<wchar_t>(0xD800 + (code >> 10)));
            units.push_back(static_cast<wchar_t>(0xDC00 + (code & 0x3FF)));
        } else {
            units.push_back(static_cast<wchar_t>(code));
        }
        i += length;
    }
    return units;
}

std::wstring readExecutablePath() {
    std::string path(4096, '\0');
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0) return {};
    path.resize(static_cast<size_t>(length));
    return toUtf16Units(path);
}

// Read once, when the library loads: the call itself allocates nothing, as the system's does not.
const std::wstring& ownExecutablePath() {
    static const std::wstring path = readExecutablePath();
    return path;
}
const bool executablePathRead = !ownExecutablePath().empty() || true;

}  // namespace

DWORD GetModuleFileNameW(HMODULE, wchar_t* buffer, DWORD size) {
    if (buffer == nullptr || size == 0) return 0;
    std::lock_guard lock(hookMutex);
    const std::wstring& path =
        executablePathOverride.empty() ? ownExecutablePath() : executablePathOverride;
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
