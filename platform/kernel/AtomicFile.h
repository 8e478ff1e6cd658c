// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer of the stand-ins: whole-file reads that never block and never take anything
// but a regular file, the one writer that replaces a whole file so that a crash, a full disk
// or a failed rename never leaves half a file, and the one lock discipline for read-modify-
// write cycles. Every file a stand-in writes goes through replaceFile: profile files, the
// phonebook, the credential store, the registry hive, shell links and the autostart entry, so
// the fault seam of FileWriteFaults.h covers them all.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/win32/Win32Types.h"

namespace kernel {

// Larger data files are taken for damaged rather than read into memory.
inline constexpr std::size_t kMaxDataFileSize = 64u << 20;

enum class ReadResult {
    Ok,
    Missing,  // no such file (or a folder of the path is missing)
    Failed,   // there, but cannot be read: no permission, a folder, a read error
    Damaged,  // not a regular file (a FIFO, a device, a socket) or larger than kMaxDataFileSize
};

// The whole content of `path` (a symbolic link is followed). Opened with O_NONBLOCK, so a
// FIFO put in the file's place never hangs the reader, and checked with fstat before a byte
// is read. `opened`, when given, gets the file's status as it was when it was opened. On any
// result but Ok `out` is empty; a buffer the content outgrows is wiped before it is let go.
ReadResult readWholeFile(const std::string& path, std::string& out, struct stat* opened = nullptr);

// 0 when `path` may be replaced; otherwise the Win32 error: 5 when the file exists without
// the owner's write bit or is not a regular file, or its folder lacks the owner's write bit
// or write access (so read-only holds for root as well), 3 when the folder is missing.
DWORD checkReplaceable(const std::string& path);

// Replaces the content of `path`. A symbolic link is written through to its target and stays
// a link; an existing file keeps its mode (and, for root, its owner); a new file gets
// `newFileMode` less the umask, and so does the temporary file from its first byte. Returns 0,
// or the Win32 error with the old file untouched and no temporary file left: see
// checkReplaceable, 39 for a full disk, 29 for any other failure to write, flush or rename.
//
// The temporary file is ".<name>.tmp-<pid>-<n>" beside the target. One left behind by a
// process that died during a write (its pid no longer runs) is removed by the next write of
// the same file, so not even a secret survives a crash for longer than that.
DWORD replaceFile(const std::string& path, std::string_view content, unsigned newFileMode = 0666);
// Removes those temporaries of `path` now, as its next write would: for a file whose
// temporaries hold secrets, at the moment it is next opened.
void removeLeftTemporaries(const std::string& path);

// An exclusive advisory lock (flock) held while the object lives: the one lock of every read-
// modify-write cycle on a stand-in's file, between processes and between the threads of one
// (each lock opens its own descriptor). `path` names a lock file, created 0600 when missing
// and never through a symbolic link, or an existing folder, which is locked itself. Nothing
// is held when neither can be opened; the write that follows then fails by itself. Locks
// never nest on the same path within one thread.
class FileLock {
public:
    explicit FileLock(const std::string& path);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

// The lock of the folder that holds `path` (the target's folder for a symbolic link): the
// profile files and the hive, whose folders hold no lock files of their own.
class FolderLock : public FileLock {
public:
    explicit FolderLock(const std::string& path);
};

// The folder part of a path: "." without one, "/" for a file in the root.
std::string folderOf(const std::string& path);

}  // namespace kernel
