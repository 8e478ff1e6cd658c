// SPDX-License-Identifier: GPL-3.0-or-later
// The object model's shared state as the progress window sees it: the error number it
// records and the error object's text for that number.
#pragma once

#include <QString>

#include "platform/win32/Win32Types.h"

namespace ui::dial {

// Records code as the error object's current number, leaving its description as it is.
void setLastError(DWORD code);
// The error object's text for its current number, as the object model gives it.
QString rasErrorText();

}  // namespace ui::dial
