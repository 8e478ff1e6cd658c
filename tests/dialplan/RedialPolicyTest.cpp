// SPDX-License-Identifier: GPL-3.0-or-later
// The redial policy of one run: what follows each outcome under the [Redial] options, the
// attempt limit, and the numbers tried; and the wrap of the next number.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialplan/RedialPolicy.h"

namespace dialplantest {
namespace {

using dialplan::AttemptOutcome;
using dialplan::NextStep;
using dialplan::RedialPolicy;

// Drives the redial policy with a table of cases and a few direct calls. Each table row holds
// settings, a count of attempts and one outcome; the parameterised test builds a fresh policy from
// the row, counts that many attempts and only then asks for the next step, because the limit is
// judged against what was counted before. The remaining tests check the list of tried numbers and
// the two free functions for position and limit.
RedialSettings options(int attempts, bool reconnect, bool askOnReject) {
    RedialSettings s;
    s.Attempts = attempts;
    s.Reconnect = reconnect;
    s.AskOnReject = askOnReject;
    return s;
}

// attemptsMade includes the attempt that met the outcome: with a limit of 3, Busy after 2 attempts
// gives NextNumber, and after 3 gives StopAtLimit.
struct StepCase {
    const char* name;
    RedialSettings settings;
    bool redials;
    int attemptsMade;
    AttemptOutcome outcome;
    NextStep expected;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// StepCase; without it a failure would show the row as raw bytes.
void PrintTo(const StepCase& c, std::ostream* os) { *os << c.name; }

class NextSteps : public ::testing::TestWithParam<StepCase> {};

TEST_P(NextSteps, FollowTheOutcomeAndTheOptions) {
    const StepCase& c = GetParam();
    RedialPolicy policy(c.settings, c.redials);
    // Repeating one number still raises the count on every call, so the rows can reach any number
    // of attempts with a single entry in the tried list.
    for (int i = 0; i < c.attemptsMade; ++i) policy.countAttempt("555");
    EXPECT_EQ(policy.next(c.outcome), c.expected);
}

const RedialSettings kNone = RedialSettings();

// The last argument turns each row's name into part of the test name, so names must be unique and
// hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, NextSteps,
    ::testing::Values(
        // Without options, as the dial sequence always went: no limit, no reconnecting, no
        // second asking.
        StepCase{"BusyMovesOn", kNone, true, 500, AttemptOutcome::Busy, NextStep::NextNumber},
        StepCase{"UnreadableDialsTheSameNumber", kNone, true, 500, AttemptOutcome::Unreadable,
                 NextStep::SameNumber},
        StepCase{"ConnectedStands", kNone, true, 1, AttemptOutcome::Connected, NextStep::Connected},
        StepCase{"EndedEnds", kNone, true, 1, AttemptOutcome::Ended, NextStep::End},
        StepCase{"DropWithoutReconnectEnds", kNone, true, 1, AttemptOutcome::Dropped,
                 NextStep::End},
        StepCase{"RejectionWithoutAskingEnds", kNone, true, 1, AttemptOutcome::Rejected,
                 NextStep::End},
        // The options that add to it.
        StepCase{"DropWithReconnect", options(0, true, false), true, 1, AttemptOutcome::Dropped,
                 NextStep::SameNumber},
        StepCase{"RejectionAskedAgain", options(0, false, true), true, 1, AttemptOutcome::Rejected,
                 NextStep::AskCredentials},
        // Every outcome that would dial again stops at the limit; one below it goes on.
        StepCase{"BusyBelowTheLimit", options(3, true, true), true, 2, AttemptOutcome::Busy,
                 NextStep::NextNumber},
        StepCase{"BusyAtTheLimit", options(3, true, true), true, 3, AttemptOutcome::Busy,
                 NextStep::StopAtLimit},
        StepCase{"UnreadableAtTheLimit", options(1, true, true), true, 1,
                 AttemptOutcome::Unreadable, NextStep::StopAtLimit},
        StepCase{"DropAtTheLimit", options(2, true, true), true, 2, AttemptOutcome::Dropped,
                 NextStep::StopAtLimit},
        StepCase{"RejectionAtTheLimit", options(2, true, true), true, 2, AttemptOutcome::Rejected,
                 NextStep::StopAtLimit},
        StepCase{"ConnectedAtTheLimitStands", options(1, true, true), true, 1,
                 AttemptOutcome::Connected, NextStep::Connected},
        StepCase{"EndedAtTheLimitEndsWithoutAWord", options(1, true, true), true, 1,
                 AttemptOutcome::Ended, NextStep::End},
        // A run of one call request (a number given for it alone) ends whatever it met.
        StepCase{"OneRequestBusyEnds", kNone, false, 1, AttemptOutcome::Busy, NextStep::End},
        StepCase{"OneRequestConnects", kNone, false, 1, AttemptOutcome::Connected,
                 NextStep::Connected}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RedialPolicy, NamesEachNumberTriedOnceWithoutItsBlanksInTheOrderFirstDialled) {
    RedialPolicy policy(options(0, false, false));
    // Five calls leave four entries: the third equals the first once its trailing blank is gone,
    // the blank inside "9, 555" stays, and the all-blank number is kept as an empty entry.
    for (const char* number : {"9, 555-0102", " 555-0103", "9, 555-0102 ", "  ", "9, 555-0101"})
        policy.countAttempt(number);
    EXPECT_EQ(policy.attempts(), 5);
    EXPECT_EQ(policy.tried(),
              (std::vector<std::string>{"9, 555-0102", "555-0103", "", "9, 555-0101"}));
    // The empty entry shows as nothing between two separators.
    EXPECT_EQ(policy.triedList(), "9, 555-0102, 555-0103, , 9, 555-0101");
}

TEST(NextPosition, WrapsFromTheLastToTheFirst) {
    const struct {
        // A current position outside the list, such as -1 or 5 of 3, leads to the first, and an
        // empty list also gives 0.
        int current, count, next;
    } cases[] = {{0, 3, 1}, {1, 3, 2}, {2, 3, 0}, {0, 1, 0}, {-1, 3, 0}, {5, 3, 0}, {-1, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.current) + " of " + std::to_string(c.count));
        EXPECT_EQ(dialplan::nextPosition(c.current, c.count), c.next);
    }
}

TEST(AttemptsLeft, UnderALimitOrNone) {
    // A limit of 0 means none; otherwise the attempts made must be strictly below it.
    EXPECT_TRUE(dialplan::attemptsLeft(1000000, 0));
    EXPECT_TRUE(dialplan::attemptsLeft(2, 3));
    EXPECT_FALSE(dialplan::attemptsLeft(3, 3));
    EXPECT_FALSE(dialplan::attemptsLeft(4, 3));
}

}  // namespace
}  // namespace dialplantest
