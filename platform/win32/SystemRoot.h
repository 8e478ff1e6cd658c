// Where the stand-ins keep the files that stand for parts of Windows: the system root
// (phonebook, credential store, registry hive, Start Menu, exchange rules) and the runtime
// folder of the connection-manager service's socket. TELVANE_SYSTEM_ROOT names another root,
// as a prefix does for an emulator; the program itself reads no environment variable.
#pragma once

#include <string>

namespace win32 {

// The system root, created (mode 0700) when missing. Without TELVANE_SYSTEM_ROOT it is
// $XDG_DATA_HOME/telvane/system, or ~/.local/share/telvane/system.
std::string systemRoot();

// A file or folder below the system root ("rasphone.pbk", "Start Menu/Programs/Startup").
std::string systemPath(const std::string& relative);

// The folder of the service's socket, created with mode 0700: <root>/run when
// TELVANE_SYSTEM_ROOT is set, else $XDG_RUNTIME_DIR/telvane, else /tmp/telvane-<uid>.
std::string runtimeDir();

// Makes a folder and its parents; a new folder gets `mode`. True when it exists afterwards.
bool makeDirs(const std::string& path, unsigned mode = 0700);

}  // namespace win32
