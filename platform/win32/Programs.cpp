// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/Programs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <vector>

#include "platform/win32/InstallLayout.h"

namespace win32 {

namespace {

// Locates the program folder, the installation prefix and single executables, starting from the
// path of the running process. A folder counts as installed when it ends in a known program or
// service folder and the prefix before that also holds the data folder. The program folder and its
// installed mark are found on first use and kept under a mutex, while findExecutable works out its
// search folders anew on each call.
bool isExecutable(const std::string& path) { return ::access(path.c_str(), X_OK) == 0; }

bool isFolder(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The part of `folder` before "/" + `tail`; false when `folder` does not end so.
bool prefixBefore(const std::string& folder, const std::string& tail, std::string& prefix) {
    // The leading slash makes the tail match whole path components: "/opt/bin" ends in "/bin" and
    // gives "/opt", while "/opt/sbin" does not match. "/bin" itself gives an empty prefix and
    // still returns true.
    const std::string suffix = "/" + tail;
    if (folder.size() < suffix.size() ||
        folder.compare(folder.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    prefix = folder.substr(0, folder.size() - suffix.size());
    return true;
}

std::string withoutTrailingSlashes(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

std::string executableFolder() {
    char buf[PATH_MAX];
    // readlink() writes no terminating NUL, so the string is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    std::string path(buf, static_cast<std::size_t>(n));
    const auto slash = path.find_last_of('/');
    // A program right below the root keeps "/" as its folder; cutting at the slash would leave an
    // empty string.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string installPrefixOf(const std::string& folder) {
    const std::string f = withoutTrailingSlashes(folder);
    for (const char* tail : {install_layout::kProgramDir, install_layout::kServiceDir}) {
        std::string prefix;
        if (!prefixBefore(f, tail, prefix)) continue;
        // An installation right below the root has the prefix "/" ("/bin", "/share/telvane").
        if (isFolder(prefix + "/" + install_layout::kDataDir)) return prefix.empty() ? "/" : prefix;
    }
    return {};
}

namespace {

struct KeptProgramFolder {
    std::mutex mutex;
    std::string folder;
    bool installed = false;

    // The caller holds the mutex. The folder is never empty afterwards, so an empty one can mean
    // "not found yet".
    void find() {
        const std::string exe = executableFolder();
        const std::string prefix = installPrefixOf(exe);
        installed = !prefix.empty();
        folder = installed
                     ? (prefix == "/" ? std::string() : prefix) + "/" + install_layout::kDataDir
                     : exe;
    }
};

KeptProgramFolder& keptProgramFolder() {
    static KeptProgramFolder* kept = new KeptProgramFolder;  // used by statics' destructors too
    return *kept;
}

}  // namespace

std::string programFolder() {
    KeptProgramFolder& kept = keptProgramFolder();
    std::lock_guard lock(kept.mutex);
    if (kept.folder.empty()) kept.find();
    return kept.folder;
}

bool installedCopy() {
    KeptProgramFolder& kept = keptProgramFolder();
    std::lock_guard lock(kept.mutex);
    // Either getter may be called first: both fill the folder and the mark together.
    if (kept.folder.empty()) kept.find();
    return kept.installed;
}

void overrideProgramFolder(const std::string& folder, bool installed) {
    KeptProgramFolder& kept = keptProgramFolder();
    std::lock_guard lock(kept.mutex);
    kept.folder = withoutTrailingSlashes(folder);
    // An empty folder also clears the mark, and the next getter then runs find() again.
    kept.installed = installed && !kept.folder.empty();
}

std::string findExecutable(const std::string& name) {
    if (name.empty()) return {};
    // A name with a slash is tested as given and never searched for, so a failure here does not
    // fall through to PATH.
    if (name.find('/') != std::string::npos) return isExecutable(name) ? name : std::string();
    const std::string exe = executableFolder();
    // The order decides which of several programs with the same name wins, the running program's
    // own folder coming first.
    std::vector<std::string> folders{exe};
    if (std::string prefix = installPrefixOf(exe); !prefix.empty()) {
        if (prefix == "/") prefix.clear();
        folders.push_back(prefix + "/" + install_layout::kProgramDir);
        folders.push_back(prefix + "/" + install_layout::kServiceDir);
    }
    for (const std::string& folder : folders) {
        const std::string candidate = folder + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH element is skipped and not taken as the current folder.
        if (dir.empty()) continue;
        const std::string candidate = dir + "/" + name;
        if (isExecutable(candidate)) return candidate;
    }
    return {};
}

}  // namespace win32
