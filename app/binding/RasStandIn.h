// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS seam bound to the Linux stand-in: a table whose functions are the client functions
// of platform/rasapi and the entry dialogs of platform/rasdlg. What runs the object model on
// the real stand-in binds it at start-up: Telvane, Traylark, the benchmarks and the tests
// that drive the real service. A program without windows (telvane-dial) binds the client
// table, whose entry dialogs answer ERROR_CALL_NOT_IMPLEMENTED, and so links no Qt Widgets.
#pragma once

#include "ras/RasApi.h"

namespace app {

// The one table of the stand-in.
RasApi& standInRasApi();
// Binds it as the table the program runs on (bindRasApi).
void bindStandInRas();

// The stand-in's client functions without the entry dialogs (RasStandInClient.cpp, library
// telvane_rasbinding_client).
RasApi& standInClientRasApi();
void bindStandInClientRas();

}  // namespace app
