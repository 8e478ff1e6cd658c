// SPDX-License-Identifier: GPL-3.0-or-later
// LoadLibraryA / FreeLibrary / GetLastError / SetLastError. The only library there is, is
// RASAPI32.DLL, present when the RAS stand-in is installed: its connection-manager service
// executable telvane-rasman is found (win32::findExecutable: beside the program, then on PATH).
#pragma once

#include <functional>
#include <string>

#include "platform/win32/Win32Types.h"

// A non-zero module handle for "RASAPI32.DLL" or "RASAPI32" (any letter case) when the stand-in
// is installed; every load counts. 0 with last error 126 otherwise and for any other name.
HMODULE LoadLibraryA(const char* name);
// Releases one load of the handle: nonzero while loads are outstanding; 0 with last error 6
// for a handle that has no load left, 0 or an unknown handle.
BOOL FreeLibrary(HMODULE module);
// The calling thread's last error.
DWORD GetLastError();
void SetLastError(DWORD code);

namespace kernel {
// Test seam: replaces the search for the service executable (a function giving its path, empty
// when not installed). An empty function restores the real search.
void setServiceLookup(std::function<std::string()> lookup);
}  // namespace kernel
