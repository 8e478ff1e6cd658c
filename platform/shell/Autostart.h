// SPDX-License-Identifier: GPL-3.0-or-later
// The one XDG autostart entry through which the desktop session runs telvane-logon at login,
// so that the shortcuts of the Startup folder start as they do at a Windows logon.
// The entry is (re)written whenever a shortcut is put into the Startup folder and is left in
// place afterwards: with an empty Startup folder the runner starts nothing.
#pragma once

#include <string>

namespace shell {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart (the home folder from $HOME or else the
// password database); "" when no home folder is known.
std::string autostartFolder();
// <autostart folder>/telvane-logon.desktop.
std::string logonEntryPath();

// The text of the entry for the runner at `runnerPath`, which the entry also names as its
// TryExec, so that the session passes over it once the runner is gone; a runner started with
// a system root of its own (TELVANE_SYSTEM_ROOT) is told that root with --system-root.
std::string logonEntryText(const std::string& runnerPath, const std::string& systemRoot);

// Writes the entry when it is missing or differs from the current one (the runner moved, the
// root changed, the file was edited or damaged). True when a current entry exists afterwards;
// false when the runner cannot be found or the entry cannot be written.
bool ensureLogonEntry();

// Why the last ensureLogonEntry of this thread left no current entry, in a sentence that says
// what to do; "" when it left one, or when none ran since clearLogonEntryProblem().
std::string logonEntryProblem();
void clearLogonEntryProblem();

// Quotes one argument of a desktop entry's Exec key, as the Desktop Entry rules ask.
std::string quoteExecArgument(const std::string& argument);
// Writes `text` as a desktop entry's string value (TryExec=): backslash, tab and a leading
// blank escaped. Line breaks are the caller's to refuse.
std::string escapeStringValue(const std::string& text);

}  // namespace shell
