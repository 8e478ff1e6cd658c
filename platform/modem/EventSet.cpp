// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/EventSet.h"

#include <sys/epoll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace modem {

// Gives the parts of a modem line their clock, their epoll set and a non-blocking write. An
// EventSet keeps its own list of descriptors beside the kernel's set: watch and forget change
// both, assign brings them to a wanted list, and ready asks the kernel what can be served now.
std::int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

EventSet::EventSet() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {}

EventSet::~EventSet() {
    if (epoll_ >= 0) ::close(epoll_);
}

void EventSet::watch(int fd, std::uint32_t events) {
    if (fd < 0) return;
    if (events == 0) {
        forget(fd);
        return;
    }
    auto it = std::find_if(watched_.begin(), watched_.end(),
                           [fd](const auto& w) { return w.first == fd; });
    epoll_event ev{};
    ev.events = events;
    // ready() reads the descriptor back from this field.
    ev.data.fd = fd;
    // Always told to the kernel: a descriptor closed and its number reused since the last
    // call has left the epoll set without our knowing.
    if (it != watched_.end()) {
        // Fails when the kernel no longer has the descriptor; the stale entry is then dropped and
        // the descriptor added afresh.
        if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, fd, &ev) == 0) {
            it->second = events;
            return;
        }
        watched_.erase(it);
    }
    // Listed only once the kernel has accepted it.
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0) watched_.emplace_back(fd, events);
}

void EventSet::forget(int fd) {
    auto it = std::find_if(watched_.begin(), watched_.end(),
                           [fd](const auto& w) { return w.first == fd; });
    if (it == watched_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    watched_.erase(it);
}

void EventSet::assign(const std::vector<std::pair<int, std::uint32_t>>& wanted) {
    // A copy, because forget erases from watched_ during the loop.
    const auto old = watched_;
    for (const auto& [fd, events] : old) {
        const bool kept = std::any_of(wanted.begin(), wanted.end(),
                                      [fd = fd](const auto& w) { return w.first == fd; });
        if (!kept) forget(fd);
    }
    for (const auto& [fd, events] : wanted) watch(fd, events);
}

std::vector<std::pair<int, std::uint32_t>> EventSet::ready() const {
    std::vector<std::pair<int, std::uint32_t>> out;
    if (watched_.empty()) return out;
    epoll_event events[8];
    // The zero timeout makes this a poll. On failure n is -1 and the result stays empty; beyond
    // eight, descriptors stay ready for the next call.
    const int n = ::epoll_wait(epoll_, events, 8, 0);
    for (int i = 0; i < n; ++i) {
        const int fd = events[i].data.fd;
        const std::uint32_t ev = events[i].events;
        out.emplace_back(fd, ev);
    }
    return out;
}

void writePending(int fd, std::string& pending) {
    while (!pending.empty()) {
        const ssize_t n = ::write(fd, pending.data(), pending.size());
        if (n > 0) {
            // A short write leaves the unsent tail at the front of pending, in order.
            pending.erase(0, static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return;  // full for now; a hung-up line shows on the read side
        }
    }
}

}  // namespace modem
