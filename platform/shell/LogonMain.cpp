// telvane-logon: run by the desktop session at login through its autostart entry; starts the
// shortcuts of the Startup folder that the registry names, as the Windows shell does.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/shell/LogonRunner.h"
#include "settings/Settings.h"

namespace {
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

int usage() {
    std::cerr << "usage: telvane-logon [--system-root FOLDER]\n";
    return 2;
}
}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--system-root") == 0 && i + 1 < argc) {
            ::setenv("TELVANE_SYSTEM_ROOT", argv[++i], 1);
        } else {
            return usage();
        }
    }
    const std::string folder = ReadRegistryString(kShellFolders, "StartUp");
    if (folder.empty()) {
        std::cerr << "telvane-logon: the registry names no Startup folder; nothing started\n";
        return 0;
    }
    const shell::LogonResult result = shell::runStartupFolder(folder, std::cerr);
    return result.skipped == 0 ? 0 : 1;
}
