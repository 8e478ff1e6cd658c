// The simulated exchange's rules: which outcome a dialled number meets, which accounts are
// accepted, and the timings of the stages.
#include <gtest/gtest.h>

#include "platform/rasman/Exchange.h"
#include "tests/support/TempSystemRoot.h"

using namespace rasman;

namespace {

class ExchangeRules : public ::testing::Test {
protected:
    Exchange load(const std::string& text) {
        dir.write("exchange.ini", text);
        return Exchange::load(dir.file("exchange.ini"));
    }
    testing_support::TempSystemRoot dir;
};

TEST_F(ExchangeRules, RuleMatchesWhenItsDigitsEndTheDialledDigits) {
    const Exchange e = load(
        "[Numbers]\n5550101=busy\n555-0102 = noanswer\n0101=nocarrier\n"
        "1=hwfail\n5550103=BUSY\n5550104=bogus\n");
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
        {"5550101 9", Outcome::Answer},
        {"", Outcome::Answer},
    };
    for (const Case& c : cases) EXPECT_EQ(e.outcomeFor(c.dialled), c.outcome) << c.dialled;
}

TEST_F(ExchangeRules, AccountsAreCheckedOnlyWhenListed) {
    EXPECT_TRUE(load("[Numbers]\n").accepts("anyone", "anything"));
    const Exchange e = load("[Accounts]\nAlice=Secret\nbob=\n");
    EXPECT_TRUE(e.accepts("alice", "Secret"));
    EXPECT_FALSE(e.accepts("alice", "secret")) << "passwords keep their case";
    EXPECT_TRUE(e.accepts("BOB", ""));
    EXPECT_FALSE(e.accepts("carol", "Secret"));
    EXPECT_FALSE(load("[Accounts]\n").accepts("alice", "Secret"));
}

TEST_F(ExchangeRules, TimingsDefaultAndOverride) {
    const Exchange d = Exchange::load(dir.file("missing.ini"));
    for (auto ms : d.timings().stageMs) EXPECT_EQ(ms, 200u);
    const Exchange e = load(
        "[Timing]\nStage=10\nAuthenticate=70\nHwFailAfter=5\nOpenPort=x\n"
        "Projected=999999999\n");
    EXPECT_EQ(e.timings().stageMs[0], 10u);
    EXPECT_EQ(e.timings().stageMs[5], 70u);
    EXPECT_EQ(e.timings().stageMs[7], 60000u) << "capped";
    EXPECT_EQ(e.timings().hwFailAfterMs, 5u);
}

}  // namespace
