// Hostile or broken clients of the real service: malformed, oversized, out-of-order and
// half-sent frames get an error answer or a closed socket, the service stays up, and another
// client's connection is not disturbed.
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/rasman/Paths.h"
#include "platform/rasman/Protocol.h"
#include "tests/rasapi/RasTestSupport.h"

using namespace rastest;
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
