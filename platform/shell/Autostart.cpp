// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/Autostart.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "platform/kernel/AtomicFile.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Programs.h"
#include "platform/win32/SystemRoot.h"

namespace shell {

namespace {

// One string for each thread, so a failure on one thread does not overwrite the message another is
// about to read.
std::string& problemSlot() {
    thread_local std::string problem;
    return problem;
}

// Records why no current entry was left; always false, for the caller's return.
bool fail(std::string problem) {
    problemSlot() = std::move(problem);
    return false;
}

// The wording must fit after "cannot be written: " and carries no full stop, because the caller
// adds it.
std::string reasonOf(DWORD error) {
    switch (error) {
        case ERROR_ACCESS_DENIED:
            return "it or its folder is read-only, or you may not write there";
        case ERROR_HANDLE_DISK_FULL:
            return "the disk is full";
        case ERROR_PATH_NOT_FOUND:
            return "its folder is missing";
        default:
            return "error " + std::to_string(error);
    }
}

}  // namespace

std::string logonEntryProblem() { return problemSlot(); }
void clearLogonEntryProblem() { problemSlot().clear(); }

std::string autostartFolder() {
    std::string problem;
    const std::string config = win32::configHome(problem);
    return config.empty() ? std::string() : config + "/autostart";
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
    // The Exec value is also a string value (backslash escapes, no raw control characters)
    // with field codes (%).
    std::string value;
    for (char c : quoted) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '\t') {
            value += "\\t";
        } else if (c == '%') {
            value += "%%";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

std::string escapeStringValue(const std::string& text) {
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            value += "\\\\";
        } else if (c == ' ' && i == 0) {
            value += "\\s";  // a leading blank would be taken for the space after '='
        } else if (c == '\t') {
            value += "\\t";
        } else {
            value.push_back(c);
        }
    }
    return value;
}

std::string logonEntryText(const std::string& runnerPath, const std::string& systemRoot) {
    std::string exec = quoteExecArgument(runnerPath);
    if (!systemRoot.empty()) exec += " --system-root " + quoteExecArgument(systemRoot);
    // TryExec: once the runner is gone (the package removed), the session skips the entry
    // without a word instead of failing to start it at every login.
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Telvane Startup Folder\n"
           "Comment=Starts the shortcuts of Telvane's Startup folder at login\n"
           "TryExec=" +
           escapeStringValue(runnerPath) +
           "\n"
           "Exec=" +
           exec +
           "\n"
           "NoDisplay=true\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool ensureLogonEntry() {
    clearLogonEntryProblem();
    const std::string entry = logonEntryPath();
    if (entry.empty()) {
        // autostartFolder drops the reason, so configHome is asked again just to get it.
        std::string problem;
        (void)win32::configHome(problem);
        return fail("No autostart folder is known. " + problem);
    }
    const std::string found = win32::findExecutable("telvane-logon");
    if (found.empty()) {
        return fail(
            "The logon runner telvane-logon, which starts the shortcuts of the Startup folder at "
            "login, was found neither beside Telvane, nor in its installation, nor on PATH. "
            "Build it (./run builds every program) or install Telvane.");
    }
    // The resolved path is absolute, so the entry does not depend on the folder this program was
    // started from.
    char real[PATH_MAX];
    if (!::realpath(found.c_str(), real))
        return fail("The logon runner " + found + " cannot be resolved: " + std::strerror(errno) +
                    ".");

    std::string root;
    // When the variable is unset or empty, `root` stays empty and logonEntryText leaves out
    // --system-root.
    if (const char* r = std::getenv("TELVANE_SYSTEM_ROOT"); r && *r) {
        char realRoot[PATH_MAX];
        if (!::realpath(win32::systemRoot().c_str(), realRoot))
            return fail("The system root " + std::string(r) +
                        " cannot be resolved: " + std::strerror(errno) + ".");
        root = realRoot;
    }
    const std::string runner(real);
    // quoteExecArgument does not escape line breaks, so this check has to come before the text is
    // built.
    if (runner.find_first_of("\r\n") != std::string::npos ||
        root.find_first_of("\r\n") != std::string::npos) {
        return fail(
            "The path of the logon runner or of the system root holds a line break, "
            "which an autostart entry cannot hold. Move it to a folder without one.");
    }
    const std::string wanted = logonEntryText(runner, root);

    std::string current;
    // An entry that already matches ends the work here, before the folder or file is touched, so
    // it succeeds even where writing is not allowed. A failed read is not an error: it leads to a
    // rewrite.
    if (kernel::readWholeFile(entry, current) == kernel::ReadResult::Ok && current == wanted) {
        return true;
    }
    const std::string folder = autostartFolder();
    if (!win32::makeDirs(folder, 0700))
        return fail("The autostart folder " + folder + " cannot be made: " + std::strerror(errno) +
                    ".");
    if (const DWORD e = kernel::replaceFile(entry, wanted, 0644); e != 0)
        return fail("The autostart entry " + entry + " cannot be written: " + reasonOf(e) + ".");
    return true;
}

}  // namespace shell
