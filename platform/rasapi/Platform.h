// SPDX-License-Identifier: GPL-3.0-or-later
// Which structure sizes the stand-in accepts: both the NT 3.x and the Windows 95 sizes when
// the system root says Windows NT, only the Windows 95 sizes otherwise.
#pragma once

#include "platform/win32/Win32Types.h"

namespace rasapi {

bool platformIsNT();
// True when `size` is the Windows 95 size, or the NT size on Windows NT.
bool sizeAccepted(DWORD size, DWORD ntSize, DWORD win95Size);

}  // namespace rasapi
