// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/ShellLink.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <fstream>
#include <vector>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/Library.h"
#include "platform/shell/Autostart.h"
#include "platform/shell/Files.h"
#include "platform/win32/SystemRoot.h"

namespace shell {

std::string programsFolder() { return win32::systemPath("Start Menu/Programs"); }
std::string startupFolder() { return programsFolder() + "/Startup"; }

namespace {

bool hasLineBreakOrNul(const std::string& s) {
    // The length 3 is needed because the literal holds a NUL; without it the string would end
    // after "\r\n" and NULs would go unnoticed.
    return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// The parts of a folder below Programs; false when one of them would leave it.
bool folderParts(const std::string& folder, std::vector<std::string>& parts) {
    if (hasLineBreakOrNul(folder)) return false;
    const std::string native = toNativeSeparators(folder);
    std::size_t start = 0;
    // start may equal the size after a trailing separator; that last, empty part is dropped below.
    // "\Startup\" becomes "/Startup/", whose parts are "", "Startup" and "", and only "Startup" is
    // kept.
    while (start <= native.size()) {
        const std::size_t slash = native.find('/', start);
        const std::string part =
            native.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") return false;
        if (part.size() > NAME_MAX || part.find_first_of("*?") != std::string::npos) return false;
        if (!part.empty() && part != ".") parts.push_back(part);
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return true;
}

// The 4 leaves room for ".lnk": with a NAME_MAX of 255, a name may have up to 251 bytes.
bool validLinkName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of("/\\*?") == std::string::npos && !hasLineBreakOrNul(name) &&
           name.size() + 4 <= NAME_MAX;
}

// Finds or makes each part below `base`, reusing a folder whose name differs only in case.
std::string makeFolder(const std::string& base, const std::vector<std::string>& parts) {
    std::string current = base;
    for (const std::string& part : parts) {
        std::string next = resolvePath(current + "/" + part);
        // Only a clear "not found" allows a new folder. After another error a folder with
        // different letter case might exist, and making one could duplicate it.
        if (next.empty() && !isNotFound(GetLastError())) return {};
        if (next.empty()) {
            next = current + "/" + part;
            // EEXIST is accepted because another process may have made the folder since the
            // look-up. The stat below then decides whether it really is a folder.
            if (::mkdir(next.c_str(), 0755) != 0 && errno != EEXIST) return {};
        }
        struct stat st {};
        if (::stat(next.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
        current = next;
    }
    return current;
}

// "\r" counts as a blank because getline leaves it at the end of each line in a file with CRLF
// line ends.
std::string trimBlanks(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = s.find_last_not_of(" \t\r");
    return s.substr(first, last - first + 1);
}

}  // namespace

bool readShellLink(const std::string& path, ShellLink& link) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bool inSection = false, hasTarget = false;
    // Values are gathered here and copied out only on success, so a failed read leaves the
    // caller's link as it was.
    ShellLink read;
    std::string line;
    while (std::getline(in, line)) {
        const std::string text = trimBlanks(line);
        if (text.empty() || text.front() == ';') continue;
        if (text.front() == '[') {
            // The test for "]" comes first, so a lone "[" never reaches the size() - 2. "[
            // shortcut ]" has 12 characters; the 10 between the brackets are trimmed and match.
            inSection = text.back() == ']' &&
                        sameName(trimBlanks(text.substr(1, text.size() - 2)), "Shortcut");
            continue;
        }
        // The line is split at its first "=", so a value may hold more of them: "Arguments=/x=1"
        // gives "/x=1".
        const auto eq = text.find('=');
        if (!inSection || eq == std::string::npos) continue;
        const std::string key = trimBlanks(text.substr(0, eq));
        const std::string value = trimBlanks(text.substr(eq + 1));
        // The first Target line decides, even when its value is empty; later ones are ignored.
        if (sameName(key, "Target") && !hasTarget) {
            read.target = value;
            hasTarget = true;
        } else if (sameName(key, "Arguments")) {
            read.arguments = value;
        }
    }
    if (!hasTarget || read.target.empty()) return false;
    link = read;
    return true;
}

}  // namespace shell

LONG fCreateShellLink(const std::string& folder, const std::string& linkName,
                      const std::string& target, const std::string& arguments) {
    using namespace shell;
    std::vector<std::string> parts;
    if (!folderParts(folder, parts) || !validLinkName(linkName)) return 0;
    // A line break in either text would add lines of its own to the file, which readShellLink
    // would take for further keys.
    if (hasLineBreakOrNul(target) || hasLineBreakOrNul(arguments)) return 0;

    const std::string programs = programsFolder();
    if (!win32::makeDirs(programs, 0755)) return 0;
    const std::string where = makeFolder(programs, parts);
    if (where.empty()) return 0;

    const std::string fileName = linkName + ".lnk";
    // An existing link keeps its spelling: creating "Telvane" replaces a "telvane.LNK" already
    // there.
    std::string path = resolvePath(where + "/" + fileName);
    if (path.empty() && !isNotFound(GetLastError())) return 0;
    if (path.empty()) path = where + "/" + fileName;

    const std::string content = "[Shortcut]\nTarget=" + target + "\nArguments=" + arguments + "\n";
    if (kernel::replaceFile(path, content, 0644) != 0) return 0;

    // Links in the Startup folder run at login only through the logon runner's entry.
    if (parts.size() == 1 && sameName(parts.front(), "Startup")) ensureLogonEntry();
    return 1;
}
