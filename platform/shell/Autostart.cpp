#include "platform/shell/Autostart.h"

#include <climits>
#include <cstdlib>

#include "platform/kernel/AtomicFile.h"
#include "platform/win32/Programs.h"
#include "platform/win32/SystemRoot.h"

namespace shell {

std::string autostartFolder() {
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config == '/') {
        return std::string(config) + "/autostart";
    }
    if (const char* home = std::getenv("HOME"); home && *home) {
        return std::string(home) + "/.config/autostart";
    }
    return {};
}

std::string logonEntryPath() {
    const std::string folder = autostartFolder();
    return folder.empty() ? std::string() : folder + "/telvane-logon.desktop";
}

std::string quoteExecArgument(const std::string& argument) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    std::string quoted;
    if (!argument.empty() && argument.find_first_of(reserved) == std::string::npos) {
        quoted = argument;
    } else {
        quoted = "\"";
        for (char c : argument) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') quoted.push_back('\\');
            quoted.push_back(c);
        }
        quoted += "\"";
    }
    // The Exec value is also a string value (backslash escapes) with field codes (%).
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

std::string logonEntryText(const std::string& runnerPath, const std::string& systemRoot) {
    std::string exec = quoteExecArgument(runnerPath);
    if (!systemRoot.empty()) exec += " --system-root " + quoteExecArgument(systemRoot);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Telvane Startup Folder\n"
           "Comment=Starts the shortcuts of Telvane's Startup folder at login\n"
           "Exec=" +
           exec +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool ensureLogonEntry() {
    const std::string entry = logonEntryPath();
    if (entry.empty()) return false;
    const std::string found = win32::findExecutable("telvane-logon");
    if (found.empty()) return false;
    char real[PATH_MAX];
    if (!::realpath(found.c_str(), real)) return false;

    std::string root;
    if (const char* r = std::getenv("TELVANE_SYSTEM_ROOT"); r && *r) {
        char realRoot[PATH_MAX];
        if (!::realpath(win32::systemRoot().c_str(), realRoot)) return false;
        root = realRoot;
    }
    const std::string runner(real);
    if (runner.find_first_of("\r\n") != std::string::npos ||
        root.find_first_of("\r\n") != std::string::npos) {
        return false;
    }
    const std::string wanted = logonEntryText(runner, root);

    std::string current;
    if (kernel::readWholeFile(entry, current) == kernel::ReadResult::Ok && current == wanted) {
        return true;
    }
    if (!win32::makeDirs(autostartFolder(), 0700)) return false;
    return kernel::replaceFile(entry, wanted, 0644) == 0;
}

}  // namespace shell
