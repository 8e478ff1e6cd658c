// SPDX-License-Identifier: GPL-3.0-or-later
// The client functions' line to telvane-rasman: one socket per process, opened on first use,
// starting the service (detached, so it outlives this process) when none answers. Every
// request waits a bounded time for its reply. Reads of the connections come from the table
// the service publishes in shared memory, without a round trip, while its writer lives.
//
// Those reads take no lock: whoever holds the mutex publishes what they check (the mapped
// table and where the system root variable stood) under a sequence counter, and a reader
// that finds the line changed or the writer dead, or that cannot take a consistent view,
// goes the locked way, which reconnects, answers 711 for a dead service or asks the service.
//
// Nothing is used in a runtime folder or system root that another user could have planted
// or can change (see win32::checkedRuntimeDir); a refusal, or the sentence a service that
// could not start wrote back on its start-up pipe, is left in win32::failureDetail() beside
// the 711 the call returns.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rasman/Protocol.h"
#include "platform/rasman/PublishedTable.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/Win32Types.h"

namespace rasapi {

class ServiceClient {
public:
    static ServiceClient& instance() {
        if (ServiceClient* c = current_.load(std::memory_order_acquire)) return *c;
        return create();
    }

    // 0 with the reply, or 711 when the service cannot be started or reached, or broke off.
    // A broken line is dropped; the next call starts over (and starts a new service).
    // `request` is encoded into buffers that are wiped afterwards (a Dial holds a password).
    DWORD call(const rasman::wire::Request& request, rasman::wire::Reply& reply);

    // The fields of one connection that `fn(const rasman::RecordReader&)` reads: 6 for a
    // handle the service does not hold, 711, or else what `fn` returns (a DWORD; 0 when it
    // returns nothing). `fn` may run more than once, on records that a later check throws
    // away, so it should write only what its last run may overwrite; the caller's structure is
    // fine. Its results hold when the call returns 0 or fn's own answer.
    template <class Fn>
    DWORD readConnection(HRASCONN handle, Fn&& fn);
    // Every connection in enumeration order, each through `fn(index, reader)`, when there are
    // at most `limit`; `count` is their number either way. 0 or 711. `fn` may run more than
    // once for an index.
    template <class Fn>
    DWORD readConnections(std::uint32_t limit, std::uint32_t& count, Fn&& fn);

    // The same reads as whole records, under the lock.
    DWORD readRecord(HRASCONN handle, rasman::ConnectionRecord& out);
    DWORD readAll(std::vector<rasman::ConnectionRecord>& out);
    // The published table's change counter, one read of shared memory: 0, 711, or 120 when no
    // table is mapped (every read is then a round trip, and there is no counter to read).
    DWORD readChangeCount(std::uint32_t& out);

    // What waitForChange learnt.
    enum class Wake {
        Changed,      // the counter moved; its new value is in `count`
        Ended,        // the service that wrote the table ended (the line is left as it is)
        LineChanged,  // the line was dropped or connected anew, or cancelWaits() was called
        TimedOut,     // nothing within `timeoutMs`
        NoTable,      // no live table to wait on, and the line did not change for `idleMs`
    };
    // Blocks, without the lock and without connecting, on the table the line stands on now;
    // where it stands on none, on the line itself for up to `idleMs`. Bounded either way.
    // `epoch` is waitEpoch() as the caller took it before it last looked at its own state:
    // a cancelWaits() since then returns at once.
    // A line that stands on the table of a service that has ended already is an end at once,
    // unless `endKnown` (the caller was told of it and waits for the line to be dropped).
    Wake waitForChange(std::uint32_t& count, std::int64_t timeoutMs, std::int64_t idleMs,
                       std::uint32_t epoch, bool endKnown = false);
    std::uint32_t waitEpoch() const { return waitEpoch_.load(std::memory_order_acquire); }
    // Cuts short every waitForChange of this process.
    void cancelWaits();
    // The line stands on a table whose service lives.
    bool hasLiveTable();

    // Forgets the line without a word to the service (a test ends it this way).
    void disconnect();

private:
    ServiceClient() = default;
    template <class Fn>
    static DWORD runOn(Fn& fn, const rasman::RecordReader& r) {
        if constexpr (std::is_void_v<decltype(fn(r))>) {
            fn(r);
            return ERROR_SUCCESS;
        } else {
            return fn(r);
        }
    }
    static ServiceClient& create();
    static inline std::atomic<ServiceClient*> current_{nullptr};
    // The reads under the lock, when a read without it cannot be trusted.
    template <class Fn>
    DWORD readConnectionLocked(HRASCONN handle, Fn& fn);
    template <class Fn>
    DWORD readConnectionsLocked(std::uint32_t limit, std::uint32_t& count, Fn& fn);
    DWORD callLocked(const rasman::wire::Request& request, rasman::wire::Reply& reply);
    // The published table, when it is mapped and its writer alive; drops the line when the
    // writer has died (the caller then answers 711).
    const rasman::ConnectionTable* liveTable(bool& died);
    // Connects when needed and publishes what the line then stands on.
    bool ensureConnected();
    bool connectLine();
    // True while the line belongs to this process and to the root named now.
    bool lineCurrent();
    int connectOnce(const std::string& runtimeDir) const;
    // Starts the service and waits until it listens or says why it cannot (the sentence
    // then goes to win32::failureDetail()).
    bool startService() const;
    bool exchange(const std::vector<std::uint8_t>& frame, rasman::wire::Reply& reply);
    void drop();

    // Tells without a scan of the environment that TELVANE_SYSTEM_ROOT has not changed (a
    // status read costs less than getenv): it remembers where the variable stood in
    // `environ`, and anything that moved there sends the caller back to getenv.
    class RootWatch {
    public:
        // True when the variable is still the entry remembered (or still absent).
        [[gnu::always_inline]] bool unchanged() const {
            char** env = environ;
            if (env == nullptr || env != env_) return false;
            // setenv never rewrites an entry in place: the same entry is the same value.
            if (at_ >= 0) return env[at_] == entry_;
            // Absent, and nothing added since: unsetenv only moves entries down within the
            // array, and an addition lands at its end.
            return env[count_] == nullptr && (count_ == 0 || env[count_ - 1] == last_);
        }
        void remember();
        bool operator==(const RootWatch&) const = default;

    private:
        char** env_ = nullptr;
        long at_ = -1;  // the variable's index, or -1 when absent
        const char* entry_ = nullptr;
        std::size_t count_ = 0;
        const char* last_ = nullptr;
    };

    // What a read without the lock checks before it trusts the table.
    struct FastView {
        rasman::TableView table;  // invalid: no reads without the lock
        RootWatch watch;
        bool operator==(const FastView&) const = default;
    };
    static_assert(std::is_trivially_copyable_v<FastView>);

    // A FastView published under a sequence counter: the holder of mutex_ stores it, any
    // thread copies it and learns afterwards whether it was changed meanwhile.
    class PublishedView {
    public:
        // False while it is being changed.
        [[gnu::always_inline]] bool load(FastView& out, std::uint64_t& seq) const {
            seq = seq_.load(std::memory_order_acquire);
            if (seq & 1) return false;
            auto* to = reinterpret_cast<unsigned char*>(&out);
            for (std::size_t i = 0; i < kWords; ++i) {
                const std::uint64_t w = words_[i].load(std::memory_order_relaxed);
                std::memcpy(to + 8 * i, &w, 8);
            }
            std::atomic_thread_fence(std::memory_order_acquire);
            return seq_.load(std::memory_order_relaxed) == seq;
        }
        // The counter now: odd while a store is under way.
        std::uint64_t current() const { return seq_.load(std::memory_order_acquire); }
        // True when nothing was stored since load() gave `seq`.
        bool unchanged(std::uint64_t seq) const {
            std::atomic_thread_fence(std::memory_order_acquire);
            return seq_.load(std::memory_order_relaxed) == seq;
        }
        void store(const FastView& v);

    private:
        static constexpr std::size_t kWords = sizeof(FastView) / 8;
        static_assert(sizeof(FastView) % 8 == 0);
        std::atomic<std::uint64_t> seq_{0};
        std::atomic<std::uint64_t> words_[kWords] = {};
    };

    // The view this thread last copied from published_, and the counter it was copied at: a
    // read copies it again only when the counter moved.
    struct CachedView {
        std::uint64_t seq = 1;  // odd: never one of a published view
        FastView view;
    };
    static thread_local CachedView cached_;

    // The view to read through without the lock, when the line is current and the writer
    // alive (the fork handler withdraws it in a child); `seq` tells published_.unchanged()
    // afterwards whether it was withdrawn meanwhile.
    [[gnu::always_inline]] const FastView* fastView(std::uint64_t& seq) const {
        seq = published_.current();
        CachedView& c = cached_;
        if (seq != c.seq) {
            std::uint64_t at = 0;
            const bool copied = published_.load(c.view, at) && at == seq;
            c.seq = copied ? seq : 1;
            if (!copied) return nullptr;
        }
        const FastView& v = c.view;
        if (!v.watch.unchanged() || !v.table.ownerAlive()) {
            return nullptr;
        }
        return &v;
    }
    // Publishes what the line stands on now, or withdraws it when there is no table.
    void publish();

    std::mutex mutex_;
    int fd_ = -1;
    std::string root_;  // the system root fd_ belongs to; another root has its own service
    RootWatch rootWatch_;
    std::vector<std::uint8_t> in_;
    rasman::MappedTable mapped_;
    PublishedView published_;
    FastView shown_;  // what published_ holds, for the holder of mutex_
    // Steps on whenever the waits must look again: the line was dropped, or cancelWaits().
    std::atomic<std::uint32_t> waitEpoch_{0};

    friend void withdrawAfterFork();
};

inline thread_local ServiceClient::CachedView ServiceClient::cached_;

template <class Fn>
DWORD ServiceClient::readConnection(HRASCONN handle, Fn&& fn) {
    if (!win32::failureDetail().empty()) win32::clearFailureDetail();
    std::uint64_t seq = 0;
    if (const FastView* v = fastView(seq)) {
        DWORD result = ERROR_SUCCESS;
        // A copy the compiler can keep in registers, whatever the callback stores.
        const rasman::ConnectionTable table = v->table.table;
        const auto got =
            table.read(handle, [&](const rasman::RecordReader& r) { result = runOn(fn, r); });
        // A view withdrawn meanwhile may have read another table or none: ask again below.
        if (got != rasman::ConnectionTable::Lookup::Busy && published_.unchanged(seq)) {
            return got == rasman::ConnectionTable::Lookup::Found ? result : ERROR_INVALID_HANDLE;
        }
    }
    return readConnectionLocked(handle, fn);
}

template <class Fn>
[[gnu::noinline]] DWORD ServiceClient::readConnectionLocked(HRASCONN handle, Fn& fn) {
    rasman::ConnectionRecord r;
    if (const DWORD got = readRecord(handle, r)) return got;
    const rasman::RecordCopy copy(r);
    return runOn(fn, copy.reader());
}

template <class Fn>
DWORD ServiceClient::readConnections(std::uint32_t limit, std::uint32_t& count, Fn&& fn) {
    if (!win32::failureDetail().empty()) win32::clearFailureDetail();
    std::uint64_t seq = 0;
    if (const FastView* v = fastView(seq)) {
        const rasman::ConnectionTable table = v->table.table;
        if (table.enumerate(limit, count, fn) && published_.unchanged(seq)) return ERROR_SUCCESS;
    }
    return readConnectionsLocked(limit, count, fn);
}

template <class Fn>
[[gnu::noinline]] DWORD ServiceClient::readConnectionsLocked(std::uint32_t limit,
                                                             std::uint32_t& count, Fn& fn) {
    std::vector<rasman::ConnectionRecord> records;
    if (const DWORD got = readAll(records)) return got;
    count = static_cast<std::uint32_t>(records.size());
    if (count > limit) return ERROR_SUCCESS;
    for (std::uint32_t i = 0; i < count; ++i) {
        const rasman::RecordCopy copy(records[i]);
        fn(i, copy.reader());
    }
    return ERROR_SUCCESS;
}

}  // namespace rasapi
