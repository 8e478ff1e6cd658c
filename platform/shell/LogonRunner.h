// SPDX-License-Identifier: GPL-3.0-or-later
// What the Windows shell does with the Startup folder at logon: start the target of every
// shortcut in it. telvane-logon runs this for the folder that the registry names.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace shell {

struct LogonResult {
    int started = 0;
    int skipped = 0;
};

// Starts the target of each shortcut ("*.lnk", neither hidden nor a system file) of `folder`
// in name order, with its arguments. A shortcut that cannot be read, whose target is missing
// or whose start fails is skipped with one line on `log`.
LogonResult runStartupFolder(const std::string& folder, std::ostream& log);

// Splits a Windows command line into arguments: blanks separate, double quotes group, a
// backslash before a quote makes it literal. No other character means anything.
std::vector<std::string> splitArguments(const std::string& commandLine);

}  // namespace shell
