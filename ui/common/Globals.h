// SPDX-License-Identifier: GPL-3.0-or-later
// The program-wide state of the user interface: the answer buffer of modal windows and boxes,
// the shared loop counter, and the handle of the program's last call.
#pragma once

#include <QString>
#include <cstdint>

#include "platform/win32/Win32Types.h"

namespace ui {

// Answers of modal windows ("CANCEL", name\x19password, "NONE"/"TEL"/"ICON",
// "BUSY"/"RETRY"/"CONNECTED") and the text buffer of message and input boxes.
inline QString strResult;
// Loop index of many handlers; the Prefix dialog leaves its last answer code here.
inline std::int16_t intCounter = 0;
// The RAS handle of the program's last call; 0 before the first.
inline HRASCONN hCurrentConn = 0;

// The separator between user name and password in a Name and Password answer.
inline const QChar kNamePasswordSeparator = QChar(25);

}  // namespace ui
