#include "platform/rasman/PublishedTable.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>

namespace rasman {

namespace {

// Bits the kernel keeps in a robust futex word.
constexpr std::uint32_t kFutexOwnerDied = 0x40000000u;
constexpr std::uint32_t kFutexTidMask = 0x3FFFFFFFu;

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

}  // namespace

PublishedTable::~PublishedTable() { retire(); }

bool PublishedTable::create(const std::string& path, std::uint32_t capacity) {
    retire();
    size_ = ConnectionTable::bytesFor(capacity);
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkstemp(tmp.data());
    if (fd < 0) return false;
    struct stat st {};
    bool ok = ::fchmod(fd, 0600) == 0 && ::ftruncate(fd, static_cast<off_t>(size_)) == 0 &&
              ::fstat(fd, &st) == 0;
    void* mem = ok ? ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0) : MAP_FAILED;
    ::close(fd);
    if (mem == MAP_FAILED) {
        ::unlink(tmp.c_str());
        return false;
    }
    memory_ = mem;
    inode_ = st.st_ino;
    table_ = ConnectionTable::create(memory_, capacity, static_cast<std::uint32_t>(::getpid()));
    TableHeader& h = table_.header();

    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
    pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
    ok = pthread_mutex_init(&h.ownerLock, &attr) == 0 && pthread_mutex_lock(&h.ownerLock) == 0;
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
        }
    }
    h.alive.store(1, std::memory_order_release);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        ::munmap(memory_, size_);
        memory_ = nullptr;
        table_ = ConnectionTable();
        return false;
    }
    path_ = path;
    return true;
}

void PublishedTable::retire() {
    if (!memory_) return;
    table_.header().alive.store(0, std::memory_order_release);
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0 && st.st_ino == inode_) ::unlink(path_.c_str());
    ::munmap(memory_, size_);
    memory_ = nullptr;
    table_ = ConnectionTable();
}

MappedTable::~MappedTable() { close(); }

bool MappedTable::open(const std::string& path, std::uint32_t ownerPid) {
    close();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0 || st.st_size < static_cast<off_t>(sizeof(TableHeader))) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* mem = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mem == MAP_FAILED) return false;
    ConnectionTable t = ConnectionTable::attach(mem, size);
    const TableHeader* h = t.valid() ? &t.header() : nullptr;
    const bool usable = h && h->ownerPid == ownerPid &&
                        (h->livenessMode == kLivenessPid ||
                         (h->livenessMode == kLivenessOwnerLock &&
                          h->futexOffset >= offsetof(TableHeader, ownerLock) &&
                          h->futexOffset + 4 <= sizeof(TableHeader) && h->futexOffset % 4 == 0));
    if (!usable) {
        ::munmap(mem, size);
        return false;
    }
    memory_ = mem;
    size_ = size;
    table_ = t;
    if (h->livenessMode == kLivenessOwnerLock) {
        ownerWord_ = reinterpret_cast<const std::atomic<std::uint32_t>*>(
            static_cast<const char*>(mem) + h->futexOffset);
    }
    return true;
}

void MappedTable::close() {
    if (memory_) ::munmap(const_cast<void*>(memory_), size_);
    memory_ = nullptr;
    size_ = 0;
    table_ = ConnectionTable();
    ownerWord_ = nullptr;
}

bool MappedTable::ownerAlive() const {
    if (!table_.valid()) return false;
    const TableHeader& h = table_.header();
    if (h.alive.load(std::memory_order_acquire) != 1) return false;
    if (ownerWord_) {
        const std::uint32_t word = ownerWord_->load(std::memory_order_acquire);
        return (word & kFutexOwnerDied) == 0 && (word & kFutexTidMask) == h.ownerTid;
    }
    return ::kill(static_cast<pid_t>(h.ownerPid), 0) == 0 || errno == EPERM;
}

}  // namespace rasman
