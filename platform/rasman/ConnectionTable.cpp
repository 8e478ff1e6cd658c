#include "platform/rasman/ConnectionTable.h"

#include <sched.h>

#include <cstring>
#include <new>

namespace rasman {

namespace {
constexpr std::size_t kWords = sizeof(ConnectionRecord) / 8;
constexpr int kReadAttempts = 200000;

std::size_t align64(std::size_t n) { return (n + 63) & ~std::size_t(63); }

void relax(int attempt) {
    if (attempt % 64 == 63) sched_yield();
}
}  // namespace

std::size_t ConnectionTable::bytesFor(std::uint32_t capacity) {
    const std::size_t handlesBytes = align64(sizeof(std::uint32_t) * capacity);
    return sizeof(TableHeader) + handlesBytes + sizeof(TableSlot) * capacity;
}

ConnectionTable ConnectionTable::create(void* memory, std::uint32_t capacity,
                                        std::uint32_t ownerPid) {
    std::memset(memory, 0, bytesFor(capacity));
    auto* h = new (memory) TableHeader();
    h->magic = kTableMagic;
    h->version = kTableVersion;
    h->capacity = capacity;
    h->recordSize = sizeof(ConnectionRecord);
    h->handlesOffset = sizeof(TableHeader);
    h->slotsOffset =
        static_cast<std::uint32_t>(sizeof(TableHeader) + align64(sizeof(std::uint32_t) * capacity));
    h->totalSize = static_cast<std::uint32_t>(bytesFor(capacity));
    h->ownerPid = ownerPid;
    ConnectionTable t;
    t.header_ = h;
    for (std::uint32_t i = 0; i < capacity; ++i) {
        new (&t.handles()[i]) std::atomic<std::uint32_t>(0);
        new (t.slot(i)) TableSlot();
    }
    return t;
}

ConnectionTable ConnectionTable::attach(const void* memory, std::size_t size) {
    ConnectionTable t;
    if (memory == nullptr || size < sizeof(TableHeader)) return t;
    auto* h = static_cast<TableHeader*>(const_cast<void*>(memory));
    if (h->magic != kTableMagic || h->version != kTableVersion ||
        h->recordSize != sizeof(ConnectionRecord) || h->capacity == 0 || h->capacity > (1u << 16) ||
        h->totalSize != bytesFor(h->capacity) || h->totalSize > size ||
        h->handlesOffset != sizeof(TableHeader) ||
        h->slotsOffset != sizeof(TableHeader) + align64(sizeof(std::uint32_t) * h->capacity)) {
        return t;
    }
    t.header_ = h;
    return t;
}

std::atomic<std::uint32_t>* ConnectionTable::handles() const {
    return reinterpret_cast<std::atomic<std::uint32_t>*>(reinterpret_cast<char*>(header_) +
                                                         header_->handlesOffset);
}

TableSlot* ConnectionTable::slot(std::uint32_t i) const {
    return reinterpret_cast<TableSlot*>(reinterpret_cast<char*>(header_) + header_->slotsOffset) +
           i;
}

void ConnectionTable::writeSlot(TableSlot& s, const ConnectionRecord& r) {
    std::uint64_t words[kWords];
    std::memcpy(words, &r, sizeof r);
    const std::uint32_t seq = s.seq.load(std::memory_order_relaxed);
    s.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kWords; ++i) s.words[i].store(words[i], std::memory_order_relaxed);
    s.seq.store(seq + 2, std::memory_order_release);
}

void ConnectionTable::copyOut(const TableSlot& s, ConnectionRecord& out) {
    std::uint64_t words[kWords];
    for (std::size_t i = 0; i < kWords; ++i) words[i] = s.words[i].load(std::memory_order_relaxed);
    std::memcpy(&out, words, sizeof out);
}

bool ConnectionTable::readSlot(const TableSlot& s, ConnectionRecord& out) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t s1 = s.seq.load(std::memory_order_acquire);
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        copyOut(s, out);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (s.seq.load(std::memory_order_relaxed) == s1) {
            out.terminateTexts();
            return true;
        }
        relax(attempt);
    }
    return false;
}

long ConnectionTable::indexOf(std::uint32_t handle) const {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (handles()[i].load(std::memory_order_relaxed) == handle) return i;
    }
    return -1;
}

bool ConnectionTable::insert(const ConnectionRecord& r) {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    if (r.handle == 0 || n >= header_->capacity || indexOf(r.handle) >= 0) return false;
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    writeSlot(*slot(n), r);
    handles()[n].store(r.handle, std::memory_order_relaxed);
    header_->count.store(n + 1, std::memory_order_relaxed);
    header_->tableSeq.store(seq + 2, std::memory_order_release);
    return true;
}

bool ConnectionTable::update(const ConnectionRecord& r) {
    const long i = indexOf(r.handle);
    if (i < 0) return false;
    writeSlot(*slot(static_cast<std::uint32_t>(i)), r);
    return true;
}

bool ConnectionTable::remove(std::uint32_t handle) {
    const long found = indexOf(handle);
    if (found < 0) return false;
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    ConnectionRecord moved;
    for (std::uint32_t i = static_cast<std::uint32_t>(found); i + 1 < n; ++i) {
        copyOut(*slot(i + 1), moved);
        writeSlot(*slot(i), moved);
        handles()[i].store(handles()[i + 1].load(std::memory_order_relaxed),
                           std::memory_order_relaxed);
    }
    writeSlot(*slot(n - 1), ConnectionRecord{});
    handles()[n - 1].store(0, std::memory_order_relaxed);
    header_->count.store(n - 1, std::memory_order_relaxed);
    header_->tableSeq.store(seq + 2, std::memory_order_release);
    return true;
}

const ConnectionRecord* ConnectionTable::writerFind(std::uint32_t handle,
                                                    ConnectionRecord& out) const {
    const long i = indexOf(handle);
    if (i < 0) return nullptr;
    copyOut(*slot(static_cast<std::uint32_t>(i)), out);
    return &out;
}

std::uint32_t ConnectionTable::writerHandleAt(std::uint32_t i) const {
    return handles()[i].load(std::memory_order_relaxed);
}

ConnectionTable::Lookup ConnectionTable::find(std::uint32_t handle, ConnectionRecord& out,
                                              std::uint32_t& hint) const {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        std::uint32_t n = header_->count.load(std::memory_order_relaxed);
        if (n > header_->capacity) n = header_->capacity;
        long at = -1;
        const std::uint32_t start = hint < n ? hint : 0;
        for (std::uint32_t k = 0; k < n && at < 0; ++k) {
            const std::uint32_t i = (start + k) % n;
            if (handles()[i].load(std::memory_order_relaxed) == handle) at = i;
        }
        bool recordOk = true;
        if (at >= 0) recordOk = readSlot(*slot(static_cast<std::uint32_t>(at)), out);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (header_->tableSeq.load(std::memory_order_relaxed) != s1 || !recordOk) {
            relax(attempt);
            continue;
        }
        if (at < 0) return Lookup::Missing;
        if (out.handle != handle) continue;
        hint = static_cast<std::uint32_t>(at);
        return Lookup::Found;
    }
    return Lookup::Busy;
}

bool ConnectionTable::snapshot(std::vector<ConnectionRecord>& out) const {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        std::uint32_t n = header_->count.load(std::memory_order_relaxed);
        if (n > header_->capacity) n = header_->capacity;
        out.resize(n);
        bool ok = true;
        for (std::uint32_t i = 0; i < n && ok; ++i) ok = readSlot(*slot(i), out[i]);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (ok && header_->tableSeq.load(std::memory_order_relaxed) == s1) return true;
        relax(attempt);
    }
    out.clear();
    return false;
}

}  // namespace rasman
