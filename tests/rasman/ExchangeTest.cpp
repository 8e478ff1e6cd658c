// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated exchange's rules: which outcome a dialled number meets, which accounts are
// accepted, and the timings of the stages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/rasman/Calls.h"
#include "platform/rasman/Exchange.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasman;

namespace {

// Writes small INI texts into a temporary root and checks what the simulated exchange makes of
// them. load() overwrites the same exchange.ini and returns the Exchange by value, so one test can
// load several texts in turn and keep each result. The last test hands the file's path to Calls
// instead, over a table it allocates itself, and walks a call through its life by passing
// millisecond times to dial, advance and hangUp, so nothing sleeps.
class ExchangeRules : public ::testing::Test {
protected:
    Exchange load(const std::string& text) {
        dir.write("exchange.ini", text);
        return Exchange::load(dir.file("exchange.ini"));
    }
    testing_support::TempSystemRoot dir;
};

TEST_F(ExchangeRules, RuleMatchesWhenItsDigitsEndTheDialledDigits) {
    // Only digits count, in rule and dialled number alike: "9, 555-0101" becomes 95550101, which
    // ends in 5550101. That number also ends in 0101 and 1, and the longest rule, here also the
    // first listed, decides. "31" matches only 1, "5550101 9" matches none and is answered, and so
    // is a rule with an unknown outcome word.
    const Exchange e = load(
        "[Numbers]\n5550101=busy\n555-0102 = noanswer\n0101=nocarrier\n"
        "1=hwfail\n5550103=BUSY\n5550104=bogus\n5550105=Drop\n");
    struct Case {
        const char* dialled;
        Outcome outcome;
    } cases[] = {
        {"5550101", Outcome::Busy},
        {"9, 555-0101", Outcome::Busy},
        {"+1 (212) 555 0101", Outcome::Busy},
        {"0101", Outcome::NoCarrier},
        {"7770101", Outcome::NoCarrier},
        {"5550102", Outcome::NoAnswer},
        {"5550103", Outcome::Busy},
        {"5550104", Outcome::Answer},
        {"31", Outcome::HwFail},
        {"5550105", Outcome::Drop},
        {"5550101 9", Outcome::Answer},
        {"", Outcome::Answer},
    };
    for (const Case& c : cases) EXPECT_EQ(e.outcomeFor(c.dialled), c.outcome) << c.dialled;
}

TEST_F(ExchangeRules, AccountsAreCheckedOnlyWhenListed) {
    EXPECT_TRUE(load("[Numbers]\n").accepts("anyone", "anything"));
    // User names match in any case. An empty value such as bob= still lists the account, with the
    // empty password.
    const Exchange e = load("[Accounts]\nAlice=Secret\nbob=\n");
    EXPECT_TRUE(e.accepts("alice", "Secret"));
    EXPECT_FALSE(e.accepts("alice", "secret")) << "passwords keep their case";
    EXPECT_TRUE(e.accepts("BOB", ""));
    EXPECT_FALSE(e.accepts("carol", "Secret"));
    // The section's presence turns checking on, so an empty one accepts nobody.
    EXPECT_FALSE(load("[Accounts]\n").accepts("alice", "Secret"));
}

TEST_F(ExchangeRules, TimingsDefaultAndOverride) {
    const Exchange d = Exchange::load(dir.file("missing.ini"));
    for (auto ms : d.timings().stageMs) EXPECT_EQ(ms, 200u);
    // Stage sets every stage and a stage's own key overrides it. OpenPort=x is no number, so index
    // 0 keeps Stage's 10.
    const Exchange e = load(
        "[Timing]\nStage=10\nAuthenticate=70\nHwFailAfter=5\nOpenPort=x\n"
        "Projected=999999999\n");
    EXPECT_EQ(e.timings().stageMs[0], 10u);
    EXPECT_EQ(e.timings().stageMs[5], 70u);
    EXPECT_EQ(e.timings().stageMs[7], 60000u) << "capped";
    EXPECT_EQ(e.timings().hwFailAfterMs, 5u);
}

// A line that connects and is then lost: the call stands for HwFailAfter, then ends
// disconnected with the remote side's 629 (drop) or the hardware's 630 (hwfail).
TEST_F(ExchangeRules, ConnectedLinesThatFailDropWithTheirOwnCode) {
    dir.write("exchange.ini",
              "[Numbers]\n5550105=drop\n5550106=hwfail\n[Timing]\nStage=10\nHwFailAfter=500\n");
    // aligned_alloc wants a size that is a multiple of the alignment, so it is rounded up: 130
    // bytes would become 192.
    const std::size_t bytes = (ConnectionTable::bytesFor(4) + 63) / 64 * 64;
    std::unique_ptr<void, decltype(&std::free)> memory(std::aligned_alloc(64, bytes), &std::free);
    Calls calls(ConnectionTable::create(memory.get(), 4, 1), dir.file("exchange.ini"), 100);

    struct Case {
        const char* number;
        std::uint32_t error;
    } cases[] = {{"555-0105", ERROR_REMOTE_DISCONNECTION}, {"555-0106", ERROR_HARDWARE_FAILURE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        wire::Dial request;
        request.entryName = "Work";
        request.phoneNumber = c.number;
        request.protocols = 1;
        const wire::DialReply reply = calls.dial(request, 0);
        ASSERT_EQ(reply.code, 0u);
        ConnectionRecord r;
        // Eight stages of 10 ms bring the call up at 80; HwFailAfter counts from there, so it ends
        // at 580 and not at 579.
        calls.advance(8 * 10);
        ASSERT_TRUE(calls.table().writerFind(reply.handle, r));
        EXPECT_EQ(r.state, RASCS_Connected);
        EXPECT_EQ(r.error, 0u);
        calls.advance(8 * 10 + 499);
        ASSERT_TRUE(calls.table().writerFind(reply.handle, r));
        EXPECT_EQ(r.error, 0u) << "still up just before HwFailAfter";
        calls.advance(8 * 10 + 500);
        ASSERT_TRUE(calls.table().writerFind(reply.handle, r));
        EXPECT_EQ(r.state, RASCS_Disconnected);
        EXPECT_EQ(r.error, c.error);
        // A lost call keeps its record until it is hung up, so this still finds the handle and
        // returns 0.
        EXPECT_EQ(calls.hangUp(reply.handle, 8 * 10 + 500), 0u);
    }
}

}  // namespace
