// SPDX-License-Identifier: GPL-3.0-or-later
// Where the stand-ins keep the files that stand for parts of Windows: the system root
// (phonebook, credential store, registry hive, Start Menu, exchange rules) and the runtime
// folder of the connection-manager service's socket. TELVANE_SYSTEM_ROOT names another root,
// as a prefix does for an emulator; the program itself reads no environment variable.
//
// Both folders hold what another local user must not change or plant, so neither is used
// unless it is safe: the system root must be the user's and writable by no one else; the
// runtime folder must be the user's, mode 0700 and not a symbolic link (the XDG base-directory
// rules). A refused folder is named, with the fix, in a sentence.
#pragma once

#include <string>

namespace win32 {

// What systemRoot() and runtimeDir() give for a refused folder: a path below /dev/null, in
// which nothing can be opened or made, so a caller that only joins names to it fails closed.
inline constexpr const char* kRefusedFolder = "/dev/null/telvane-refused";

// The system root, created (mode 0700) when missing. Without TELVANE_SYSTEM_ROOT it is
// $XDG_DATA_HOME/telvane/system, or ~/.local/share/telvane/system with the home folder from
// $HOME or else the password database; never a shared folder. False, with the sentence that
// says why and what to do in `problem`, when there is no home folder or the root is another
// user's or writable by group or others.
bool checkedSystemRoot(std::string& root, std::string& problem);
// The checked system root; kRefusedFolder when refused (failureDetail() then says why). A root
// found safe is kept while the environment names the same folder and the watches on it and the
// folders above report nothing (only the user and root can change a folder the user owns, and
// every such change is an event); without them, and after any event, the folder is checked
// again. Within one call (win32::LookOnce) the first answer serves the call.
std::string systemRoot();

// A file or folder below the system root ("rasphone.pbk", "Start Menu/Programs/Startup").
std::string systemPath(const std::string& relative);

// The folder of the service's socket: <root>/run when TELVANE_SYSTEM_ROOT is set, else
// $XDG_RUNTIME_DIR/telvane, else /tmp/telvane-<uid>. Made with mode 0700 when missing, then
// checked (lstat): the user's, mode 0700, not a link, in a parent no other user can rename it
// in. False with the sentence in `problem` otherwise.
bool checkedRuntimeDir(std::string& dir, std::string& problem);
// The checked runtime folder; kRefusedFolder when refused (failureDetail() then says why).
std::string runtimeDir();

// Makes a folder and its parents; a new folder gets `mode`. True when it exists afterwards.
bool makeDirs(const std::string& path, unsigned mode = 0700);

// The user's configuration folder: $XDG_CONFIG_HOME when it is absolute, else ~/.config with
// the home folder from $HOME or else the password database. "" with the sentence in `problem`
// when no home folder is known.
std::string configHome(std::string& problem);

// A folder of the user's own below a parent no one else can change: made 0700 (and its
// missing parents too) when missing, then checked with lstat: a folder, not a symbolic link,
// the user's, writable by no one else. False with the sentence in `problem` (naming `what`)
// otherwise. Nothing found is changed.
bool checkedPrivateFolder(const std::string& dir, const char* what, std::string& problem);

}  // namespace win32
