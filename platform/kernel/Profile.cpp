// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/Profile.h"

#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/CaseFold.h"
#include "platform/kernel/FileSnapshot.h"
#include "platform/kernel/IniText.h"
#include "platform/kernel/Library.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ChangeWatch.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/Programs.h"
#include "platform/win32/SystemRoot.h"

namespace kernel {

std::string profilePath(const char* file) {
    std::string path = (file && *file) ? file : "win.ini";
    std::replace(path.begin(), path.end(), '\\', '/');
    if (path.find('/') == std::string::npos) return win32::systemPath(path);
    return path;
}

namespace {

constexpr const char* kSettingsName = "Telvane.ini";

std::string withoutDoubleSlashes(std::string path) {
    std::string out;
    for (char c : path) {
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

// The name is Telvane.ini in any letter case (an ASCII name: no other letters fold to its).
bool namedAsSettings(const std::string& path) {
    const std::size_t n = std::strlen(kSettingsName);
    return path.size() > n && path[path.size() - n - 1] == '/' &&
           ::strncasecmp(path.c_str() + path.size() - n, kSettingsName, n) == 0;
}

// True for the program folder's own Telvane.ini.
bool isProgramSettings(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return false;
    const std::string_view name = std::string_view(path).substr(slash + 1);
    if (name.size() != std::strlen(kSettingsName) || !kernel::namesEqual(name, kSettingsName))
        return false;
    return withoutDoubleSlashes(path.substr(0, slash + 1)) ==
           withoutDoubleSlashes(win32::programFolder());
}

// The folder cannot be written by this user: as checkReplaceable judges a folder, the owner's
// write bit counts for root as well.
bool folderReadOnly(const std::string& folder) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    return !(st.st_mode & S_IWUSR) || ::access(folder.c_str(), W_OK | X_OK) != 0;
}

// Where the program's settings go when its folder cannot be written.
struct Redirect {
    bool applies = false;
    std::string folder;   // <config>/telvane; empty when no configuration folder is known
    std::string path;     // <folder>/Telvane.ini
    std::string problem;  // why the folder is not used, when it is not
};

// An installed copy never writes its program folder, which belongs to the package: for root
// too, whose writes there would leave a file no package owns and every user would read. A
// copy elsewhere (a build) writes beside itself while it may.
Redirect redirectOf(const std::string& path) {
    Redirect r;
    if (!isProgramSettings(path) ||
        !(win32::installedCopy() || folderReadOnly(kernel::folderOf(path))))
        return r;
    r.applies = true;
    const std::string config = win32::configHome(r.problem);
    if (config.empty()) return r;
    r.folder = config + "/telvane";
    r.path = r.folder + "/" + kSettingsName;
    return r;
}

// The redirected file, when it is there in a folder found safe: what a read takes.
bool redirectedFileThere(const Redirect& r) {
    if (r.folder.empty()) return false;
    struct stat st {};
    if (::lstat(r.folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::string problem;
    if (!win32::checkedPrivateFolder(r.folder, "settings folder", problem)) return false;
    return ::stat(r.path.c_str(), &st) == 0;
}

// The file reads of the program's Telvane.ini take, kept while the watches report nothing on
// the program folder (its mode or owner) and, for a redirect, on the settings folder's name
// for Telvane.ini (or the configuration folder's for a settings folder not made yet), and the
// environment names the same configuration folder: one look at the event queue instead of a
// handful of path walks for every key read. Where a watch cannot be placed, every read checks.
class ReadTarget {
public:
    std::string of(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (kept_ && path == path_ && sameEnvironment() && !programWatch_.changed() &&
            (!redirected_ || !settingsWatch_.changed()))
            return target_;
        kept_ = false;
        if (!isProgramSettings(path)) return path;
        const std::string env = environment();
        programWatch_.release();
        settingsWatch_.release();
        win32::PathWatch program, settings;
        // Watched before the checks, so that a change after them is an event.
        bool watched = program.watch(kernel::folderOf(path), win32::ChangeWatch::Kind::Folder);
        std::string target = path;
        const Redirect r = redirectOf(path);
        const bool redirected = r.applies && !r.folder.empty();
        if (redirected) {
            struct stat st {};
            watched = watched &&
                      (::lstat(r.folder.c_str(), &st) == 0
                           ? settings.watch(r.folder, win32::ChangeWatch::Kind::Name, kSettingsName)
                           : settings.watch(kernel::folderOf(r.folder),
                                            win32::ChangeWatch::Kind::Name, "telvane"));
            if (redirectedFileThere(r)) target = r.path;
        }
        if (watched) {
            kept_ = true;
            path_ = path;
            env_ = env;
            target_ = target;
            redirected_ = redirected;
            programWatch_ = std::move(program);
            settingsWatch_ = std::move(settings);
        }
        return target;
    }
    void forget() {
        std::lock_guard lock(mutex_);
        kept_ = false;
    }

private:
    bool sameEnvironment() const {
        const char* at = env_.c_str();
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            if (std::strcmp(v ? v : "", at) != 0) return false;
            at += std::strlen(at) + 1;
        }
        return true;
    }
    static std::string environment() {
        std::string env;
        for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
            const char* v = std::getenv(name);
            env.append(v ? v : "").push_back('\0');
        }
        return env;
    }

    std::mutex mutex_;
    bool kept_ = false;
    bool redirected_ = false;  // settingsWatch_ counts only then
    std::string path_, env_, target_;
    win32::PathWatch programWatch_, settingsWatch_;
};

ReadTarget& readTarget() {
    static ReadTarget* kept = new ReadTarget;  // used by statics' destructors too
    return *kept;
}

}  // namespace

std::string profileWritePath(const char* file) {
    std::string path = profilePath(file);
    const Redirect r = redirectOf(path);
    return r.applies && !r.path.empty() ? r.path : path;
}

}  // namespace kernel

namespace {

// Copies text cut to size-1 bytes on a character boundary; returns the bytes copied.
DWORD copyOut(std::string_view text, char* buffer, DWORD size) {
    // A NUL inside a value ends it, as it ends any C string.
    const std::size_t nul = text.find('\0');
    if (nul != std::string_view::npos) text = text.substr(0, nul);
    const std::size_t n = win32::fitUtf8(text, size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return static_cast<DWORD>(n);
}

// A list of names, each NUL-terminated, and a final NUL; cut as Windows cuts it.
DWORD copyList(const std::vector<std::string>& names, char* buffer, DWORD size) {
    std::string list;
    for (const std::string& name : names) {
        const std::size_t nul = name.find('\0');
        list.append(name, 0, nul);
        list.push_back('\0');
    }
    if (list.size() + 1 <= size) {
        std::memcpy(buffer, list.data(), list.size());
        buffer[list.size()] = '\0';
        return static_cast<DWORD>(list.size());
    }
    if (size < 2) {
        buffer[0] = '\0';
        return 0;
    }
    std::memcpy(buffer, list.data(), size - 2);
    buffer[size - 2] = '\0';
    buffer[size - 1] = '\0';
    return size - 2;
}

bool hasLineBreak(const char* s) { return s && std::strpbrk(s, "\r\n") != nullptr; }

// Profile writes of one process do not interleave; the atomic rename keeps readers whole.
std::mutex writeMutex;

// The profile files read lately, each parsed once and kept while it is unchanged (FileSnapshot
// decides), so that a program reading one key at a time does not parse its settings file for
// every key. Bounded: the oldest file is let go when a new one comes.
class ProfileCache {
public:
    static constexpr std::size_t kFiles = 16;
    using File = kernel::ParsedFile<kernel::IniDocument>;

    std::shared_ptr<const kernel::IniDocument> current(const std::string& path) {
        std::shared_ptr<File> file;  // kept here should another thread let it go meanwhile
        {
            std::lock_guard lock(mutex_);
            auto it = files_.find(path);
            if (it == files_.end()) {
                if (files_.size() >= kFiles) {
                    files_.erase(order_.front());
                    order_.pop_front();
                }
                it = files_
                         .emplace(path,
                                  std::make_shared<File>(ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED))
                         .first;
                order_.push_back(path);
            }
            file = it->second;
        }
        std::shared_ptr<const kernel::IniDocument> doc;
        const auto parse = [](kernel::IniDocument& d, const std::string& text) {
            d = kernel::IniDocument::parse(text);
            return DWORD{ERROR_SUCCESS};
        };
        (void)file->current(path, parse, doc);
        return doc;
    }

    void forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        if (const auto it = files_.find(path); it != files_.end()) it->second->forget();
    }

private:
    std::mutex mutex_;
    std::map<std::string, std::shared_ptr<File>> files_;
    std::deque<std::string> order_;
};

ProfileCache& profileCache() {
    static ProfileCache cache;
    return cache;
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue,
                               char* buffer, DWORD size, const char* file) {
    if (!buffer || size == 0) return 0;
    const win32::LookOnce oneLook;  // the root and the file as they are when the call begins
    static const kernel::IniDocument none;
    std::string path = kernel::profilePath(file);
    if (kernel::namedAsSettings(path)) path = kernel::readTarget().of(path);
    const auto current = profileCache().current(path);
    const kernel::IniDocument& doc = current ? *current : none;
    if (!section) return copyList(doc.sectionNames(), buffer, size);
    if (!key) {
        std::vector<std::string> keys;
        for (auto& entry : doc.entries(section)) keys.push_back(std::move(entry.first));
        return copyList(keys, buffer, size);
    }
    if (const auto value = doc.value(section, key)) return copyOut(*value, buffer, size);
    return copyOut(kernel::trimTrailingBlanks(defaultValue ? defaultValue : ""), buffer, size);
}

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value,
                                const char* file) {
    if (!section) {
        // Windows: all three null flushes the profile cache; there is no cache here.
        if (!key && !value) return 1;
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const std::string_view k = key ? kernel::trimBlanks(key) : std::string_view();
    if (hasLineBreak(section) || hasLineBreak(key) || hasLineBreak(value) ||
        (key && (k.empty() || k.find('=') != std::string_view::npos || k.front() == '[' ||
                 k.front() == ';')) ||
        kernel::trimBlanks(section).empty()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    std::string path = kernel::profilePath(file);
    std::lock_guard<std::mutex> lock(writeMutex);
    // The copy a first redirected write starts from.
    std::string seed;
    const kernel::Redirect redirect = kernel::redirectOf(path);
    if (redirect.applies) {
        std::string problem = redirect.problem;
        if (redirect.folder.empty() ||
            !win32::checkedPrivateFolder(redirect.folder, "settings folder", problem)) {
            win32::setFailureDetail(problem);
            SetLastError(ERROR_ACCESS_DENIED);
            return 0;
        }
        seed = path;
        path = redirect.path;
    }
    const kernel::FolderLock folderLock(path);
    if (const DWORD e = kernel::checkReplaceable(path); e != ERROR_SUCCESS) {
        SetLastError(e);
        return 0;
    }
    std::string text;
    const bool there = ::access(path.c_str(), F_OK) == 0;
    const std::string& source = there || seed.empty() ? path : seed;
    if (kernel::readWholeFile(source, text) != kernel::ReadResult::Ok &&
        ::access(source.c_str(), F_OK) == 0) {
        // There but unreadable: never replace what could not be read.
        SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    kernel::IniDocument doc = kernel::IniDocument::parse(text);
    if (!key) {
        if (!doc.removeSection(section)) return 1;
    } else if (!value) {
        if (!doc.removeKey(section, key)) return 1;
    } else {
        doc.setValue(section, key, value);
    }
    const DWORD e = kernel::replaceFile(path, doc.text());
    profileCache().forget(path);
    if (!seed.empty()) kernel::readTarget().forget();
    if (e != ERROR_SUCCESS) {
        SetLastError(e);
        return 0;
    }
    return 1;
}
