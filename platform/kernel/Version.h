// GetVersionExA over the system root's configuration: the Windows 95 family (platform id 1,
// version 4.10) unless <root>/system.ini says [Windows] Platform=NT (platform id 2, 4.0).
#pragma once

#include "platform/win32/Win32Types.h"

constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Fills the record; 0 with last error 122 when dwOSVersionInfoSize is not 148 (or 156).
BOOL GetVersionExA(OSVERSIONINFOA* info);

namespace kernel {
// True when the system root is configured as Windows NT.
bool systemIsWindowsNT();
}  // namespace kernel
