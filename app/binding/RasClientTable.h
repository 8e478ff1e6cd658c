// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the stand-in's client functions (nine of the eleven, and Telvane's own); the
// two entry dialogs answer ERROR_CALL_NOT_IMPLEMENTED here and are the full table's
// (RasStandIn.cpp).
#pragma once

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/ErrorCodes.h"
#include "ras/RasApi.h"

namespace app {

// Turns calls made through the RasApi interface into calls of the global functions that bear the
// same names. Arguments go down and the DWORD result comes back unchanged, so buffer sizes, counts
// and error codes are settled between the caller and the global function. The two entry dialogs
// are the exception: they answer with a fixed code and call nothing. The class holds no data of
// its own, so one object can serve a whole program. It is left open to derivation, so that a
// fuller table can replace the dialog answers and inherit the forwarding.
class StandInClientRasApi : public RasApi {
public:
    DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries, DWORD* cb,
                          DWORD* entryCount) override {
        // The leading :: is essential here and in the other forwarders: inside the class the bare
        // name finds this member first, and the call would recurse without end.
        return ::RasEnumEntriesA(reserved, phonebook, entries, cb, entryCount);
    }
    DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) override {
        return ::RasEnumConnectionsA(connections, cb, connectionCount);
    }
    DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                   DWORD notifierType, void* notifier, HRASCONN* handle) override {
        return ::RasDialA(dialExtensions, phonebook, dialParams, notifierType, notifier, handle);
    }
    // The handle goes through as it came, zero included; this layer tests no argument before the
    // call.
    DWORD RasHangUpA(HRASCONN handle) override { return ::RasHangUpA(handle); }
    DWORD RasGetConnectStatusA(HRASCONN handle, void* status) override {
        return ::RasGetConnectStatusA(handle, status);
    }
    DWORD RasGetProjectionInfoA(HRASCONN handle, DWORD projection, void* info, DWORD* cb) override {
        return ::RasGetProjectionInfoA(handle, projection, info, cb);
    }
    DWORD RasGetErrorStringA(UINT code, char* buffer, DWORD size) override {
        return ::RasGetErrorStringA(code, buffer, size);
    }
    DWORD RasGetEntryDialParamsA(const char* phonebook, void* dialParams,
                                 BOOL* passwordSaved) override {
        return ::RasGetEntryDialParamsA(phonebook, dialParams, passwordSaved);
    }
    DWORD RasSetEntryDialParamsA(const char* phonebook, void* dialParams,
                                 BOOL removePassword) override {
        return ::RasSetEntryDialParamsA(phonebook, dialParams, removePassword);
    }
    // Naming no global function here is what keeps a program on this table free of the dialog
    // library: a forwarding call would make the linker need it. The parameters stay unnamed
    // because nothing reads them.
    DWORD RasCreatePhonebookEntryA(HWND, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasEditPhonebookEntryA(HWND, const char*, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasGetConnectDetailsA(HRASCONN handle, void* details) override {
        return ::RasGetConnectDetailsA(handle, details);
    }
    DWORD RasGetConnectionChangeCount(DWORD* count) override {
        return ::RasGetConnectionChangeCount(count);
    }
    // The descriptor comes back through the pointer, while the return value carries only the
    // status; the table keeps no record of open watches, so the caller must hold on to the number
    // for the closing call.
    DWORD RasOpenConnectionWatch(int* fd) override { return ::RasOpenConnectionWatch(fd); }
    DWORD RasCloseConnectionWatch(int fd) override { return ::RasCloseConnectionWatch(fd); }
    DWORD RasEnumCallsA(void* calls, DWORD* cb, DWORD* callCount) override {
        return ::RasEnumCallsA(calls, cb, callCount);
    }
    DWORD RasClearCallHistory() override { return ::RasClearCallHistory(); }
    DWORD RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text, DWORD* cb,
                            DWORD* final) override {
        return ::RasGetTranscriptA(handle, transcriptId, text, cb, final);
    }
    DWORD RasDeleteEntryA(const char* phonebook, const char* entryName) override {
        return ::RasDeleteEntryA(phonebook, entryName);
    }
    DWORD RasGetEntryMobileA(const char* phonebook, const char* entryName, void* info) override {
        return ::RasGetEntryMobileA(phonebook, entryName, info);
    }
    DWORD RasSetEntryMobileA(const char* phonebook, const char* entryName, const char* pin,
                             DWORD flags) override {
        return ::RasSetEntryMobileA(phonebook, entryName, pin, flags);
    }
};

}  // namespace app
