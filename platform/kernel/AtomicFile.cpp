// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/AtomicFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/kernel/FileWriteFaults.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace kernel {

namespace faults {
namespace {
std::atomic<int> armed{static_cast<int>(WriteStep::None)};
}
void failNextWrite(WriteStep step) { armed.store(static_cast<int>(step)); }
void clear() { armed.store(static_cast<int>(WriteStep::None)); }
WriteStep takeArmed() {
    return static_cast<WriteStep>(armed.exchange(static_cast<int>(WriteStep::None)));
}
}  // namespace faults

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}


namespace {

std::string baseOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The file a write lands in: the target of a symbolic link, so that the link survives.
std::string resolveTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    char buf[PATH_MAX];
    if (::realpath(path.c_str(), buf)) return buf;
    return path;  // a dangling link: rename replaces the link itself
}

bool writeAll(int fd, const char* data, std::size_t size, int& err) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            err = errno;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

DWORD writeError(int err) {
    return (err == ENOSPC || err == EDQUOT) ? ERROR_HANDLE_DISK_FULL : ERROR_WRITE_FAULT;
}

std::atomic<unsigned> tempCounter{0};

std::string tempPrefix(const std::string& base) { return "." + base + ".tmp-"; }

// The pid in a temporary file's name of ours ("<prefix><pid>-<n>"), or 0 for any other name.
pid_t tempOwner(std::string_view name, std::string_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size()) return 0;
    long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dash) continue;
        if (name[i] < '0' || name[i] > '9') return 0;
        if (i < dash) {
            pid = pid * 10 + (name[i] - '0');
            if (pid > INT_MAX) return 0;
        }
    }
    return static_cast<pid_t>(pid);
}

// Removes the temporary files of `base` that writers which no longer run left in `folder`.
void removeStaleTemporaries(const std::string& folder, const std::string& base) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const std::string prefix = tempPrefix(base);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(dir)) {
        const pid_t owner = tempOwner(e->d_name, prefix);
        if (owner <= 0 || owner == self) continue;
        if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
        ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

void removeLeftTemporaries(const std::string& path) {
    removeStaleTemporaries(folderOf(path), baseOf(path));
}

ReadResult readWholeFile(const std::string& path, std::string& out, struct stat* opened) {
    win32::wipe(out);  // it may hold an earlier secret, and its buffer is let go below
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return ReadResult::Missing;
        // A socket cannot be opened at all; it is no more a data file than a FIFO is.
        return errno == ENXIO ? ReadResult::Damaged : ReadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return ReadResult::Failed;
    }
    if (opened) *opened = st;
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return S_ISDIR(st.st_mode) ? ReadResult::Failed : ReadResult::Damaged;
    }
    const auto size = static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0);
    if (size > kMaxDataFileSize) {
        ::close(fd);
        return ReadResult::Damaged;
    }
    // Straight into `out`, sized by the status (one byte over, to meet the end in one read);
    // the file may still grow or shrink meanwhile, so the end is where read() says it is.
    std::string buffer(size + 1, '\0');
    std::size_t used = 0;
    ReadResult result = ReadResult::Ok;
    for (;;) {
        if (used == buffer.size()) {
            if (buffer.size() > kMaxDataFileSize) {
                result = ReadResult::Damaged;
                break;
            }
            std::string larger(buffer.size() * 2, '\0');
            larger.replace(0, used, buffer, 0, used);
            win32::wipe(buffer);
            buffer.swap(larger);
        }
        const ssize_t n = ::read(fd, buffer.data() + used, buffer.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            result = ReadResult::Failed;
            break;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (result != ReadResult::Ok) {
        win32::wipe(buffer);
        return result;
    }
    buffer.resize(used);
    out.swap(buffer);
    return ReadResult::Ok;
}

DWORD checkReplaceable(const std::string& path) {
    const std::string target = resolveTarget(path);
    const std::string folder = folderOf(target);
    struct stat dir {};
    if (::stat(folder.c_str(), &dir) != 0) return ERROR_PATH_NOT_FOUND;
    if (!S_ISDIR(dir.st_mode)) return ERROR_PATH_NOT_FOUND;
    // The owner's write bit is checked by hand: root passes access(), but a read-only settings
    // file must stay read-only for every user, as on Windows.
    if (!(dir.st_mode & S_IWUSR) || ::access(folder.c_str(), W_OK | X_OK) != 0) {
        return ERROR_ACCESS_DENIED;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode)) return ERROR_ACCESS_DENIED;
        if (!(st.st_mode & S_IWUSR) || ::access(target.c_str(), W_OK) != 0) {
            return ERROR_ACCESS_DENIED;
        }
    }
    return ERROR_SUCCESS;
}

DWORD replaceFile(const std::string& path, std::string_view content, unsigned newFileMode) {
    const std::string target = resolveTarget(path);
    if (const DWORD e = checkReplaceable(target); e != ERROR_SUCCESS) return e;

    struct stat old {};
    const bool existed = ::stat(target.c_str(), &old) == 0;

    const std::string folder = folderOf(target);
    const std::string base = baseOf(target);
    removeStaleTemporaries(folder, base);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/" + tempPrefix(base) + std::to_string(::getpid()) + "-" +
               std::to_string(tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    existed ? 0600 : static_cast<mode_t>(newFileMode & 07777));
        if (fd < 0 && errno != EEXIST)
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    }
    if (fd < 0) return ERROR_WRITE_FAULT;

    auto fail = [&](DWORD code) {
        if (fd >= 0) ::close(fd);
        ::unlink(temp.c_str());
        return code;
    };

    if (existed) {
        if (::geteuid() == 0) (void)!::fchown(fd, old.st_uid, old.st_gid);
        if (::fchmod(fd, old.st_mode & 07777) != 0) return fail(ERROR_WRITE_FAULT);
    }

    const faults::WriteStep fault = faults::takeArmed();
    int err = 0;
    if (fault == faults::WriteStep::Write) {
        // A disk that fills up half-way: part of the content lands, then the write fails.
        writeAll(fd, content.data(), content.size() / 2, err);
        return fail(ERROR_HANDLE_DISK_FULL);
    }
    if (!writeAll(fd, content.data(), content.size(), err)) return fail(writeError(err));
    if (fault == faults::WriteStep::Flush) return fail(ERROR_WRITE_FAULT);
    if (::fsync(fd) != 0) return fail(writeError(errno));
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0) return fail(ERROR_WRITE_FAULT);
    if (fault == faults::WriteStep::Rename || ::rename(temp.c_str(), target.c_str()) != 0) {
        return fail(ERROR_WRITE_FAULT);
    }
    // Make the rename itself durable; a failure here cannot undo it and is not reported.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return ERROR_SUCCESS;
}

FileLock::FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd_ < 0 && errno == EISDIR) fd_ = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            ::close(fd_);
            fd_ = -1;
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

FolderLock::FolderLock(const std::string& path) : FileLock(folderOf(resolveTarget(path))) {}

}  // namespace kernel
