// SPDX-License-Identifier: GPL-3.0-or-later
// The real pppd on our line against a second real pppd on the other end, two pseudo-terminals
// joined by a relay, in a network namespace of the test's own. Only where the kernel has PPP
// (/dev/ppp), pppd is installed, and the test runs as root (for the namespace and for options
// such as noauth that pppd keeps from other users); skipped elsewhere, saying why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "platform/modem/PppLink.h"
#include "platform/modem/SerialPort.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;

namespace {

constexpr const char* kPppd = "/usr/sbin/pppd";

// Returns the master descriptor, which the caller must close, and puts the path of its slave end
// in `slave`. The path is copied into the string at once because ptsname returns a static buffer
// that the next call overwrites, and the test opens two pairs in a row.
int openMaster(std::string& slave) {
    const int m = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ::grantpt(m);
    ::unlockpt(m);
    slave = ::ptsname(m);
    return m;
}

TEST(RealPppdTest, TwoRealPppdsBringTheLinkUpOverAPtyPair) {
    if (::access("/dev/ppp", F_OK) != 0) {
        GTEST_SKIP() << "this kernel has no PPP (/dev/ppp is missing), so the real pppd cannot "
                        "bring a link up here; the PPP stand-in tests cover the link";
    }
    if (::access(kPppd, X_OK) != 0) GTEST_SKIP() << "pppd is not installed (Debian's package ppp)";
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a network namespace of its own";
    // Comes after the other checks because it changes the calling thread itself, and before the
    // relay thread and both pppds start, since they inherit the namespace and ppp interfaces must
    // appear there, not on the host.
    if (::unshare(CLONE_NEWNET) != 0) GTEST_SKIP() << "no network namespace could be made";

    std::string ourSlave, peerSlave;
    const int ours = openMaster(ourSlave), peer = openMaster(peerSlave);
    std::atomic<bool> stop{false};
    std::thread relay([&] {
        char buf[4096];
        while (!stop) {
            pollfd p[2] = {{ours, POLLIN, 0}, {peer, POLLIN, 0}};
            // The 50 ms limit lets the loop see `stop` on a silent line; without it the join below
            // could wait forever.
            if (::poll(p, 2, 50) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if (!(p[i].revents & POLLIN)) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                // With two entries, 1 - i is the other end: bytes read from `ours` (0) go to
                // `peer` (1), and the reverse.
                if (n > 0) (void)!::write(p[1 - i].fd, buf, static_cast<std::size_t>(n));
            }
        }
    });

    ChildProcess peerPppd(
        Command{.argv = {kPppd, peerSlave, "115200", "nodetach", "local", "noauth",
                         "192.0.2.1:192.0.2.2", "ms-dns", "192.0.2.53", "nodefaultroute", "noccp"},
                .input = "",
                .out = Output::inherit(),
                .err = Output::inherit()});

    modem::SerialPort port;
    ASSERT_FALSE(port.open(ourSlave, {115200, false, ""}));
    modem::PppSettings settings;
    settings.program = kPppd;
    settings.hardwareFlow = false;
    settings.options = {"local", "noauth", "nodefaultroute", "noccp"};
    modem::PppLink link;
    std::string password = "s3cret";
    ASSERT_FALSE(link.start(port.fd(), "alice", password, settings, modem::monotonicMs()));
    modem::EventSet events;
    const bool up = driveUntil(
        events.fd(), [&] { return link.deadline(); },
        [&](std::int64_t now) {
            for (int fd : link.descriptors()) link.readable(fd, now);
            link.advance(now);
            std::vector<std::pair<int, std::uint32_t>> w;
            for (int fd : link.descriptors()) w.emplace_back(fd, EPOLLIN);
            // Registered anew after each step, as the link's descriptors can change while it
            // advances.
            events.assign(w);
        },
        [&] { return link.log().stage() == modem::PppLog::Stage::Projected || link.ended(); },
        20000);
    EXPECT_TRUE(up);
    // The peer's addresses seen from our end: its remote is our local.
    EXPECT_EQ(link.log().projection().local, "192.0.2.2") << link.log().lastLine();
    EXPECT_EQ(link.log().projection().remote, "192.0.2.1");
    EXPECT_EQ(link.log().projection().dns1, "192.0.2.53");
    link.stop(modem::monotonicMs());
    driveUntil(
        events.fd(), [&] { return link.deadline(); },
        [&](std::int64_t now) {
            for (int fd : link.descriptors()) link.readable(fd, now);
            link.advance(now);
        },
        [&] { return link.ended(); }, 5000);
    EXPECT_FALSE(modem::pppEndFailure(link.waitStatus(), true, link.log()));
    peerPppd.stop();
    // The relay uses both masters until it is joined, so they are closed only after that.
    stop = true;
    relay.join();
    ::close(ours);
    ::close(peer);
}

}  // namespace
