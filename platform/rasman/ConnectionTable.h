// The service's connection table: a fixed-layout block (header, the slots of the records in
// enumeration order, an index from handle to slot, one slot per record) written by the service
// alone and readable without locks from another process that maps the same bytes. A record
// keeps its slot for its whole life, and the index (open addressing, at most half full) finds
// it in constant time however many calls are up. Every slot carries a sequence counter and the
// table one more for changes of its set or order (seqlocks), so a reader never takes half an
// update for a record.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rasman/ConnectionRecord.h"

namespace rasman {

inline constexpr std::uint32_t kTableMagic = 0x54525654;  // "TVRT"
inline constexpr std::uint32_t kTableVersion = 3;

struct TableHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t capacity;
    std::uint32_t recordSize;
    std::uint32_t orderOffset;  // u32 slot numbers in enumeration order
    std::uint32_t slotsOffset;
    std::uint32_t totalSize;
    std::uint32_t ownerPid;
    std::atomic<std::uint32_t> tableSeq;  // odd while the set or order of records changes
    std::atomic<std::uint32_t> count;
    std::atomic<std::uint32_t> alive;  // 1 from publication until the service shuts down
    // How a reader learns that the service died: see ServiceLiveness.
    std::uint32_t livenessMode;
    std::uint32_t ownerTid;
    std::uint32_t futexOffset;  // of the owner lock's futex word, from the header's start
    std::uint32_t indexOffset;  // u64 entries: handle << 32 | (slot + 1); 0 is a free entry
    std::uint32_t indexSize;    // a power of two, at least twice the capacity
    alignas(64) pthread_mutex_t ownerLock;
    // Moves after every insert, update and remove: a reader that only wants to know whether
    // anything changed reads this one word. It starts where the service chose.
    std::atomic<std::uint32_t> changes;
    unsigned char padding[256 - 64 - sizeof(pthread_mutex_t) - sizeof(std::uint32_t)];
};
static_assert(sizeof(TableHeader) == 256);

struct TableSlot {
    std::atomic<std::uint32_t> seq;
    std::uint32_t pad;
    std::atomic<std::uint64_t> words[sizeof(ConnectionRecord) / 8];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// A slot's first word holds the handle (in its low half): the writer finds free slots by it.
static_assert(offsetof(ConnectionRecord, handle) == 0);

class ConnectionTable {
public:
    static std::size_t bytesFor(std::uint32_t capacity);

    // Lays out an empty table in `memory` (bytesFor(capacity) bytes, 64-byte aligned).
    static ConnectionTable create(void* memory, std::uint32_t capacity, std::uint32_t ownerPid);
    // A view of a table laid out by create(); invalid when the header does not describe a
    // table of at most `size` bytes.
    static ConnectionTable attach(const void* memory, std::size_t size);

    ConnectionTable() = default;
    bool valid() const { return header_ != nullptr; }
    TableHeader& header() const { return *header_; }
    std::uint32_t capacity() const { return header_->capacity; }

    // Writer side: one writer at a time.
    bool insert(const ConnectionRecord& r);  // false when full or the handle is present
    bool update(const ConnectionRecord& r);  // false when the handle is missing
    bool remove(std::uint32_t handle);
    // The writer's own view of one record (no tearing possible for the writer).
    const ConnectionRecord* writerFind(std::uint32_t handle, ConnectionRecord& out) const;
    std::uint32_t writerCount() const { return header_->count.load(std::memory_order_relaxed); }
    std::uint32_t writerHandleAt(std::uint32_t i) const;

    // Reader side, from any process. Bounded: false when no consistent view could be taken.
    enum class Lookup { Found, Missing, Busy };
    // Constant time: one probe of the index in the usual case.
    Lookup find(std::uint32_t handle, ConnectionRecord& out) const;
    bool snapshot(std::vector<ConnectionRecord>& out) const;
    // A number that differs after any change of the records (wraps; compare for equality).
    std::uint32_t changeCount() const { return header_->changes.load(std::memory_order_acquire); }

private:
    std::atomic<std::uint32_t>* order() const;
    std::atomic<std::uint64_t>* index() const;
    TableSlot* slot(std::uint32_t i) const;
    static void writeSlot(TableSlot& s, const ConnectionRecord& r);
    static bool readSlot(const TableSlot& s, ConnectionRecord& out);
    static void copyOut(const TableSlot& s, ConnectionRecord& out);
    void changed() const;
    std::uint32_t home(std::uint32_t handle) const;
    // The slot of `handle`, or -1; `at` is set to its index entry (or the free entry ending
    // the probe).
    long slotOf(std::uint32_t handle, std::uint32_t& at) const;
    long positionOf(std::uint32_t slotNumber) const;

    TableHeader* header_ = nullptr;
};

}  // namespace rasman
