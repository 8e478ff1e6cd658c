#include "platform/rasman/Service.h"

#include <fcntl.h>
#include <malloc.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <unordered_map>

#include "platform/rasman/Calls.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Protocol.h"
#include "platform/rasman/PublishedTable.h"
#include "platform/win32/ErrorCodes.h"

namespace rasman {

namespace {

constexpr std::uint32_t kCapacity = 1024;
constexpr std::size_t kMaxClients = 512;
constexpr std::size_t kMaxPendingOutput = 8u << 20;
constexpr std::size_t kReadChunk = 64 * 1024;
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

bool writePidFile(const std::string& path) {
    const std::string tmp = path + ".tmp";
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = std::to_string(::getpid()) + "\n";
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    return ok && ::rename(tmp.c_str(), path.c_str()) == 0;
}

// A listening socket bound at `path` (mode 0600 by the umask); -1 on failure.
int listenAt(const std::string& path, ino_t& inode) {
    sockaddr_un addr;
    if (!fillAddress(path, addr)) return -1;
    ::unlink(path.c_str());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::umask(oldMask);
    struct stat st {};
    if (!bound || ::listen(fd, 128) != 0 || ::stat(path.c_str(), &st) != 0) {
        ::close(fd);
        return -1;
    }
    inode = st.st_ino;
    return fd;
}

struct Client {
    int fd = -1;
    std::vector<std::uint8_t> in;
    std::vector<std::uint8_t> out;
    std::size_t outSent = 0;
    bool greeted = false;
    bool closeAfterFlush = false;
    bool wantWrite = false;
};

class Server {
public:
    Server(const ServiceOptions& o, ConnectionTable table, std::string tablePath,
           std::uint32_t firstHandle)
        : options_(o),
          tablePath_(std::move(tablePath)),
          calls_(table, o.exchangePath, firstHandle) {}
    ~Server();
    bool start(int signalFd);
    void run();

private:
    void acceptClients();
    void readFrom(Client& c);
    void handleFrame(Client& c, const std::uint8_t* payload, std::size_t size);
    void send(Client& c, const wire::Reply& reply);
    void flush(Client& c);
    void closeClient(int fd);
    void updateInterest(Client& c);
    // Binds the socket (and writes the pid file) again when someone removed or replaced them,
    // so that new clients keep reaching the calls this service holds.
    void keepFilesInPlace();

    ServiceOptions options_;
    std::string tablePath_;
    Calls calls_;
    int epoll_ = -1;
    int listen_ = -1;
    int signal_ = -1;
    ino_t listenInode_ = 0;
    std::int64_t nextFileCheck_ = 0;
    bool stop_ = false;
    std::unordered_map<int, std::unique_ptr<Client>> clients_;
    std::vector<int> doomed_;
};

Server::~Server() {
    for (auto& [fd, c] : clients_) ::close(fd);
    if (epoll_ >= 0) ::close(epoll_);
    if (listen_ >= 0) ::close(listen_);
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
    ev.data.fd = signal_;
    return ::epoll_ctl(epoll_, EPOLL_CTL_ADD, signal_, &ev) == 0;
}

void Server::run() {
    std::int64_t idleSince = nowMs();
    epoll_event events[64];
    while (!stop_) {
        std::int64_t now = nowMs();
        if (now >= nextFileCheck_) {
            keepFilesInPlace();
            nextFileCheck_ = now + kFileCheckMs;
        }
        std::int64_t timeout = nextFileCheck_ - now;
        if (const auto d = calls_.nextDeadline())
            timeout = std::min(timeout, *d > now ? *d - now : 0);
        const bool idle = calls_.empty() && clients_.empty();
        if (idle) {
            const std::int64_t left = idleSince + options_.idleExitMs - now;
            if (left <= 0) break;
            if (left < timeout) timeout = left;
        }
        const int n = ::epoll_wait(epoll_, events, 64,
                                   timeout > 1000000 ? 1000000 : static_cast<int>(timeout));
        if (n < 0 && errno != EINTR) break;
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == listen_) {
                acceptClients();
            } else if (fd == signal_) {
                signalfd_siginfo info;
                while (::read(signal_, &info, sizeof info) == sizeof info) stop_ = true;
            } else if (auto it = clients_.find(fd); it != clients_.end()) {
                Client& c = *it->second;
                if (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR)) readFrom(c);
                if (events[i].events & EPOLLOUT) flush(c);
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

void Server::keepFilesInPlace() {
    const std::string sock = socketPath(options_.runtimeDir);
    struct stat st {};
    if (::lstat(sock.c_str(), &st) != 0 || st.st_ino != listenInode_ || !S_ISSOCK(st.st_mode)) {
        ino_t inode = 0;
        const int fd = listenAt(sock, inode);
        if (fd >= 0) {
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
    }
    const std::string pid = pidPath(options_.runtimeDir);
    if (::access(pid.c_str(), F_OK) != 0) writePidFile(pid);
}

void Server::acceptClients() {
    for (;;) {
        const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) return;
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool sameUser = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
                              len == sizeof cred && cred.uid == options_.acceptUid;
        if (!sameUser || clients_.size() >= kMaxClients) {
            ::close(fd);
            continue;
        }
        auto c = std::make_unique<Client>();
        c->fd = fd;
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.fd = fd;
        if (::epoll_ctl(epoll_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            ::close(fd);
            continue;
        }
        clients_.emplace(fd, std::move(c));
    }
}

void Server::readFrom(Client& c) {
    std::uint8_t buf[kReadChunk];
    for (;;) {
        const ssize_t n = ::read(c.fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            doomed_.push_back(c.fd);
            return;
        }
        c.in.insert(c.in.end(), buf, buf + n);
        std::size_t offset = 0;
        while (!c.closeAfterFlush) {
            const wire::FrameView f = wire::decodeFrame(c.in.data() + offset, c.in.size() - offset);
            if (f.status == wire::FrameView::Incomplete) break;
            if (f.status == wire::FrameView::TooLong) {
                // The stream cannot be followed past a frame it will not read.
                send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
                c.closeAfterFlush = true;
                break;
            }
            handleFrame(c, f.payload, f.payloadSize);
            offset += f.consumed;
        }
        if (c.closeAfterFlush) {
            wire::wipe(c.in);
            flush(c);
            return;
        }
        if (offset > 0) {
            std::fill(c.in.begin(), c.in.begin() + static_cast<long>(offset), 0);
            c.in.erase(c.in.begin(), c.in.begin() + static_cast<long>(offset));
            if (c.in.empty() && c.in.capacity() > kKeptBuffer)
                std::vector<std::uint8_t>().swap(c.in);
        }
    }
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
        send(c, wire::ErrorReply{ERROR_INVALID_PARAMETER});
        c.closeAfterFlush = true;
        return;
    }
    std::visit(
        [&](auto& m) {
            using T = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<T, wire::Dial>) {
                send(c, calls_.dial(m, nowMs()));
            } else if constexpr (std::is_same_v<T, wire::HangUp>) {
                send(c, wire::HangUpReply{calls_.hangUp(m.handle)});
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
    std::vector<std::uint8_t> payload = wire::encode(reply);
    wire::appendFrame(c.out, payload);
    if (c.out.size() - c.outSent > kMaxPendingOutput) {
        // A client that does not read its answers is not followed further.
        doomed_.push_back(c.fd);
        return;
    }
    flush(c);
}

void Server::flush(Client& c) {
    while (c.outSent < c.out.size()) {
        const ssize_t n = ::send(c.fd, c.out.data() + c.outSent, c.out.size() - c.outSent,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        if (n <= 0) {
            doomed_.push_back(c.fd);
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
            doomed_.push_back(c.fd);
            return;
        }
    }
    updateInterest(c);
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
    wire::wipe(it->second->in);
    clients_.erase(it);
}

// Holds the runtime folder's lock, or learns that a live service already does.
int takeLock(const std::string& dir, bool& otherServes) {
    otherServes = false;
    const int fd = ::open(lockPath(dir).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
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
    return -1;
}

std::uint32_t firstHandle() {
    // A fresh service starts its handles elsewhere, so a handle of a service that died does
    // not name a new call by chance.
    std::random_device rd;
    return (rd() & 0x3FFFFFFFu) | 0x1000u;
}

}  // namespace

int runService(const ServiceOptions& options) {
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signalFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0) return 1;

    bool otherServes = false;
    const int lockFd = takeLock(options.runtimeDir, otherServes);
    if (lockFd < 0) return otherServes ? 0 : 1;
    if (!writePidFile(pidPath(options.runtimeDir))) return 1;

    PublishedTable published;
    if (!published.create(tablePath(options.runtimeDir), kCapacity)) return 1;
    {
        Server server(options, published.table(), published.path(), firstHandle());
        if (server.start(signalFd)) server.run();
    }
    published.retire();
    ::unlink(socketPath(options.runtimeDir).c_str());
    ::unlink(pidPath(options.runtimeDir).c_str());
    ::close(lockFd);
    return 0;
}

}  // namespace rasman
