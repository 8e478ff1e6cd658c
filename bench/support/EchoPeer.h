// SPDX-License-Identifier: GPL-3.0-or-later
// The bare baseline the benchmarks set RAS calls beside: one byte there and back over a Unix
// socket to another process, as the service answers every request.
#pragma once

#include <sys/types.h>

namespace bench_support {

// A child process that echoes every byte it reads; it ends when the peer is destroyed.
class EchoPeer {
public:
    EchoPeer();
    ~EchoPeer();
    EchoPeer(const EchoPeer&) = delete;
    EchoPeer& operator=(const EchoPeer&) = delete;

    // One byte there and back; throws when the child is gone.
    void roundTrip();
    void roundTrips(int count);

private:
    int fds_[2] = {-1, -1};
    pid_t pid_ = -1;
};

}  // namespace bench_support
