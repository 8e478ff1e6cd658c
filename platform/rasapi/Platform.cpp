// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasapi/Platform.h"

#include "platform/kernel/Version.h"

namespace rasapi {

// Checks a caller's structure size, asking for the system's version only when the Windows 95 size
// does not match.
bool platformIsNT() { return kernel::systemIsWindowsNT(); }

bool sizeAccepted(DWORD size, DWORD ntSize, DWORD win95Size) {
    if (size == win95Size) return true;
    return size == ntSize && platformIsNT();
}

}  // namespace rasapi
