#include "platform/shell/Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/kernel/CaseFold.h"

namespace shell {

FileError::FileError(const std::string& path, int errorNumber)
    : std::runtime_error(path + ": " + std::strerror(errorNumber)),
      path_(path),
      errno_(errorNumber) {}

namespace {

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Names and patterns are matched as folded code points (kernel/CaseFold.h): bytes that are
// not valid UTF-8 stand for themselves, so two different broken names never meet.
bool globMatch(const std::u32string& name, const std::u32string& pattern) {
    std::size_t n = 0, p = 0, mark = 0;
    std::size_t star = std::u32string::npos;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == U'?' || pattern[p] == name[n])) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == U'*') {
            star = p++;
            mark = n;
        } else if (star != std::u32string::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == U'*') ++p;
    return p == pattern.size();
}

std::string join(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The names in `folder` (a real path, "" for the current folder) without "." and "..";
// `missing` tells a folder that does not exist from an empty one.
std::vector<std::string> namesIn(const std::string& folder, const std::string& shownAs,
                                 bool& missing) {
    missing = false;
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        if (isMissing(errno)) {
            missing = true;
            return names;
        }
        throw FileError(shownAs, errno);
    }
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) throw FileError(shownAs, readError);
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string toNativeSeparators(const std::string& path) {
    std::string out;
    out.reserve(path.size());
    for (char c : path) {
        if (c == '\\') c = '/';
        if (c == '/' && !out.empty() && out.back() == '/') continue;
        out.push_back(c);
    }
    return out;
}

bool sameName(const std::string& a, const std::string& b) {
    return a == b || kernel::namesEqual(a, b);
}

bool matchesPattern(const std::string& name, const std::string& pattern) {
    // As on Windows, "*.*" also matches names without a dot.
    const std::string effective = (pattern == "*.*") ? std::string("*") : pattern;
    return globMatch(kernel::foldedCodePoints(name), kernel::foldedCodePoints(effective));
}

std::string resolvePath(const std::string& path) {
    const std::string native = toNativeSeparators(path);
    if (native.empty()) return {};
    const bool absolute = native.front() == '/';

    std::vector<std::string> parts;
    std::size_t start = absolute ? 1 : 0;
    while (start <= native.size()) {
        const std::size_t slash = native.find('/', start);
        const std::string part =
            native.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            if (hasWildcard(part)) throw FileError(path, EINVAL);
            if (part.size() > NAME_MAX) throw FileError(path, ENAMETOOLONG);
            parts.push_back(part);
        }
        if (slash == std::string::npos) break;
        start = slash + 1;
    }

    std::string current = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const bool last = i + 1 == parts.size();
        struct stat st {};
        std::string found;
        const std::string exact = join(current, parts[i]);
        if (::stat(exact.c_str(), &st) == 0) {
            found = exact;
        } else if (errno == ENOTDIR) {
            return {};
        } else if (errno != ENOENT) {
            throw FileError(path, errno);
        } else {
            bool missing = false;
            for (const std::string& name : namesIn(current, path, missing)) {
                if (!sameName(name, parts[i])) continue;
                const std::string candidate = join(current, name);
                if (::stat(candidate.c_str(), &st) == 0) {
                    found = candidate;
                    break;
                }
                if (!isMissing(errno)) throw FileError(path, errno);
            }
            if (found.empty()) return {};
        }
        if (!last && !S_ISDIR(st.st_mode)) return {};
        current = found;
    }
    return current.empty() ? std::string(".") : current;
}

DWORD attributesOf(const std::string& realPath) {
    struct stat st {};
    if (::stat(realPath.c_str(), &st) != 0) throw FileError(realPath, errno);
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    }
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    const auto slash = realPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
    if (name.size() > 1 && name.front() == '.' && name != "..") {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    return attributes;
}

std::vector<FileEntry> listFiles(const std::string& pattern) {
    const std::string native = toNativeSeparators(pattern);
    const auto slash = native.find_last_of('/');
    std::string folderPart, namePattern;
    if (slash == std::string::npos) {
        folderPart = ".";
        namePattern = native;
    } else {
        folderPart = slash == 0 ? "/" : native.substr(0, slash);
        namePattern = native.substr(slash + 1);
    }
    if (namePattern.empty()) namePattern = "*";
    if (namePattern.size() > NAME_MAX) throw FileError(pattern, ENAMETOOLONG);

    std::vector<FileEntry> entries;
    const std::string folder = resolvePath(folderPart);
    if (folder.empty()) return entries;
    bool missing = false;
    for (const std::string& name : namesIn(folder, pattern, missing)) {
        if (!matchesPattern(name, namePattern)) continue;
        FileEntry entry{name, join(folder, name), 0};
        struct stat st {};
        if (::stat(entry.path.c_str(), &st) != 0) {
            // A dangling link or a loop of links names no file; the rest of the folder counts.
            if (isMissing(errno) || errno == ELOOP) continue;
            throw FileError(entry.path, errno);
        }
        entry.attributes = attributesOf(entry.path);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string Dir(const std::string& pattern, DWORD allowed) {
    constexpr DWORD kExcludedUnlessAllowed =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    for (const FileEntry& entry : listFiles(pattern)) {
        if ((entry.attributes & kExcludedUnlessAllowed & ~allowed) == 0) return entry.name;
    }
    return {};
}

void Kill(const std::string& path) {
    const std::string native = toNativeSeparators(path);
    const auto slash = native.find_last_of('/');
    if (hasWildcard(slash == std::string::npos ? native : native.substr(slash + 1))) {
        throw FileError(path, EINVAL);
    }
    const std::string real = resolvePath(path);
    if (real.empty()) throw FileError(path, ENOENT);
    struct stat st {};
    if (::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) throw FileError(path, EISDIR);
    if (::unlink(real.c_str()) != 0) throw FileError(path, errno);
}

}  // namespace shell
