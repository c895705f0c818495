#pragma once

#include <cstdint>
#include <functional>
#include <string>

// Stand-ins for the two operating-system calls the modules make, with the semantics the modules
// rely on. They live in a library of their own, shared by the module file and the host, so that the
// host can watch them.

using DWORD = uint32_t;
using UINT = uint32_t;
using HMODULE = void*;
using HWND = void*;

inline constexpr UINT MB_ICONWARNING = 0x00000030;
inline constexpr UINT MB_TOPMOST = 0x00040000;
inline constexpr int IDOK = 1;
inline constexpr DWORD MAX_PATH = 260;

// With a null module: the host executable's path in UTF-16 code units, one per wchar_t. A path that
// does not fit is cut to its first size - 1 units; the text is always NUL-terminated and the result
// is the number of units written before the NUL (size when the path was cut).
DWORD GetModuleFileNameW(HMODULE module, wchar_t* buffer, DWORD size);

// Shows the caption and the text to the user (on standard error) and answers IDOK at once.
int MessageBoxA(HWND owner, const char* text, const char* caption, UINT type);

namespace platform {

struct MessageBoxCall {
    std::string text;
    std::string caption;
    UINT type;
};

// The host's hooks: a recorder takes message boxes instead of the user; an executable path stands
// in for the real one. Empty values restore the defaults.
void setMessageBoxRecorder(std::function<void(const MessageBoxCall&)> recorder);
void setExecutablePathOverride(std::wstring path);

}  // namespace platform
