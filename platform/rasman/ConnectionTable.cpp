#include "platform/rasman/ConnectionTable.h"

#include <sched.h>

#include <cstring>
#include <new>

namespace rasman {

namespace {
constexpr std::size_t kWords = sizeof(ConnectionRecord) / 8;
constexpr int kReadAttempts = 200000;
constexpr std::uint32_t kMaxCapacity = 1u << 16;

std::size_t align64(std::size_t n) { return (n + 63) & ~std::size_t(63); }

void relax(int attempt) {
    if (attempt % 64 == 63) sched_yield();
}

std::uint32_t indexSizeFor(std::uint32_t capacity) {
    std::uint32_t n = 4;
    while (n < 2 * capacity) n *= 2;
    return n;
}

std::size_t orderBytes(std::uint32_t capacity) { return align64(sizeof(std::uint32_t) * capacity); }
std::size_t indexBytes(std::uint32_t capacity) {
    return align64(sizeof(std::uint64_t) * indexSizeFor(capacity));
}

std::uint64_t entryOf(std::uint32_t handle, std::uint32_t slotNumber) {
    return (std::uint64_t(handle) << 32) | (slotNumber + 1);
}
std::uint32_t handleOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
std::uint32_t slotOfEntry(std::uint64_t entry) {
    return static_cast<std::uint32_t>(entry & 0xFFFFFFFFu) - 1;
}
}  // namespace

std::size_t ConnectionTable::bytesFor(std::uint32_t capacity) {
    return sizeof(TableHeader) + orderBytes(capacity) + indexBytes(capacity) +
           sizeof(TableSlot) * capacity;
}

ConnectionTable ConnectionTable::create(void* memory, std::uint32_t capacity,
                                        std::uint32_t ownerPid) {
    std::memset(memory, 0, bytesFor(capacity));
    auto* h = new (memory) TableHeader();
    h->magic = kTableMagic;
    h->version = kTableVersion;
    h->capacity = capacity;
    h->recordSize = sizeof(ConnectionRecord);
    h->orderOffset = sizeof(TableHeader);
    h->indexOffset = static_cast<std::uint32_t>(sizeof(TableHeader) + orderBytes(capacity));
    h->indexSize = indexSizeFor(capacity);
    h->slotsOffset = static_cast<std::uint32_t>(h->indexOffset + indexBytes(capacity));
    h->totalSize = static_cast<std::uint32_t>(bytesFor(capacity));
    h->ownerPid = ownerPid;
    ConnectionTable t;
    t.header_ = h;
    for (std::uint32_t i = 0; i < capacity; ++i) {
        new (&t.order()[i]) std::atomic<std::uint32_t>(0);
        new (t.slot(i)) TableSlot();
    }
    for (std::uint32_t i = 0; i < h->indexSize; ++i)
        new (&t.index()[i]) std::atomic<std::uint64_t>(0);
    return t;
}

ConnectionTable ConnectionTable::attach(const void* memory, std::size_t size) {
    ConnectionTable t;
    if (memory == nullptr || size < sizeof(TableHeader)) return t;
    auto* h = static_cast<TableHeader*>(const_cast<void*>(memory));
    const std::uint32_t c = h->capacity;
    if (h->magic != kTableMagic || h->version != kTableVersion ||
        h->recordSize != sizeof(ConnectionRecord) || c == 0 || c > kMaxCapacity ||
        h->totalSize != bytesFor(c) || h->totalSize > size ||
        h->orderOffset != sizeof(TableHeader) ||
        h->indexOffset != sizeof(TableHeader) + orderBytes(c) || h->indexSize != indexSizeFor(c) ||
        h->slotsOffset != h->indexOffset + indexBytes(c)) {
        return t;
    }
    t.header_ = h;
    return t;
}

std::atomic<std::uint32_t>* ConnectionTable::order() const {
    return reinterpret_cast<std::atomic<std::uint32_t>*>(reinterpret_cast<char*>(header_) +
                                                         header_->orderOffset);
}

std::atomic<std::uint64_t>* ConnectionTable::index() const {
    return reinterpret_cast<std::atomic<std::uint64_t>*>(reinterpret_cast<char*>(header_) +
                                                         header_->indexOffset);
}

TableSlot* ConnectionTable::slot(std::uint32_t i) const {
    return reinterpret_cast<TableSlot*>(reinterpret_cast<char*>(header_) + header_->slotsOffset) +
           i;
}

std::uint32_t ConnectionTable::home(std::uint32_t handle) const {
    // Fibonacci hashing: handles that follow one another spread over the index.
    return (handle * 2654435769u) & (header_->indexSize - 1);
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
    // The seqlock's copy: one block move, which a writer may tear; readSlot() throws a torn
    // copy away by the sequence check around it.
    // The size goes through a volatile, so the C library's vector copy runs instead of an
    // inline string move that costs more than the whole rest of a read.
    static volatile std::size_t size = sizeof out;
    std::memcpy(static_cast<void*>(&out), static_cast<const void*>(s.words), size);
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

long ConnectionTable::slotOf(std::uint32_t handle, std::uint32_t& at) const {
    const std::uint32_t mask = header_->indexSize - 1;
    at = home(handle);
    for (std::uint32_t k = 0; k <= mask; ++k, at = (at + 1) & mask) {
        const std::uint64_t e = index()[at].load(std::memory_order_relaxed);
        if (e == 0) return -1;
        if (handleOf(e) == handle) return slotOfEntry(e);
    }
    return -1;
}

long ConnectionTable::positionOf(std::uint32_t slotNumber) const {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (order()[i].load(std::memory_order_relaxed) == slotNumber) return i;
    }
    return -1;
}

bool ConnectionTable::insert(const ConnectionRecord& r) {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    std::uint32_t at = 0;
    if (r.handle == 0 || n >= header_->capacity || slotOf(r.handle, at) >= 0) return false;
    // A free slot: one whose record has no handle.
    std::uint32_t free = 0;
    while (free < header_->capacity &&
           (slot(free)->words[0].load(std::memory_order_relaxed) & 0xFFFFFFFFu) != 0) {
        ++free;
    }
    if (free == header_->capacity) return false;
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    writeSlot(*slot(free), r);
    order()[n].store(free, std::memory_order_relaxed);
    index()[at].store(entryOf(r.handle, free), std::memory_order_relaxed);
    header_->count.store(n + 1, std::memory_order_relaxed);
    header_->tableSeq.store(seq + 2, std::memory_order_release);
    changed();
    return true;
}

bool ConnectionTable::update(const ConnectionRecord& r) {
    std::uint32_t at = 0;
    const long s = slotOf(r.handle, at);
    if (s < 0) return false;
    writeSlot(*slot(static_cast<std::uint32_t>(s)), r);
    changed();
    return true;
}

bool ConnectionTable::remove(std::uint32_t handle) {
    std::uint32_t at = 0;
    const long found = slotOf(handle, at);
    if (found < 0) return false;
    const auto slotNumber = static_cast<std::uint32_t>(found);
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    const long position = positionOf(slotNumber);
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (auto i = static_cast<std::uint32_t>(position < 0 ? n : position); i + 1 < n; ++i) {
        order()[i].store(order()[i + 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    if (n > 0) order()[n - 1].store(0, std::memory_order_relaxed);
    writeSlot(*slot(slotNumber), ConnectionRecord{});
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    const std::uint32_t mask = header_->indexSize - 1;
    std::uint32_t hole = at;
    for (std::uint32_t next = (hole + 1) & mask;; next = (next + 1) & mask) {
        const std::uint64_t e = index()[next].load(std::memory_order_relaxed);
        if (e == 0) break;
        const std::uint32_t want = home(handleOf(e));
        // The entry may fill the hole when its home does not lie in (hole, next].
        if (((next - want) & mask) >= ((next - hole) & mask)) {
            index()[hole].store(e, std::memory_order_relaxed);
            hole = next;
        }
    }
    index()[hole].store(0, std::memory_order_relaxed);
    header_->count.store(n - 1, std::memory_order_relaxed);
    header_->tableSeq.store(seq + 2, std::memory_order_release);
    changed();
    return true;
}

void ConnectionTable::changed() const {
    // One writer: a plain increment, published after the records it follows.
    header_->changes.store(header_->changes.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
}

const ConnectionRecord* ConnectionTable::writerFind(std::uint32_t handle,
                                                    ConnectionRecord& out) const {
    std::uint32_t at = 0;
    const long s = slotOf(handle, at);
    if (s < 0) return nullptr;
    copyOut(*slot(static_cast<std::uint32_t>(s)), out);
    return &out;
}

std::uint32_t ConnectionTable::writerHandleAt(std::uint32_t i) const {
    const std::uint32_t s = order()[i].load(std::memory_order_relaxed);
    return static_cast<std::uint32_t>(slot(s)->words[0].load(std::memory_order_relaxed));
}

ConnectionTable::Lookup ConnectionTable::find(std::uint32_t handle, ConnectionRecord& out) const {
    const std::uint32_t mask = header_->indexSize - 1;
    const std::uint32_t capacity = header_->capacity;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        std::uint32_t at = home(handle);
        long found = -1;
        for (std::uint32_t k = 0; k <= mask; ++k, at = (at + 1) & mask) {
            const std::uint64_t e = index()[at].load(std::memory_order_relaxed);
            if (e == 0) break;
            if (handleOf(e) == handle) {
                found = slotOfEntry(e);
                break;
            }
        }
        if (found >= 0 && static_cast<std::uint32_t>(found) < capacity) {
            // A consistent copy that carries the handle is the record, whatever changed
            // around it meanwhile: a slot holds one handle at a time.
            if (readSlot(*slot(static_cast<std::uint32_t>(found)), out) && out.handle == handle) {
                return Lookup::Found;
            }
        } else {
            std::atomic_thread_fence(std::memory_order_acquire);
            if (header_->tableSeq.load(std::memory_order_relaxed) == s1) return Lookup::Missing;
        }
        relax(attempt);
    }
    return Lookup::Busy;
}

bool ConnectionTable::snapshot(std::vector<ConnectionRecord>& out) const {
    const std::uint32_t capacity = header_->capacity;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        std::uint32_t n = header_->count.load(std::memory_order_relaxed);
        if (n > capacity) n = capacity;
        out.resize(n);
        bool ok = true;
        for (std::uint32_t i = 0; i < n && ok; ++i) {
            const std::uint32_t s = order()[i].load(std::memory_order_relaxed);
            ok = s < capacity && readSlot(*slot(s), out[i]);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (ok && header_->tableSeq.load(std::memory_order_relaxed) == s1) return true;
        relax(attempt);
    }
    out.clear();
    return false;
}

}  // namespace rasman
