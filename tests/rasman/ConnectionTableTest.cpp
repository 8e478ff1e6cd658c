// SPDX-License-Identifier: GPL-3.0-or-later
// The connection table as readers in other processes see it: records in the order they were
// added, never half an update (a writer in another process changes them as fast as it can
// while readers check every record's checksum), bounded reads when the writer died in the
// middle of an update, and a dead writer noticed on the next read.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/PublishedTable.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasman;
using namespace std::chrono_literals;

namespace {

// The letters of both names follow the state: 7 fills them with h and H, 8 with i and I, and after
// 26 states they repeat. seal() comes last, because the readers compare the stored checksum with
// one computed from the record they copied.
ConnectionRecord recordOf(std::uint32_t handle, std::uint32_t state) {
    ConnectionRecord r;
    r.handle = handle;
    r.state = state;
    r.serial = handle;
    // Every byte of the texts changes with the state, so a torn copy cannot pass the checksum.
    std::memset(r.entryName, 'a' + int(state % 26), sizeof r.entryName - 1);
    std::memset(r.deviceName, 'A' + int(state % 26), sizeof r.deviceName - 1);
    // The remainder keeps the last part of the address below 250, so handle 300 gives 192.0.2.50.
    std::snprintf(r.ipAddress, sizeof r.ipAddress, "192.0.2.%u", handle % 250);
    r.seal();
    return r;
}

// Memory shared with a forked child, as the service's file mapping is.
class SharedBlock {
public:
    // MAP_SHARED is what lets a forked child and its parent see each other's writes; with a
    // private mapping each would go on with its own copy.
    explicit SharedBlock(std::size_t n) : size_(n) {
        mem_ = ::mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    }
    ~SharedBlock() { ::munmap(mem_, size_); }
    void* get() const { return mem_; }
    std::size_t size() const { return size_; }

private:
    void* mem_;
    std::size_t size_;
};

TEST(ConnectionTable, KeepsTheOrderOfInsertionAcrossRemovals) {
    SharedBlock block(ConnectionTable::bytesFor(4));
    ConnectionTable t = ConnectionTable::create(block.get(), 4, 1);
    for (std::uint32_t h : {10u, 20u, 30u, 40u}) EXPECT_TRUE(t.insert(recordOf(h, 0)));
    EXPECT_FALSE(t.insert(recordOf(50, 0))) << "full";
    EXPECT_TRUE(t.remove(20));
    EXPECT_FALSE(t.remove(20));
    // A place is free again since 20 was removed, so this refusal and the next come from the
    // handle and not from a full table.
    EXPECT_FALSE(t.insert(recordOf(10, 0))) << "a handle is there once";
    EXPECT_FALSE(t.insert(recordOf(0, 0))) << "0 is no handle";
    EXPECT_TRUE(t.insert(recordOf(50, 0)));
    EXPECT_TRUE(t.update(recordOf(30, 7)));
    EXPECT_FALSE(t.update(recordOf(99, 7)));

    const ConnectionTable reader = ConnectionTable::attach(block.get(), block.size());
    ASSERT_TRUE(reader.valid());
    std::vector<ConnectionRecord> all;
    ASSERT_TRUE(reader.snapshot(all));
    std::vector<std::uint32_t> handles;
    for (const auto& r : all) handles.push_back(r.handle);
    // 50 comes last although a place in the middle had come free, and the update of 30 did not
    // move it.
    EXPECT_EQ(handles, (std::vector<std::uint32_t>{10, 30, 40, 50}));
    ConnectionRecord r;
    ASSERT_EQ(reader.find(30, r), ConnectionTable::Lookup::Found);
    EXPECT_EQ(r.state, 7u);
    EXPECT_EQ(reader.find(20, r), ConnectionTable::Lookup::Missing);
}

TEST(ConnectionTable, AttachRefusesWhatIsNotATable) {
    // Large enough for a table of eight, so the refusal comes from the content and not from the
    // size.
    std::vector<unsigned char> junk(ConnectionTable::bytesFor(8), 0x5A);
    EXPECT_FALSE(ConnectionTable::attach(junk.data(), junk.size()).valid());
    SharedBlock block(ConnectionTable::bytesFor(8));
    ConnectionTable::create(block.get(), 8, 1);
    EXPECT_FALSE(ConnectionTable::attach(block.get(), block.size() - 1).valid()) << "cut short";
    EXPECT_TRUE(ConnectionTable::attach(block.get(), block.size()).valid());
}

TEST(ConnectionTable, ReadersInAnotherProcessNeverSeeATornRecord) {
    constexpr std::uint32_t kCapacity = 64;
    SharedBlock block(ConnectionTable::bytesFor(kCapacity));
    ConnectionTable::create(block.get(), kCapacity, 1);
    // The flag needs shared memory: an ordinary variable would be copied by fork(), and the
    // readers would never see the child set it. It is constructed before the fork so that both
    // sides start from the same object.
    auto* done = static_cast<std::atomic<int>*>(::mmap(nullptr, sizeof(std::atomic<int>),
                                                       PROT_READ | PROT_WRITE,
                                                       MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    new (done) std::atomic<int>(0);

    // Forked before the reader threads start, because the child gets only the thread that calls
    // fork(), and a lock held by another thread would stay locked there.
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // As fast as it can for a while: states move up, records come and go.
        ConnectionTable t = ConnectionTable::attach(block.get(), block.size());
        std::uint32_t next = 1, state = 0;
        const auto end = std::chrono::steady_clock::now() + 700ms;
        while (std::chrono::steady_clock::now() < end) {
            for (int k = 0; k < 64; ++k) {
                ++state;
                // Adds a record while fewer than half the places are taken and at every 97th state
                // besides, while every 89th removes one. The table is empty only in the first
                // round, which adds a record here, so the remainders by writerCount() below do not
                // divide by zero.
                if (t.writerCount() < kCapacity / 2 || state % 97 == 0)
                    t.insert(recordOf(next++, state));
                if (state % 89 == 0) t.remove(t.writerHandleAt(state % t.writerCount()));
                const std::uint32_t h = t.writerHandleAt(state % t.writerCount());
                t.update(recordOf(h, state));
            }
        }
        // Ends the loops of the readers. The child then leaves by _exit(), so it neither goes on
        // with the tests nor flushes output buffers it copied from the parent.
        done->store(1);
        ::_exit(0);
    }

    const ConnectionTable reader = ConnectionTable::attach(block.get(), block.size());
    std::atomic<long> reads{0}, torn{0}, backwards{0};
    auto readLoop = [&](bool snapshots) {
        // Each thread keeps the last state it saw of each handle. The writer's state only grows
        // and next never gives a handle twice, so a smaller state than before means that an older
        // record was read after a newer one.
        std::map<std::uint32_t, std::uint32_t> lastState;
        std::vector<ConnectionRecord> all;
        while (done->load() == 0) {
            if (snapshots) {
                // A snapshot that could not be had is tried again and is not an error here; the
                // count of reads at the end shows whether too few succeeded.
                if (!reader.snapshot(all)) continue;
            } else {
                all.resize(1);
                const std::uint32_t h = 1 + std::uint32_t(reads.load() % 400);
                if (reader.find(h, all[0]) != ConnectionTable::Lookup::Found) continue;
            }
            for (const auto& r : all) {
                ++reads;
                if (r.checksum != r.computeChecksum()) ++torn;
                auto [it, fresh] = lastState.emplace(r.handle, r.state);
                if (!fresh) {
                    if (r.state < it->second) ++backwards;
                    it->second = r.state;
                }
            }
        }
    };
    const auto start = std::chrono::steady_clock::now();
    std::thread a(readLoop, true), b(readLoop, false), c(readLoop, true);
    a.join();
    b.join();
    c.join();
    int status = 0;
    ::waitpid(writer, &status, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // Without enough reads the two zeros below would prove little.
    EXPECT_GT(reads.load(), 10000) << "the readers were starved";
    EXPECT_EQ(torn.load(), 0) << "a reader saw half an update";
    EXPECT_EQ(backwards.load(), 0) << "a reader saw states out of order";
    ::munmap(done, sizeof *done);
}

TEST(ConnectionTable, AWriterThatDiedMidUpdateDoesNotHangReaders) {
    // Where the writer stopped: inside a change of the set of records (the table's counter
    // odd), or inside the update of one record (its slot's counter odd).
    for (const bool inRecord : {false, true}) {
        SCOPED_TRACE(inRecord ? "inside a record's update" : "inside a change of the set");
        SharedBlock block(ConnectionTable::bytesFor(8));
        ConnectionTable t = ConnectionTable::create(block.get(), 8, 1);
        t.insert(recordOf(5, 1));
        if (inRecord) {
            // The slots begin slotsOffset bytes after the start of the block. Adding 1 to a
            // counter that rests on an even number leaves it odd for good, as no writer comes to
            // finish the update.
            auto* slots = reinterpret_cast<TableSlot*>(static_cast<char*>(block.get()) +
                                                       t.header().slotsOffset);
            slots[0].seq.fetch_add(1);  // the only record lies in the first slot
        } else {
            t.header().tableSeq.fetch_add(1);
        }
        ConnectionRecord r;
        std::vector<ConnectionRecord> all;
        const auto start = std::chrono::steady_clock::now();
        // Busy and not Missing: the record is there, and a reader must not take an unfinished
        // update for a record that was removed.
        EXPECT_EQ(t.find(5, r), ConnectionTable::Lookup::Busy);
        EXPECT_FALSE(t.snapshot(all));
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    }
}

class Published : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::string path() const { return dir.file("rasman.table"); }

    // A child that publishes a table with one record, then waits to be killed.
    pid_t publisher() {
        // The pipe makes the parent wait until the table is published, so that a test does not
        // open the file too early.
        int ready[2];
        EXPECT_EQ(::pipe(ready), 0);
        const pid_t pid = ::fork();
        if (pid == 0) {
            PublishedTable table;
            const bool ok = table.create(path(), 16) && table.table().insert(recordOf(77, 3));
            char c = ok ? '1' : '0';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            // The loop does not end, so no destructor runs in the child and the table stays
            // published until the caller kills the process. The caller must also wait for it.
            for (;;) ::pause();
        }
        char c = 0;
        EXPECT_EQ(::read(ready[0], &c, 1), 1);
        EXPECT_EQ(c, '1');
        ::close(ready[0]);
        ::close(ready[1]);
        return pid;
    }
};

TEST_F(Published, AKilledWriterIsNoticedByTheNextRead) {
    const pid_t pid = publisher();
    MappedTable mapped;
    ASSERT_TRUE(mapped.open(path(), static_cast<std::uint32_t>(pid)));
    EXPECT_EQ(mapped.table().header().livenessMode, kLivenessOwnerLock)
        << "readers would need a system call per read";
    EXPECT_TRUE(mapped.ownerAlive());
    ConnectionRecord r;
    ASSERT_EQ(mapped.table().find(77, r), ConnectionTable::Lookup::Found);
    EXPECT_EQ(r.state, 3u);

    // SIGKILL cannot be caught, so the child has no chance to retire its table. The waitpid()
    // makes sure the process is gone before ownerAlive() is asked.
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    ASSERT_EQ(::waitpid(pid, nullptr, 0), pid);
    EXPECT_FALSE(mapped.ownerAlive());
}

TEST_F(Published, OnlyTheWritersOwnPrivateFileIsMapped) {
    const pid_t pid = publisher();
    struct stat st {};
    ASSERT_EQ(::stat(path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    MappedTable mapped;
    EXPECT_FALSE(mapped.open(path(), static_cast<std::uint32_t>(pid + 1))) << "another writer's";
    ::chmod(path().c_str(), 0644);
    EXPECT_FALSE(mapped.open(path(), static_cast<std::uint32_t>(pid))) << "readable by others";
    ::chmod(path().c_str(), 0600);
    // Opens with the mode put back, so it was the mode alone that made the call before fail.
    EXPECT_TRUE(mapped.open(path(), static_cast<std::uint32_t>(pid)));
    // Read-only: a reader cannot change what other readers see.
    const void* header = &mapped.table().header();
    // The kernel refuses write access to a shared mapping whose file was opened for reading only.
    EXPECT_EQ(::mprotect(const_cast<void*>(header), 4096, PROT_READ | PROT_WRITE), -1);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(Published, AViewTakenBeforeTheMappingClosesStaysReadable) {
    // A reader in another thread may still hold the view it took when the mapping is closed
    // or opened again: it must read zeros or a table there, never fault.
    const pid_t pid = publisher();
    MappedTable mapped;
    ASSERT_TRUE(mapped.open(path(), static_cast<std::uint32_t>(pid)));
    const TableView view = mapped.view();
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    std::thread reader([&] {
        ConnectionRecord r;
        while (!stop.load()) {
            // Asked before the lookup: the mapping may close between the two calls, and even then
            // a table just seen alive must not make the lookup give Busy.
            const bool alive = view.ownerAlive();
            const auto got = view.table.find(77, r);
            if (got == ConnectionTable::Lookup::Found && (r.state != 3 || r.handle != 77)) ++wrong;
            if (alive && got == ConnectionTable::Lookup::Busy) ++wrong;
            ++reads;
        }
    });
    for (int i = 0; i < 3000; ++i) {
        mapped.close();
        ASSERT_TRUE(mapped.open(path(), static_cast<std::uint32_t>(pid)));
        // The view holds addresses, so it stays usable only if each opening maps the table at the
        // same place.
        EXPECT_EQ(&mapped.table().header(), &view.table.header()) << "the same range again";
    }
    mapped.close();
    // Waits for a hundred more lookups, so that reading the closed range is surely tried.
    const long closedAt = reads.load();
    while (reads.load() < closedAt + 100) std::this_thread::yield();
    stop = true;
    reader.join();
    EXPECT_FALSE(view.ownerAlive()) << "zero pages read as a table given up";
    EXPECT_EQ(wrong.load(), 0);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST_F(Published, ARetiredTableReadsAsDead) {
    PublishedTable table;
    ASSERT_TRUE(table.create(path(), 4));
    MappedTable mapped;
    ASSERT_TRUE(mapped.open(path(), static_cast<std::uint32_t>(::getpid())));
    EXPECT_TRUE(mapped.ownerAlive());
    table.retire();
    // The reader does not open the table again: the mapping it already has must show the end.
    EXPECT_FALSE(mapped.ownerAlive());
    struct stat st {};
    EXPECT_NE(::stat(path().c_str(), &st), 0) << "the file is removed";
}

}  // namespace
