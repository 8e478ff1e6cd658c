// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/binding/RasClientTable.h"
#include "app/binding/RasStandIn.h"

namespace app {

// Keeps one client table for the whole process and binds it on request.
RasApi& standInClientRasApi() {
    static StandInClientRasApi table;
    return table;
}

void bindStandInClientRas() { bindRasApi(&standInClientRasApi()); }

}  // namespace app
