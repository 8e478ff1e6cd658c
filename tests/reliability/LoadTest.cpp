// SPDX-License-Identifier: GPL-3.0-or-later
// The service under load: 32 clients at once, each on its own socket, each making 2,000
// requests against a service that holds 256 connections. Every answer must be the right one,
// no connection may be lost, and the service's memory must come back to where it started.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/Paths.h"
#include "platform/rasman/Protocol.h"
#include "platform/win32/SystemRoot.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/RasFixture.h"

namespace {

using namespace std::chrono_literals;
namespace wire = rasman::wire;

// Together these make 64,000 requests, the figure that the count of finished ones is held to at
// the end.
constexpr int kClients = 32;
constexpr int kRequestsPerClient = 2000;
constexpr int kConnections = 256;
// Covers the request phase only; the wait for the calls to connect has its own 30 seconds.
constexpr auto kTimeLimit = 90s;

// One client's own line to the service, speaking the wire protocol directly.
class Line {
public:
    Line() {
        const std::string path = rasman::socketPath(win32::runtimeDir());
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // An answer that does not come ends the client instead of the suite's patience.
        const timeval wait{10, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd_);
            // Marks the line as not open, and keeps the destructor from closing the same
            // descriptor a second time.
            fd_ = -1;
        }
    }
    ~Line() {
        if (fd_ >= 0) ::close(fd_);
    }
    bool open() const { return fd_ >= 0; }

    // Sends one request and blocks until its reply is whole, so a line has at most one request
    // outstanding and needs no matching of replies to requests. Nothing is returned when sending
    // or receiving fails, the peer closes, the wait runs out or the frame is too long.
    std::optional<wire::Reply> ask(const wire::Request& request) {
        std::vector<std::uint8_t> frame;
        wire::appendFrame(frame, wire::encode(request));
        // A stream socket may take only part of the frame, so the rest is sent from where it
        // stopped. MSG_NOSIGNAL turns a closed peer into an error here; a SIGPIPE would end the
        // whole test program.
        for (std::size_t sent = 0; sent < frame.size();) {
            const ssize_t n = ::send(fd_, frame.data() + sent, frame.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) return std::nullopt;
            sent += static_cast<std::size_t>(n);
        }
        for (;;) {
            // Decoding is tried before reading, since bytes left over from an earlier read may
            // already hold a whole frame.
            const auto f = wire::decodeFrame(in_.data(), in_.size());
            if (f.status == wire::FrameView::Complete) {
                // Decoded before the erase, which moves the bytes that the frame was found in.
                // Only the consumed bytes go; whatever follows them stays for the next call.
                auto reply = wire::decodeReply(f.payload, f.payloadSize);
                in_.erase(in_.begin(), in_.begin() + static_cast<long>(f.consumed));
                return reply;
            }
            if (f.status == wire::FrameView::TooLong) return std::nullopt;
            std::uint8_t buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            // Zero means the service closed the line; a negative result is an error or the ten
            // seconds running out.
            if (n <= 0) return std::nullopt;
            in_.insert(in_.end(), buf, buf + n);
        }
    }

private:
    int fd_ = -1;
    // Bytes received but not yet consumed, kept between calls.
    std::vector<std::uint8_t> in_;
};

// Reads the kernel's figure for the process, in kB; -1 when the status file can't be read or has
// no such line.
long residentKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The label is six characters long; atol skips the blanks after it and stops at the unit,
        // so "VmRSS:   5120 kB" gives 5120.
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    }
    return -1;
}

std::string entryName(int i) {
    char name[32];
    std::snprintf(name, sizeof name, "Load %03d", i);
    return name;
}

struct Held {
    std::uint32_t handle;
    std::string entry;
};

// Every call the service holds, by handle; empty when an answer is wrong.
std::vector<Held> enumerate(Line& line) {
    const auto reply = line.ask(wire::Enum{});
    if (!reply || !std::holds_alternative<wire::EnumReply>(*reply)) return {};
    std::vector<Held> held;
    for (const auto& r : std::get<wire::EnumReply>(*reply).records) {
        // One call that isn't connected empties the whole result, so a size of 256 also says that
        // every call stands.
        if (r.state != RASCS_Connected) return {};
        held.push_back({r.handle, r.entryName});
    }
    return held;
}

class ServiceLoad : public testing_support::RasFixture {
protected:
    ServiceLoad() : RasFixture(1) {
        testing_support::becomeSubreaper();
#if defined(__SANITIZE_ADDRESS__)
        // Under the address sanitizer freed memory waits in quarantine; the service started
        // here releases it at once, so that its resident size still tells a leak apart.
        std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        // Added after the options already set, which stay in force except where these later ones
        // override them. The environment must be ready before the first RAS call of the test,
        // because the service inherits it when it starts.
        options +=
            ":quarantine_size_mb=0:thread_local_quarantine_size_kb=0"
            ":allocator_release_to_os_interval_ms=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
#endif
    }
};

TEST_F(ServiceLoad, ThirtyTwoClientsTwoThousandRequestsEachOver256Connections) {
    std::vector<testing_support::Conn> none;
    ASSERT_EQ(testing_support::enumConnections(none), 0u) << "starts the service";
    const pid_t pid = root.servicePid();
    ASSERT_GT(pid, 0);

    // This line stays open through the whole test: it dials the calls, compares them after the
    // load and hangs them up.
    Line setup;
    ASSERT_TRUE(setup.open());
    ASSERT_TRUE(setup.ask(wire::Hello{}).has_value());
    std::vector<Held> dialled;
    for (int i = 0; i < kConnections; ++i) {
        wire::Dial d;
        d.entryName = entryName(i);
        d.phoneNumber = "5550101";
        d.deviceName = "Modem";
        d.protocols = rasman::kProtoIp;
        const auto reply = setup.ask(d);
        ASSERT_TRUE(reply && std::holds_alternative<wire::DialReply>(*reply));
        ASSERT_EQ(std::get<wire::DialReply>(*reply).code, 0u);
        dialled.push_back({std::get<wire::DialReply>(*reply).handle, d.entryName});
    }
    const auto settled = std::chrono::steady_clock::now() + 30s;
    // A dial is answered before its call is connected, so this polls until all 256 are. On a
    // timeout the loop just ends, and the assertion after it fails.
    while (enumerate(setup).size() != kConnections && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(10ms);
    }
    ASSERT_EQ(enumerate(setup).size(), static_cast<std::size_t>(kConnections));
    // Taken with all calls standing, so that the memory they need counts as the baseline and not
    // as growth.
    const long before = residentKb(pid);
    ASSERT_GT(before, 0);

    // A wrong answer still counts as done; a lost line or the time limit leaves the client's
    // remaining requests uncounted.
    std::atomic<int> wrong{0}, done{0}, lostLines{0};
    const auto deadline = std::chrono::steady_clock::now() + kTimeLimit;
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        // The client's number is copied because the loop goes on changing it. The rest is shared
        // by reference, which holds as the threads are joined before it goes out of scope; the
        // list of calls is only read meanwhile.
        clients.emplace_back([&, c] {
            Line line;
            if (!line.open() || !line.ask(wire::Hello{})) {
                ++lostLines;
                return;
            }
            // Seeded with the client's number: each client picks its own sequence of calls, and
            // the same one in every run.
            std::mt19937 pick(static_cast<unsigned>(c));
            for (int i = 0; i < kRequestsPerClient; ++i) {
                if (std::chrono::steady_clock::now() > deadline) return;
                // True for 49, 99 and so on up to 1999: 40 enumerations and 1,960 single lookups
                // for each client.
                if (i % 50 == 49) {
                    const auto held = enumerate(line);
                    if (held.size() != kConnections) ++wrong;
                } else {
                    const Held& want = dialled[pick() % kConnections];
                    const auto reply = line.ask(wire::Info{want.handle});
                    if (!reply) {
                        ++lostLines;
                        return;
                    }
                    const auto* info = std::get_if<wire::InfoReply>(&*reply);
                    // Handle and entry name must both match the call asked for, so a reply meant
                    // for another client's request shows up as wrong.
                    if (!info || info->code != 0 || info->record.handle != want.handle ||
                        want.entry != info->record.entryName ||
                        info->record.state != RASCS_Connected) {
                        ++wrong;
                    }
                }
                ++done;
            }
        });
    }
    for (auto& t : clients) t.join();

    EXPECT_EQ(lostLines.load(), 0);
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(done.load(), kClients * kRequestsPerClient) << "not finished within the time";

    // The clients are gone; give the service a moment to close their lines. Read before the
    // check below asks for all 256 calls again, whose reply the service may still hold.
    std::this_thread::sleep_for(200ms);
    const long settledKb = residentKb(pid);
    // Allows a tenth of growth: from 20,000 kB up to 22,000 kB.
    EXPECT_LE(settledKb, before + before / 10)
        << "resident memory " << before << " kB before the load, " << settledKb << " kB after";

    // Nothing lost: the same 256 calls, by handle and entry.
    const auto after = enumerate(setup);
    ASSERT_EQ(after.size(), static_cast<std::size_t>(kConnections));
    // Sets make the comparison independent of the order in which the service lists its calls. They
    // would also hide a duplicate, which is why the size is checked first.
    std::set<std::pair<std::uint32_t, std::string>> want, got;
    for (const auto& h : dialled) want.insert({h.handle, h.entry});
    for (const auto& h : after) got.insert({h.handle, h.entry});
    EXPECT_EQ(got, want);

    std::printf(
        "load held: %d clients x %d requests over %d connections, %d answered; service "
        "resident %ld kB before, %ld kB after\n",
        kClients, kRequestsPerClient, kConnections, done.load(), before, settledKb);

    for (const auto& h : dialled) {
        const auto reply = setup.ask(wire::HangUp{h.handle});
        ASSERT_TRUE(reply && std::holds_alternative<wire::HangUpReply>(*reply));
        EXPECT_EQ(std::get<wire::HangUpReply>(*reply).code, 0u);
    }
    EXPECT_TRUE(enumerate(setup).empty());
}

}  // namespace
