// SPDX-License-Identifier: GPL-3.0-or-later
// The connection table in shared memory: the service lays it out in a file of its 0700
// runtime folder and writes it; clients map the file read-only and read it without a round
// trip. The service holds a robust process-shared lock in the header for its whole life, so
// when it dies the kernel marks the lock's word and every reader notices on its next read.
//
// A reader that wants to learn of the next change without asking again and again blocks on
// the table itself (TableView::waitForChange): a futex wait on the change counter, together
// with the owner lock's word (the lock carries the waiters bit, so the kernel wakes a waiter
// when the service dies, and that waiter wakes the others) and a word of the reader's own to
// cut the wait short. The service wakes the counter's waiters once a turn when it changed,
// and every waiter when it retires the table. Every wait is bounded by its caller's timeout.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rasman/ConnectionTable.h"

namespace rasman {

// How a reader tells that the service that writes a table is still alive.
enum LivenessMode : std::uint32_t {
    kLivenessOwnerLock = 1,  // the owner lock's futex word still names the owner thread
    kLivenessPid = 2,        // the owner pid still exists (a system call per read)
};

// Bits the kernel keeps in a robust futex word.
inline constexpr std::uint32_t kFutexOwnerDied = 0x40000000u;
inline constexpr std::uint32_t kFutexTidMask = 0x3FFFFFFFu;

// What a reader needs of a mapped table, as plain values: a client can hand it to threads
// that take no lock (see MappedTable for why its memory stays readable).
struct TableView {
    ConnectionTable table;
    const std::atomic<std::uint32_t>* ownerWord = nullptr;  // null in the pid mode

    // True while the service that writes the table lives; no system call in the usual mode.
    bool ownerAlive() const {
        if (!table.valid()) return false;
        const TableHeader& h = table.header();
        if (h.alive.load(std::memory_order_acquire) != 1) return false;
        if (ownerWord) {
            const std::uint32_t word = ownerWord->load(std::memory_order_acquire);
            return (word & kFutexOwnerDied) == 0 && (word & kFutexTidMask) == h.ownerTid;
        }
        return pidAlive(h.ownerPid);
    }
    static bool pidAlive(std::uint32_t pid);

    enum class Wait { Changed, Ended, Cancelled, TimedOut };
    // Blocks until the change counter is not `seen` (Changed), the writer is gone (Ended), the
    // word `cancel` of this process is not `cancelSeen` (Cancelled), or `timeoutMs` has passed.
    // Where the kernel cannot wait on several words, or no owner lock tells of the writer's
    // end, the writer is looked at again every second.
    Wait waitForChange(std::uint32_t seen, const std::atomic<std::uint32_t>* cancel,
                       std::uint32_t cancelSeen, std::int64_t timeoutMs) const;
    // Wakes every thread of any process that waits on this table (a reader that found the
    // writer dead passes the word on).
    void wakeWaiters() const;
    bool operator==(const TableView&) const = default;
};

// Wakes every thread of this process blocked on `word` (a cancel word of waitForChange).
void wakeWordWaiters(const std::atomic<std::uint32_t>* word);
// Blocks while the word of this process is `seen`, for at most `timeoutMs`.
void waitWord(const std::atomic<std::uint32_t>* word, std::uint32_t seen, std::int64_t timeoutMs);
static_assert(std::is_trivially_copyable_v<TableView>);

// The writer's side: one per service.
class PublishedTable {
public:
    PublishedTable() = default;
    ~PublishedTable();
    PublishedTable(const PublishedTable&) = delete;
    PublishedTable& operator=(const PublishedTable&) = delete;

    // Lays out an empty table, takes the owner lock and moves the file into place at `path`.
    // The file's blocks are allocated first, so a full disk is an error here (error() is then
    // ENOSPC) and never a SIGBUS later; the temporary file is removed on every failure.
    bool create(const std::string& path, std::uint32_t capacity);
    // The errno of the last create() that failed.
    int error() const { return error_; }
    // Removes the temporary files (`path`.XXXXXX) that a service killed while it laid out its
    // table left behind. Only for the holder of the runtime folder's lock.
    static void removeLeftovers(const std::string& path);
    ConnectionTable table() const { return table_; }
    const std::string& path() const { return path_; }
    // Wakes the readers waiting for a change when the table changed since the last call; one
    // system call then, none otherwise.
    void wakeReaders();
    // Marks the table as given up, wakes every reader waiting on it and removes its file (when
    // it is still this one's).
    void retire();

private:
    std::string path_;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    ino_t inode_ = 0;
    int error_ = 0;
    ConnectionTable table_;
    std::uint32_t woken_ = 0;  // the change count the readers were last woken for
};

// The reader's side: a read-only mapping of a table published by the service `ownerPid`.
// The mapping keeps one address range for its whole life: close() lays zero pages over it
// (a table there reads as given up) and open() maps the next table into it, so a thread that
// still reads through an older view never touches unmapped memory. Only the destructor
// unmaps, when no reader may be left.
class MappedTable {
public:
    MappedTable() = default;
    ~MappedTable();
    MappedTable(const MappedTable&) = delete;
    MappedTable& operator=(const MappedTable&) = delete;

    // False (nothing mapped) unless the file is this user's alone and holds a table of
    // `ownerPid`.
    bool open(const std::string& path, std::uint32_t ownerPid);
    void close();
    bool isOpen() const { return view_.table.valid(); }
    bool ownerAlive() const { return view_.ownerAlive(); }
    const ConnectionTable& table() const { return view_.table; }
    const TableView& view() const { return view_; }

private:
    struct Range {
        void* start = nullptr;
        std::size_t size = 0;
    };
    // Lays `map()`'s mapping over the range with the remap count odd meanwhile; what it
    // returns.
    template <class Map>
    void* remap(Map&& map);
    // Makes `range_` at least `size` bytes (a new range when the current one is smaller; the
    // old one stays reserved for readers that may still be in it).
    bool reserve(std::size_t size);

    Range range_;
    std::vector<Range> outgrown_;
    bool mapped_ = false;  // a file lies over the range
    TableView view_;
    // Steps on around every replacement of the range's memory (see ConnectionTable::
    // watchRemaps); readers of older views keep a pointer to it.
    std::atomic<std::uint32_t> remaps_{0};
};

}  // namespace rasman
