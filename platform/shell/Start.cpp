// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/Start.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtGlobal>
#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "platform/shell/Files.h"
#include "platform/win32/Programs.h"

namespace shell {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

bool endsWithExe(const std::string& name) {
    return name.size() > 4 && sameName(name.substr(name.size() - 4), ".exe");
}

std::string baseName(const std::string& nativePath) {
    const auto slash = nativePath.find_last_of('/');
    return slash == std::string::npos ? nativePath : nativePath.substr(slash + 1);
}

bool isNotepad(const std::string& program) {
    const std::string name = baseName(toNativeSeparators(program));
    return sameName(name, "notepad.exe") || sameName(name, "notepad");
}

std::vector<std::string> splitAtBlanks(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// The file argument of Notepad in the form of this file system, found without regard to
// letter case when it exists.
std::string editorFile(const std::string& file) {
    const std::string real = resolvePath(file);
    return real.empty() ? toNativeSeparators(file) : real;
}

// Editors that open a window of their own; any other $VISUAL or $EDITOR (vi, nano, emacs
// -nw ...) needs a terminal, and started without one it would show nothing.
constexpr const char* kGraphicalEditors[] = {
    "gnome-text-editor", "gedit",   "kate",  "kwrite", "mousepad", "pluma",  "xed",
    "featherpad",        "leafpad", "geany", "gvim",   "code",     "codium", "subl"};

// The editors tried last, in this order, when neither xdg-open nor the user's editor served.
constexpr const char* kKnownEditors[] = {
    "gnome-text-editor", "gedit",  "kate", "kwrite", "mousepad", "pluma", "xed",
    "featherpad",        "leafpad"};

// Terminal emulators and the argument after which each takes the command to run.
struct Terminal {
    const char* name;
    const char* runFlag;  // nullptr: the command follows directly
};
constexpr Terminal kTerminals[] = {
    {"x-terminal-emulator", "-e"}, {"gnome-terminal", "--"}, {"konsole", "-e"},
    {"xfce4-terminal", "-x"},      {"mate-terminal", "-x"},  {"kitty", nullptr},
    {"alacritty", "-e"},           {"foot", nullptr},        {"xterm", "-e"}};

bool isGraphicalEditor(const std::string& path) {
    const std::string name = baseName(path);
    for (const char* known : kGraphicalEditors)
        if (name == known) return true;
    return false;
}

// The user's editor from $VISUAL, else $EDITOR: a graphical one directly, a terminal one in
// the first terminal emulator found. 0 when there is none or it cannot be started.
std::int64_t startUsersEditor(const std::vector<std::string>& files) {
    for (const char* variable : {"VISUAL", "EDITOR"}) {
        const char* value = std::getenv(variable);
        if (!value || !*value) continue;
        const std::vector<std::string> words = splitAtBlanks(value);
        if (words.empty()) continue;
        const std::string editor = win32::findExecutable(words.front());
        if (editor.empty()) continue;
        std::vector<std::string> command(words.begin() + 1, words.end());
        command.insert(command.end(), files.begin(), files.end());
        if (isGraphicalEditor(editor)) {
            if (const auto pid = spawnDetached(editor, command)) return pid;
            continue;
        }
        for (const Terminal& t : kTerminals) {
            const std::string terminal = win32::findExecutable(t.name);
            if (terminal.empty()) continue;
            std::vector<std::string> args;
            if (t.runFlag) args.emplace_back(t.runFlag);
            args.push_back(editor);
            args.insert(args.end(), command.begin(), command.end());
            if (const auto pid = spawnDetached(terminal, args)) return pid;
        }
    }
    return 0;
}

// Opens the files as the desktop opens a text file: xdg-open first (the desktop's own choice),
// then the user's editor, then a known graphical editor.
std::int64_t startEditor(const std::vector<std::string>& arguments) {
    std::vector<std::string> files;
    for (const std::string& a : arguments) files.push_back(editorFile(a));

    if (files.size() == 1) {
        const std::string opener = win32::findExecutable("xdg-open");
        if (!opener.empty()) {
            if (const auto pid = spawnDetached(opener, files)) return pid;
        }
    }
    if (const auto pid = startUsersEditor(files)) return pid;
    for (const char* known : kKnownEditors) {
        const std::string editor = win32::findExecutable(known);
        if (editor.empty()) continue;
        if (const auto pid = spawnDetached(editor, files)) return pid;
    }
    return 0;
}

}  // namespace

const char* missingEditorAdvice() {
    return QT_TRANSLATE_NOOP("shell",
                             "To open help files, install xdg-utils (for xdg-open) or a text "
                             "editor such as gedit or mousepad, or set VISUAL to a graphical "
                             "editor.");
}

namespace {

struct Report {
    char kind;  // 'P' the program's pid, 'E' exec failed, 'F' fork failed
    int value;
};

// Moves a descriptor above the standard ones, so that setting up the child's standard input
// and output never overwrites it (the caller may run with 0, 1 or 2 closed).
int aboveStandardFds(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

void writeReport(int fd, char kind, int value) {
    const Report report{kind, value};
    ssize_t ignored = ::write(fd, &report, sizeof report);
    (void)ignored;
}

}  // namespace

std::string resolveProgram(const std::string& program) {
    const std::string native = toNativeSeparators(program);
    if (native.empty()) return {};
    const auto slash = native.find_last_of('/');
    const std::string name = slash == std::string::npos ? native : native.substr(slash + 1);

    if (slash != std::string::npos) {
        const std::string real = resolvePath(native);
        if (isExecutableFile(real)) return real;
    }
    if (!endsWithExe(name)) {
        return slash == std::string::npos ? win32::findExecutable(name) : std::string();
    }
    const std::string stem = name.substr(0, name.size() - 4);
    if (slash != std::string::npos) {
        const std::string beside = resolvePath(native.substr(0, slash + 1) + stem);
        if (isExecutableFile(beside)) return beside;
    }
    const std::string installed = resolvePath(win32::executableFolder() + "/" + stem);
    if (isExecutableFile(installed)) return installed;
    return win32::findExecutable(stem);
}

std::int64_t spawnDetached(const std::string& path, const std::vector<std::string>& arguments) {
    // Everything the children need is made before fork: after it only async-signal-safe
    // calls are allowed, as the caller may have other threads.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    const int devNull = aboveStandardFds(::open("/dev/null", O_RDWR | O_CLOEXEC));
    if (devNull < 0) return 0;
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        ::close(devNull);
        return 0;
    }
    fds[0] = aboveStandardFds(fds[0]);
    fds[1] = aboveStandardFds(fds[1]);
    if (fds[0] < 0 || fds[1] < 0) {
        if (fds[0] >= 0) ::close(fds[0]);
        if (fds[1] >= 0) ::close(fds[1]);
        ::close(devNull);
        return 0;
    }

    const pid_t middle = ::fork();
    if (middle < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        ::close(devNull);
        return 0;
    }
    if (middle == 0) {
        // The middle child forks the program and ends at once, so the program is nobody's
        // child here and outlives the caller without becoming a zombie.
        ::close(fds[0]);
        const pid_t program = ::fork();
        if (program < 0) {
            writeReport(fds[1], 'F', errno);
            ::_exit(1);
        }
        if (program > 0) {
            writeReport(fds[1], 'P', static_cast<int>(program));
            ::_exit(0);
        }
        ::setsid();
        sigset_t none;
        ::sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        struct sigaction dflt {};
        dflt.sa_handler = SIG_DFL;
        for (int sig : {SIGPIPE, SIGCHLD, SIGINT, SIGTERM, SIGHUP})
            ::sigaction(sig, &dflt, nullptr);
        ::dup2(devNull, STDIN_FILENO);
        ::dup2(devNull, STDOUT_FILENO);
        ::execv(path.c_str(), argv.data());
        writeReport(fds[1], 'E', errno);
        ::_exit(127);
    }

    ::close(fds[1]);
    ::close(devNull);
    std::int64_t pid = 0;
    bool failed = false;
    Report report{};
    for (;;) {
        const ssize_t n = ::read(fds[0], &report, sizeof report);
        if (n < 0 && errno == EINTR) continue;
        if (n != static_cast<ssize_t>(sizeof report)) break;
        if (report.kind == 'P') {
            pid = report.value;
        } else {
            failed = true;
        }
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(middle, &status, 0) < 0 && errno == EINTR) {
    }
    return failed ? 0 : pid;
}

std::int64_t startProgram(const std::string& program, const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        // "NOTEPAD.EXE file name.txt" given as one command text: the rest is the one file.
        const auto blank = program.find(' ');
        if (blank != std::string::npos && isNotepad(program.substr(0, blank))) {
            const std::string file = program.substr(blank + 1);
            return startEditor(file.empty() ? std::vector<std::string>{}
                                            : std::vector<std::string>{file});
        }
    }
    if (isNotepad(program)) return startEditor(arguments);
    const std::string path = resolveProgram(program);
    if (path.empty()) return 0;
    return spawnDetached(path, arguments);
}

}  // namespace shell
