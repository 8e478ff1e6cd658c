// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/Files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>

#include "platform/kernel/Library.h"

#include "platform/kernel/CaseFold.h"

namespace shell {

namespace {

// The Win32 code of an errno met while looking a file up or removing it.
DWORD win32ErrorOf(int error) {
    switch (error) {
        case ENOENT:
            return ERROR_FILE_NOT_FOUND;
        case ENOTDIR:
            return ERROR_PATH_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EISDIR:
        case EROFS:
            return ERROR_ACCESS_DENIED;
        case EINVAL:
            return ERROR_INVALID_NAME;
        case ENAMETOOLONG:
            return ERROR_FILENAME_EXCED_RANGE;
        case ELOOP:
            return ERROR_CANT_RESOLVE_FILENAME;
        case ENOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_GEN_FAILURE;
    }
}

// Records the failure; the empty path that a failed look-up gives.
std::string noPath(DWORD code) {
    SetLastError(code);
    return {};
}

bool failed(DWORD code) {
    SetLastError(code);
    return false;
}

bool hasWildcard(const std::string& s) { return s.find_first_of("*?") != std::string::npos; }

// Names and patterns are matched as folded code points (kernel/CaseFold.h): bytes that are
// not valid UTF-8 stand for themselves, so two different broken names never meet.
bool globMatch(const std::u32string& name, const std::u32string& pattern) {
    // `star` remembers the latest * and `mark` where the text after it was last tried. On a
    // mismatch the * swallows one more character and matching resumes behind it, without
    // recursion. With "abcb" and "*b", the first b matches too early; the c then sends the search
    // back, and the last b completes the match.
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
    // The name is used up, so the pattern may have had nothing but stars left: "ab" matches "ab*"
    // but not "ab?".
    return p == pattern.size();
}

std::string join(const std::string& folder, const std::string& name) {
    // An empty folder means the current one; a bare name keeps the path relative, where a leading
    // slash would point at the root.
    if (folder.empty()) return name;
    if (folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool isMissing(int error) { return error == ENOENT || error == ENOTDIR; }

// The names in `folder` (a real path, "" for the current folder) without "." and "..";
// `missing` tells a folder that does not exist from an empty one. false with the last error
// when the folder cannot be read.
bool namesIn(const std::string& folder, std::vector<std::string>& names, bool& missing) {
    missing = false;
    names.clear();
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) {
        if (isMissing(errno)) {
            missing = true;
            return true;
        }
        return failed(win32ErrorOf(errno));
    }
    // readdir returns null both at the end and on an error, and errno alone tells them apart, so
    // it is cleared first.
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    // Saved before closedir, which may change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0) return failed(win32ErrorOf(readError));
    // readdir promises no order. Sorting makes the first match in resolvePath and Dir the same on
    // each run over the same names.
    std::sort(names.begin(), names.end());
    return true;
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

// First splits the path as plain text, then looks the parts up on disk. Since ".." removes the
// part before it in the text, /a/link/../x becomes /a/x wherever the link points, and the removed
// part need not exist.
std::string resolvePath(const std::string& path) {
    const std::string native = toNativeSeparators(path);
    if (native.empty()) return noPath(ERROR_PATH_NOT_FOUND);
    const bool absolute = native.front() == '/';

    std::vector<std::string> parts;
    std::size_t start = absolute ? 1 : 0;
    // `start` can equal the size, for "/" alone or after a trailing slash. substr then gives an
    // empty part, which is dropped.
    while (start <= native.size()) {
        const std::size_t slash = native.find('/', start);
        const std::string part =
            native.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            if (hasWildcard(part)) return noPath(ERROR_INVALID_NAME);
            // NAME_MAX counts bytes, so a name with multi-byte characters reaches it with fewer
            // letters.
            if (part.size() > NAME_MAX) return noPath(ERROR_FILENAME_EXCED_RANGE);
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
        // The exact spelling is tried first. It wins over names that differ only in case, and the
        // folder need not be read.
        if (::stat(exact.c_str(), &st) == 0) {
            found = exact;
        } else if (errno == ENOTDIR) {
            return noPath(ERROR_PATH_NOT_FOUND);
        } else if (errno != ENOENT) {
            return noPath(win32ErrorOf(errno));
        } else {
            bool missing = false;
            std::vector<std::string> names;
            if (!namesIn(current, names, missing)) return {};
            // Names come sorted by bytes, so a search for README with both Readme and readme
            // present takes Readme. A matching name that is a dangling link is passed over in
            // favour of a later one.
            for (const std::string& name : names) {
                if (!sameName(name, parts[i])) continue;
                const std::string candidate = join(current, name);
                if (::stat(candidate.c_str(), &st) == 0) {
                    found = candidate;
                    break;
                }
                if (!isMissing(errno)) return noPath(win32ErrorOf(errno));
            }
            // The code tells which part was missing: the last one gives "file not found", an
            // earlier one "path not found".
            if (found.empty()) return noPath(last ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND);
        }
        if (!last && !S_ISDIR(st.st_mode)) return noPath(ERROR_PATH_NOT_FOUND);
        current = found;
    }
    // A path such as "." leaves no parts. It must not return an empty string, because that means
    // failure.
    return current.empty() ? std::string(".") : current;
}

DWORD attributesOf(const std::string& realPath) {
    struct stat st {};
    if (::stat(realPath.c_str(), &st) != 0) {
        SetLastError(win32ErrorOf(errno));
        return INVALID_FILE_ATTRIBUTES;
    }
    DWORD attributes = 0;
    if (S_ISDIR(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
    } else if (S_ISREG(st.st_mode)) {
        attributes |= FILE_ATTRIBUTE_ARCHIVE;
    } else {
        attributes |= FILE_ATTRIBUTE_SYSTEM;
    }
    // Looks at the owner's write bit alone, not at whether the current user could write.
    if (!(st.st_mode & S_IWUSR)) attributes |= FILE_ATTRIBUTE_READONLY;
    const auto slash = realPath.find_last_of('/');
    const std::string name = slash == std::string::npos ? realPath : realPath.substr(slash + 1);
    if (name.size() > 1 && name.front() == '.' && name != "..") {
        attributes |= FILE_ATTRIBUTE_HIDDEN;
    }
    return attributes;
}

namespace {

// listFiles, telling a missing folder (`folderMissing`) from one without matches.
bool listFolder(const std::string& pattern, std::vector<FileEntry>& entries, bool& folderMissing) {
    entries.clear();
    folderMissing = false;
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
    if (namePattern.size() > NAME_MAX) return failed(ERROR_FILENAME_EXCED_RANGE);

    const std::string folder = resolvePath(folderPart);
    if (folder.empty()) {
        folderMissing = isNotFound(GetLastError());
        // A missing folder counts as success with no entries; another failure returns false and
        // keeps the error set by resolvePath.
        return folderMissing;
    }
    std::vector<std::string> names;
    if (!namesIn(folder, names, folderMissing)) return false;
    // Collected apart from `entries`, so a failure halfway leaves the caller an empty list rather
    // than part of one.
    std::vector<FileEntry> found;
    for (const std::string& name : names) {
        if (!matchesPattern(name, namePattern)) continue;
        FileEntry entry{name, join(folder, name), 0};
        struct stat st {};
        if (::stat(entry.path.c_str(), &st) != 0) {
            // A dangling link or a loop of links names no file; the rest of the folder counts.
            if (isMissing(errno) || errno == ELOOP) continue;
            return failed(win32ErrorOf(errno));
        }
        entry.attributes = attributesOf(entry.path);
        if (entry.attributes == INVALID_FILE_ATTRIBUTES) return false;
        found.push_back(std::move(entry));
    }
    entries = std::move(found);
    return true;
}

}  // namespace

bool listFiles(const std::string& pattern, std::vector<FileEntry>& entries) {
    bool folderMissing = false;
    return listFolder(pattern, entries, folderMissing);
}

std::string Dir(const std::string& pattern, DWORD allowed) {
    constexpr DWORD kExcludedUnlessAllowed =
        FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DIRECTORY;
    std::vector<FileEntry> entries;
    bool folderMissing = false;
    if (!listFolder(pattern, entries, folderMissing)) return {};
    for (const FileEntry& entry : entries) {
        // Each special attribute of the entry must be allowed: a hidden folder is skipped when
        // `allowed` names folders but not hidden entries. Read-only and archive do not exclude an
        // entry.
        if ((entry.attributes & kExcludedUnlessAllowed & ~allowed) == 0) return entry.name;
    }
    return noPath(folderMissing ? ERROR_PATH_NOT_FOUND : ERROR_FILE_NOT_FOUND);
}

bool Kill(const std::string& path) {
    const std::string native = toNativeSeparators(path);
    const auto slash = native.find_last_of('/');
    // Wildcards in earlier parts are left to resolvePath, which refuses them with the same code.
    if (hasWildcard(slash == std::string::npos ? native : native.substr(slash + 1))) {
        return failed(ERROR_INVALID_NAME);
    }
    const std::string real = resolvePath(path);
    if (real.empty()) return false;
    struct stat st {};
    // stat follows links, so a link to a folder is refused too, although unlink could remove it.
    if (::stat(real.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return failed(ERROR_ACCESS_DENIED);
    }
    // resolvePath keeps the names of links, so for a link to a file this removes the link and not
    // its target.
    if (::unlink(real.c_str()) != 0) return failed(win32ErrorOf(errno));
    return true;
}

}  // namespace shell
