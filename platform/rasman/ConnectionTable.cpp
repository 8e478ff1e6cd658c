// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/ConnectionTable.h"

#include <cstring>
#include <new>

namespace rasman {

namespace {
constexpr std::uint32_t kMaxCapacity = 1u << 16;

// Rounds up to a multiple of 64: 64 stays 64, 65 becomes 128.
std::size_t align64(std::size_t n) { return (n + 63) & ~std::size_t(63); }

// A power of two, so that a mask can wrap positions, and at least twice the capacity, so that half
// the index stays empty and a probe meets a zero. Capacity 5 gives 4, 8, then 16.
std::uint32_t indexSizeFor(std::uint32_t capacity) {
    std::uint32_t n = 4;
    while (n < 2 * capacity) n *= 2;
    return n;
}

std::size_t orderBytes(std::uint32_t capacity) { return align64(sizeof(std::uint32_t) * capacity); }
std::size_t indexBytes(std::uint32_t capacity) {
    return align64(sizeof(std::uint64_t) * indexSizeFor(capacity));
}

// The handle goes in the upper half and the slot number plus one in the lower, so slot 0 still
// gives a non-zero entry and zero can mean an empty place. Handle 7 in slot 0 becomes 0x700000001.
std::uint64_t entryOf(std::uint32_t handle, std::uint32_t slotNumber) {
    return (std::uint64_t(handle) << 32) | (slotNumber + 1);
}
std::uint32_t handleOf(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
}  // namespace

// The words are loaded one by one, so a copy taken during a write can mix two records; only the
// slot's sequence number can tell. Ending the texts keeps even such a mix from running past its
// fields.
void RecordReader::copyAll(ConnectionRecord& out) const {
    std::uint64_t words[kRecordWords];
    for (std::size_t i = 0; i < kRecordWords; ++i) {
        words[i] = words_[i].load(std::memory_order_relaxed);
    }
    std::memcpy(static_cast<void*>(&out), words, sizeof out);
    out.terminateTexts();
}

RecordCopy::RecordCopy(const ConnectionRecord& r) {
    std::uint64_t words[kRecordWords];
    std::memcpy(words, &r, sizeof r);
    for (std::size_t i = 0; i < kRecordWords; ++i) {
        new (&words_[i]) std::atomic<std::uint64_t>(words[i]);
    }
}

std::size_t ConnectionTable::bytesFor(std::uint32_t capacity) {
    return sizeof(TableHeader) + orderBytes(capacity) + indexBytes(capacity) +
           sizeof(TableSlot) * capacity;
}

// The memory must hold bytesFor(capacity) bytes, all of which are overwritten. attach() accepts
// only capacities from 1 to 65536.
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
    t.adopt(h);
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
    // The capacity is bounded before any size is computed from it: with 0x7FFFFFFF, the doubling
    // in indexSizeFor() would wrap to 0 and never end. Each offset must then equal what create()
    // would have written; otherwise the caller gets a table that adopted nothing.
    if (h->magic != kTableMagic || h->version != kTableVersion ||
        h->recordSize != sizeof(ConnectionRecord) || c == 0 || c > kMaxCapacity ||
        h->totalSize != bytesFor(c) || h->totalSize > size ||
        h->orderOffset != sizeof(TableHeader) ||
        h->indexOffset != sizeof(TableHeader) + orderBytes(c) || h->indexSize != indexSizeFor(c) ||
        h->slotsOffset != h->indexOffset + indexBytes(c)) {
        return t;
    }
    t.adopt(h);
    return t;
}

void ConnectionTable::adopt(TableHeader* h) {
    header_ = h;
    capacity_ = h->capacity;
    indexMask_ = h->indexSize - 1;
    orderOffset_ = h->orderOffset;
    indexOffset_ = h->indexOffset;
    slotsOffset_ = h->slotsOffset;
}

// The number goes from, say, 4 to 5 while the words change and to 6 afterwards. The release fence
// keeps the odd value ahead of the new words, and the final release store keeps the even one
// behind them.
void ConnectionTable::writeSlot(TableSlot& s, const ConnectionRecord& r) {
    std::uint64_t words[kRecordWords];
    std::memcpy(words, &r, sizeof r);
    const std::uint32_t seq = s.seq.load(std::memory_order_relaxed);
    s.seq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0; i < kRecordWords; ++i)
        s.words[i].store(words[i], std::memory_order_relaxed);
    s.seq.store(seq + 2, std::memory_order_release);
}

long ConnectionTable::positionOf(std::uint32_t slotNumber) const {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    for (std::uint32_t i = 0; i < n; ++i) {
        if (order()[i].load(std::memory_order_relaxed) == slotNumber) return i;
    }
    return -1;
}

// Refuses handle 0, which marks a free slot, as well as a full table and a handle already present.
// When the handle is not found, the probe leaves in `at` the index place the new entry takes.
bool ConnectionTable::insert(const ConnectionRecord& r) {
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    std::uint32_t at = 0;
    if (r.handle == 0 || n >= capacity_ || probe(r.handle, at) < capacity_) return false;
    // A free slot: one whose record has no handle.
    std::uint32_t free = 0;
    // The low half of a record's first word is its handle, the high half its state, hence the
    // mask.
    while (free < capacity_ &&
           (slot(free)->words[0].load(std::memory_order_relaxed) & 0xFFFFFFFFu) != 0) {
        ++free;
    }
    if (free == capacity_) return false;
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    writeSlot(*slot(free), r);
    // Appending at the end keeps the list in order of insertion.
    order()[n].store(free, std::memory_order_relaxed);
    index()[at].store(entryOf(r.handle, free), std::memory_order_relaxed);
    header_->count.store(n + 1, std::memory_order_relaxed);
    header_->tableSeq.store(seq + 2, std::memory_order_release);
    changed();
    return true;
}

// Leaves the table's sequence number alone, since the order, index and count stay as they are; the
// slot's own number covers the rewrite.
bool ConnectionTable::update(const ConnectionRecord& r) {
    std::uint32_t at = 0;
    const std::uint32_t s = probe(r.handle, at);
    if (s == capacity_) return false;
    writeSlot(*slot(s), r);
    changed();
    return true;
}

bool ConnectionTable::remove(std::uint32_t handle) {
    std::uint32_t at = 0;
    const std::uint32_t slotNumber = probe(handle, at);
    if (slotNumber == capacity_) return false;
    const std::uint32_t n = header_->count.load(std::memory_order_relaxed);
    const long position = positionOf(slotNumber);
    const std::uint32_t seq = header_->tableSeq.load(std::memory_order_relaxed);
    header_->tableSeq.store(seq + 1, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    // Closes the gap without disturbing the order: removing slot 2 from 4, 2, 7 leaves 4, 7, 0. A
    // slot missing from the list moves nothing.
    for (auto i = static_cast<std::uint32_t>(position < 0 ? n : position); i + 1 < n; ++i) {
        order()[i].store(order()[i + 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    if (n > 0) order()[n - 1].store(0, std::memory_order_relaxed);
    // The blank record's zero handle is what makes insert() see the slot as free.
    writeSlot(*slot(slotNumber), ConnectionRecord{});
    // Backward-shift deletion keeps every probe chain unbroken without tombstones.
    const std::uint32_t mask = indexMask_;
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

// For the writer alone: it checks no sequence number, as nobody else changes the slot. The result
// points to `out`, not into the table, so edits need update() to take effect.
const ConnectionRecord* ConnectionTable::writerFind(std::uint32_t handle,
                                                    ConnectionRecord& out) const {
    std::uint32_t at = 0;
    const std::uint32_t s = probe(handle, at);
    if (s == capacity_) return nullptr;
    RecordReader(slot(s)->words).copyAll(out);
    return &out;
}

// `i` must be below the count; it is not checked here.
std::uint32_t ConnectionTable::writerHandleAt(std::uint32_t i) const {
    const std::uint32_t s = order()[i].load(std::memory_order_relaxed);
    return static_cast<std::uint32_t>(slot(s)->words[0].load(std::memory_order_relaxed));
}

ConnectionTable::Lookup ConnectionTable::find(std::uint32_t handle, ConnectionRecord& out) const {
    return read(handle, [&](const RecordReader& r) { r.copyAll(out); });
}

// Elements already in `out` are reused and it grows only as needed, then is cut to the number
// read. A failed enumeration leaves it empty and returns false, which tells it apart from an empty
// table.
bool ConnectionTable::snapshot(std::vector<ConnectionRecord>& out) const {
    std::uint32_t n = 0;
    const bool ok = enumerate(capacity_, n, [&](std::uint32_t i, const RecordReader& r) {
        if (out.size() <= i) out.resize(i + 1);
        r.copyAll(out[i]);
    });
    out.resize(ok ? n : 0);
    return ok;
}

void ConnectionTable::changed() const {
    // One writer: a plain increment, published after the records it follows.
    header_->changes.store(header_->changes.load(std::memory_order_relaxed) + 1,
                           std::memory_order_release);
}

}  // namespace rasman
