// telvane-logon: run by the desktop session at login through its autostart entry; starts the
// shortcuts of the Startup folder that the registry names, as the Windows shell does.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/shell/LogonRunner.h"
#include "platform/win32/ErrorCodes.h"

namespace {
constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The text of the REG_SZ value "StartUp" of the Shell Folders key, up to its first NUL; ""
// when the key or the value is missing or the value is no string.
std::string registeredStartupFolder() {
    HKEY key = 0;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, KEY_QUERY_VALUE, &key) !=
        ERROR_SUCCESS) {
        return {};
    }
    std::string folder;
    DWORD type = 0;
    DWORD size = 0;
    // The first query passes no buffer and only learns the type and byte count. A value of another
    // type, or of zero bytes, leaves the result empty.
    if (RegQueryValueExA(key, "StartUp", nullptr, &type, nullptr, &size) == ERROR_SUCCESS &&
        type == REG_SZ && size > 0) {
        std::string buffer(size, '\0');
        // cb goes in as the room in the buffer and comes back as the bytes written, so it is kept
        // apart from size. If this second query fails, the folder stays empty.
        DWORD cb = size;
        if (RegQueryValueExA(key, "StartUp", nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                             &cb) == ERROR_SUCCESS) {
            // Without a NUL, find gives npos, the largest size_t, so the byte count wins. With six
            // bytes, "C:\ab" and its NUL, find gives 5 and the NUL is left out.
            folder = buffer.substr(0, std::min<std::size_t>(cb, buffer.find('\0')));
        }
    }
    RegCloseKey(key);
    return folder;
}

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
    const std::string folder = registeredStartupFolder();
    if (folder.empty()) {
        std::cerr << "telvane-logon: the registry names no Startup folder; nothing started\n";
        return 0;
    }
    const shell::LogonResult result = shell::runStartupFolder(folder, std::cerr);
    return result.skipped == 0 ? 0 : 1;
}
