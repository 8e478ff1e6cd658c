/*
 * Reads whole regular files, replaces files through a temporary and a rename, and holds an
 * exclusive lock for as long as a FileLock lives. Failures come back as results, with a failed
 * lock showing in fd_ as -1. Reading and replacing take no lock themselves, so a caller that
 * reads, changes and writes back must hold one throughout.
 */
#include "platform/rasapi/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace rasapi {

ReadResult readWholeFile(const std::string& path, std::string& out) {
    struct stat opened {};
    return readWholeFile(path, out, opened);
}

ReadResult readWholeFile(const std::string& path, std::string& out, struct stat& opened) {
    out.clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ReadResult::Missing : ReadResult::Failed;
    // Checked on the open descriptor, so the status describes the very file that is read below.
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        ::close(fd);
        return ReadResult::Failed;
    }
    // Straight into `out`, sized by the status (one byte over, to meet the end in one read);
    // the file may still grow or shrink meanwhile, so the end is where read() says it is.
    std::size_t used = 0;
    out.resize(static_cast<std::size_t>(opened.st_size > 0 ? opened.st_size : 0) + 1);
    for (;;) {
        // Growing before the read matters: a read into zero bytes of room returns 0 and would pass
        // for the end. A steady 100-byte file gets 101 bytes, so the second read has one byte of
        // room and returns 0.
        if (used == out.size()) out.resize(out.size() * 2);
        const ssize_t n = ::read(fd, out.data() + used, out.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            wipeString(out);
            return ReadResult::Failed;
        }
        if (n == 0) break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(used);
    return ReadResult::Ok;
}

void wipeString(std::string& s) {
    // Writing through volatile keeps the zeroing from being optimised away before the clear.
    volatile char* p = s.data();
    for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
    s.clear();
}

namespace {
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0 && errno == EINTR) continue;
        // write() may take part of the data, so the rest goes round again; 0 counts as failure, or
        // the loop might not end.
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}
}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    struct stat st {};
    // The rename needs write permission on the folder, not on the file, so a read-only target has
    // to be refused here.
    if (::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0) return false;
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string tmpl = path + ".XXXXXX";
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0) return false;
    // The data is synced before the rename, so a crash should not leave the final name on a
    // half-written file.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(tmpl.c_str(), path.c_str()) != 0) {
        ::unlink(tmpl.c_str());
        return false;
    }
    if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

FileLock::FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace rasapi
