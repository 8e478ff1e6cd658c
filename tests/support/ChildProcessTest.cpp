// SPDX-License-Identifier: GPL-3.0-or-later
// The spawn helper every test and benchmark runs programs with: what a program gets (its
// arguments, environment and input) and what comes back (its status, its outputs apart), and
// the waits that must neither hang on a child nor leave one behind.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::ChildProcess;
using testing_support::Command;
using testing_support::Output;
using testing_support::Ran;

struct RunCase {
    const char* name;
    Command command;
    int status;
    int signal;
    std::string out;
    std::string err;  // a part of it
};

// GoogleTest finds this through argument-dependent lookup when it prints a parameter; without it a
// failure would dump the struct's raw bytes instead of the case's name.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

class Runs : public ::testing::TestWithParam<RunCase> {};

// The variable goes into the test process itself, so a child gets it by inheritance alone:
// variablesSetRemovedAndKept expects to read it, anEmptyEnvironmentHoldsOnlyTheChanges expects it
// gone.
TEST_P(Runs, GiveTheProgramItsArgumentsEnvironmentAndInputAndBringBackWhatItDid) {
    ::setenv("TELVANE_CHILD_TEST_KEPT", "kept", 1);
    const RunCase& c = GetParam();
    const Ran r = testing_support::run(c.command, 30000);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.signal, c.signal);
    EXPECT_EQ(r.out, c.out);
    // An empty c.err is found in every string, so a case that gives "" puts no condition on the
    // error output.
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
}

// In the second case "sh" becomes $0 and printf repeats its format for each argument left, so
// three arguments print three pairs of brackets, the empty one included. An env entry without '='
// removes the variable, which ${HOME-none} shows as none. The signal case expects both forms at
// once: signal 15 and the shell's status for it, 128 + 15 = 143.
INSTANTIATE_TEST_SUITE_P(
    Cases, Runs,
    ::testing::Values(
        RunCase{"statusAndBothOutputsApart",
                {.argv = {"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}},
                3,
                0,
                "out\n",
                "err\n"},
        RunCase{"argumentsWholeWithoutAShell",
                {.argv = {"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "a b", "", "$HOME;*"}},
                0,
                0,
                "[a b][][$HOME;*]",
                ""},
        RunCase{"variablesSetRemovedAndKept",
                {.argv = {"/bin/sh", "-c",
                          "echo \"$TELVANE_CHILD_TEST_SET ${HOME-none} "
                          "$TELVANE_CHILD_TEST_KEPT\""},
                 .env = {"TELVANE_CHILD_TEST_SET=set", "HOME"}},
                0,
                0,
                "set none kept\n",
                ""},
        RunCase{"anEmptyEnvironmentHoldsOnlyTheChanges",
                {.argv = {"/usr/bin/env"}, .env = {"ONLY=1"}, .emptyEnvironment = true},
                0,
                0,
                "ONLY=1\n",
                ""},
        RunCase{"inputReadToItsEnd", {.argv = {"cat"}, .input = "one\ntwo"}, 0, 0, "one\ntwo", ""},
        RunCase{"endedBySignal",
                {.argv = {"/bin/sh", "-c", "kill -TERM $$"}},
                128 + SIGTERM,
                SIGTERM,
                "",
                ""},
        RunCase{"aMissingProgramEndsWith127",
                {.argv = {"/nonexistent/telvane-no-such-program"}},
                127,
                0,
                "",
                "cannot start /nonexistent/telvane-no-such-program"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChildProcess, AChildOutlivingItsWaitIsKilledAndReaped) {
    ChildProcess child(Command{.argv = {"sleep", "60"}});
    // Taken before finish(), so that the same process can be looked up by number once it has
    // ended.
    const pid_t pid = child.pid();
    ASSERT_TRUE(testing_support::processAlive(pid));
    // The child would sleep for 60 s, so the 200 ms run out first; -1 tells this from an exit
    // status.
    EXPECT_EQ(child.finish(200), -1);
    EXPECT_FALSE(child.running());
    EXPECT_FALSE(testing_support::processAlive(pid)) << "killed, and no zombie left";
}

TEST(ChildProcess, MuchInputAndOutputAtOnceNeitherSideStalls) {
    // More than a pipe holds in both directions: a helper that wrote all input before reading
    // would wait forever on a child that waits for its output to be read.
    const std::string big(1 << 20, 'x');
    const Ran r = testing_support::run({.argv = {"cat"}, .input = big}, 30000);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.size(), big.size());

    ChildProcess typed(Command{.argv = {"cat"}});
    typed.write(big);
    // cat exits only at the end of its input, so the input has to be closed before its exit is
    // waited for.
    typed.closeInput();
    EXPECT_EQ(typed.finish(30000), 0);
    EXPECT_EQ(typed.out().size(), big.size());
}

TEST(ChildProcess, ADescendantKeepingTheOutputOpenIsNotWaitedFor) {
    // As a program that starts a detached service: the service inherits the output.
    ChildProcess child(Command{.argv = {"/bin/sh", "-c", "sleep 60 & echo $!"}});
    const auto started = std::chrono::steady_clock::now();
    // The shell exits at once, but sleep holds the output open for 60 s more. A wait for end of
    // file would overrun the 30 s limit checked next.
    EXPECT_EQ(child.finish(30000), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    // atoi() stops at the newline after the pid and gives 0 for text without a number; the check
    // below keeps 0 away from a kill, where it would mean the caller's own process group.
    const pid_t descendant = std::atoi(child.out().c_str());
    ASSERT_GT(descendant, 0) << child.out();
    EXPECT_TRUE(testing_support::killAndWait(descendant, SIGKILL));
}

TEST(ChildProcess, ARunningChildIsReadWhileItRunsAndStoppedOnRequest) {
    // exec puts sleep in the shell's place, so the signal from stop() meets the sleeping process
    // itself and no grandchild is left behind.
    ChildProcess child(Command{.argv = {"/bin/sh", "-c", "echo ready; exec sleep 60"}});
    ASSERT_TRUE(child.waitForOutput("ready\n", 10000));
    EXPECT_TRUE(child.running());
    EXPECT_EQ(child.stop(), 128 + SIGTERM);
    EXPECT_EQ(child.endSignal(), SIGTERM);
    // Its input is gone: a write is refused quietly instead of ending this process.
    child.write("late");
}

TEST(ChildProcess, OutputGoesToAFileToNothingOrToATerminal) {
    testing_support::TempDir dir;
    const Ran toFiles = testing_support::run({.argv = {"/bin/sh", "-c", "echo out; echo err >&2"},
                                              .out = Output::file(dir.file("out")),
                                              .err = Output::discard()});
    EXPECT_EQ(toFiles.status, 0);
    EXPECT_EQ(toFiles.out, "");
    EXPECT_EQ(toFiles.err, "");
    EXPECT_EQ(testing_support::readFile(dir.file("out")), "out\n");

    ChildProcess onTerminal(Command{
        .argv = {"/bin/sh", "-c", "test -t 0 && test -t 1 && read line && echo \"got $line\""},
        .terminal = true});
    onTerminal.write("typed\n");
    EXPECT_EQ(onTerminal.finish(10000), 0) << onTerminal.out();
    // Searched, not compared whole: a terminal may echo the typed line and turn "\n" into "\r\n".
    EXPECT_NE(onTerminal.out().find("got typed"), std::string::npos) << onTerminal.out();
}

}  // namespace
