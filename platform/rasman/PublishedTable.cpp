// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/PublishedTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <random>

namespace rasman {

namespace {

std::uint32_t threadId() { return static_cast<std::uint32_t>(::syscall(SYS_gettid)); }

// The offset, from the header's start, of the futex word inside the owner lock; 0 where the
// C library does not expose it.
std::uint32_t futexWordOffset() {
#if defined(__GLIBC__)
    return static_cast<std::uint32_t>(offsetof(TableHeader, ownerLock) +
                                      offsetof(pthread_mutex_t, __data.__lock));
#else
    return 0;
#endif
}

// A futex word as the kernel wants its address.
std::uint64_t addressOf(const std::atomic<std::uint32_t>* word) {
    return reinterpret_cast<std::uintptr_t>(word);
}

// Shared: the word lies in a file mapped by other processes too (the key is the file's).
long futexWake(const std::atomic<std::uint32_t>* word, bool shared) {
    return ::syscall(SYS_futex, word, shared ? FUTEX_WAKE : FUTEX_WAKE_PRIVATE, INT_MAX, nullptr,
                     nullptr, 0);
}

// One waiter of a vectored wait, laid out as futex_waitv(2) reads it.
struct VectorWaiter {
    std::uint64_t value;
    std::uint64_t address;
    std::uint32_t flags;
    std::uint32_t reserved;
};
constexpr std::uint32_t kWord32 = 2;            // FUTEX2_SIZE_U32
constexpr std::uint32_t kPrivateWord = 128;     // FUTEX2_PRIVATE
constexpr std::int64_t kLivenessLookMs = 1000;  // without a wake on the writer's end

std::int64_t monotonicMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// The ways a futex wait ends that are no refusal: woken, value moved, time up, a signal.
bool waitEnded(int error) { return error == EAGAIN || error == ETIMEDOUT || error == EINTR; }

timespec monotonicAt(std::int64_t ms) {
    timespec ts{};
    ts.tv_sec = static_cast<time_t>(ms / 1000);
    ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000;
    return ts;
}

}  // namespace

void wakeWordWaiters(const std::atomic<std::uint32_t>* word) {
    if (word) futexWake(word, false);
}

void waitWord(const std::atomic<std::uint32_t>* word, std::uint32_t seen, std::int64_t timeoutMs) {
    const std::int64_t deadline = monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    while (word->load(std::memory_order_acquire) == seen) {
        const std::int64_t left = deadline - monotonicMs();
        if (left <= 0) return;
        const timespec rel{static_cast<time_t>(left / 1000),
                           static_cast<long>(left % 1000) * 1000000};
        if (::syscall(SYS_futex, word, FUTEX_WAIT_PRIVATE, seen, &rel, nullptr, 0) < 0 &&
            !waitEnded(errno))
            ::nanosleep(&rel, nullptr);
    }
}

void TableView::wakeWaiters() const {
    if (!table.valid()) return;
    futexWake(table.changesWord(), true);
    if (ownerWord) futexWake(ownerWord, true);
}

TableView::Wait TableView::waitForChange(std::uint32_t seen,
                                         const std::atomic<std::uint32_t>* cancel,
                                         std::uint32_t cancelSeen, std::int64_t timeoutMs) const {
    const std::int64_t deadline = monotonicMs() + (timeoutMs > 0 ? timeoutMs : 0);
    static std::atomic<bool> vectored{true};
    for (;;) {
        // The cancel word first: the reader's own memory may have been laid over meanwhile.
        if (cancel && cancel->load(std::memory_order_acquire) != cancelSeen) return Wait::Cancelled;
        // Then the owner word: a change that the end of the writer brings is an end.
        const std::uint32_t owner = ownerWord ? ownerWord->load(std::memory_order_acquire) : 0;
        if (!ownerAlive()) return Wait::Ended;
        if (table.changeCount() != seen) return Wait::Changed;
        const std::int64_t now = monotonicMs();
        if (now >= deadline) return Wait::TimedOut;
        // Without the owner lock's wake, the writer is looked at again now and then.
        const bool ownerWakes = ownerWord != nullptr;
        std::int64_t until = deadline;
        if (!ownerWakes || !vectored.load(std::memory_order_relaxed))
            until = std::min(until, now + kLivenessLookMs);
        if (vectored.load(std::memory_order_relaxed)) {
            VectorWaiter w[3] = {};
            unsigned n = 0;
            w[n++] = {seen, addressOf(table.changesWord()), kWord32, 0};
            if (ownerWakes) w[n++] = {owner, addressOf(ownerWord), kWord32, 0};
            if (cancel) w[n++] = {cancelSeen, addressOf(cancel), kWord32 | kPrivateWord, 0};
            const timespec at = monotonicAt(until);
            // A kernel without the call, or one that refuses these words: one word at a time.
            if (::syscall(SYS_futex_waitv, w, n, 0, &at, CLOCK_MONOTONIC) < 0 && !waitEnded(errno))
                vectored.store(false, std::memory_order_relaxed);
            continue;
        }
        // One word at a time: the counter, with the writer and the cancel word looked at
        // again every second; where even that is refused, a plain sleep of that second.
        const std::int64_t left = until - now;
        const timespec rel{static_cast<time_t>(left / 1000),
                           static_cast<long>(left % 1000) * 1000000};
        if (::syscall(SYS_futex, table.changesWord(), FUTEX_WAIT, seen, &rel, nullptr, 0) < 0 &&
            !waitEnded(errno))
            ::nanosleep(&rel, nullptr);
    }
}

PublishedTable::~PublishedTable() { retire(); }

void PublishedTable::removeLeftovers(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
    const std::string stem = path.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        // mkstemp's six characters after the stem, and nothing else.
        if (name.size() != stem.size() + 6 || name.compare(0, stem.size(), stem) != 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
            ::unlinkat(::dirfd(d), name.c_str(), 0);
        }
    }
    ::closedir(d);
}

bool PublishedTable::create(const std::string& path, std::uint32_t capacity) {
    retire();
    error_ = 0;
    size_ = ConnectionTable::bytesFor(capacity);
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) {
        error_ = errno;
        return false;
    }
    struct stat st {};
    int rc = ::fchmod(fd, 0600) != 0 ? errno : 0;
    // posix_fallocate returns its error instead of setting errno.
    if (rc == 0) rc = ::posix_fallocate(fd, 0, static_cast<off_t>(size_));
    if (rc == 0 && ::fstat(fd, &st) != 0) rc = errno;
    void* mem = MAP_FAILED;
    if (rc == 0) {
        mem = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        if (mem == MAP_FAILED) rc = errno;
    }
    ::close(fd);
    if (mem == MAP_FAILED) {
        ::unlink(tmp.c_str());
        error_ = rc;
        return false;
    }
    memory_ = mem;
    inode_ = st.st_ino;
    table_ = ConnectionTable::create(memory_, capacity, static_cast<std::uint32_t>(::getpid()));
    TableHeader& h = table_.header();
    // A reader that followed the table of a service that died compares its last count with
    // this table's: a fresh start anywhere but zero makes a false "unchanged" unlikely.
    h.changes.store(static_cast<std::uint32_t>(std::random_device{}()), std::memory_order_relaxed);
    woken_ = h.changes.load(std::memory_order_relaxed);

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    bool ok = pthread_mutex_init(&h.ownerLock, &attr) == 0 && pthread_mutex_lock(&h.ownerLock) == 0;
    pthread_mutexattr_destroy(&attr);
    h.ownerTid = threadId();
    h.livenessMode = kLivenessPid;
    if (const std::uint32_t off = futexWordOffset(); ok && off != 0) {
        const auto* word = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            static_cast<const char*>(memory_) + off);
        // Only when the lock's word is what this code expects does a reader rely on it.
        if ((word->load() & kFutexTidMask) == h.ownerTid) {
            h.futexOffset = off;
            h.livenessMode = kLivenessOwnerLock;
            // The waiters bit, as a contending locker would set it: at the service's end the
            // kernel then wakes a reader waiting on the word (see TableView::waitForChange).
            const_cast<std::atomic<std::uint32_t>*>(word)->fetch_or(0x80000000u);
        }
    }
    h.alive.store(1, std::memory_order_release);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        error_ = ok ? errno : EAGAIN;
        ::unlink(tmp.c_str());
        ::munmap(memory_, size_);
        memory_ = nullptr;
        table_ = ConnectionTable();
        return false;
    }
    path_ = path;
    return true;
}

void PublishedTable::wakeReaders() {
    if (!memory_) return;
    const std::uint32_t now = table_.changeCount();
    if (now == woken_) return;
    woken_ = now;
    futexWake(table_.changesWord(), true);
}

void PublishedTable::retire() {
    if (!memory_) return;
    table_.header().alive.store(0, std::memory_order_release);
    futexWake(table_.changesWord(), true);
    if (const std::uint32_t off = table_.header().futexOffset; off != 0) {
        futexWake(reinterpret_cast<const std::atomic<std::uint32_t>*>(
                      static_cast<const char*>(memory_) + off),
                  true);
    }
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
    ::munmap(memory_, size_);
    memory_ = nullptr;
    table_ = ConnectionTable();
}

bool TableView::pidAlive(std::uint32_t pid) {
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

MappedTable::~MappedTable() {
    if (range_.start) ::munmap(range_.start, range_.size);
    for (const Range& r : outgrown_) ::munmap(r.start, r.size);
}

bool MappedTable::reserve(std::size_t size) {
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    size = (size + page - 1) / page * page;
    if (range_.start && range_.size >= size) return true;
    void* start =
        ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (start == MAP_FAILED) return false;
    if (range_.start) outgrown_.push_back(range_);
    range_ = {start, size};
    return true;
}

template <class Map>
void* MappedTable::remap(Map&& map) {
    // Odd before the memory changes and even once it has: the read-modify-writes are full
    // barriers, so a reader that saw any of the new memory also sees the count moved.
    remaps_.fetch_add(1, std::memory_order_seq_cst);
    void* mem = map();
    remaps_.fetch_add(1, std::memory_order_seq_cst);
    return mem;
}

bool MappedTable::open(const std::string& path, std::uint32_t ownerPid) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0 || st.st_size < static_cast<off_t>(sizeof(TableHeader)) ||
        !reserve(static_cast<std::size_t>(st.st_size))) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mem =
        remap([&] { return ::mmap(range_.start, size, PROT_READ, MAP_SHARED | MAP_FIXED, fd, 0); });
    ::close(fd);
    if (mem == MAP_FAILED) return false;
    mapped_ = true;
    ConnectionTable t = ConnectionTable::attach(mem, size);
    const TableHeader* h = t.valid() ? &t.header() : nullptr;
    const bool usable = h && h->ownerPid == ownerPid &&
                        (h->livenessMode == kLivenessPid ||
                         (h->livenessMode == kLivenessOwnerLock &&
                          h->futexOffset >= offsetof(TableHeader, ownerLock) &&
                          h->futexOffset + 4 <= sizeof(TableHeader) && h->futexOffset % 4 == 0));
    if (!usable) {
        close();
        return false;
    }
    view_.table = t;
    view_.table.watchRemaps(&remaps_);
    if (h->livenessMode == kLivenessOwnerLock) {
        view_.ownerWord = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            static_cast<const char*>(mem) + h->futexOffset);
    }
    return true;
}

void MappedTable::close() {
    view_ = TableView();
    if (!mapped_) return;
    // Zero pages in place of the file: its memory goes back at once, and the range stays.
    // Should that fail, the file stays mapped until the next open() or the destructor.
    if (remap([&] {
            return ::mmap(range_.start, range_.size, PROT_READ,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED, -1, 0);
        }) != MAP_FAILED) {
        mapped_ = false;
    }
}

}  // namespace rasman
