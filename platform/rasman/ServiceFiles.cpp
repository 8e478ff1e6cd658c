// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ServiceFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/rasman/Paths.h"

namespace rasman {

bool serviceAnswers(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

int writePidFile(const std::string& path) {
    const std::string tmp = path + ".tmp";
    ::unlink(tmp.c_str());  // a leftover of a service that died here
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return errno;
    const std::string text = std::to_string(::getpid()) + "\n";
    int error = 0;
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        error = errno ? errno : EIO;
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) ::unlink(tmp.c_str());
    return error;
}

int takeServiceLock(const std::string& dir, bool& otherServes) {
    otherServes = false;
    const int fd = ::open(lockPath(dir).c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        errno = EPERM;
        return -1;
    }
    // Bounded: a service that is shutting down lets go within moments.
    for (int i = 0; i < 150; ++i) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
        if (serviceAnswers(socketPath(dir))) {
            otherServes = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::close(fd);
    errno = EWOULDBLOCK;
    return -1;
}

}  // namespace rasman
