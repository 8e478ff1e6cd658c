// SPDX-License-Identifier: GPL-3.0-or-later
// The service's connection table: a fixed-layout block (header, the slots of the records in
// enumeration order, an index from handle to slot, one slot per record) written by the service
// alone and readable without locks from another process that maps the same bytes. A record
// keeps its slot for its whole life, and the index (open addressing, at most half full) finds
// it in constant time however many calls are up. Every slot carries a sequence counter and the
// table one more for changes of its set or order (seqlocks), so a reader never takes half an
// update for a record.
//
// Readers copy only the words of the fields they use (RecordReader), with relaxed atomic
// loads between the sequence checks, so a status read moves a few words rather than the
// whole record and no access races in the language's sense.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/rasman/ConnectionRecord.h"

namespace rasman {

inline constexpr std::uint32_t kTableMagic = 0x54525654;  // "TVRT"
inline constexpr std::uint32_t kTableVersion = 4;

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

inline constexpr std::size_t kRecordWords = sizeof(ConnectionRecord) / 8;

struct TableSlot {
    std::atomic<std::uint32_t> seq;
    std::uint32_t pad;
    std::atomic<std::uint64_t> words[kRecordWords];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free);
// A slot's first word holds the handle (in its low half): the writer finds free slots by it.
static_assert(offsetof(ConnectionRecord, handle) == 0);
static_assert(std::endian::native == std::endian::little, "fields are taken from word halves");

// A text field of ConnectionRecord, by its place; a reader can take the word after its last.
struct RecordField {
    std::size_t offset;
    std::size_t width;
};
inline constexpr RecordField kEntryName{offsetof(ConnectionRecord, entryName),
                                        sizeof(ConnectionRecord::entryName)};
inline constexpr RecordField kDeviceType{offsetof(ConnectionRecord, deviceType),
                                         sizeof(ConnectionRecord::deviceType)};
inline constexpr RecordField kDeviceName{offsetof(ConnectionRecord, deviceName),
                                         sizeof(ConnectionRecord::deviceName)};
inline constexpr RecordField kIpAddress{offsetof(ConnectionRecord, ipAddress),
                                        sizeof(ConnectionRecord::ipAddress)};
inline constexpr RecordField kServerIpAddress{offsetof(ConnectionRecord, serverIpAddress),
                                              sizeof(ConnectionRecord::serverIpAddress)};
inline constexpr RecordField kIpxAddress{offsetof(ConnectionRecord, ipxAddress),
                                         sizeof(ConnectionRecord::ipxAddress)};
inline constexpr RecordField kWorkstationName{offsetof(ConnectionRecord, workstationName),
                                              sizeof(ConnectionRecord::workstationName)};
static_assert(offsetof(ConnectionRecord, workstationName) +
                  sizeof(ConnectionRecord::workstationName) + 8 <=
              sizeof(ConnectionRecord));

// One record as a reader sees it in place: each call loads only the words of its field. Until
// the read that handed it out has passed its sequence check, any value may belong to a
// half-written record (a text is then still bounded by its field).
class RecordReader {
public:
    explicit RecordReader(const std::atomic<std::uint64_t>* words) : words_(words) {}

    std::uint32_t handle() const { return u32(offsetof(ConnectionRecord, handle)); }
    std::uint32_t state() const { return u32(offsetof(ConnectionRecord, state)); }
    std::uint32_t error() const { return u32(offsetof(ConnectionRecord, error)); }
    std::uint32_t protocols() const { return u32(offsetof(ConnectionRecord, protocols)); }
    std::uint32_t projected() const { return u32(offsetof(ConnectionRecord, projected)); }
    std::uint32_t lana() const { return u32(offsetof(ConnectionRecord, lana)); }

    // The record's `i`-th word, for a reader that takes a text (RecordField) word by word.
    std::uint64_t word(std::size_t i) const { return words_[i].load(std::memory_order_relaxed); }

    // Every word, texts terminated.
    void copyAll(ConnectionRecord& out) const;

private:
    std::uint32_t u32(std::size_t offset) const {
        const std::uint64_t w = word(offset / 8);
        return static_cast<std::uint32_t>(offset % 8 ? w >> 32 : w);
    }
    const std::atomic<std::uint64_t>* words_;
};

// A record held by this process, readable through a RecordReader as a slot's is.
class RecordCopy {
public:
    explicit RecordCopy(const ConnectionRecord& r);
    RecordReader reader() const { return RecordReader(words_); }

private:
    std::atomic<std::uint64_t> words_[kRecordWords];
};

class ConnectionTable {
public:
    static std::size_t bytesFor(std::uint32_t capacity);

    // Lays out an empty table in `memory` (bytesFor(capacity) bytes, 64-byte aligned).
    static ConnectionTable create(void* memory, std::uint32_t capacity, std::uint32_t ownerPid);
    // A view of a table laid out by create(); invalid when the header does not describe a
    // table of at most `size` bytes. The view keeps the layout it checked, so a reader never
    // goes by the header again and stays within `size` bytes whatever they come to hold.
    static ConnectionTable attach(const void* memory, std::size_t size);

    ConnectionTable() = default;
    bool valid() const { return header_ != nullptr; }
    TableHeader& header() const { return *header_; }
    std::uint32_t capacity() const { return capacity_; }
    bool operator==(const ConnectionTable&) const = default;
    // For a reader whose memory can be mapped anew under it (MappedTable): `remaps` is odd
    // while the memory is being replaced and steps on with every replacement. A read that
    // overlaps a replacement reads as the zero pages of a closed table would (nothing found,
    // nothing listed) instead of mixing two contents, and is never retried against the next
    // one: the table it was reading is gone.
    void watchRemaps(const std::atomic<std::uint32_t>* remaps) { remaps_ = remaps; }

    // Writer side: one writer at a time.
    bool insert(const ConnectionRecord& r);  // false when full or the handle is present
    bool update(const ConnectionRecord& r);  // false when the handle is missing
    bool remove(std::uint32_t handle);
    // The writer's own view of one record (no tearing possible for the writer).
    const ConnectionRecord* writerFind(std::uint32_t handle, ConnectionRecord& out) const;
    std::uint32_t writerCount() const { return header_->count.load(std::memory_order_relaxed); }
    std::uint32_t writerHandleAt(std::uint32_t i) const;
    // A number that differs after any change of the records (wraps; compare for equality).
    std::uint32_t changeCount() const { return header_->changes.load(std::memory_order_acquire); }
    // The counter's word itself, for a reader that blocks until it moves.
    const std::atomic<std::uint32_t>* changesWord() const { return &header_->changes; }

    // Reader side, from any process. Bounded: Busy (false) when no consistent view could be
    // taken, as when the writer died inside a change.
    enum class Lookup { Found, Missing, Busy };

    // One record by handle, in constant time (one probe of the index in the usual case):
    // `fn(const RecordReader&)` reads the fields it needs; it may run more than once, and
    // only its last run, on a consistent record, counts when Found is returned.
    template <class Fn>
    Lookup read(std::uint32_t handle, Fn&& fn) const;
    Lookup find(std::uint32_t handle, ConnectionRecord& out) const;

    // The records in enumeration order, each through `fn(index, const RecordReader&)`, when
    // there are at most `limit`; `count` is their number either way. `fn` may run more than
    // once for an index; the last runs, for indexes below `count`, make one consistent view.
    template <class Fn>
    bool enumerate(std::uint32_t limit, std::uint32_t& count, Fn&& fn) const;
    bool snapshot(std::vector<ConnectionRecord>& out) const;

private:
    // Attempts a read may make in all before it gives up, yielding now and then.
    static constexpr int kReadAttempts = 200000;
    static void relax(int attempt) {
        if (attempt % 64 == 63) sched_yield();
    }

    char* base() const { return reinterpret_cast<char*>(header_); }
    std::atomic<std::uint32_t>* order() const {
        return reinterpret_cast<std::atomic<std::uint32_t>*>(base() + orderOffset_);
    }
    std::atomic<std::uint64_t>* index() const {
        return reinterpret_cast<std::atomic<std::uint64_t>*>(base() + indexOffset_);
    }
    TableSlot* slot(std::uint32_t i) const {
        return reinterpret_cast<TableSlot*>(base() + slotsOffset_) + i;
    }
    std::uint32_t home(std::uint32_t handle) const {
        // Fibonacci hashing: handles that follow one another spread over the index.
        return (handle * 2654435769u) & indexMask_;
    }
    // The slot the index names for `handle`, or capacity_ when it names none; `at` is set to
    // its index entry (or the free entry ending the probe).
    std::uint32_t probe(std::uint32_t handle, std::uint32_t& at) const {
        at = home(handle);
        for (std::uint32_t k = 0; k <= indexMask_; ++k, at = (at + 1) & indexMask_) {
            const std::uint64_t e = index()[at].load(std::memory_order_relaxed);
            if (e == 0) break;
            if (static_cast<std::uint32_t>(e >> 32) == handle) {
                const std::uint32_t s = static_cast<std::uint32_t>(e) - 1;
                return s < capacity_ ? s : capacity_;
            }
        }
        return capacity_;
    }
    // One consistent run of `fn` over a slot, within the attempts left.
    template <class Fn>
    static bool readSlot(const TableSlot& s, int& attempt, Fn&& fn);
    template <class Fn>
    static bool attemptSlot(const TableSlot& s, Fn& fn);
    template <class Fn>
    static bool readSlotRetrying(const TableSlot& s, int& attempt, Fn& fn);
    // One attempt at read(): Busy when it met a writer.
    template <class Fn>
    Lookup attemptRead(std::uint32_t handle, Fn& fn) const;
    template <class Fn>
    Lookup readRetrying(std::uint32_t handle, Fn& fn) const;
    static void writeSlot(TableSlot& s, const ConnectionRecord& r);
    void adopt(TableHeader* h);
    void changed() const;
    // The remap count at the start of a read (odd: a replacement is under way), and whether
    // it still stands after the read's loads (an acquire fence lies before).
    std::uint32_t remapsBefore() const {
        return remaps_ ? remaps_->load(std::memory_order_acquire) : 0;
    }
    bool sameMapping(std::uint32_t before) const {
        return !remaps_ || remaps_->load(std::memory_order_relaxed) == before;
    }
    long positionOf(std::uint32_t slotNumber) const;

    TableHeader* header_ = nullptr;
    // The layout, checked once by create() or attach().
    std::uint32_t capacity_ = 0;
    std::uint32_t indexMask_ = 0;
    std::uint32_t orderOffset_ = 0;
    std::uint32_t indexOffset_ = 0;
    std::uint32_t slotsOffset_ = 0;
    const std::atomic<std::uint32_t>* remaps_ = nullptr;
};

template <class Fn>
[[gnu::always_inline]] inline bool ConnectionTable::attemptSlot(const TableSlot& s, Fn& fn) {
    const std::uint32_t s1 = s.seq.load(std::memory_order_acquire);
    if (s1 & 1) return false;
    fn(RecordReader(s.words));
    std::atomic_thread_fence(std::memory_order_acquire);
    return s.seq.load(std::memory_order_relaxed) == s1;
}

template <class Fn>
bool ConnectionTable::readSlot(const TableSlot& s, int& attempt, Fn&& fn) {
    if (attemptSlot(s, fn)) return true;
    return readSlotRetrying(s, attempt, fn);
}

template <class Fn>
[[gnu::noinline]] bool ConnectionTable::readSlotRetrying(const TableSlot& s, int& attempt, Fn& fn) {
    for (; attempt < kReadAttempts; ++attempt) {
        relax(attempt);
        if (attemptSlot(s, fn)) return true;
    }
    return false;
}

template <class Fn>
[[gnu::always_inline]] inline ConnectionTable::Lookup ConnectionTable::attemptRead(
    std::uint32_t handle, Fn& fn) const {
    const std::uint32_t m1 = remapsBefore();
    if (m1 & 1) return Lookup::Missing;
    const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
    if (s1 & 1) return Lookup::Busy;
    std::uint32_t at = 0;
    const std::uint32_t found = probe(handle, at);
    Lookup got = Lookup::Missing;
    if (found < capacity_) {
        // A consistent read that carries the handle is the record, whatever changed around
        // it meanwhile: a slot holds one handle at a time.
        const TableSlot& s = *slot(found);
        const std::uint32_t q = s.seq.load(std::memory_order_acquire);
        const RecordReader r(s.words);
        if ((q & 1) == 0 && r.handle() == handle) {
            fn(r);
            std::atomic_thread_fence(std::memory_order_acquire);
            got = s.seq.load(std::memory_order_relaxed) == q ? Lookup::Found : Lookup::Busy;
        } else {
            got = Lookup::Busy;
        }
    } else {
        std::atomic_thread_fence(std::memory_order_acquire);
        if (header_->tableSeq.load(std::memory_order_relaxed) != s1) got = Lookup::Busy;
    }
    return sameMapping(m1) ? got : Lookup::Missing;
}

template <class Fn>
ConnectionTable::Lookup ConnectionTable::read(std::uint32_t handle, Fn&& fn) const {
    // The usual case in one attempt inline; the loop, when a writer is in the way, apart.
    const Lookup got = attemptRead(handle, fn);
    return got != Lookup::Busy ? got : readRetrying(handle, fn);
}

template <class Fn>
[[gnu::noinline]] ConnectionTable::Lookup ConnectionTable::readRetrying(std::uint32_t handle,
                                                                        Fn& fn) const {
    for (int attempt = 1; attempt < kReadAttempts; ++attempt) {
        relax(attempt);
        const Lookup got = attemptRead(handle, fn);
        if (got != Lookup::Busy) return got;
    }
    return Lookup::Busy;
}

template <class Fn>
bool ConnectionTable::enumerate(std::uint32_t limit, std::uint32_t& count, Fn&& fn) const {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
        const std::uint32_t m1 = remapsBefore();
        const std::uint32_t s1 = header_->tableSeq.load(std::memory_order_acquire);
        if (m1 & 1) {
            count = 0;
            return true;
        }
        if (s1 & 1) {
            relax(attempt);
            continue;
        }
        std::uint32_t n = header_->count.load(std::memory_order_relaxed);
        if (n > capacity_) n = capacity_;
        bool ok = true;
        for (std::uint32_t i = 0; i < n && n <= limit && ok; ++i) {
            const std::uint32_t s = order()[i].load(std::memory_order_relaxed);
            ok = s < capacity_ &&
                 readSlot(*slot(s), attempt, [&](const RecordReader& r) { fn(i, r); });
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!sameMapping(m1)) {
            count = 0;
            return true;
        }
        if (ok && header_->tableSeq.load(std::memory_order_relaxed) == s1) {
            count = n;
            return true;
        }
        relax(attempt);
    }
    return false;
}

}  // namespace rasman
