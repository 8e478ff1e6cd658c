// SPDX-License-Identifier: GPL-3.0-or-later
// The Startup Options command: the user's startup choice lives only in which shortcut lies in
// the Startup folder ("Telvane.lnk" starts this program, "Traylark.lnk" the tray companion).
// The command reads that state, offers the choice in the dialog's Startup mode and then makes
// and removes shortcuts to match. It needs nothing of the main window.
#pragma once

namespace ui {

class StartupCommand {
public:
    void mnuStartup_Click();
};

}  // namespace ui
