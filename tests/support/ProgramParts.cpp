// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ProgramParts.h"

#include "app/binding/RasStandIn.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/win32/Programs.h"
#include "ui/dial/DialHost.h"
#include "ui/main/frmMain.h"

namespace testing_support {

// Binds the program's parts in a single call; the desktop object is static because
// installDesktop() is given its address, which must stay valid after this function returns.
void composeProgram(const std::string& folder) {
    static desktop::QtDesktop qtDesktop;
    desktop::installDesktop(&qtDesktop);
    app::bindStandInRas();
    ui::installDialHost();
    win32::overrideProgramFolder(folder);
}

}  // namespace testing_support
