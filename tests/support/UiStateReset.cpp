// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "platform/desktop/Desktop.h"
#include "tests/support/StateReset.h"
#include "ui/common/Globals.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/main/frmMain.h"

namespace testing_support {

// Puts the user interface's globals back to their starting values, then resets the layers below.
// Until a test installs its own program end, reaching one fails the running test.
void resetUiState() {
    ui::setProgramEnd([] { ADD_FAILURE() << "the program ended outside a test"; });
    desktop::installDesktop(nullptr);
    ui::strResult.clear();
    ui::intCounter = 0;
    ui::hCurrentConn = 0;
    ui::setTickInterval(0);
    ui::setRedialPlan(ui::RedialPlan());
    ui::forgetProgressWindowPlace();
    resetState();
}

}  // namespace testing_support
