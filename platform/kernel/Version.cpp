// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/Version.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/kernel/IniText.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/SystemRoot.h"

namespace {

std::string readSetting(const char* key) {
    // A longer value arrives cut to at most 255 bytes, and a missing one as an empty string.
    char buf[256];
    const std::string file = win32::systemPath("system.ini");
    GetPrivateProfileStringA("Windows", key, "", buf, sizeof buf, file.c_str());
    return buf;
}

// A decimal or 0x-hex number; `fallback` when the setting is missing or not a number.
DWORD readNumber(const char* key, DWORD fallback) {
    const std::string text = readSetting(key);
    // Caught before the conversion: strtoul on an empty text would stop at its terminator and pass
    // for a valid 0.
    if (text.empty()) return fallback;
    char* end = nullptr;
    const unsigned long v = std::strtoul(text.c_str(), &end, 0);
    // Text left after the digits, as in 4x, rejects the whole setting.
    if (!end || *end != '\0') return fallback;
    return static_cast<DWORD>(v);
}

}  // namespace

namespace kernel {
bool systemIsWindowsNT() { return iniNamesEqual(trimBlanks(readSetting("Platform")), "NT"); }
}  // namespace kernel

BOOL GetVersionExA(OSVERSIONINFOA* info) {
    if (!info) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD size = info->dwOSVersionInfoSize;
    if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    const bool nt = kernel::systemIsWindowsNT();
    info->dwPlatformId = nt ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
    info->dwMajorVersion = readNumber("Major", 4);
    info->dwMinorVersion = readNumber("Minor", nt ? 0 : 10);
    if (nt) {
        info->dwBuildNumber = readNumber("Build", 1381);
    } else {
        // The 95 family repeats major and minor in the high word of the build number.
        const DWORD low = readNumber("Build", 2222) & 0xFFFFu;
        // Major 4, minor 0 and build 950 (0x3B6) give 0x040003B6.
        info->dwBuildNumber =
            ((info->dwMajorVersion & 0xFFu) << 24) | ((info->dwMinorVersion & 0xFFu) << 16) | low;
    }
    std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
    win32::copyToField(info->szCSDVersion, sizeof info->szCSDVersion, readSetting("CSDVersion"));
    if (size == sizeof(OSVERSIONINFOEXA)) {
        // The caller's record is the extended one; its tail is zero here.
        std::memset(reinterpret_cast<char*>(info) + sizeof(OSVERSIONINFOA), 0,
                    sizeof(OSVERSIONINFOEXA) - sizeof(OSVERSIONINFOA));
    }
    return 1;
}
