// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Server.h"

#include <malloc.h>
#include <sys/epoll.h>
#include <sys/inotify.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/rasman/Paths.h"

namespace rasman {

namespace {

// Without a watch on the runtime folder, how often the socket's name is looked at.
constexpr std::int64_t kFileCheckMs = 1000;
// How long the listening socket rests when the service is out of descriptors.
constexpr std::int64_t kListenPauseMs = 1000;
// The longest sleep: epoll_wait takes an int of milliseconds.
constexpr std::int64_t kLongestSleepMs = 1000000;

// A listening socket bound at `path` (mode 0600 by the umask); -1 on failure.
int listenAt(const std::string& path, ino_t& inode) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The name needs room for its closing zero, so a path exactly as long as sun_path is refused
    // too; the copy below takes size() + 1 bytes.
    if (path.size() >= sizeof addr.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    // bind() creates the socket file with the permissions the umask leaves, so the mask must be in
    // place before it: a later chmod would leave a moment in which others could connect. The mask
    // belongs to the whole process and is put back at once.
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(oldMask);
    struct stat st {};
    // The inode is read through the path, since that is what keepSocketInPlace() later compares;
    // fstat() on the descriptor would describe the socket itself and not its name in the folder.
    if (!bound || ::listen(fd, 128) != 0 || ::lstat(path.c_str(), &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    inode = st.st_ino;
    return fd;
}

}  // namespace

// Milliseconds that a change of the wall clock does not move, so deadlines hold: 12 s and
// 345678901 ns give 12345.
std::int64_t serviceClockMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// `published` must have its table laid out already, because table() hands calls_ a copy of the
// view as it is now. Each request passes through answer_, which adds the time at which it is
// answered.
Server::Server(const ServiceOptions& o, PublishedTable& published, std::uint32_t firstHandle)
    : options_(o),
      published_(published),
      callLog_(o.callLogPath),
      calls_(published.table(), o.exchangePath, firstHandle,
             LineOptions{o.systemIniPath, o.runtimeDir, o.transcriptDir}, &callLog_),
      dispatch_(calls_, static_cast<std::uint32_t>(::getpid()), published.path()),
      answer_([this](bool& greeted, const std::uint8_t* payload, std::size_t size) {
          return dispatch_.answer(greeted, payload, size, serviceClockMs());
      }) {}

// The client lines go first and close their own sockets. signal_ is left open, as it came from the
// caller of start().
Server::~Server() {
    clients_.clear();
    if (epoll_ >= 0) ::close(epoll_);
    if (listen_ >= 0) ::close(listen_);
    if (folderWatch_ >= 0) ::close(folderWatch_);
    if (endWith_ >= 0) ::close(endWith_);
}

// Failure here is not fatal: folderWatch_ is then not set, and run() looks at the socket's name
// every kFileCheckMs instead.
void Server::watchFolder() {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return;
    // What removes, replaces or renames the socket's name; the folder's own end too.
    const std::uint32_t mask = IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CREATE |
                               IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::inotify_add_watch(fd, options_.runtimeDir.c_str(), mask) < 0 ||
        ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        ::close(fd);
        return;
    }
    folderWatch_ = fd;
}

// Reads until the queue is empty and looks at the socket once, however many events there were. A
// replacement made by keepSocketInPlace() raises events of its own; the look they cause finds the
// expected inode and changes nothing.
void Server::readFolderEvents() {
    alignas(inotify_event) char buf[4096];
    const std::string name = socketPath(options_.runtimeDir).substr(options_.runtimeDir.size() + 1);
    bool look = false;
    ssize_t n;
    while ((n = ::read(folderWatch_, buf, sizeof buf)) > 0) {
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            // After an overflow the lost events may have named the socket, so that counts as a
            // hit. Events about the folder itself carry no name (len is 0) and are known by their
            // mask alone.
            if ((e->mask & (IN_Q_OVERFLOW | IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED)) ||
                (e->len && name == e->name))
                look = true;
            p += sizeof(inotify_event) + e->len;
        }
    }
    if (look) keepSocketInPlace();
}

// On false, what was opened so far stays in the members for the destructor to close.
bool Server::start(int signalFd) {
    signal_ = signalFd;
    listen_ = listenAt(socketPath(options_.runtimeDir), listenInode_);
    if (listen_ < 0) return false;
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll_ < 0) return false;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, listen_, &ev) != 0) return false;
    // run() has no branch for this descriptor: its readiness only ends the sleep, and
    // calls_.advance() at the end of the turn does the work.
    ev.data.fd = calls_.fd();
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, calls_.fd(), &ev) != 0) return false;
    ev.data.fd = signal_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, signal_, &ev) != 0) return false;
    if (options_.endWithPid > 0) {
        // A pidfd becomes readable when its process ends. If it cannot be had for a reason other
        // than ESRCH, the service runs on without this condition.
        endWith_ = static_cast<int>(::syscall(SYS_pidfd_open, options_.endWithPid, 0));
        if (endWith_ < 0 && errno == ESRCH) stop_ = true;  // it ended already
        ev.data.fd = endWith_;
        if (endWith_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, endWith_, &ev) != 0) return false;
    }
    watchFolder();
    // What a killed service left on a serial line goes on-hook before any new call there.
    calls_.reapLeftLines(serviceClockMs());
    return true;
}

void Server::run() {
    std::int64_t idleSince = serviceClockMs();
    epoll_event events[64];
    std::vector<int> served;
    while (!stop_) {
        const std::int64_t now = serviceClockMs();
        // May doom lines that ran out of time; the check of doomed_ below then keeps this turn
        // from sleeping before they are closed.
        std::optional<std::int64_t> wake = sweep(now);
        if (folderWatch_ < 0) {
            if (now >= nextFileCheck_) {
                keepSocketInPlace();
                nextFileCheck_ = now + kFileCheckMs;
            }
            wake = modem::earliest(wake, nextFileCheck_);
        }
        wake = modem::earliest(wake, calls_.nextDeadline());
        if (listenPausedUntil_ != 0) {
            if (now >= listenPausedUntil_)
                resumeListening();
            else
                wake = modem::earliest(wake, listenPausedUntil_);
        }
        // Frames already read into a line's buffer raise no epoll event, so sleeping here could
        // leave them unanswered.
        if (!pending_.empty() || !doomed_.empty()) wake = now;
        // The idle time counts from the end of the last turn that had a call or a client: with
        // idleSince 5000 and idleExitMs 30000, the loop ends once now reaches 35000.
        if (calls_.empty() && clients_.empty()) {
            const std::int64_t end = idleSince + options_.idleExitMs;
            if (end <= now) break;
            wake = modem::earliest(wake, end);
        }
        // A deadline already past gives 0 and no deadline gives -1, an unlimited wait. One beyond
        // kLongestSleepMs just wakes early and is worked out again.
        const std::int64_t timeout =
            wake ? std::clamp<std::int64_t>(*wake - now, 0, kLongestSleepMs) : -1;
        const int n = ::epoll_wait(epoll_, events, 64, static_cast<int>(timeout));
        if (n < 0 && errno != EINTR) break;
        served.clear();
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listen_) {
                acceptClients();
            } else if (fd == signal_) {
                signalfd_siginfo info;
                while (::read(signal_, &info, sizeof info) == sizeof info) stop_ = true;
            } else if (fd == endWith_) {
                stop_ = true;
            } else if (fd == folderWatch_) {
                readFolderEvents();
            } else if (auto it = clients_.find(fd); it != clients_.end()) {
                ClientLine& c = *it->second;
                // Writing comes before reading; if the flush drops the line, serve() below returns
                // at once.
                if (events[i].events & EPOLLOUT) {
                    c.flush();
                    if (c.dropped()) doom(c);
                    updateInterest(c);
                }
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    serve(c, true);
                    served.push_back(fd);
                }
            }
        }
        // Lines that still had complete frames when their share ran out.
        if (!pending_.empty()) {
            // serve() changes pending_, so the loop runs over a copy. A line that still has frames
            // afterwards is put back for the next turn, which lets the other lines have their
            // share first.
            std::vector<int> waiting(pending_.begin(), pending_.end());
            pending_.clear();
            for (int fd : waiting) {
                // This line had its share in the event loop above, so it only keeps its place.
                if (std::find(served.begin(), served.end(), fd) != served.end()) {
                    pending_.insert(fd);
                    continue;
                }
                if (auto it = clients_.find(fd); it != clients_.end()) serve(*it->second, false);
            }
        }
        // Closing waits until all events of the turn are handled. Were a socket closed earlier,
        // accept4() could reuse its number, and an event left in the batch would reach the wrong
        // client.
        if (!doomed_.empty()) {
            for (int fd : doomed_) closeClient(fd);
            doomed_.clear();
            // What the closed lines buffered goes back to the system, so that a burst of
            // clients does not leave the service larger than it was.
#if defined(__GLIBC__)
            ::malloc_trim(0);
#endif
        }
        calls_.advance(serviceClockMs());
        // Whoever waits for a change learns of this turn's at once.
        published_.wakeReaders();
        if (!(calls_.empty() && clients_.empty())) idleSince = serviceClockMs();
    }
}

// The new socket is registered before the old one is given up, so a failure leaves listen_ as it
// was. Clients already accepted are not touched.
void Server::keepSocketInPlace() {
    const std::string sock = socketPath(options_.runtimeDir);
    struct stat st {};
    if (::lstat(sock.c_str(), &st) == 0 && st.st_ino == listenInode_ && S_ISSOCK(st.st_mode)) {
        return;
    }
    ino_t inode = 0;
    const int fd = listenAt(sock, inode);
    if (fd < 0) return;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) == 0) {
        ::epoll_ctl(epoll_, EPOLL_CTL_DEL, listen_, nullptr);
        ::close(listen_);
        listen_ = fd;
        listenInode_ = inode;
        listenPausedUntil_ = 0;  // the new socket is listened to
    } else {
        ::close(fd);
    }
}

// doom() only queues a line, so clients_ is not changed under this loop. Returns the earliest
// deadline among the lines that remain.
std::optional<std::int64_t> Server::sweep(std::int64_t now) {
    std::optional<std::int64_t> next;
    for (auto& [fd, c] : clients_) {
        if (c->dropped()) continue;
        c->expire(now);
        if (c->dropped()) {
            doom(*c);
        } else {
            next = modem::earliest(next, c->deadline());
        }
    }
    return next;
}

void Server::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            // The connection stays queued, and the level-triggered epoll would report it again at
            // once; without a pause the loop would spin.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                pauseListening(serviceClockMs());
            return;
        }
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                              len == sizeof cred && cred.uid == options_.acceptUid;
        // The quota is asked only for the accepted user, and each admission needs one release:
        // below when setup fails, otherwise in closeClient().
        if (!sameUser || !quota_.admit(cred.pid)) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<ClientLine>(fd, cred.pid, serviceClockMs());
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (!c->valid() || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            quota_.release(cred.pid);
            continue;  // the line closes its socket
        }
        clients_.emplace(fd, std::move(c));
    }
}

// With no events asked for, the socket stays registered but connections no longer wake the loop.
// The time is set only if that worked.
void Server::pauseListening(std::int64_t now) {
    epoll_event ev{};
    ev.data.fd = listen_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &ev) == 0)
        listenPausedUntil_ = now + kListenPauseMs;
}

void Server::resumeListening() {
    if (listenPausedUntil_ == 0) return;
    listenPausedUntil_ = 0;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = listen_;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, listen_, &ev);
}

void Server::serve(ClientLine& c, bool readable) {
    if (c.dropped()) return;
    c.serve(readable, answer_, serviceClockMs());
    if (c.dropped()) {
        doom(c);
        return;
    }
    if (c.hasCompleteFrame()) pending_.insert(c.fd());
    updateInterest(c);
}

// The line leaves pending_ at once, but its socket stays open until run() empties doomed_.
void Server::doom(ClientLine& c) {
    pending_.erase(c.fd());
    if (std::find(doomed_.begin(), doomed_.end(), c.fd()) == doomed_.end())
        doomed_.push_back(c.fd());
}

void Server::updateInterest(ClientLine& c) {
    if (c.dropped()) return;
    const bool want = c.wantsWrite();
    // A new line starts as false here, which matches the EPOLLIN it was registered with. EPOLLOUT
    // is asked for only while output waits, since a writable socket would otherwise end every
    // sleep.
    bool& writing = writing_[c.fd()];
    if (want == writing) return;
    writing = want;
    epoll_event ev{};
    ev.events = want ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
    ev.data.fd = c.fd();
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd(), &ev);
}

void Server::closeClient(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    pending_.erase(fd);
    // Otherwise a later client with the same descriptor number could inherit true, and
    // updateInterest() would skip asking for EPOLLOUT.
    writing_.erase(fd);
    // peer() must be read before the erase, which destroys the line.
    quota_.release(it->second->peer());
    clients_.erase(it);  // closes the socket
    // A descriptor is free again: a connection waiting for one is taken now.
    resumeListening();
}

}  // namespace rasman
