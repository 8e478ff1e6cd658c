// SPDX-License-Identifier: GPL-3.0-or-later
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
// Removes the entry from the phonebook and its credentials from the store (and the keyring).
// 0, 623 (no such entry), 621/625 (a phonebook that cannot be read), 624 (cannot be written).
DWORD RasDeleteEntryA(const char* phonebook, const char* entryName);

// Telvane's own calls beside the eleven, for a status display and the call history; their
// structures are Telvane's (RasLayouts.h), as Windows has no call that gives these together.
//
// The figures of one call (RASCONNDETAILS with dwSize set): the number dialled, when it
// connected, its speed, addresses and DNS servers, and its bytes where the device gives them
// (dwFlags RASCD_Bytes): the simulated modem makes them up from the time online, a serial
// line takes them from its ppp interface's counters; for a mobile-broadband call also the
// operator, the signal, the PIN attempts left and what a failed dial needs (RASCD_Mobile).
// 0, 6, 87, 632 or 711.
DWORD RasGetConnectDetailsA(HRASCONN handle, void* details);
// A number that moves whenever a connection is added, removed or changes, read without a
// system call; equal numbers mean nothing changed. 0, 87, 711, or 120 when this line to the
// service has no such number (read the connections themselves then).
DWORD RasGetConnectionChangeCount(DWORD* count);
// The call history (calls.log in the system root and the older calls.log.1), oldest first,
// into an array of RASCALL with dwSize in element 0; a damaged line is left out. 603 with the
// byte count and number needed when the array is too small; 0, 87, 632, or 621 when the
// system root is refused.
DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount);
// Empties the call history: 0, 621 for a refused system root, 5 when a file is in the way.
DWORD RasClearCallHistory();

// The mobile-broadband side of an entry (RASENTRYMOBILE with dwSize set): whether it is one,
// its APN, whether it may dial while roaming, whether a SIM PIN is kept for it and whether the
// SIM refused that PIN. 0, 87, 632, 623, 621 or 625.
DWORD RasGetEntryMobileA(const char* phonebook, const char* entryName, void* info);
// The SIM PIN of an entry and what its next dial may do (RASEMS_* flags): a PIN of 4 to 8
// digits kept in the credential store (the keyring, else the 0600 file) or given to the next
// dial alone, the kept PIN marked refused or forgotten, the next dial let go on while roaming.
// 0, 87 (a PIN that is none, flags that contradict), 623, 621, 625 or 624.
DWORD RasSetEntryMobileA(const char* phonebook, const char* entryName, const char* pin,
                         DWORD flags);
