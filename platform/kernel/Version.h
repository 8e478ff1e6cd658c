// SPDX-License-Identifier: GPL-3.0-or-later
// GetVersionExA over the system root's configuration: the Windows 95 family (platform id 1,
// version 4.10) unless <root>/system.ini says [Windows] Platform=NT (platform id 2, 4.0).
//
// <root>/system.ini, section [Windows]:
//   Platform=NT          Windows NT 4.0 build 1381 (any other value or none: Windows 98 SE,
//                        4.10 build 0x040A08AE)
//   Major=3  Minor=51    optional, override the version numbers (e.g. NT 3.51)
//   Build=1057           optional, overrides the build: on NT the whole number; on the 95
//                        family its low word, the high word repeating major and minor
//   CSDVersion=...       optional, szCSDVersion (default empty)
// Numbers are decimal (0x prefix for hex). The file is read at every call.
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

// The extended form; its extra fields come back 0.
struct OSVERSIONINFOEXA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
    std::uint16_t wServicePackMajor;
    std::uint16_t wServicePackMinor;
    std::uint16_t wSuiteMask;
    std::uint8_t wProductType;
    std::uint8_t wReserved;
};
static_assert(sizeof(OSVERSIONINFOEXA) == 156);

// Fills the record; 0 with last error 122 when dwOSVersionInfoSize is not 148 (or 156 for an
// OSVERSIONINFOEXA passed through a cast), 87 for a null pointer.
BOOL GetVersionExA(OSVERSIONINFOA* info);

namespace kernel {
// True when the system root is configured as Windows NT.
bool systemIsWindowsNT();
}  // namespace kernel
