// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Service.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <syslog.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "platform/rasman/CallLog.h"
#include "platform/rasman/Calls.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Protocol.h"
#include "platform/rasman/PublishedTable.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace rasman {

namespace {

constexpr std::uint32_t kCapacity = 1024;
constexpr std::size_t kMaxClients = 512;
// Lines one process may hold; the last kReservedLines are kept for processes with none.
constexpr std::size_t kLinesPerProcess = 64;
constexpr std::size_t kReservedLines = 64;
constexpr std::size_t kMaxPendingOutput = 8u << 20;
// Frames one line gets handled per turn of the loop, so others are answered meanwhile.
constexpr int kFramesPerTurn = 32;
constexpr std::int64_t kGreetingMs = 3000;
constexpr std::int64_t kStalledFrameMs = 5000;
constexpr std::int64_t kSweepMs = 250;
constexpr std::int64_t kFileCheckMs = 1000;
constexpr std::size_t kKeptBuffer = 64 * 1024;

std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    return true;
}

bool serviceAnswers(const std::string& path) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

std::string errorText(int error) {
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    return std::strerror(error);
}

// Written once at start-up, through a fresh temporary (O_EXCL, O_NOFOLLOW) renamed into place:
// no name in the folder is ever followed or truncated. An errno, or 0.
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

// A listening socket bound at `path` (mode 0600 by the umask); -1 on failure.
int listenAt(const std::string& path, ino_t& inode) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(oldMask);
    struct stat st {};
    if (!bound || ::listen(fd, 128) != 0 || ::lstat(path.c_str(), &st) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    inode = st.st_ino;
    return fd;
}

// What a line has read and not yet handled: a fixed block of its own mapping, kept out of
// core dumps, in which every frame is wiped once handled (a Dial frame holds a password).
class InputBuffer {
public:
    static constexpr std::size_t kCapacity = 64 * 1024;
    static_assert(kCapacity >= wire::kHeaderSize + wire::kMaxRequestPayload);

    InputBuffer() {
        void* p =
            ::mmap(nullptr, kCapacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) return;
        ::madvise(p, kCapacity, MADV_DONTDUMP);
        data_ = static_cast<std::uint8_t*>(p);
    }
    ~InputBuffer() {
        if (!data_) return;
        win32::wipe(data_, used_);
        ::munmap(data_, kCapacity);
    }
    InputBuffer(const InputBuffer&) = delete;
    InputBuffer& operator=(const InputBuffer&) = delete;

    bool valid() const { return data_ != nullptr; }
    std::uint8_t* data() { return data_; }
    std::size_t size() const { return size_; }
    std::size_t room() const { return kCapacity - size_; }
    std::uint8_t* end() { return data_ + size_; }
    void grew(std::size_t n) {
        size_ += n;
        used_ = std::max(used_, size_);
    }
    // Wipes bytes [from, from + n) (a frame just handled).
    void wipe(std::size_t from, std::size_t n) { win32::wipe(data_ + from, n); }
    // Drops the first `n` bytes (already wiped) and wipes where the rest stood.
    void consume(std::size_t n) {
        if (n == 0) return;
        if (n >= size_) {
            clear();
            return;
        }
        const std::size_t rest = size_ - n;
        if (rest) std::memmove(data_, data_ + n, rest);
        win32::wipe(data_ + rest, size_ - rest);
        size_ = rest;
    }
    void clear() {
        win32::wipe(data_, size_);
        size_ = 0;
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t used_ = 0;  // the high-water mark: all that may hold anything
};

struct Client {
    int fd = -1;
    pid_t peer = 0;
    InputBuffer in;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    std::int64_t acceptedMs = 0;
    std::int64_t partialSinceMs = 0;  // a frame begun and not complete since then; 0: none
    bool greeted = false;
    bool closeAfterFlush = false;
    bool wantWrite = false;
    bool dropped = false;  // handled no further; closed at the end of the turn
};

class Server {
public:
    Server(const ServiceOptions& o, ConnectionTable table, std::string tablePath,
           std::uint32_t firstHandle)
        : options_(o),
          tablePath_(std::move(tablePath)),
          callLog_(o.callLogPath),
          calls_(table, o.exchangePath, firstHandle, LineOptions{o.systemIniPath, o.runtimeDir},
                 &callLog_) {}
    ~Server();
    // False with errno when the socket cannot listen.
    bool start(int signalFd);
    void run();

private:
    void acceptClients();
    // Handles what the line sent, within its share of the turn.
    void serve(Client& c, bool readable);
    void handleFrames(Client& c, int& budget);
    bool hasCompleteFrame(Client& c);
    void handleFrame(Client& c, const std::uint8_t* payload, std::size_t size);
    void send(Client& c, const wire::Reply& reply);
    void flush(Client& c);
    void drop(Client& c);
    void closeClient(int fd);
    void updateInterest(Client& c);
    // Drops lines that did not greet in time or stalled inside a frame.
    void sweep(std::int64_t now);
    // Binds the socket again when someone removed or replaced it, so that new clients keep
    // reaching the calls this service holds.
    void keepSocketInPlace();

    ServiceOptions options_;
    std::string tablePath_;
    CallLog callLog_;
    Calls calls_;
    int epoll_ = -1;
    int listen_ = -1;
    int signal_ = -1;
    int endWith_ = -1;  // a pidfd of options_.endWithPid
    ino_t listenInode_ = 0;
    std::int64_t nextFileCheck_ = 0;
    std::int64_t nextSweep_ = 0;
    bool stop_ = false;
    std::unordered_map<int, std::unique_ptr<Client>> clients_;
    std::unordered_map<pid_t, std::size_t> linesOf_;
    std::unordered_set<int> pending_;  // lines with complete frames left for the next turn
    std::vector<int> doomed_;
};

Server::~Server() {
    for (auto& [fd, c] : clients_) ::close(fd);
    if (epoll_ >= 0) ::close(epoll_);
    if (listen_ >= 0) ::close(listen_);
    if (endWith_ >= 0) ::close(endWith_);
}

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
    ev.data.fd = calls_.fd();
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, calls_.fd(), &ev) != 0) return false;
    ev.data.fd = signal_;
    if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, signal_, &ev) != 0) return false;
    if (options_.endWithPid > 0) {
        endWith_ = static_cast<int>(::syscall(SYS_pidfd_open, options_.endWithPid, 0));
        if (endWith_ < 0 && errno == ESRCH) stop_ = true;  // it ended already
        ev.data.fd = endWith_;
        if (endWith_ >= 0 && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, endWith_, &ev) != 0) return false;
    }
    // What a killed service left on a serial line goes on-hook before any new call there.
    calls_.reapLeftLines(nowMs());
    return true;
}

void Server::run() {
    std::int64_t idleSince = nowMs();
    epoll_event events[64];
    std::vector<int> served;
    while (!stop_) {
        std::int64_t now = nowMs();
        if (now >= nextFileCheck_) {
            keepSocketInPlace();
            nextFileCheck_ = now + kFileCheckMs;
        }
        if (now >= nextSweep_) {
            sweep(now);
            nextSweep_ = now + kSweepMs;
        }
        std::int64_t timeout = std::min(nextFileCheck_, nextSweep_) - now;
        if (const auto d = calls_.nextDeadline())
            timeout = std::min(timeout, *d > now ? *d - now : 0);
        if (!pending_.empty() || !doomed_.empty()) timeout = 0;
        const bool idle = calls_.empty() && clients_.empty();
        if (idle) {
            const std::int64_t left = idleSince + options_.idleExitMs - now;
            if (left <= 0) break;
            if (left < timeout) timeout = left;
        }
        const int n = ::epoll_wait(epoll_, events, 64,
                                   timeout > 1000000 ? 1000000 : static_cast<int>(timeout));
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
            } else if (auto it = clients_.find(fd); it != clients_.end()) {
                Client& c = *it->second;
                if (events[i].events & EPOLLOUT) flush(c);
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) {
                    serve(c, true);
                    served.push_back(fd);
                }
            }
        }
        // Lines that still had complete frames when their share ran out.
        if (!pending_.empty()) {
            std::vector<int> waiting(pending_.begin(), pending_.end());
            pending_.clear();
            for (int fd : waiting) {
                if (std::find(served.begin(), served.end(), fd) != served.end()) {
                    pending_.insert(fd);
                    continue;
                }
                if (auto it = clients_.find(fd); it != clients_.end()) serve(*it->second, false);
            }
        }
        if (!doomed_.empty()) {
            for (int fd : doomed_) closeClient(fd);
            doomed_.clear();
            // What the closed lines buffered goes back to the system, so that a burst of
            // clients does not leave the service larger than it was.
#if defined(__GLIBC__)
            ::malloc_trim(0);
#endif
        }
        calls_.advance(nowMs());
        if (!(calls_.empty() && clients_.empty())) idleSince = nowMs();
    }
}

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
    } else {
        ::close(fd);
    }
}

void Server::sweep(std::int64_t now) {
    for (auto& [fd, c] : clients_) {
        if (c->dropped) continue;
        if (!c->greeted && now - c->acceptedMs > kGreetingMs) {
            drop(*c);
        } else if (c->partialSinceMs != 0 && now - c->partialSinceMs > kStalledFrameMs) {
            drop(*c);
        }
    }
}

void Server::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                              len == sizeof cred && cred.uid == options_.acceptUid;
        const auto held = linesOf_.find(cred.pid);
        const std::size_t lines = held == linesOf_.end() ? 0 : held->second;
        const bool room = clients_.size() < kMaxClients - kReservedLines ||
                          (lines == 0 && clients_.size() < kMaxClients);
        if (!sameUser || !room || lines >= kLinesPerProcess) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Client>();
        c->fd = fd;
        c->peer = cred.pid;
        c->acceptedMs = nowMs();
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (!c->in.valid() || ::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            continue;
        }
        ++linesOf_[cred.pid];
        clients_.emplace(fd, std::move(c));
    }
}

bool Server::hasCompleteFrame(Client& c) {
    const wire::FrameView f = wire::decodeFrame(c.in.data(), c.in.size(), wire::kMaxRequestPayload);
    return f.status != wire::FrameView::Incomplete;
}

void Server::serve(Client& c, bool readable) {
    if (c.dropped) return;
    int budget = kFramesPerTurn;
    handleFrames(c, budget);
    // Nothing more is read while frames wait: what a line buffers stays within one block.
    if (readable && budget > 0 && !c.dropped && !c.closeAfterFlush && c.in.room() > 0) {
        ssize_t n;
        do {
            n = ::read(c.fd, c.in.end(), c.in.room());
        } while (n < 0 && errno == EINTR);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            drop(c);
            return;
        }
        if (n > 0) c.in.grew(static_cast<std::size_t>(n));
        handleFrames(c, budget);
    }
    if (c.dropped) return;
    if (c.closeAfterFlush) {
        c.in.clear();
        flush(c);
        return;
    }
    if (hasCompleteFrame(c)) {
        pending_.insert(c.fd);
        c.partialSinceMs = 0;
    } else if (c.in.size() == 0) {
        c.partialSinceMs = 0;
    } else if (c.partialSinceMs == 0) {
        c.partialSinceMs = nowMs();
    }
}

void Server::handleFrames(Client& c, int& budget) {
    std::size_t offset = 0;
    while (budget > 0 && !c.closeAfterFlush && !c.dropped) {
        const wire::FrameView f =
            wire::decodeFrame(c.in.data() + offset, c.in.size() - offset, wire::kMaxRequestPayload);
        if (f.status == wire::FrameView::Incomplete) break;
        if (f.status == wire::FrameView::TooLong) {
            // No request is this long, and the stream cannot be followed past it.
            send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
            c.closeAfterFlush = true;
            break;
        }
        --budget;
        handleFrame(c, f.payload, f.payloadSize);
        c.in.wipe(offset, f.consumed);
        offset += f.consumed;
    }
    c.in.consume(offset);
}

void Server::handleFrame(Client& c, const std::uint8_t* payload, std::size_t size) {
    auto request = wire::decodeRequest(payload, size);
    if (!request) {
        send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
        if (!c.greeted) c.closeAfterFlush = true;
        return;
    }
    if (auto* hello = std::get_if<wire::Hello>(&*request)) {
        if (c.greeted || hello->version != wire::kVersion) {
            send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
            c.closeAfterFlush = !c.greeted;
            return;
        }
        c.greeted = true;
        wire::HelloReply reply;
        reply.pid = static_cast<std::uint32_t>(::getpid());
        reply.tablePath = tablePath_;
        send(c, reply);
        return;
    }
    if (!c.greeted) {
        // Nothing is served before the greeting.
        if (auto* d = std::get_if<wire::Dial>(&*request)) wire::wipeSecrets(*d);
        send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
        c.closeAfterFlush = true;
        return;
    }
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, wire::Dial>) {
                const wire::DialReply reply = calls_.dial(m, nowMs());
                wire::wipeSecrets(m);
                send(c, reply);
            } else if constexpr (std::is_same_v<T, wire::HangUp>) {
                send(c, wire::HangUpReply{calls_.hangUp(m.handle, nowMs())});
            } else if constexpr (std::is_same_v<T, wire::Info>) {
                wire::InfoReply reply;
                if (!calls_.table().writerFind(m.handle, reply.record)) {
                    reply.code = ERROR_INVALID_HANDLE;
                    reply.record = ConnectionRecord{};
                }
                send(c, reply);
            } else if constexpr (std::is_same_v<T, wire::Enum>) {
                wire::EnumReply reply;
                const ConnectionTable& t = calls_.table();
                const std::uint32_t n = t.writerCount();
                reply.records.resize(n);
                for (std::uint32_t i = 0; i < n; ++i)
                    t.writerFind(t.writerHandleAt(i), reply.records[i]);
                send(c, reply);
            }
        },
        *request);
}

void Server::send(Client& c, const wire::Reply& reply) {
    if (c.dropped) return;
    const std::vector<std::uint8_t> payload = wire::encode(reply);
    wire::appendFrame(c.out, payload);
    if (c.out.size() - c.outSent > kMaxPendingOutput) {
        // A client that does not read its answers is not followed further: nothing more is
        // read from it, and what it left unread is let go at once.
        drop(c);
        return;
    }
    flush(c);
}

void Server::flush(Client& c) {
    if (c.dropped) return;
    while (c.outSent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            drop(c);
            return;
        }
        c.outSent += static_cast<std::size_t>(n);
    }
    if (c.outSent == c.out.size()) {
        // A long answer (an enumeration of many calls) keeps no buffer behind it.
        if (c.out.capacity() > kKeptBuffer) {
            std::vector<std::uint8_t>().swap(c.out);
        } else {
            c.out.clear();
        }
        c.outSent = 0;
        if (c.closeAfterFlush) {
            drop(c);
            return;
        }
    }
    updateInterest(c);
}

void Server::drop(Client& c) {
    if (c.dropped) return;
    c.dropped = true;
    std::vector<std::uint8_t>().swap(c.out);
    c.outSent = 0;
    c.in.clear();
    pending_.erase(c.fd);
    doomed_.push_back(c.fd);
}

void Server::updateInterest(Client& c) {
    const bool want = c.outSent < c.out.size();
    if (want == c.wantWrite) return;
    c.wantWrite = want;
    epoll_event ev{};
    ev.events = want ? (EPOLLIN | EPOLLOUT) : EPOLLIN;
    ev.data.fd = c.fd;
    ::epoll_ctl(epoll_, EPOLL_CTL_MOD, c.fd, &ev);
}

void Server::closeClient(int fd) {
    auto it = clients_.find(fd);
    if (it == clients_.end()) return;
    ::epoll_ctl(epoll_, EPOLL_CTL_DEL, fd, nullptr);
    ::close(fd);
    pending_.erase(fd);
    if (auto held = linesOf_.find(it->second->peer); held != linesOf_.end()) {
        if (--held->second == 0) linesOf_.erase(held);
    }
    clients_.erase(it);
}

// Holds the runtime folder's lock, or learns that a live service already does. -1 with
// errno when neither (EWOULDBLOCK: held by a service that does not answer).
int takeLock(const std::string& dir, bool& otherServes) {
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

std::uint32_t firstHandle() {
    // A fresh service starts its handles elsewhere, so a handle of a service that died does
    // not name a new call by chance.
    std::random_device rd;
    return (rd() & 0x3FFFFFFFu) | 0x1000u;
}

void closeReport(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

int reportFailure(const ServiceOptions& options, const std::string& sentence) {
    const std::string line = "telvane-rasman: " + sentence + "\n";
    (void)!::write(2, line.data(), line.size());
    // The starter's standard error is /dev/null once the service runs detached.
    sendToSystemLog(LOG_ERR, sentence);
    if (options.reportFd >= 0) {
        (void)!::write(options.reportFd, sentence.data(), sentence.size());
        ::close(options.reportFd);
    }
    return 1;
}

int runService(const ServiceOptions& given) {
    ServiceOptions options = given;
    // No core file and no ptrace by other processes of the user: a core of the service would
    // hold what a Dial carried.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signalFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0)
        return reportFailure(options, "No signal descriptor: " + errorText(errno) + ".");
    const std::string& dir = options.runtimeDir;

    bool otherServes = false;
    const int lockFd = takeLock(dir, otherServes);
    if (lockFd < 0) {
        if (otherServes) {
            closeReport(options.reportFd);
            return 0;
        }
        const int error = errno;
        return reportFailure(
            options, error == EWOULDBLOCK
                         ? "Another telvane-rasman holds " + lockPath(dir) +
                               " but does not answer on " + socketPath(dir) +
                               ". End it (its pid is in " + pidPath(dir) + ") and try again."
                         : "The lock " + lockPath(dir) + " cannot be opened: " +
                               (error == ELOOP || error == EPERM
                                    ? std::string("it is not a file of your own. Remove it.")
                                    : errorText(error) + "."));
    }
    // Holding the lock, this service is the only one that lays out tables here.
    PublishedTable::removeLeftovers(tablePath(dir));
    PublishedTable published;
    if (!published.create(tablePath(dir), kCapacity)) {
        const int error = published.error();
        ::close(lockFd);
        return reportFailure(
            options, "The connection table cannot be laid out in " + dir + " (" +
                         std::to_string(ConnectionTable::bytesFor(kCapacity) / 1024) +
                         " KiB): " + errorText(error) + ". Free some space there and try again.");
    }
    if (const int error = writePidFile(pidPath(dir))) {
        published.retire();
        ::close(lockFd);
        return reportFailure(options, "The pid file " + pidPath(dir) +
                                          " cannot be written: " + errorText(error) +
                                          (error == EISDIR || error == ENOTEMPTY
                                               ? std::string(" (a folder stands there). Remove it.")
                                               : std::string(".")));
    }
    int code = 0;
    {
        Server server(options, published.table(), published.path(), firstHandle());
        if (server.start(signalFd)) {
            closeReport(options.reportFd);
            server.run();
        } else {
            code = reportFailure(options, "The socket " + socketPath(dir) +
                                              " cannot be bound: " + errorText(errno) + ".");
        }
    }
    published.retire();
    ::unlink(socketPath(dir).c_str());
    ::unlink(pidPath(dir).c_str());
    ::close(lockFd);
    return code;
}

}  // namespace rasman
