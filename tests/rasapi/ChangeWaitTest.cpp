// SPDX-License-Identifier: GPL-3.0-or-later
// Waiting for a change of the connections instead of asking again and again: a reader blocked
// on the published table is woken by a change and by nothing else, and a reader blocked when
// the service ends (killed, or ending as it should) returns at once, in this process and in
// another; the watch descriptor of RasOpenConnectionWatch turns readable on the same events.
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using rasapi::ServiceClient;
using Wake = ServiceClient::Wake;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough that a return before it is a wake, not the bound.
constexpr std::int64_t kLongWaitMs = 30000;

class ChangeWait : public RasFixture {
protected:
    ChangeWait() : RasFixture(20) {}

    ServiceClient& client() { return ServiceClient::instance(); }
    std::uint32_t count() {
        std::uint32_t n = 0;
        EXPECT_EQ(client().readChangeCount(n), 0u);
        return n;
    }
    // A wait on another thread from the count now, and what it learnt.
    std::future<std::pair<Wake, std::uint32_t>> waitFromNow(std::int64_t ms = kLongWaitMs) {
        std::uint32_t seen = count();
        const std::uint32_t epoch = client().waitEpoch();
        return std::async(std::launch::async, [this, seen, epoch, ms]() mutable {
            const Wake w = client().waitForChange(seen, ms, ms, epoch);
            return std::make_pair(w, seen);
        });
    }
    static bool readable(int fd, int ms) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, ms) == 1;
    }
    // The times the service has gone to sleep or been put aside so far (it has one thread).
    long serviceSwitches() {
        std::ifstream in("/proc/" + std::to_string(root.servicePid()) + "/status");
        long n = 0;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0)
                n += std::stol(line.substr(line.find(':') + 1));
        }
        return n;
    }
    static std::int64_t msSince(Clock::time_point t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
    }
};

TEST_F(ChangeWait, AChangeWakesABlockedReaderAndNothingElseDoes) {
    // Nothing happens: the reader sleeps through its whole bound.
    const auto quietFrom = Clock::now();
    auto quiet = waitFromNow(400);
    EXPECT_EQ(quiet.get().first, Wake::TimedOut);
    EXPECT_GE(msSince(quietFrom), 390);

    // A dial is a change: the reader returns at once with the new count, long before its bound.
    const std::uint32_t before = count();
    auto woken = waitFromNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(woken.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout)
        << "no change yet";
    const auto dialled = Clock::now();
    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    ASSERT_EQ(woken.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    const auto [wake, seen] = woken.get();
    EXPECT_EQ(wake, Wake::Changed);
    EXPECT_NE(seen, before);
    EXPECT_LT(msSince(dialled), kLongWaitMs / 2);

    // Every stage of the call wakes it again, until the call stands; then it sleeps again.
    waitSettled(d.handle);
    auto still = waitFromNow(300);
    EXPECT_EQ(still.get().first, Wake::TimedOut);
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(ChangeWait, AReaderBlockedWhenTheServiceIsKilledReturnsAtOnce) {
    count();
    const pid_t service = root.servicePid();
    ASSERT_GT(service, 0);
    // Two readers of this process: the kernel wakes one, and that one the other.
    auto first = waitFromNow();
    auto second = waitFromNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto killed = Clock::now();
    ASSERT_TRUE(killAndWait(service, SIGKILL));
    ASSERT_EQ(first.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    ASSERT_EQ(second.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(first.get().first, Wake::Ended);
    EXPECT_EQ(second.get().first, Wake::Ended);
    EXPECT_LT(msSince(killed), kLongWaitMs / 2);
    // The line is left as it was: the next read says the service died, the one after starts
    // another.
    std::uint32_t n = 0;
    EXPECT_EQ(client().readChangeCount(n), ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_EQ(client().readChangeCount(n), 0u);
}

TEST_F(ChangeWait, AReaderBlockedWhenTheServiceEndsAsItShouldReturnsAtOnce) {
    count();
    auto waiting = waitFromNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    root.stopService();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(waiting.get().first, Wake::Ended);
}

TEST_F(ChangeWait, ACancelOrADroppedLineCutsAWaitShort) {
    auto cancelled = waitFromNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client().cancelWaits();
    ASSERT_EQ(cancelled.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(cancelled.get().first, Wake::LineChanged);

    auto dropped = waitFromNow();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    client().disconnect();
    ASSERT_EQ(dropped.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(dropped.get().first, Wake::LineChanged);
    // With no line at all the wait is on the line, bounded.
    std::uint32_t seen = 0;
    EXPECT_EQ(client().waitForChange(seen, 100, 100, client().waitEpoch()), Wake::NoTable);
}

// With no call, and with a client and a watch on it, the service keeps no tick: it does not
// wake at all while nothing happens; a call that stands costs it nothing either.
TEST_F(ChangeWait, AServiceWithNothingToDoSleeps) {
    int fd = -1;
    ASSERT_EQ(RasOpenConnectionWatch(&fd), 0u);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long before = serviceSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(serviceSwitches() - before, 1) << "no call: woken while nothing happened";

    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    waitSettled(d.handle);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    before = serviceSwitches();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_LE(serviceSwitches() - before, 1) << "a call that stands: woken while nothing happened";
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_EQ(RasCloseConnectionWatch(fd), 0u);
}

// The watch descriptor, in this process and in another: readable on a change and on the
// service's death, quiet while nothing happens.
TEST_F(ChangeWait, TheWatchTurnsReadableOnAChangeAndOnTheServicesEndOnly) {
    int fd = -1;
    ASSERT_EQ(RasOpenConnectionWatch(&fd), 0u);
    ASSERT_GE(fd, 0);
    EXPECT_FALSE(readable(fd, 300)) << "nothing changed";

    ChildProcess other(testTool("telvane_ras_probe"), {"watch", "20000"});
    ASSERT_TRUE(other.waitForOutput("0 ready\n", 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    EXPECT_TRUE(readable(fd, 5000));
    ASSERT_TRUE(other.waitForOutput("woken\n", 5000)) << other.out();
    std::uint64_t n = 0;
    ASSERT_EQ(::read(fd, &n, sizeof n), static_cast<ssize_t>(sizeof n));
    waitSettled(d.handle);
    // The stages have passed (the last one's word may still be on its way); what is left in
    // the descriptor is emptied, and it stays quiet.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    (void)!::read(fd, &n, sizeof n);
    EXPECT_FALSE(readable(fd, 300));

    ChildProcess blocked(testTool("telvane_ras_probe"), {"watch", "20000"});
    ASSERT_TRUE(blocked.waitForOutput("0 ready\n", 5000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto killed = Clock::now();
    ASSERT_TRUE(killAndWait(root.servicePid(), SIGKILL));
    EXPECT_TRUE(readable(fd, 5000));
    ASSERT_TRUE(blocked.waitForOutput("woken\n", 5000)) << "another process learns of it too";
    EXPECT_LT(msSince(killed), 10000);
    EXPECT_EQ(RasCloseConnectionWatch(fd), 0u);
    EXPECT_EQ(RasCloseConnectionWatch(fd), ERROR_INVALID_HANDLE);
}

}  // namespace
