// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the programs of the installation. In the build the program folder is the folder of
// the running executable, with every program and help file side by side as on Windows. An
// installed copy spreads them over the prefix (GNU layout): programs in <prefix>/bin, the
// service and the logon runner in <prefix>/libexec/telvane, help files and data in
// <prefix>/share/telvane, which then serves as the program folder.
#pragma once

#include <string>

namespace win32 {

// The folder of the running executable, without a trailing separator.
std::string executableFolder();

// The prefix of the installation whose program or service folder `folder` is: folder ends in
// the installed program folder ("bin") or service folder ("libexec/telvane") and the prefix
// has the installed data folder ("share/telvane"). "" when `folder` is no installed folder.
std::string installPrefixOf(const std::string& folder);

// The program folder, without a trailing separator: <prefix>/share/telvane for an installed
// copy, else the executable's folder. Found once per process.
std::string programFolder();
// True for an installed copy: the program folder is the installation's data folder, which
// belongs to the package and is never written, whoever runs the program (root too).
bool installedCopy();
// Test seam: the program folder programFolder() gives from now on, and whether it counts as
// an installed copy's ("" finds both again). Never set in the programs.
void overrideProgramFolder(const std::string& folder, bool installed = false);

// The full path of an executable named `name` (a name with a '/' is taken as a path): beside
// the running program first, then in an installed copy's program and service folders, then on
// PATH. Empty when none is found.
std::string findExecutable(const std::string& name);

}  // namespace win32
