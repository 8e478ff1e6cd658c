// SPDX-License-Identifier: GPL-3.0-or-later
// What the parts of a modem line share with the event loop that owns them: one pollable
// descriptor per part (an epoll set of its own, nested in the owner's), a deadline, and the
// owner's monotonic clock in milliseconds. Nothing here blocks or starts a thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace modem {

// CLOCK_MONOTONIC in milliseconds, the clock the service's event loop runs on.
std::int64_t monotonicMs();

// A RAS code and, for the person reading it, what exactly went wrong; code 0 is success.
struct Failure {
    std::uint32_t code = 0;
    std::string detail;
    explicit operator bool() const { return code != 0; }
};

// The descriptors a part waits on, kept in an epoll set whose own descriptor the owner polls
// for reading. Level-triggered: the owner calls the part's dispatch while it stays readable.
class EventSet {
public:
    EventSet();
    ~EventSet();
    EventSet(const EventSet&) = delete;
    EventSet& operator=(const EventSet&) = delete;

    int fd() const { return epoll_; }
    // Waits on `fd` for `events` (EPOLLIN, EPOLLOUT); 0 stops waiting on it.
    void watch(int fd, std::uint32_t events);
    void forget(int fd);
    // Waits on exactly these descriptors from now on.
    void assign(const std::vector<std::pair<int, std::uint32_t>>& wanted);
    // The descriptors that are ready now, with their events; never waits.
    std::vector<std::pair<int, std::uint32_t>> ready() const;

private:
    int epoll_ = -1;
    std::vector<std::pair<int, std::uint32_t>> watched_;
};

// Writes what `pending` holds to the non-blocking `fd`, as far as it takes it now, and drops
// what was written; the rest waits for the descriptor to be writable again.
void writePending(int fd, std::string& pending);

// The earlier of two optional deadlines.
inline std::optional<std::int64_t> earliest(std::optional<std::int64_t> a,
                                            std::optional<std::int64_t> b) {
    if (!a) return b;
    if (!b) return a;
    return *a < *b ? a : b;
}

}  // namespace modem
