// SPDX-License-Identifier: GPL-3.0-or-later
// File look-ups as the Windows shell makes them, on a case-sensitive file system: "\" and "/"
// both separate folders, names match without regard to letter case (the file layer's one
// rule, platform/kernel/CaseFold.h), a dot-file is hidden and
// anything that is neither a regular file nor a folder (device, socket, pipe) is a system file.
// Failures are reported as the other stand-ins report them: a return value that says so and a
// Win32 code in GetLastError(). ERROR_FILE_NOT_FOUND (2) and ERROR_PATH_NOT_FOUND (3) mean
// that nothing is there; any other code means that the look-up itself failed: 5 a folder that
// cannot be searched, 123 wildcards where a name belongs, 206 a name longer than the file
// system allows, 1921 a loop of links.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Win32Types.h"

namespace shell {

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x02;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x04;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

// True for the two codes that mean "no such file or folder" rather than a failed look-up.
constexpr bool isNotFound(DWORD code) {
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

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

// The real path of the file or folder that `path` names, letter case ignored in every part.
// "" with the last error when it does not exist (2, or 3 for a missing folder on the way) or
// when the look-up failed (another code).
std::string resolvePath(const std::string& path);

// Attributes of a real path; INVALID_FILE_ATTRIBUTES with the last error when it cannot be
// read.
DWORD attributesOf(const std::string& realPath);

// The files of a folder that match the pattern of the last part of `pattern` ("*.lnk",
// "Telvane.lnk"), sorted by name, with their attributes, into `entries`. A missing folder
// gives no entries. false with the last error when the folder cannot be listed.
bool listFiles(const std::string& pattern, std::vector<FileEntry>& entries);

// As the Windows Dir function: the name of the first match of `pattern` whose attributes are
// allowed. Without `allowed` bits, hidden files, system files and folders are left out.
// "" with last error 2 when nothing matches (3 when the folder is missing), with another code
// when the look-up failed.
std::string Dir(const std::string& pattern, DWORD allowed = 0);

// Deletes the file that `path` names, letter case ignored. false with the last error when
// there is no such file (2 or 3), when it is a folder (5), when the name holds wildcards (123)
// or when it cannot be removed.
bool Kill(const std::string& path);

}  // namespace shell
