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
// A descriptor that becomes readable when a connection is added, removed or changes, or the
// service ends, so that a display that is always up waits instead of asking again and again
// (read its 8 bytes to empty it, then read the connections). One thread of the process waits
// on the published table for all of them, bounded, and starts the service as every call does.
// 0 or 87.
DWORD RasOpenConnectionWatch(int* fd);
// Closes a descriptor of RasOpenConnectionWatch; the waiting thread ends with the last one.
// 0, or 6 for a descriptor that is none of them.
DWORD RasCloseConnectionWatch(int fd);
// The call history (calls.log in the system root and the older calls.log.1), oldest first,
// into an array of RASCALL with dwSize in element 0; a damaged line is left out. 603 with the
// byte count and number needed when the array is too small; 0, 87, 632, or 621 when the
// system root is refused.
DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount);
// Empties the call history: 0, 621 for a refused system root, 5 when a file is in the way.
DWORD RasClearCallHistory();
// The line transcript of a call on a serial line, as text (platform/modem/Transcript.h),
// NUL-terminated in `text`: with a handle, of the call that handle is or was while the
// service runs (*final 0 while the call's line is still held, 1 once it was let go); with
// handle 0, the one the call history names by `transcriptId` (its szTranscriptId; *final 1).
// 603 with the byte count needed when `text` is too small; 2 for a call without one, 6 for
// a handle that never was, 87, 621 for a refused system root.
DWORD RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text, DWORD* cb,
                        DWORD* final);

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
