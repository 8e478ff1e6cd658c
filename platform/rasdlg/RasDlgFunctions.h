// SPDX-License-Identifier: GPL-3.0-or-later
// The two RAS functions that show the system's entry dialogs, RasCreatePhonebookEntryA and
// RasEditPhonebookEntryA (default phonebook only). They need a QApplication with widgets;
// without one they return 120 (ERROR_CALL_NOT_IMPLEMENTED). The only part of the RAS
// stand-in that links Qt Widgets, so that the client functions and the service link none.
#pragma once

#include "platform/win32/Win32Types.h"

DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook);
DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook, const char* entryName);
