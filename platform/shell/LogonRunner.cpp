// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/LogonRunner.h"

#include "platform/kernel/Library.h"
#include "platform/shell/Files.h"
#include "platform/shell/ShellLink.h"
#include "platform/shell/Start.h"

namespace shell {

// inWord is kept apart from current so that an empty pair of quotes still yields an argument: a "b
// c" "" gives three, the last one empty. A backslash before anything but a quote is an ordinary
// character, so C:\x stays whole. An unclosed quote runs to the end of the text.
std::vector<std::string> splitArguments(const std::string& commandLine) {
    std::vector<std::string> arguments;
    std::string current;
    bool inWord = false, quoted = false;
    for (std::size_t i = 0; i < commandLine.size(); ++i) {
        const char c = commandLine[i];
        if (c == '\\' && i + 1 < commandLine.size() && commandLine[i + 1] == '"') {
            current.push_back('"');
            inWord = true;
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (inWord) arguments.push_back(current);
            current.clear();
            inWord = false;
        } else {
            current.push_back(c);
            inWord = true;
        }
    }
    if (inWord) arguments.push_back(current);
    return arguments;
}

LogonResult runStartupFolder(const std::string& folder, std::ostream& log) {
    LogonResult result;
    std::vector<FileEntry> entries;
    if (!listFiles(folder + "/*.lnk", entries)) {
        log << "telvane-logon: cannot list the Startup folder " << folder << " (error "
            << GetLastError() << ")\n";
        return result;
    }
    constexpr DWORD kNotAShortcut =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    for (const FileEntry& entry : entries) {
        // Entries left out here count neither as started nor as skipped, so they do not affect the
        // exit status.
        if (entry.attributes & kNotAShortcut) continue;
        ShellLink link;
        if (!readShellLink(entry.path, link)) {
            log << "telvane-logon: skipping " << entry.path << ": it names no target\n";
            ++result.skipped;
            continue;
        }
        // 0 is the failure value; anything else is the process id, which is not kept because
        // nothing here waits for the program.
        if (startProgram(link.target, splitArguments(link.arguments)) == 0) {
            log << "telvane-logon: skipping " << entry.path << ": its target " << link.target
                << (resolveProgram(link.target).empty() ? " was not found\n"
                                                        : " could not be started\n");
            ++result.skipped;
            continue;
        }
        ++result.started;
    }
    return result;
}

}  // namespace shell
