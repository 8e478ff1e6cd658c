// SPDX-License-Identifier: GPL-3.0-or-later
// Shell links of the Start menu, as the setup toolkit's STKIT432.DLL makes them. A link is a
// small INI file "<name>.lnk" that names its target and arguments:
//   [Shortcut]
//   Target=<program>
//   Arguments=<command-line arguments>
// The Start menu is <system root>/Start Menu/Programs; its "Startup" folder is the one that the
// registry's Shell Folders value "StartUp" names and that the logon runner starts at login.
#pragma once

#include <string>

#include "platform/win32/Win32Types.h"

// Creates or replaces the link `linkName`.lnk in `folder`, a folder relative to the Start
// menu's Programs folder ("\Startup"; "\" and "/" both separate, missing folders are made,
// letter case is ignored). The file is replaced atomically. Gives 1, or 0 when nothing was
// written: a folder or link name that would leave the Programs folder (".." or a separator
// in the name), an empty name, a text with a line break, or a write that failed.
// A link put into the Startup folder also makes sure the logon runner's autostart entry
// exists and is current (shell::ensureLogonEntry).
LONG fCreateShellLink(const std::string& folder, const std::string& linkName,
                      const std::string& target, const std::string& arguments);

namespace shell {

// <system root>/Start Menu/Programs.
std::string programsFolder();
// <system root>/Start Menu/Programs/Startup.
std::string startupFolder();

struct ShellLink {
    std::string target;
    std::string arguments;
};

// Reads a link file; false when it cannot be read or names no target.
bool readShellLink(const std::string& path, ShellLink& link);

}  // namespace shell
