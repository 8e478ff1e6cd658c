// The RAS seam bound to the Linux stand-in: a table whose functions are the client functions
// of platform/rasapi and the entry dialogs of platform/rasdlg. What runs the object model on
// the real stand-in binds it at start-up: Telvane, Traylark, the benchmarks and the tests
// that drive the real service.
#pragma once

#include "ras/RasApi.h"

namespace app {

// The one table of the stand-in.
RasApi& standInRasApi();
// Binds it as the table the program runs on (bindRasApi).
void bindStandInRas();

}  // namespace app
