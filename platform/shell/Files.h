// File look-ups as the Windows shell makes them, on a case-sensitive file system: "\" and "/"
// both separate folders, names match without regard to letter case (the file layer's one
// rule, platform/kernel/CaseFold.h), a dot-file is hidden and
// anything that is neither a regular file nor a folder (device, socket, pipe) is a system file.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

namespace shell {

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;

// A look-up that failed for another reason than a missing file or folder: a folder that
// cannot be searched, a loop of links, wildcards in a folder part, a name that is too long.
class FileError : public std::runtime_error {
public:
    FileError(const std::string& path, int errorNumber);
    const std::string& path() const { return path_; }
    int errorNumber() const { return errno_; }

private:
    std::string path_;
    int errno_;
};

struct FileEntry {
    std::string name;  // as it is spelled on disk
    std::string path;  // the real path of the file
    DWORD attributes = 0;
};

// The path with both separators turned into "/" and repeated separators dropped.
std::string toNativeSeparators(const std::string& path);

// True when two names match as Windows matches them (letter case ignored).
bool sameName(const std::string& a, const std::string& b);
// True when `name` matches `pattern` ("*" and "?", letter case ignored).
bool matchesPattern(const std::string& name, const std::string& pattern);

// The real path of the file or folder that `path` names, letter case ignored in every part;
// "" when it does not exist. Throws FileError when the look-up itself fails.
std::string resolvePath(const std::string& path);

// Attributes of a real path; throws FileError when it cannot be read.
DWORD attributesOf(const std::string& realPath);

// The files of a folder that match the pattern of the last part of `pattern` ("*.lnk",
// "Telvane.lnk"), sorted by name, with their attributes. A missing folder gives no entries.
// Throws FileError when the folder cannot be listed.
std::vector<FileEntry> listFiles(const std::string& pattern);

// As the Windows Dir function: the name of the first match of `pattern` whose attributes are
// allowed. Without `allowed` bits, hidden files, system files and folders are left out.
// "" when nothing matches; throws FileError when the look-up fails.
std::string Dir(const std::string& pattern, DWORD allowed = 0);

// Deletes the file that `path` names, letter case ignored. Throws FileError when there is no
// such file (ENOENT), when it is a folder, or when it cannot be removed.
void Kill(const std::string& path);

}  // namespace shell
