// The RAS client functions of the Linux stand-in, with the Windows names and ANSI shapes
// (default phonebook only). They reach the telvane-rasman service over its socket, starting it
// on first use. The table that the object model calls binds them (app/binding); the two entry
// dialogs are platform/rasdlg's.
//
// When the service cannot be reached (it cannot be started, or it died during the call) a
// function returns 711 (ERROR_RASMAN_CANNOT_INITIALIZE); the next call starts a new service,
// which knows none of the old handles, so they then give 6 (ERROR_INVALID_HANDLE).
#pragma once

#include "platform/win32/Win32Types.h"

DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries, DWORD* cb,
                      DWORD* entryCount);
DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount);
DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams, DWORD notifierType,
               void* notifier, HRASCONN* handle);
DWORD RasHangUpA(HRASCONN handle);
DWORD RasGetConnectStatusA(HRASCONN handle, void* status);
DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info, DWORD* cb);
DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size);
DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams, BOOL* passwordSaved);
DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams, BOOL removePassword);
