#include "app/binding/RasStandIn.h"

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasdlg/RasDlgFunctions.h"

namespace app {

namespace {

class StandInRasApi final : public RasApi {
public:
    DWORD RasEnumEntriesA(const char* reserved, const char* phonebook, void* entries, DWORD* cb,
                          DWORD* entryCount) override {
        return ::RasEnumEntriesA(reserved, phonebook, entries, cb, entryCount);
    }
    DWORD RasEnumConnectionsA(void* connections, DWORD* cb, DWORD* connectionCount) override {
        return ::RasEnumConnectionsA(connections, cb, connectionCount);
    }
    DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                   DWORD notifierType, void* notifier, HRASCONN* handle) override {
        return ::RasDialA(dialExtensions, phonebook, dialParams, notifierType, notifier, handle);
    }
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
    DWORD RasCreatePhonebookEntryA(HWND owner, const char* phonebook) override {
        return ::RasCreatePhonebookEntryA(owner, phonebook);
    }
    DWORD RasEditPhonebookEntryA(HWND owner, const char* phonebook,
                                 const char* entryName) override {
        return ::RasEditPhonebookEntryA(owner, phonebook, entryName);
    }
};

}  // namespace

RasApi& standInRasApi() {
    static StandInRasApi table;
    return table;
}

void bindStandInRas() { bindRasApi(&standInRasApi()); }

}  // namespace app
