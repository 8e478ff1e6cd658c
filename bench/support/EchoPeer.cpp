// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/EchoPeer.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace bench_support {

EchoPeer::EchoPeer() {
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_) != 0) throw std::runtime_error("socketpair");
    pid_ = ::fork();
    if (pid_ < 0) {
        ::close(fds_[0]);
        ::close(fds_[1]);
        throw std::runtime_error("fork");
    }
    // The child drops its copy of the parent's end; holding it would keep its own read from ever
    // seeing end of file.
    if (pid_ == 0) {
        ::close(fds_[0]);
        char c;
        while (::read(fds_[1], &c, 1) == 1) {
            if (::write(fds_[1], &c, 1) != 1) break;
        }
        ::_exit(0);
    }
    ::close(fds_[1]);
}

EchoPeer::~EchoPeer() {
    ::close(fds_[0]);
    ::waitpid(pid_, nullptr, 0);
}

void EchoPeer::roundTrip() {
    char c = 'x';
    if (::write(fds_[0], &c, 1) != 1 || ::read(fds_[0], &c, 1) != 1) {
        throw std::runtime_error("echo");
    }
}

void EchoPeer::roundTrips(int count) {
    for (int i = 0; i < count; ++i) roundTrip();
}

}  // namespace bench_support
