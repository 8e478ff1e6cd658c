// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/binding/RasStandIn.h"

#include "app/binding/RasClientTable.h"
#include "platform/rasdlg/RasDlgFunctions.h"

namespace app {

namespace {

// Completes the client table by sending the two entry dialogs to their global functions too, and
// offers the result as one shared object that can be bound as the program's table.
class StandInRasApi final : public StandInClientRasApi {
public:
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
    // Built on the first call and kept until the program exits, so the bound address outlives this
    // function.
    static StandInRasApi table;
    return table;
}

void bindStandInRas() { bindRasApi(&standInRasApi()); }

}  // namespace app
