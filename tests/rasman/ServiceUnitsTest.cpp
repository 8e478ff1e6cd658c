// SPDX-License-Identifier: GPL-3.0-or-later
// The parts of the service's loop on their own, without a running service: a client line's
// framing and bounds (a frame split at every byte, a frame longer than any request, the frames
// a line gets per turn, the greeting and stall deadlines), the answers of the dispatch, the
// quota of lines per process, and the input buffer's wiping.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "platform/rasman/Calls.h"
#include "platform/rasman/ClientLine.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Dispatch.h"
#include "platform/rasman/InputBuffer.h"
#include "platform/rasman/Protocol.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasman;

namespace {

std::vector<std::uint8_t> frameOf(const wire::Request& r) {
    std::vector<std::uint8_t> out;
    wire::appendFrame(out, wire::encode(r));
    return out;
}

// A table in this process's memory, and the calls and dispatch over it.
class ServiceParts : public ::testing::Test {
protected:
    ServiceParts()
        : memory_(std::aligned_alloc(64, (ConnectionTable::bytesFor(8) + 63) / 64 * 64),
                  &std::free),
          calls_(ConnectionTable::create(memory_.get(), 8, 1), root_.file("exchange.ini"), 100),
          dispatch_(calls_, 4242, "/run/table") {}

    // A line over one end of a socket pair; the test speaks on the other.
    std::unique_ptr<ClientLine> line(std::int64_t acceptedMs = 0) {
        int pair[2];
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, pair), 0);
        peer_ = pair[1];
        return std::make_unique<ClientLine>(pair[0], ::getpid(), acceptedMs);
    }
    ~ServiceParts() override {
        if (peer_ >= 0) ::close(peer_);
    }
    void say(const std::vector<std::uint8_t>& bytes) {
        ASSERT_EQ(::write(peer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Every answer that has arrived, in order.
    std::vector<wire::Reply> answers() {
        std::uint8_t buf[64 * 1024];
        ssize_t n;
        while ((n = ::read(peer_, buf, sizeof buf)) > 0) heard_.insert(heard_.end(), buf, buf + n);
        for (;;) {
            const wire::FrameView f = wire::decodeFrame(heard_.data(), heard_.size());
            if (f.status != wire::FrameView::Complete) break;
            auto reply = wire::decodeReply(f.payload, f.payloadSize);
            EXPECT_TRUE(reply.has_value());
            if (reply) got_.push_back(*reply);
            heard_.erase(heard_.begin(), heard_.begin() + static_cast<long>(f.consumed));
        }
        return got_;
    }
    // True once the line's end of the pair is closed.
    bool peerSeesEnd() {
        answers();
        std::uint8_t b;
        return ::read(peer_, &b, 1) == 0;
    }
    ClientLine::Answerer answerer(std::int64_t nowMs = 0) {
        return [this, nowMs](bool& greeted, const std::uint8_t* p, std::size_t n) {
            ++answered_;
            return dispatch_.answer(greeted, p, n, nowMs);
        };
    }

    testing_support::TempSystemRoot root_;
    std::unique_ptr<void, decltype(&std::free)> memory_;
    Calls calls_;
    Dispatch dispatch_;
    int peer_ = -1;
    int answered_ = 0;
    std::vector<std::uint8_t> heard_;
    std::vector<wire::Reply> got_;
};

std::uint32_t errorOf(const wire::Reply& r) {
    const auto* e = std::get_if<wire::ErrorReply>(&r);
    return e ? e->code : 0;
}

// Every split point of a greeting and an enumeration: nothing is answered before a frame is
// whole, each frame exactly once when it is, and the stall deadline runs only while a frame
// is begun.
TEST_F(ServiceParts, AFrameSplitAtEveryByteIsAnsweredOnceWhole) {
    const std::vector<std::uint8_t> hello = frameOf(wire::Hello{});
    std::vector<std::uint8_t> stream = hello;
    const std::vector<std::uint8_t> list = frameOf(wire::Enum{});
    stream.insert(stream.end(), list.begin(), list.end());
    auto c = line(0);
    for (std::size_t i = 0; i < stream.size(); ++i) {
        SCOPED_TRACE(i);
        say({stream[i]});
        c->serve(true, answerer(), 1000 + static_cast<std::int64_t>(i));
        ASSERT_FALSE(c->dropped());
        const std::size_t expected = i + 1 < hello.size() ? 0 : i + 1 < stream.size() ? 1 : 2;
        ASSERT_EQ(answers().size(), expected);
        const bool whole = i + 1 == hello.size() || i + 1 == stream.size();
        const std::size_t begun = i + 1 < hello.size() ? i + 1 : i + 1 - hello.size();
        EXPECT_EQ(c->input().size(), whole ? 0u : begun);
        if (whole) {
            EXPECT_EQ(c->deadline(), std::nullopt) << "greeted, no frame begun";
        } else if (i + 1 > hello.size()) {
            EXPECT_EQ(c->deadline(), 1000 + std::int64_t(hello.size()) + kStalledFrameMs + 1)
                << "from the frame's first byte";
        }
    }
    const auto got = answers();
    EXPECT_TRUE(std::holds_alternative<wire::HelloReply>(got[0]));
    EXPECT_TRUE(std::holds_alternative<wire::EnumReply>(got[1]));
    EXPECT_EQ(answered_, 2);
}

// A frame announced one byte longer than any request is refused at its header, before its
// payload arrives, and the line closes; one of exactly the longest length is read and
// answered (as malformed here) and the line stays.
TEST_F(ServiceParts, AFrameLongerThanAnyRequestClosesTheLineAtItsHeader) {
    struct Case {
        std::size_t payload;
        bool closes;
    } cases[] = {{wire::kMaxRequestPayload, false}, {wire::kMaxRequestPayload + 1, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.payload);
        got_.clear();
        heard_.clear();
        answered_ = 0;
        auto c = line();
        say(frameOf(wire::Hello{}));
        c->serve(true, answerer(), 0);
        ASSERT_EQ(answers().size(), 1u);
        std::vector<std::uint8_t> big;
        ASSERT_TRUE(wire::appendFrame(big, std::vector<std::uint8_t>(k.payload, 0xEE)));
        // The header alone first, as a client that announces a long frame sends it.
        say(std::vector<std::uint8_t>(big.begin(), big.begin() + wire::kHeaderSize));
        c->serve(true, answerer(), 0);
        if (k.closes) {
            EXPECT_TRUE(c->dropped()) << "the header alone is enough";
            ASSERT_EQ(answers().size(), 2u);
            EXPECT_EQ(errorOf(got_[1]), ERROR_INVALID_PARAMETER);
            EXPECT_EQ(answered_, 1) << "the long frame never reaches the dispatch";
            continue;
        }
        EXPECT_FALSE(c->dropped());
        say(std::vector<std::uint8_t>(big.begin() + wire::kHeaderSize, big.end()));
        while (c->input().size() < big.size() && !c->dropped() && answers().size() < 2)
            c->serve(true, answerer(), 0);
        ASSERT_EQ(answers().size(), 2u);
        EXPECT_EQ(errorOf(got_[1]), ERROR_INVALID_PARAMETER);
        EXPECT_FALSE(c->dropped()) << "a greeted line outlives a malformed request";
        EXPECT_EQ(c->input().size(), 0u);
    }
}

// A line that sends many frames at once gets 32 handled in a turn; the rest wait (the loop
// comes back for them) and nothing more is read meanwhile.
TEST_F(ServiceParts, ALineGetsAtMostItsShareOfFramesATurn) {
    auto c = line();
    std::vector<std::uint8_t> burst = frameOf(wire::Hello{});
    for (int i = 0; i < 40; ++i) {
        const auto f = frameOf(wire::Info{7});
        burst.insert(burst.end(), f.begin(), f.end());
    }
    say(burst);
    c->serve(true, answerer(), 0);
    EXPECT_EQ(answered_, kFramesPerTurn);
    EXPECT_TRUE(c->hasCompleteFrame());
    // Waiting frames are handled before anything new is read.
    say(frameOf(wire::Enum{}));
    c->serve(false, answerer(), 0);
    EXPECT_EQ(answered_, 41);
    EXPECT_FALSE(c->hasCompleteFrame());
    c->serve(true, answerer(), 0);
    const auto got = answers();
    ASSERT_EQ(got.size(), 42u);
    for (int i = 1; i <= 40; ++i) {
        const auto* info = std::get_if<wire::InfoReply>(&got[static_cast<std::size_t>(i)]);
        ASSERT_NE(info, nullptr) << i;
        EXPECT_EQ(info->code, ERROR_INVALID_HANDLE);
    }
    EXPECT_TRUE(std::holds_alternative<wire::EnumReply>(got[41]));
}

// A line must greet within its time and finish a frame it began within its own; the deadline
// says exactly when, and the line stays until then.
TEST_F(ServiceParts, ASilentOrStalledLineIsDroppedAtItsDeadline) {
    auto silent = line(100);
    EXPECT_EQ(silent->deadline(), 100 + kGreetingMs + 1);
    silent->expire(100 + kGreetingMs);
    EXPECT_FALSE(silent->dropped());
    silent->expire(100 + kGreetingMs + 1);
    EXPECT_TRUE(silent->dropped());

    auto stalled = line(0);
    say(frameOf(wire::Hello{}));
    stalled->serve(true, answerer(), 10);
    EXPECT_EQ(stalled->deadline(), std::nullopt);
    const auto half = frameOf(wire::Enum{});
    say({half.begin(), half.begin() + 2});
    stalled->serve(true, answerer(), 2000);
    EXPECT_EQ(stalled->deadline(), 2000 + kStalledFrameMs + 1);
    stalled->expire(2000 + kStalledFrameMs);
    EXPECT_FALSE(stalled->dropped());
    stalled->expire(2000 + kStalledFrameMs + 1);
    EXPECT_TRUE(stalled->dropped());
    EXPECT_EQ(stalled->input().size(), 0u) << "what it sent is let go";
}

TEST_F(ServiceParts, APeerThatHangsUpDropsItsLine) {
    auto c = line();
    ::shutdown(peer_, SHUT_WR);
    c->serve(true, answerer(), 0);
    EXPECT_TRUE(c->dropped());
}

// The dispatch's rules for the greeting, as a table: before it only a proper Hello is served
// and anything else closes the line; after it a second Hello or a malformed request is
// refused and the line stays.
TEST_F(ServiceParts, TheGreetingComesFirstAndOnlyOnce) {
    const std::vector<std::uint8_t> junk = {0x42, 0x00, 0x01};
    struct Case {
        const char* what;
        bool greetedBefore;
        std::optional<wire::Request> request;  // nullopt: the malformed payload
        bool error;
        bool close;
        bool greetedAfter;
    } cases[] = {
        {"hello", false, wire::Request{wire::Hello{}}, false, false, true},
        {"hello of another version", false, wire::Request{wire::Hello{wire::kVersion + 1}}, true,
         true, false},
        {"enum before hello", false, wire::Request{wire::Enum{}}, true, true, false},
        {"dial before hello", false, wire::Request{wire::Dial{}}, true, true, false},
        {"malformed before hello", false, std::nullopt, true, true, false},
        {"second hello", true, wire::Request{wire::Hello{}}, true, false, true},
        {"malformed after hello", true, std::nullopt, true, false, true},
        {"enum after hello", true, wire::Request{wire::Enum{}}, false, false, true},
        {"hang-up of no call", true, wire::Request{wire::HangUp{99}}, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::uint8_t> payload = k.request ? wire::encode(*k.request) : junk;
        bool greeted = k.greetedBefore;
        const Answer a = dispatch_.answer(greeted, payload.data(), payload.size(), 0);
        EXPECT_EQ(errorOf(a.reply) != 0, k.error);
        EXPECT_EQ(a.close, k.close);
        EXPECT_EQ(greeted, k.greetedAfter);
        if (const auto* h = std::get_if<wire::HelloReply>(&a.reply)) {
            EXPECT_EQ(h->pid, 4242u);
            EXPECT_EQ(h->tablePath, "/run/table");
        }
        if (const auto* h = std::get_if<wire::HangUpReply>(&a.reply)) {
            EXPECT_EQ(h->code, ERROR_INVALID_HANDLE);
        }
    }
    EXPECT_EQ(calls_.table().writerCount(), 0u) << "no call was placed before a greeting";
}

TEST_F(ServiceParts, ADialAfterTheGreetingPlacesACallThatInfoAndHangUpFind) {
    bool greeted = true;
    wire::Dial d;
    d.entryName = "Work";
    d.phoneNumber = "555-0199";
    d.password = "secret";
    d.protocols = 1;
    std::vector<std::uint8_t> payload = wire::encode(wire::Request{d});
    const Answer a = dispatch_.answer(greeted, payload.data(), payload.size(), 0);
    const auto* reply = std::get_if<wire::DialReply>(&a.reply);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(reply->code, 0u);
    payload = wire::encode(wire::Request{wire::Info{reply->handle}});
    const Answer info = dispatch_.answer(greeted, payload.data(), payload.size(), 0);
    ASSERT_TRUE(std::holds_alternative<wire::InfoReply>(info.reply));
    EXPECT_STREQ(std::get<wire::InfoReply>(info.reply).record.entryName, "Work");
    payload = wire::encode(wire::Request{wire::HangUp{reply->handle}});
    const Answer gone = dispatch_.answer(greeted, payload.data(), payload.size(), 0);
    EXPECT_EQ(std::get<wire::HangUpReply>(gone.reply).code, 0u);
    EXPECT_EQ(calls_.table().writerCount(), 0u);
}

// 64 lines a process; of the 512 in all the last 64 only for processes that hold none, so a
// process that fills the shared part locks no other out; a line let go makes room again.
TEST(LineQuota, BoundsEachProcessAndKeepsRoomForNewcomers) {
    LineQuota q;
    for (std::size_t i = 0; i < LineQuota::kLinesPerProcess; ++i) ASSERT_TRUE(q.admit(1));
    EXPECT_FALSE(q.admit(1)) << "a process's 65th line";
    pid_t next = 2;
    while (q.total() < LineQuota::kMaxClients - LineQuota::kReservedLines) {
        for (std::size_t i = 0; i < LineQuota::kLinesPerProcess &&
                                q.total() < LineQuota::kMaxClients - LineQuota::kReservedLines;
             ++i)
            ASSERT_TRUE(q.admit(next));
        ++next;
    }
    EXPECT_FALSE(q.admit(2)) << "the shared part is full for a process that holds lines";
    for (std::size_t i = 0; i < LineQuota::kReservedLines; ++i)
        ASSERT_TRUE(q.admit(1000 + static_cast<pid_t>(i))) << "a newcomer's first line";
    EXPECT_FALSE(q.admit(5000)) << "all 512 taken";
    q.release(1000);
    EXPECT_TRUE(q.admit(5000));
    q.release(2);
    EXPECT_FALSE(q.admit(2)) << "the shared part is still full";
    EXPECT_TRUE(q.admit(6000)) << "a line let go is room again";
}

TEST(InputBuffer, ConsumingMovesTheRestAndWipesWhereItStood) {
    InputBuffer b;
    ASSERT_TRUE(b.valid());
    const std::uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(b.append(bytes, sizeof bytes), sizeof bytes);
    b.wipe(0, 4);
    b.consume(4);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b.data()[0], 5);
    EXPECT_EQ(b.data()[1], 6);
    for (std::size_t i = 2; i < b.used(); ++i) EXPECT_EQ(b.data()[i], 0) << i;
    b.clear();
    for (std::size_t i = 0; i < b.used(); ++i) EXPECT_EQ(b.data()[i], 0) << i;
    std::vector<std::uint8_t> lots(InputBuffer::kCapacity + 10, 7);
    EXPECT_EQ(b.append(lots.data(), lots.size()), InputBuffer::kCapacity) << "bounded";
    EXPECT_EQ(b.room(), 0u);
}

}  // namespace
