// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasapi/ServiceClient.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

// Keeps one socket to the service and the shared-memory table named in its Hello reply, and
// answers requests and reads through them. Calls that need the line take mutex_, let
// ensureConnected() reuse or rebuild it, and leave publish() to show the result to readers without
// the lock. A failed exchange or a dead table owner ends in drop(), which withdraws the published
// view and wakes waiters before the mapping closes; the next call connects anew. waitForChange()
// holds the lock only while it picks what to wait on.
extern char** environ;

#include "platform/rasman/Paths.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/Programs.h"
#include "platform/win32/SystemRoot.h"
#include "platform/win32/Wipe.h"

namespace rasapi {

namespace {

using namespace rasman;

// Can be spent twice in one start: startService() gives the report pipe this long, then
// connectLine() sets a fresh deadline for the socket, about 10 seconds together.
constexpr int kStartWaitMs = 5000;
constexpr int kReplyWaitMs = 10000;

constexpr char kRootVariable[] = "TELVANE_SYSTEM_ROOT";
// sizeof counts the terminating zero, so this is 19, the index at which '=' must stand in an
// environment entry.
constexpr std::size_t kRootNameLength = sizeof kRootVariable - 1;

// An unset variable and an empty one compare as the same root.
const char* currentRoot() {
    const char* r = std::getenv(kRootVariable);
    return r ? r : "";
}

// The monotonic clock keeps deadlines right when the wall clock is set. 2 s and 345678901 ns give
// 2345.
std::int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The deadline is absolute, so a poll restarted after a signal gets only the time left. True also
// covers a hang-up or an error on the descriptor, which the caller's next read or send then
// reports.
bool waitFor(int fd, short events, std::int64_t deadline) {
    for (;;) {
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        return true;
    }
}

}  // namespace

// Scans to the terminating null even after a match, since count_ and last_ describe the whole
// array. With three entries and the variable second, at_ is 1, count_ is 3 and last_ is the third
// pointer.
void ServiceClient::RootWatch::remember() {
    env_ = environ;
    at_ = -1;
    count_ = 0;
    if (!env_) return;
    for (; env_[count_]; ++count_) {
        // The '=' test keeps a longer name that merely begins the same from matching.
        if (std::strncmp(env_[count_], kRootVariable, kRootNameLength) == 0 &&
            env_[count_][kRootNameLength] == '=') {
            at_ = static_cast<long>(count_);
            entry_ = env_[count_];
        }
    }
    last_ = count_ ? env_[count_ - 1] : nullptr;
}

// The writer's half of the sequence counter: 4 becomes 5 while the words change, then 6. A child
// that inherits 5 keeps 5 and also ends at 6, so the counter never sticks at odd.
void ServiceClient::PublishedView::store(const FastView& v) {
    std::uint64_t copy[kWords] = {};
    std::memcpy(copy, static_cast<const void*>(&v), sizeof v);
    // Odd while the words change; from odd (a child of a fork in the middle of a store) too.
    const std::uint64_t seq = seq_.load(std::memory_order_relaxed) | 1;
    seq_.store(seq, std::memory_order_relaxed);
    // Pairs with the acquire fence in load(): a reader that picked up a new word also sees the
    // counter moved when it checks again, and discards its copy.
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kWords; ++i) words_[i].store(copy[i], std::memory_order_relaxed);
    seq_.store(seq + 1, std::memory_order_release);
}

namespace {
// Set in a child after fork: the line and the mapping then belong to the parent.
std::atomic<bool> forked{false};
}  // namespace

// The fork handler of a child, which has this one thread: the parent's view is no longer one
// to read through without the lock.
void withdrawAfterFork() {
    // Makes lineCurrent() fail, so the child's next ensureConnected() drops its copies of the
    // parent's descriptor and mapping and connects a line of its own.
    forked.store(true, std::memory_order_relaxed);
    if (ServiceClient* c = ServiceClient::current_.load(std::memory_order_relaxed)) {
        // Stored without mutex_, which another thread of the parent may have held at the fork.
        // shown_ falls behind here; the drop() that the flag forces brings it back in step.
        c->published_.store(ServiceClient::FastView{});
    }
}

// The static initialiser runs once even when several threads arrive together, so there is one
// client and one fork handler.
ServiceClient& ServiceClient::create() {
    static ServiceClient* client = [] {
        ::pthread_atfork(nullptr, nullptr, [] { withdrawAfterFork(); });
        auto* c = new ServiceClient();  // lives until exit, never destroyed
        // Pairs with the acquire load in instance(), so a thread that sees the pointer sees a
        // constructed client.
        current_.store(c, std::memory_order_release);
        return c;
    }();
    return *client;
}

void ServiceClient::publish() {
    FastView v{};
    // The watch is published with the table, so an environment that merely moved counts as a
    // change too: the locked path remembers the new place, and reads without the lock work again.
    if (fd_ >= 0 && mapped_.isOpen()) v = FastView{mapped_.view(), rootWatch_};
    // Readers see a store as a change: one that changes nothing is left out.
    if (v == shown_) return;
    shown_ = v;
    published_.store(v);
    // A thread waiting on the line learns that it stands on another table now.
    cancelWaits();
}

int ServiceClient::connectOnce(const std::string& runtimeDir) const {
    const std::string path = socketPath(runtimeDir);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // Strictly less, because the copy below includes the terminating zero: a 108-byte sun_path
    // takes at most 107 characters.
    if (path.size() >= sizeof addr.sun_path) return -1;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // The service must be our own user's.
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred ||
        cred.uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Text on the pipe means failure. A pipe that closes or stays silent until the deadline gives
// true, and the connection attempts in connectLine() then decide.
bool ServiceClient::startService() const {
    const std::string exe = win32::findExecutable("telvane-rasman");
    if (exe.empty()) {
        win32::setFailureDetail(
            "The connection manager telvane-rasman is not beside the program nor on PATH.");
        return false;
    }
    // The service says on this pipe why it cannot start, or closes it once it listens.
    int report[2];
    // Close-on-exec keeps the pipe out of programs other threads may start meanwhile; a stray
    // write end would hold back the end of file awaited below.
    if (::pipe2(report, O_CLOEXEC) != 0) return false;
    constexpr int kReportFd = 3;
    std::string reportArg = "--report-fd=" + std::to_string(kReportFd);
    // Everything the child needs is made before fork: only async-signal-safe calls follow.
    char* const argv[] = {const_cast<char*>(exe.c_str()), reportArg.data(), nullptr};
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(report[0]);
        ::close(report[1]);
        return false;
    }
    if (child == 0) {
        ::setsid();
        // The second fork lets the middle process exit at once: this process reaps it without
        // delay, and the service is neither its child nor a session leader that could gain a
        // terminal.
        const pid_t grandchild = ::fork();
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        if (grandchild != 0) ::_exit(grandchild < 0 ? 1 : 0);
        const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
        }
        // dup2 clears close-on-exec; onto itself it would not.
        if (report[1] == kReportFd) {
            ::fcntl(kReportFd, F_SETFD, 0);
        } else {
            ::dup2(report[1], kReportFd);
        }
        ::close_range(kReportFd + 1, ~0u, 0);
        if (::chdir("/") != 0) ::_exit(1);
        ::execv(exe.c_str(), argv);
        ::_exit(127);
    }
    ::close(report[1]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::string said;
    const std::int64_t deadline = monotonicMs() + kStartWaitMs;
    // This process has closed its own write end, so end of file comes when the service closes its
    // copy or dies.
    for (;;) {
        if (!waitFor(report[0], POLLIN, deadline)) break;
        char buf[512];
        const ssize_t n = ::read(report[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // Reading goes on past the limit so the writer is not blocked. The size is tested before
        // appending, so at most 4095 + 512 = 4607 bytes are kept.
        if (said.size() < 4096) said.append(buf, static_cast<std::size_t>(n));
    }
    ::close(report[0]);
    if (!said.empty()) {
        win32::setFailureDetail(said);
        return false;
    }
    return true;
}

// Judges only whose line it is, not whether the service still answers; liveTable() and exchange()
// find that out.
bool ServiceClient::lineCurrent() {
    if (fd_ < 0 || forked.load(std::memory_order_relaxed)) return false;
    if (rootWatch_.unchanged()) return true;
    if (root_ != currentRoot()) return false;
    // Same value in a different place: remembering it makes the next check cheap again.
    rootWatch_.remember();
    return true;
}

// The caller holds mutex_. Publishing after a failure is harmless, as drop() has already emptied
// shown_.
bool ServiceClient::ensureConnected() {
    const bool ok = connectLine();
    publish();
    return ok;
}

bool ServiceClient::connectLine() {
    if (lineCurrent()) return true;
    // Cleared before connecting; should that fail, fd_ at -1 still makes the next call try again.
    forked.store(false, std::memory_order_relaxed);
    // Inherited through fork (the parent's line), or a line to another root's service.
    drop();
    std::string root, dir, problem;
    if (!win32::checkedSystemRoot(root, problem) || !win32::checkedRuntimeDir(dir, problem)) {
        win32::setFailureDetail(problem);
        return false;
    }
    int fd = connectOnce(dir);
    if (fd < 0) {
        if (!startService()) return false;
        const std::int64_t deadline = monotonicMs() + kStartWaitMs;
        int pause = 1;
        // Tried before the first sleep, since a service that closed its pipe is normally
        // listening. The pauses then run 1, 2, 4, 8, 16, 32 and 20 ms from there on.
        fd = connectOnce(dir);
        while (fd < 0 && monotonicMs() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            pause = pause < 20 ? pause * 2 : 20;
            fd = connectOnce(dir);
        }
        if (fd < 0) {
            win32::setFailureDetail(
                "The connection manager telvane-rasman started but does not "
                "answer on " +
                socketPath(dir) + ".");
            return false;
        }
    }
    fd_ = fd;
    root_ = currentRoot();
    rootWatch_.remember();
    in_.clear();
    std::vector<std::uint8_t> frame;
    // Goes through exchange() directly: callLocked() would call ensureConnected() and recurse.
    wire::appendFrame(frame, wire::encode(wire::Request{wire::Hello{}}));
    wire::Reply reply;
    if (!exchange(frame, reply) || !std::holds_alternative<wire::HelloReply>(reply) ||
        std::get<wire::HelloReply>(reply).version != wire::kVersion) {
        drop();
        return false;
    }
    // Without a usable table every read is a round trip.
    const auto& hello = std::get<wire::HelloReply>(reply);
    if (!hello.tablePath.empty()) mapped_.open(hello.tablePath, hello.pid);
    return true;
}

// Sends one frame and takes the next whole frame as its reply. After false the stream may stand in
// the middle of a frame or still owe a reply, so the caller must drop the line.
bool ServiceClient::exchange(const std::vector<std::uint8_t>& frame, wire::Reply& reply) {
    const std::int64_t deadline = monotonicMs() + kReplyWaitMs;
    std::size_t sent = 0;
    while (sent < frame.size()) {
        // Without MSG_NOSIGNAL, a service that has gone would kill this process with SIGPIPE.
        const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!waitFor(fd_, POLLOUT, deadline)) return false;
            continue;
        }
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    for (;;) {
        const wire::FrameView f = wire::decodeFrame(in_.data(), in_.size());
        if (f.status == wire::FrameView::TooLong) return false;
        if (f.status == wire::FrameView::Complete) {
            auto decoded = wire::decodeReply(f.payload, f.payloadSize);
            // Erased only after decoding, because the frame view was made over these bytes. Bytes
            // beyond the frame stay for the next exchange.
            in_.erase(in_.begin(), in_.begin() + static_cast<long>(f.consumed));
            if (!decoded) return false;
            reply = std::move(*decoded);
            return true;
        }
        if (!waitFor(fd_, POLLIN, deadline)) return false;
        std::uint8_t buf[64 * 1024];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        in_.insert(in_.end(), buf, buf + n);
    }
}

DWORD ServiceClient::call(const wire::Request& request, wire::Reply& reply) {
    std::lock_guard lock(mutex_);
    // Cleared first, so that text found after a failure belongs to this call.
    win32::clearFailureDetail();
    return callLocked(request, reply);
}

// The pointer holds only while mutex_ is held and nothing drops the line. `died` tells a dead
// writer from a table that was never mapped.
const ConnectionTable* ServiceClient::liveTable(bool& died) {
    died = false;
    if (!mapped_.isOpen()) return nullptr;
    if (mapped_.ownerAlive()) return &mapped_.table();
    died = true;
    drop();
    return nullptr;
}

DWORD ServiceClient::readRecord(HRASCONN handle, ConnectionRecord& out) {
    std::lock_guard lock(mutex_);
    win32::clearFailureDetail();
    if (!ensureConnected()) return ERROR_RASMAN_CANNOT_INITIALIZE;
    bool died = false;
    if (const ConnectionTable* t = liveTable(died)) {
        switch (t->find(handle, out)) {
            case ConnectionTable::Lookup::Found:
                return ERROR_SUCCESS;
            case ConnectionTable::Lookup::Missing:
                return ERROR_INVALID_HANDLE;
            case ConnectionTable::Lookup::Busy:
                break;  // ask the service instead
        }
    }
    // Going on would start a new service and ask it about a handle of the dead one.
    if (died) return ERROR_RASMAN_CANNOT_INITIALIZE;
    wire::Reply reply;
    if (const DWORD r = callLocked(wire::Info{handle}, reply)) return r;
    const auto* info = std::get_if<wire::InfoReply>(&reply);
    if (!info) return ERROR_RASMAN_CANNOT_INITIALIZE;
    if (info->code != ERROR_SUCCESS) return info->code;
    out = info->record;
    // A reply that carries another handle's record counts as not found.
    return out.handle == handle ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

DWORD ServiceClient::readAll(std::vector<ConnectionRecord>& out) {
    std::lock_guard lock(mutex_);
    win32::clearFailureDetail();
    if (!ensureConnected()) return ERROR_RASMAN_CANNOT_INITIALIZE;
    bool died = false;
    if (const ConnectionTable* t = liveTable(died)) {
        // A snapshot that fails falls through to the round trip.
        if (t->snapshot(out)) return ERROR_SUCCESS;
    }
    if (died) return ERROR_RASMAN_CANNOT_INITIALIZE;
    wire::Reply reply;
    if (const DWORD r = callLocked(wire::Enum{}, reply)) return r;
    auto* list = std::get_if<wire::EnumReply>(&reply);
    if (!list) return ERROR_RASMAN_CANNOT_INITIALIZE;
    if (list->code != ERROR_SUCCESS) return list->code;
    out = std::move(list->records);
    return ERROR_SUCCESS;
}

DWORD ServiceClient::readChangeCount(std::uint32_t& out) {
    std::lock_guard lock(mutex_);
    if (!ensureConnected()) return ERROR_RASMAN_CANNOT_INITIALIZE;
    bool died = false;
    if (const ConnectionTable* t = liveTable(died)) {
        out = t->changeCount();
        return ERROR_SUCCESS;
    }
    return died ? ERROR_RASMAN_CANNOT_INITIALIZE : ERROR_CALL_NOT_IMPLEMENTED;
}

DWORD ServiceClient::callLocked(const wire::Request& request, wire::Reply& reply) {
    if (!ensureConnected()) return ERROR_RASMAN_CANNOT_INITIALIZE;
    std::vector<std::uint8_t> frame;
    std::vector<std::uint8_t> payload = wire::encode(request);
    const bool framed = wire::appendFrame(frame, payload);
    // The payload and the frame both hold the encoded request, and both are wiped before the
    // result is looked at, so a failure leaves neither behind.
    win32::wipe(payload);
    const bool ok = framed && exchange(frame, reply);
    win32::wipe(frame);
    if (!ok) {
        drop();
        // Keeps a more exact sentence if one was set on the way.
        if (win32::failureDetail().empty()) {
            win32::setFailureDetail("The connection manager telvane-rasman broke off the line.");
        }
        return ERROR_RASMAN_CANNOT_INITIALIZE;
    }
    return ERROR_SUCCESS;
}

// `count` goes in as the value the caller last saw and is changed only on Changed.
ServiceClient::Wake ServiceClient::waitForChange(std::uint32_t& count, std::int64_t timeoutMs,
                                                 std::int64_t idleMs, std::uint32_t epoch,
                                                 bool endKnown) {
    TableView view;
    bool live = false;
    {
        std::lock_guard lock(mutex_);
        // Catches a cancel that came between the caller's look at the epoch and this lock.
        if (waitEpoch_.load(std::memory_order_acquire) != epoch) return Wake::LineChanged;
        const bool mapped = fd_ >= 0 && mapped_.isOpen();
        live = mapped && mapped_.ownerAlive();
        // The service ended before this wait began (a busy machine lets a waiting thread in
        // late): that is its end, told at once rather than after the idle wait.
        if (mapped && !live && !endKnown) return Wake::Ended;
        // Copied under the lock, because mapped_ may be closed or replaced once it is released.
        if (live) view = mapped_.view();
    }
    if (!live) {
        // Also reached with a dead table when endKnown is set; the wait is then for the line to be
        // dropped.
        waitWord(&waitEpoch_, epoch, idleMs);
        return waitEpoch_.load(std::memory_order_acquire) != epoch ? Wake::LineChanged
                                                                   : Wake::NoTable;
    }
    // The view's memory stays readable whatever happens to the line meanwhile (MappedTable);
    // a drop steps the epoch on and wakes this wait before it lays zero pages over it.
    switch (view.waitForChange(count, &waitEpoch_, epoch, timeoutMs)) {
        case TableView::Wait::Changed:
            // Read after waking, so several changes may arrive as one: from 7 straight to 9, for
            // example.
            count = view.table.changeCount();
            return Wake::Changed;
        case TableView::Wait::Ended:
            // The kernel wakes one waiter at the service's end: it wakes the rest.
            view.wakeWaiters();
            return Wake::Ended;
        case TableView::Wait::Cancelled:
            return Wake::LineChanged;
        case TableView::Wait::TimedOut:
            break;
    }
    return Wake::TimedOut;
}

bool ServiceClient::hasLiveTable() {
    std::lock_guard lock(mutex_);
    return fd_ >= 0 && mapped_.isOpen() && mapped_.ownerAlive();
}

void ServiceClient::cancelWaits() {
    // Stepped before the wake, so a woken thread finds the new value. Waiters test only for
    // inequality, so wrapping round does no harm.
    waitEpoch_.fetch_add(1, std::memory_order_acq_rel);
    wakeWordWaiters(&waitEpoch_);
}

// The caller holds mutex_. It works with nothing open too, as connectLine() calls it before the
// first connection.
void ServiceClient::drop() {
    // Withdrawn first: no reader starts on the table once it goes.
    shown_ = FastView{};
    published_.store(shown_);
    // A thread waiting on the table looks again before its memory goes.
    cancelWaits();
    if (fd_ >= 0) ::close(fd_);
    // Prevents a second close of a number that may since belong to another file, and makes
    // lineCurrent() false.
    fd_ = -1;
    in_.clear();
    mapped_.close();
}

void ServiceClient::disconnect() {
    // Waits for an exchange under way to finish, so its descriptor is not closed beneath it.
    std::lock_guard lock(mutex_);
    drop();
}

}  // namespace rasapi
