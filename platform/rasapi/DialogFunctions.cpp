// Placeholder until the entry dialogs land.
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"

DWORD RasCreatePhonebookEntryA(HWND, const char*) { return ERROR_CALL_NOT_IMPLEMENTED; }
DWORD RasEditPhonebookEntryA(HWND, const char*, const char*) { return ERROR_CALL_NOT_IMPLEMENTED; }
