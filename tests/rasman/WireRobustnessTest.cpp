// SPDX-License-Identifier: GPL-3.0-or-later
// Hostile or broken clients of the real service: malformed, oversized, out-of-order and
// half-sent frames get an error answer or a closed socket, the service stays up, and another
// client's connection is not disturbed. Lines that never greet, stall inside a frame, pipeline
// requests without reading the answers, or come by the hundred from one process are dropped
// or refused, so neither the service's memory nor its list of lines can be filled up.
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/rasman/Paths.h"
#include "platform/rasman/Protocol.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
namespace wire = rasman::wire;

namespace {

class RawClient {
public:
    explicit RawClient(const std::string& path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~RawClient() { ::close(fd_); }
    bool connected() const { return connected_; }
    void sendBytes(const std::vector<std::uint8_t>& b) {
        ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
    }
    void sendMessage(const wire::Request& r) {
        std::vector<std::uint8_t> f;
        wire::appendFrame(f, wire::encode(r));
        sendBytes(f);
    }
    // The next reply, or nullopt when the service closed the line (or said nothing in time).
    std::optional<wire::Reply> receive(int timeoutMs = 2000) {
        for (;;) {
            const auto f = wire::decodeFrame(in_.data(), in_.size());
            if (f.status == wire::FrameView::Complete) {
                auto r = wire::decodeReply(f.payload, f.payloadSize);
                in_.erase(in_.begin(), in_.begin() + long(f.consumed));
                return r;
            }
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
            std::uint8_t buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                return std::nullopt;
            }
            in_.insert(in_.end(), buf, buf + n);
        }
    }
    bool closedByPeer(int timeoutMs = 2000) {
        while (!closed_ && receive(timeoutMs)) {
        }
        return closed_;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::vector<std::uint8_t> in_;
};

// A field of the service's /proc status in MB (VmRSS, or VmHWM: the peak resident size).
double serviceMB(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0)
            return std::atof(line.c_str() + field.size() + 1) / 1024;
    }
    return -1;
}

std::vector<std::uint8_t> frameOf(const wire::Request& r) {
    std::vector<std::uint8_t> f;
    wire::appendFrame(f, wire::encode(r));
    return f;
}

std::uint32_t errorCode(const std::optional<wire::Reply>& r) {
    if (!r || !std::holds_alternative<wire::ErrorReply>(*r)) return 0;
    return std::get<wire::ErrorReply>(*r).code;
}

class WireRobustness : public RasFixture {
protected:
    void SetUp() override {
        // A bystander's call, placed through the client functions, which start the service.
        const DialResult d = dial({"Work", "", "", "", false});
        ASSERT_EQ(d.code, 0u);
        bystander = d.handle;
        socket = rasman::socketPath(root.path() + "/run");
    }
    void TearDown() override {
        const Status s = status(bystander);
        EXPECT_EQ(s.code, 0u) << "the bystander's connection was disturbed";
        EXPECT_EQ(s.state, RASCS_Connected);
        EXPECT_EQ(RasHangUpA(bystander), 0u);
    }

    HRASCONN bystander = 0;
    std::string socket;
};

TEST_F(WireRobustness, RequestBeforeTheGreetingIsAnsweredAndClosed) {
    RawClient c(socket);
    ASSERT_TRUE(c.connected());
    c.sendMessage(wire::Enum{});
    EXPECT_EQ(errorCode(c.receive()), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(WireRobustness, MalformedFramesAfterTheGreetingGetErrorAnswers) {
    RawClient c(socket);
    c.sendMessage(wire::Hello{});
    ASSERT_TRUE(c.receive());
    const std::vector<std::vector<std::uint8_t>> payloads = {
        {},                        // no type at all
        {0x42, 0x00},              // unknown type
        {0x04, 0x00, 1, 2},        // Info cut short
        {0x05, 0x00, 9},           // Enum with trailing bytes
        {0x02, 0x00, 0xFF, 0xFF},  // Dial with a string longer than allowed
        {0x84, 0x00, 0, 0, 0, 0},  // a reply sent as a request
        {0x01, 0x00, 1, 0, 0, 0},  // a second greeting
    };
    for (const auto& p : payloads) {
        std::vector<std::uint8_t> f;
        wire::appendFrame(f, p);
        c.sendBytes(f);
        EXPECT_EQ(errorCode(c.receive()), ERROR_INVALID_PARAMETER);
    }
    // The line still serves well-formed requests.
    c.sendMessage(wire::Info{bystander});
    const auto r = c.receive();
    ASSERT_TRUE(r && std::holds_alternative<wire::InfoReply>(*r));
    EXPECT_EQ(std::get<wire::InfoReply>(*r).record.handle, bystander);
}

TEST_F(WireRobustness, OversizedFrameClosesTheLine) {
    RawClient c(socket);
    c.sendMessage(wire::Hello{});
    ASSERT_TRUE(c.receive());
    c.sendBytes({0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    EXPECT_EQ(errorCode(c.receive()), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(c.closedByPeer());
}

TEST_F(WireRobustness, HalfSentFramesAndFloodsDoNotStallOthers) {
    RawClient stalled(socket);
    stalled.sendMessage(wire::Hello{});
    stalled.sendBytes({0x10, 0x00, 0x00, 0x00, 0x04});  // announces 16 bytes, sends one
    RawClient flood(socket);
    std::vector<std::uint8_t> junk(256 * 1024);
    for (std::size_t i = 0; i < junk.size(); ++i) junk[i] = std::uint8_t(i * 7);
    flood.sendBytes(junk);
    // Meanwhile the client functions are served at once.
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 50; ++i) ASSERT_EQ(status(bystander).code, 0u);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(WireRobustness, ManyClientsComingAndGoing) {
    for (int i = 0; i < 200; ++i) {
        RawClient c(socket);
        if (i % 3 == 0) c.sendMessage(wire::Hello{});
        if (i % 3 == 1) c.sendBytes({0x03, 0x00});
    }
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u);
    EXPECT_EQ(conns.size(), 1u);
}

}  // namespace

namespace {

TEST_F(WireRobustness, APipelinerThatNeverReadsIsDroppedWithoutGrowingTheService) {
    // Long answers: an enumeration of 64 calls is 34 KB.
    for (int i = 0; i < 63; ++i) ASSERT_EQ(dialAsync("Work").code, 0u);
    const pid_t pid = root.servicePid();
    const double before = serviceMB(pid, "VmRSS");
    ASSERT_GT(before, 0);

    RawClient flood(socket);
    flood.sendMessage(wire::Hello{});
    ASSERT_TRUE(flood.receive());
    std::vector<std::uint8_t> requests;
    const std::vector<std::uint8_t> one = frameOf(wire::Enum{});
    for (int i = 0; i < 10000; ++i) requests.insert(requests.end(), one.begin(), one.end());
    // 340 MB of answers if every request were answered into the service's memory.
    auto sending = std::async(std::launch::async, [&] { flood.sendBytes(requests); });
    // Meanwhile another line is answered at once.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RasHangUpA(0x7FFFFFF0u), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    sending.get();
    // Time to answer every request; then all that reaches the line is what was sent before
    // the service dropped it.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    std::size_t answered = 0;
    while (flood.receive(5000)) ++answered;
    EXPECT_TRUE(flood.closedByPeer(100)) << "the line that never read was not dropped";
    EXPECT_LT(answered, 1000u) << "the service answered on past its cap";
    // The 8 MiB cap and what the sanitizers keep of released blocks; answered in full, the
    // requests would take 340 MB.
    EXPECT_LT(serviceMB(pid, "VmHWM") - before, 64.0) << "the service grew with unread answers";
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u);
    EXPECT_EQ(conns.size(), 64u) << "dropping the line ended calls";
    for (const Conn& c : conns)
        if (c.handle != bystander) RasHangUpA(c.handle);
}

TEST_F(WireRobustness, LinesThatNeverGreetOrStallInsideAFrameAreDropped) {
    struct Case {
        const char* name;
        bool greet;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"connected and silent", false, {}},
        {"half a greeting", false, {0x06, 0x00}},
        {"greeted, then three bytes of a header", true, {0x10, 0x00, 0x00}},
        {"greeted, then a frame cut short", true, {0x10, 0x00, 0x00, 0x00, 0x04, 0x00, 1}},
    };
    std::vector<std::unique_ptr<RawClient>> lines;
    for (const Case& c : cases) {
        lines.push_back(std::make_unique<RawClient>(socket));
        if (c.greet) {
            lines.back()->sendMessage(wire::Hello{});
            ASSERT_TRUE(lines.back()->receive());
        }
        if (!c.bytes.empty()) lines.back()->sendBytes(c.bytes);
    }
    for (std::size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(lines[i]->closedByPeer(10000));
    }
}

TEST_F(WireRobustness, HundredsOfSilentLinesOfOneProcessLockNoOtherProcessOut) {
    rlimit lim{};
    ::getrlimit(RLIMIT_NOFILE, &lim);
    const rlim_t want = std::min<rlim_t>(lim.rlim_max, 2048);
    if (lim.rlim_cur < want) {
        lim.rlim_cur = want;
        ::setrlimit(RLIMIT_NOFILE, &lim);
    }
    if (want < 700) GTEST_SKIP() << "too few file descriptors for 600 lines";
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 600; ++i) silent.push_back(std::make_unique<RawClient>(socket));
    // Another process, at once and not only after the silent lines timed out.
    const auto start = std::chrono::steady_clock::now();
    const std::string listed = probe({"enum"});
    EXPECT_EQ(listed.rfind("0 1\n", 0), 0u) << listed;
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(WireRobustness, FramesLongerThanAnyRequestAreRefusedAtTheirHeader) {
    const pid_t pid = root.servicePid();
    const double before = serviceMB(pid, "VmRSS");
    // 64 lines each announcing a frame of a megabyte and sending nearly all of it.
    std::vector<std::uint8_t> almost(4 + (1u << 20) - 64, 0x5A);
    const std::uint32_t length = 1u << 20;
    std::memcpy(almost.data(), &length, 4);
    std::vector<std::unique_ptr<RawClient>> lines;
    for (int i = 0; i < 64; ++i) {
        lines.push_back(std::make_unique<RawClient>(socket));
        lines.back()->sendMessage(wire::Hello{});
        ASSERT_TRUE(lines.back()->receive());
        lines.back()->sendBytes(almost);
    }
    for (auto& l : lines) {
        EXPECT_EQ(errorCode(l->receive()), ERROR_INVALID_PARAMETER);
        EXPECT_TRUE(l->closedByPeer());
    }
    EXPECT_LT(serviceMB(pid, "VmHWM") - before, 16.0) << "half-sent frames pinned memory";
}

TEST(SilentLines, KeepTheServiceFromEndingNoLongerThanTheGreetingTime) {
    testing_support::TempSystemRoot root;
    const std::string exe = testing_support::buildProgram("telvane-rasman");
    ASSERT_FALSE(exe.empty());
    testing_support::ChildProcess service({.argv = {exe, "--idle-exit-ms=200"},
                                           .out = testing_support::Output::inherit(),
                                           .err = testing_support::Output::inherit()});
    const std::string sock = rasman::socketPath(root.path() + "/run");
    std::vector<std::unique_ptr<RawClient>> silent;
    for (int i = 0; i < 200 && silent.size() < 40; ++i) {
        auto c = std::make_unique<RawClient>(sock);
        if (c->connected()) {
            silent.push_back(std::move(c));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ASSERT_EQ(silent.size(), 40u);
    // -1: it still ran after ten seconds (and is killed).
    EXPECT_NE(service.finish(10000), -1) << "silent lines keep the service up";
}

// CPU time the process has used, in clock ticks.
long cpuTicks(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14) utime = std::atol(f.c_str());
        if (i == 15) stime = std::atol(f.c_str());
    }
    return utime + stime;
}

// A service out of descriptors cannot take the connection waiting at its socket: it rests
// instead of waking for it again and again, keeps serving the lines it has, and takes new
// ones once lines have closed.
TEST(OutOfDescriptors, TheServiceRestsAndTakesNewLinesOnceOthersClose) {
    testing_support::TempSystemRoot root;
    const std::string exe = testing_support::buildProgram("telvane-rasman");
    ASSERT_FALSE(exe.empty());
    testing_support::ChildProcess service(
        {.argv = {"prlimit", "--nofile=40", exe, "--idle-exit-ms=60000"},
         .out = testing_support::Output::inherit(),
         .err = testing_support::Output::inherit()});
    const std::string sock = rasman::socketPath(root.path() + "/run");
    // The pid file comes before the socket listens: both are waited for.
    for (int i = 0; i < 500 && (root.servicePid() <= 0 || !RawClient(sock).connected()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(root.servicePid(), service.pid());
    std::vector<std::unique_ptr<RawClient>> lines;
    int greeted = 0;
    for (int i = 0; i < 60; ++i) {
        auto c = std::make_unique<RawClient>(sock);
        ASSERT_TRUE(c->connected()) << "the backlog takes them";
        c->sendMessage(wire::Hello{});
        lines.push_back(std::move(c));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (auto& c : lines) {
        const auto r = c->receive(10);
        if (r && std::holds_alternative<wire::HelloReply>(*r)) ++greeted;
    }
    EXPECT_GT(greeted, 0);
    EXPECT_LT(greeted, 60) << "the limit was not reached";
    const long before = cpuTicks(service.pid());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_LT(cpuTicks(service.pid()) - before, 20) << "the service spins on its socket";

    // The lines it took are still served.
    lines.front()->sendMessage(wire::Enum{});
    const auto listed = lines.front()->receive();
    ASSERT_TRUE(listed.has_value());
    EXPECT_TRUE(std::holds_alternative<wire::EnumReply>(*listed));
    // Once they go, the ones waiting are taken and greeted.
    lines.erase(lines.begin(), lines.begin() + greeted);
    int late = 0;
    for (auto& c : lines) {
        const auto r = c->receive(late == 0 ? 3000 : 10);
        if (r && std::holds_alternative<wire::HelloReply>(*r)) ++late;
    }
    EXPECT_GT(late, 0);
}

}  // namespace
