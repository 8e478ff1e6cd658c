// Replacing a whole file so that a crash, a full disk or a failed rename never leaves half a
// file: the content goes to a temporary file in the same folder, is flushed to the disk, and
// the temporary file is renamed over the old one. Used by every stand-in that writes a file.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/Win32Types.h"

namespace kernel {

// 0 when `path` may be replaced; otherwise the Win32 error: 5 when the file exists without
// the owner's write bit or is not a regular file, or its folder lacks the owner's write bit
// or write access (so read-only holds for root as well), 3 when the folder is missing.
DWORD checkReplaceable(const std::string& path);

// Replaces the content of `path` (following a symbolic link to its target). An existing file
// keeps its mode (and, for root, its owner); a new file gets `newFileMode` less the umask.
// Returns 0, or the Win32 error with the old file untouched: see checkReplaceable, 39 for a
// full disk, 29 for any other failure to write, flush or rename.
DWORD replaceFile(const std::string& path, std::string_view content, unsigned newFileMode = 0666);

// Holds an exclusive advisory lock (flock) on the folder of `path` while it lives, so that
// read-modify-write cycles of several processes on files of that folder do not lose updates.
// Without a folder to lock it holds nothing; the write that follows then fails by itself.
class FolderLock {
public:
    explicit FolderLock(const std::string& path);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// The whole content of a regular file; false when it is missing or cannot be read.
bool readWholeFile(const std::string& path, std::string& content);

}  // namespace kernel
