#include "platform/kernel/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/kernel/FileWriteFaults.h"
#include "platform/win32/ErrorCodes.h"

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

namespace {

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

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

}  // namespace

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
    const std::string base = target.substr(target.find_last_of('/') + 1);
    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = folder + "/." + base + ".tmp-" + std::to_string(::getpid()) + "-" +
               std::to_string(tempCounter.fetch_add(1));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    existed ? 0600 : static_cast<mode_t>(newFileMode & 07777));
        if (fd < 0 && errno != EEXIST)
            return errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_WRITE_FAULT;
    }
    if (fd < 0) return ERROR_WRITE_FAULT;

    auto fail = [&](DWORD code) {
        ::close(fd);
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
    if (fault == faults::WriteStep::Flush || ::fsync(fd) != 0) {
        return fail(fault == faults::WriteStep::Flush ? ERROR_WRITE_FAULT : writeError(errno));
    }
    if (::close(fd) != 0) {
        ::unlink(temp.c_str());
        return ERROR_WRITE_FAULT;
    }
    if (fault == faults::WriteStep::Rename || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return ERROR_WRITE_FAULT;
    }
    // Make the rename itself durable; a failure here cannot undo it and is not reported.
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        (void)::fsync(dfd);
        ::close(dfd);
    }
    return ERROR_SUCCESS;
}

FolderLock::FolderLock(const std::string& path) {
    fd_ = ::open(folderOf(resolveTarget(path)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

FolderLock::~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
}

bool readWholeFile(const std::string& path, std::string& content) {
    content.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    if (st.st_size > 0) content.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            content.clear();
            return false;
        }
        if (n == 0) break;
        content.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return true;
}

}  // namespace kernel
