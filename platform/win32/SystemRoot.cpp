// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/SystemRoot.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/ChangeWatch.h"
#include "platform/win32/FailureDetail.h"

namespace win32 {

namespace {

// An absolute path from the environment; relative ones are ignored, as the XDG rules say.
std::string absoluteEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && v[0] == '/') ? std::string(v) : std::string();
}

std::string trimmed(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string octal(unsigned mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", mode & 07777);
    return text;
}

bool homeDir(std::string& home, std::string& problem) {
    home = absoluteEnv("HOME");
    if (!home.empty()) return true;
    std::vector<char> buf(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) == 0 && found &&
        found->pw_dir && found->pw_dir[0] == '/') {
        home = found->pw_dir;
        return true;
    }
    problem = "No home folder is known for user " + std::to_string(::getuid()) +
              ": HOME is not set and the password database has no entry for the user. Set HOME, "
              "or name a system root of your own with TELVANE_SYSTEM_ROOT.";
    return false;
}

// A folder's parent must not let another user rename or replace the folder: the user's or
// root's, and writable by group or others only when sticky (as /tmp is).
bool parentIsSafe(const std::string& dir, const char* what, std::string& problem) {
    const auto slash = dir.find_last_of('/');
    const std::string parent = slash == 0 ? std::string("/") : dir.substr(0, slash);
    struct stat st {};
    if (::stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = std::string("The ") + what + " " + dir + " cannot be made: its parent " + parent +
                  " is not a folder (" + std::strerror(errno ? errno : ENOTDIR) + ").";
        return false;
    }
    const bool othersOwn = st.st_uid != ::getuid() && st.st_uid != 0;
    const bool othersWrite = (st.st_mode & 022) != 0 && (st.st_mode & S_ISVTX) == 0;
    if (othersOwn || othersWrite) {
        problem = std::string("Telvane does not use the ") + what + " " + dir + ": its parent " +
                  parent +
                  (othersOwn ? " belongs to another user (uid " + std::to_string(st.st_uid) + ")"
                             : " can be written by other users (mode " + octal(st.st_mode) + ")") +
                  ", who could replace it. Use a folder in a parent of your own.";
        return false;
    }
    return true;
}

std::string rootPath(std::string& problem) {
    const char* named = std::getenv("TELVANE_SYSTEM_ROOT");
    std::string root = (named && *named) ? std::string(named) : std::string();
    if (root.empty()) {
        std::string data = absoluteEnv("XDG_DATA_HOME");
        if (data.empty()) {
            std::string home;
            if (!homeDir(home, problem)) return {};
            data = trimmed(home) + "/.local/share";
        }
        root = trimmed(data) + "/telvane/system";
    }
    return trimmed(root);
}

}  // namespace

bool makeDirs(const std::string& path, unsigned mode) {
    if (path.empty()) return false;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    const auto slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirs(path.substr(0, slash), mode);
    if (::mkdir(path.c_str(), mode) != 0 && errno != EEXIST) return false;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string configHome(std::string& problem) {
    if (std::string config = absoluteEnv("XDG_CONFIG_HOME"); !config.empty())
        return trimmed(config);
    std::string home;
    if (!homeDir(home, problem)) return {};
    return trimmed(home) + "/.config";
}

bool checkedPrivateFolder(const std::string& dir, const char* what, std::string& problem) {
    problem.clear();
    const auto slash = dir.find_last_of('/');
    if (slash != std::string::npos && slash > 0) makeDirs(dir.substr(0, slash), 0700);
    if (!parentIsSafe(dir, what, problem)) return false;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        problem = std::string("The ") + what + " " + dir +
                  " cannot be made: " + std::strerror(errno) + ".";
        return false;
    }
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        problem = std::string("The ") + what + " " + dir +
                  " cannot be read: " + std::strerror(errno) + ".";
        return false;
    }
    if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
        problem = std::string("Telvane does not use the ") + what + " " + dir + ": it is " +
                  (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
                  ", which another user may have planted. Remove it (rm " + dir + ").";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        problem = std::string("Telvane does not use the ") + what + " " + dir +
                  ": it belongs to another user (uid " + std::to_string(st.st_uid) +
                  "), who could change what it holds. Remove it.";
        return false;
    }
    if ((st.st_mode & 022) != 0) {
        problem = std::string("Telvane does not use the ") + what + " " + dir + ": its mode " +
                  octal(st.st_mode) +
                  " lets other users write to it. Take their write access away: chmod go-w " + dir;
        return false;
    }
    return true;
}

bool checkedSystemRoot(std::string& root, std::string& problem) {
    problem.clear();
    root = rootPath(problem);
    if (root.empty()) {
        if (problem.empty()) problem = "No system root is known.";
        return false;
    }
    if (!makeDirs(root, 0700)) {
        problem = "The system root " + root + " cannot be made: " + std::strerror(errno) + ".";
        return false;
    }
    struct stat st {};
    if (::stat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        problem = "The system root " + root + " is not a folder.";
        return false;
    }
    if (st.st_uid != ::getuid()) {
        problem = "Telvane does not use the system root " + root +
                  ": it belongs to another user (uid " + std::to_string(st.st_uid) +
                  "), who could swap your credential store or the programs started at login. "
                  "Make it yours (chown), or name a folder of your own with TELVANE_SYSTEM_ROOT.";
        return false;
    }
    if ((st.st_mode & 022) != 0) {
        problem = "Telvane does not use the system root " + root + ": its mode " +
                  octal(st.st_mode) +
                  " lets other users write to it, and so swap your credential store or the "
                  "programs started at login. Take their write access away: chmod go-w " +
                  root;
        return false;
    }
    return true;
}

namespace {

// The root last found safe, kept while the environment names the same path and the watches
// on it report nothing: only the user and root can change the owner or mode of a folder the
// user owns, and any such change, its removal or renaming, or that of a folder above it, is
// an event. Without the watches (no inotify, a link on the path) every call checks the folder.
struct CheckedRoot {
    std::mutex mutex;
    std::string path;
    PathWatch watch;
    // The variable that named it and its value then; a call whose environment names the
    // root otherwise checks anew.
    const char* variable = nullptr;
    std::string value;
};

CheckedRoot& checkedRoot() {
    static CheckedRoot* kept = new CheckedRoot;  // used by statics' destructors too
    return *kept;
}

// The variable that names the root now (rootPath's order), with its value; none when the
// home folder would come from the password database.
const char* namingVariable(const char*& value) {
    for (const char* name : {"TELVANE_SYSTEM_ROOT", "XDG_DATA_HOME", "HOME"}) {
        value = std::getenv(name);
        const bool counts = value && (name[0] == 'T' ? *value != 0 : *value == '/');
        if (counts) return name;
    }
    value = nullptr;
    return nullptr;
}

std::string checkedRootNow() {
    const char* value = nullptr;
    const char* variable = namingVariable(value);
    CheckedRoot& kept = checkedRoot();
    std::lock_guard lock(kept.mutex);
    if (variable && variable == kept.variable && kept.value == value && !kept.watch.changed())
        return kept.path;
    kept.path.clear();
    kept.variable = nullptr;
    kept.watch.release();
    std::string problem;
    const std::string named = rootPath(problem);
    // Watched before the check, so that a change after the check is an event; a root the
    // check makes is watched once made and checked again.
    PathWatch watch;
    const bool before = watch.watch(named, ChangeWatch::Kind::Folder);
    std::string root;
    bool safe = checkedSystemRoot(root, problem);
    if (safe && !before && watch.watch(root, ChangeWatch::Kind::Folder))
        safe = checkedSystemRoot(root, problem);
    if (!safe) {
        setFailureDetail(problem);
        return kRefusedFolder;
    }
    if (variable && watch.active() && root == named) {
        kept.watch = std::move(watch);
        kept.path = root;
        kept.variable = variable;
        kept.value = value;
    }
    return root;
}

// The checked root, or kRefusedFolder. Within one call (a LookOnce) the root found first
// serves the whole call. Kept in plain bytes: a thread-local object with a destructor would be
// registered through a lazily bound call that saves the vector registers, and with them
// whatever secret they held, on the stack.
struct InCall {
    std::uint64_t scope;
    std::size_t length;
    char root[512];
};

std::string currentRoot(std::size_t room = 0) {
    thread_local InCall inCall{};
    const std::uint64_t scope = LookOnce::scope();
    if (scope != 0 && inCall.scope == scope) {
        std::string root;
        root.reserve(inCall.length + room);
        return root.append(inCall.root, inCall.length);
    }
    std::string root = checkedRootNow();
    if (scope != 0 && root.size() <= sizeof inCall.root) {
        inCall.scope = scope;
        inCall.length = root.size();
        std::memcpy(inCall.root, root.data(), root.size());
    }
    return root;
}

}  // namespace

std::string systemRoot() { return currentRoot(); }

std::string systemPath(const std::string& relative) {
    std::string path = currentRoot(1 + relative.size());
    return path.append("/").append(relative);
}

bool checkedRuntimeDir(std::string& dir, std::string& problem) {
    problem.clear();
    if (const char* r = std::getenv("TELVANE_SYSTEM_ROOT"); r && *r) {
        std::string root;
        if (!checkedSystemRoot(root, problem)) return false;
        dir = root + "/run";
    } else if (const std::string x = absoluteEnv("XDG_RUNTIME_DIR"); !x.empty()) {
        dir = trimmed(x) + "/telvane";
        makeDirs(trimmed(x), 0700);
    } else {
        dir = "/tmp/telvane-" + std::to_string(::getuid());
    }
    if (!parentIsSafe(dir, "runtime folder", problem)) return false;
    bool made = false;
    if (::mkdir(dir.c_str(), 0700) == 0) {
        made = true;
    } else if (errno != EEXIST) {
        problem = "The runtime folder " + dir + " cannot be made: " + std::strerror(errno) + ".";
        return false;
    }
    for (int pass = 0; pass < 2; ++pass) {
        struct stat st {};
        if (::lstat(dir.c_str(), &st) != 0) {
            problem =
                "The runtime folder " + dir + " cannot be read: " + std::strerror(errno) + ".";
            return false;
        }
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode)) {
            problem = "Telvane does not use the runtime folder " + dir + ": it is " +
                      (S_ISLNK(st.st_mode) ? "a symbolic link" : "not a folder") +
                      ", which another user may have planted. Remove it (rm " + dir +
                      "), or set XDG_RUNTIME_DIR to a private folder of your own.";
            return false;
        }
        if (st.st_uid != ::getuid()) {
            problem = "Telvane does not use the runtime folder " + dir +
                      ": it belongs to another user (uid " + std::to_string(st.st_uid) +
                      "), who may have planted it to take over your files. Remove it, or set "
                      "XDG_RUNTIME_DIR to a private folder of your own.";
            return false;
        }
        if ((st.st_mode & 07777) == 0700) return true;
        // A folder made here just now and cut down by the umask gets its mode; one found
        // with another mode is not taken over.
        if (!made || pass > 0 || ::chmod(dir.c_str(), 0700) != 0) {
            problem = "Telvane does not use the runtime folder " + dir + ": its mode is " +
                      octal(st.st_mode) +
                      ", not 0700, so other users may reach into it. Make "
                      "it private (chmod 700 " +
                      dir + ") or remove it.";
            return false;
        }
    }
    return false;
}

std::string runtimeDir() {
    std::string dir, problem;
    if (checkedRuntimeDir(dir, problem)) return dir;
    setFailureDetail(problem);
    return kRefusedFolder;
}

}  // namespace win32
