// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/RasApi.h"

#include <atomic>

#include "platform/win32/ErrorCodes.h"

namespace {

// What a program sees that has bound no RAS: every call fails as a missing function does.
class UnboundRasApi final : public RasApi {
public:
    DWORD RasEnumEntriesA(const char*, const char*, void*, DWORD*, DWORD*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasEnumConnectionsA(void*, DWORD*, DWORD*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasDialA(void*, const char*, void*, DWORD, void*, HRASCONN*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasHangUpA(HRASCONN) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetConnectStatusA(HRASCONN, void*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetProjectionInfoA(HRASCONN, DWORD, void*, DWORD*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasGetErrorStringA(UINT, char*, DWORD) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetEntryDialParamsA(const char*, void*, BOOL*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasSetEntryDialParamsA(const char*, void*, BOOL) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasCreatePhonebookEntryA(HWND, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasEditPhonebookEntryA(HWND, const char*, const char*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasGetConnectDetailsA(HRASCONN, void*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetConnectionChangeCount(DWORD*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasOpenConnectionWatch(int*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasCloseConnectionWatch(int) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasEnumCallsA(void*, DWORD*, DWORD*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasClearCallHistory() override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetTranscriptA(HRASCONN, const char*, char*, DWORD*, DWORD*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasDeleteEntryA(const char*, const char*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetEntryMobileA(const char*, const char*, void*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasSetEntryMobileA(const char*, const char*, const char*, DWORD) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
};

std::atomic<RasApi*> bound{nullptr};
std::atomic<RasApi*> installed{nullptr};

}  // namespace

RasApi& rasApi() {
    // Loaded once into a local, so a nullptr stored between the test and the dereference does no
    // harm. The acquire pairs with the setters' release, which makes a table's construction
    // visible with its pointer.
    if (RasApi* api = installed.load(std::memory_order_acquire)) return *api;
    if (RasApi* api = bound.load(std::memory_order_acquire)) return *api;
    static UnboundRasApi unbound;
    return unbound;
}

void bindRasApi(RasApi* api) { bound.store(api, std::memory_order_release); }

void installRasApi(RasApi* api) { installed.store(api, std::memory_order_release); }
