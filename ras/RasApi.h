// SPDX-License-Identifier: GPL-3.0-or-later
// The eleven RAS functions (ANSI forms, default phonebook), and Telvane's own for a status
// display, the call history and mobile-broadband entries, as one replaceable table. The
// object model calls RAS only through rasApi(). The program binds the table it runs on at
// start-up (app/main.cpp binds the Linux stand-in), a test installs a scripted table over it,
// and a Windows build could bind rasapi32.dll into the same shape. Structures travel as blocks
// of bytes whose first DWORD is dwSize (layouts: platform/win32/RasLayouts.h).
#pragma once

#include "platform/win32/Win32Types.h"

class RasApi {
public:
    virtual ~RasApi() = default;

    virtual DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries,
                                  DWORD* cb, DWORD* entryCount) = 0;
    virtual DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) = 0;
    virtual DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                           DWORD notifierType, void* notifier, HRASCONN* handle) = 0;
    virtual DWORD RasHangUpA(HRASCONN handle) = 0;
    virtual DWORD RasGetConnectStatusA(HRASCONN handle, void* status) = 0;
    virtual DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info,
                                        DWORD* cb) = 0;
    virtual DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) = 0;
    virtual DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams,
                                         BOOL* passwordSaved) = 0;
    virtual DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams,
                                         BOOL removePassword) = 0;
    virtual DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook) = 0;
    virtual DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook,
                                         const char* entryName) = 0;
    // Removes an entry from the phonebook, with its dial parameters.
    virtual DWORD RasDeleteEntryA(const char* phonebook, const char* entryName) = 0;

    // Telvane's own (platform/rasapi/RasFunctions.h): one call's figures (RASCONNDETAILS), a
    // change counter of the connections, a descriptor that becomes readable when they change
    // (and closing it), the call history (RASCALL) and emptying it, and a call's line
    // transcript.
    virtual DWORD RasGetConnectDetailsA(HRASCONN handle, void* details) = 0;
    virtual DWORD RasGetConnectionChangeCount(DWORD* count) = 0;
    virtual DWORD RasOpenConnectionWatch(int* fd) = 0;
    virtual DWORD RasCloseConnectionWatch(int fd) = 0;
    virtual DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount) = 0;
    virtual DWORD RasClearCallHistory() = 0;
    virtual DWORD RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text,
                                    DWORD* cb, DWORD* final) = 0;
    // ... and for a mobile-broadband entry: its side of the entry (RASENTRYMOBILE), and its
    // SIM PIN and what its next dial may do (RASEMS_* flags).
    virtual DWORD RasGetEntryMobileA(const char* phonebook, const char* entryName,
                                     void* info) = 0;
    virtual DWORD RasSetEntryMobileA(const char* phonebook, const char* entryName,
                                     const char* pin, DWORD flags) = 0;
};

// The table in use: the one installed last, else the bound one. Before anything is bound every
// function answers ERROR_CALL_NOT_IMPLEMENTED (120), as a missing RAS would.
RasApi& rasApi();
// Binds the table the program runs on; nullptr unbinds it.
void bindRasApi(RasApi* api);
// Installs a table over the bound one (a test's scripted table); nullptr brings back the bound.
void installRasApi(RasApi* api);
