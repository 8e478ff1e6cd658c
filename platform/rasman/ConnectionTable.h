// The service's connection table: a fixed-layout block (header, a dense array of handles in
// enumeration order, one slot per record) written by the service alone and readable without
// locks from another process that maps the same bytes. Every slot carries a sequence counter
// and the table one more for changes of its set or order (seqlocks), so a reader never takes
// half an update for a record.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/rasman/ConnectionRecord.h"

namespace rasman {

inline constexpr std::uint32_t kTableMagic = 0x54525654;  // "TVRT"
inline constexpr std::uint32_t kTableVersion = 1;

struct TableHeader {
    std::uint32_t magic;
    std::uint32_t version;
    std::uint32_t capacity;
    std::uint32_t recordSize;
    std::uint32_t handlesOffset;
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
    std::uint32_t reserved[2];
    alignas(64) pthread_mutex_t ownerLock;
    unsigned char padding[256 - 64 - sizeof(pthread_mutex_t)];
};
static_assert(sizeof(TableHeader) == 256);

struct TableSlot {
    std::atomic<std::uint32_t> seq;
    std::uint32_t pad;
    std::atomic<std::uint64_t> words[sizeof(ConnectionRecord) / 8];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);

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
    // `hint`: where to start looking (the slot of the last record found, say); it is moved
    // to the slot where the record was found.
    Lookup find(std::uint32_t handle, ConnectionRecord& out, std::uint32_t& hint) const;
    Lookup find(std::uint32_t handle, ConnectionRecord& out) const {
        std::uint32_t hint = 0;
        return find(handle, out, hint);
    }
    bool snapshot(std::vector<ConnectionRecord>& out) const;

private:
    std::atomic<std::uint32_t>* handles() const;
    TableSlot* slot(std::uint32_t i) const;
    static void writeSlot(TableSlot& s, const ConnectionRecord& r);
    static bool readSlot(const TableSlot& s, ConnectionRecord& out);
    static void copyOut(const TableSlot& s, ConnectionRecord& out);
    long indexOf(std::uint32_t handle) const;

    TableHeader* header_ = nullptr;
};

}  // namespace rasman
