// SPDX-License-Identifier: GPL-3.0-or-later
// A whole call on a real pseudo-terminal: the modem emulator answers the AT dialogue, the PPP
// stand-in plays pppd on the line, and the call is driven through its one descriptor as the
// service's event loop drives it.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>

#include "platform/modem/LineRecord.h"
#include "platform/modem/ModemCall.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::ModemCall;

namespace {

const std::vector<std::uint32_t> kAllStates = {
    RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
    RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
    RASCS_Authenticated,   RASCS_Projected,           RASCS_Connected};

class ModemCallTest : public ::testing::Test {
protected:
    // Line records go to run_ and lock files to locks_. gtest builds a new fixture for each test,
    // so tests do not share these directories, but the cases looped over inside one test do.
    TempDir run_;
    TempDir locks_;

    modem::ModemCallSettings settings(const ModemEmulator& modem, const PppStandin& ppp) {
        return quickCall(modem.device(), ppp, locks_.path(), run_.path());
    }
    // The lock's name is derived from the device path. Only the content is looked at, so a lock
    // file that exists but is empty counts as absent.
    bool lockPresent(const std::string& device) {
        return !readFile(locks_.file(modem::lockFileName(device))).empty();
    }
    // Dials and drives the call until it is connected or has failed and let the line go.
    static void dial(ModemCall& call, CallLog& log, std::string password = "s3cret") {
        // start() takes the password by reference and empties it, so the caller keeps no copy once
        // the call has it. The check on the next line holds it to that for each test that dials
        // through here.
        call.start(password, modem::monotonicMs());
        EXPECT_TRUE(password.empty());
        // A failure alone does not stop the loop: it runs on until the line is released, so the
        // log then holds the failure and the last state. The result of drive() is dropped, which
        // leaves it to the tests' own checks to notice a call that got nowhere.
        drive(call, [&] { return call.state() == RASCS_Connected || log.released > 0; });
    }
};

TEST_F(ModemCallTest, DialsThroughEveryStateToConnectedAndHangsUp) {
    ModemEmulator modem("[Modem]\nSpeed=33600\n");
    PppStandin ppp("Local=10.64.0.2\nRemote=10.64.0.1\nDns1=10.64.0.53\nDns2=10.64.0.54\n");
    CallLog log;
    auto s = settings(modem, ppp);
    s.ppp.options.insert(s.ppp.options.begin(), {"mtu", "576"});
    ModemCall call(s, log.events());
    dial(call, log);

    ASSERT_EQ(log.states, kAllStates) << (log.failures.empty() ? "" : log.failures[0].detail);
    EXPECT_TRUE(log.failures.empty());
    EXPECT_EQ(log.speed, 33600u);
    ASSERT_FALSE(log.projections.empty());
    // The name servers may become known after the call counts as connected, so the call is driven
    // up to 2 s more until the second one is there. A timeout here shows up as a mismatch in the
    // checks that follow.
    drive(
        call, [&] { return !call.projection().dns2.empty(); }, 2000);
    EXPECT_EQ(call.projection().local, "10.64.0.2");
    EXPECT_EQ(call.projection().remote, "10.64.0.1");
    EXPECT_EQ(call.projection().dns1, "10.64.0.53");
    EXPECT_EQ(call.projection().dns2, "10.64.0.54");
    EXPECT_EQ(call.projection().interface, "ppp0");

    // The modem was set up and dialled, on a raw 8N1 line at the speed with RTS/CTS, CLOCAL
    // and HUPCL, its result read a line at a time.
    const std::string m = modem.record();
    // linesWith() gives the rest of each matching line, in order. Comparing the whole list means
    // that an extra, missing or reordered command fails the test, not just a wrong one.
    EXPECT_EQ(linesWith(m, "cmd "),
              (std::vector<std::string>{"ATZ", "AT&F E0 V1 Q0 X4", "ATDT5550100"}));
    EXPECT_TRUE(
        hasLine(m,
                "line speed=115200 cs8=1 parenb=0 cstopb=0 crtscts=1 clocal=1 hupcl=1 raw=1 "
                "lines=1"))
        << m;
    // pppd has the line itself as standard input, read-write, with carrier watched (no
    // CLOCAL), and the bytes it wrote there reached the modem.
    const std::string p = ppp.record();
    EXPECT_TRUE(hasLine(p, "stdin tty=" + modem.device() + " rdwr=1")) << p;
    EXPECT_TRUE(hasLine(p, "stdin clocal=0")) << p;
    EXPECT_TRUE(hasLine(p, "stdin lines=0")) << p;  // raw reads again, as pppd expects
    // The bytes cross the pseudo-terminal to another process, so their arrival is waited for
    // instead of being looked up once.
    ASSERT_TRUE(modem.waitFor("data ~standin~", 2000)) << modem.record();

    // The options: pppd's own first, the caller's, then the user and the password plugin.
    std::vector<std::string> expected = {ppp.program(),  "nodetach", "logfd",       "1",
                                         "modem",        "crtscts",  "noipdefault", "usepeerdns",
                                         "defaultroute", "mtu",      "576"};
    for (const std::string& o : ppp.options()) expected.push_back(o);
    for (const char* o : {"user", "alice", "plugin", "passwordfd.so", "passwordfd", "3"}) {
        expected.push_back(o);
    }
    EXPECT_EQ(linesWith(p, "argv "), expected);
    // The password came on a pipe, read to its end, and nowhere else.
    EXPECT_TRUE(hasLine(p, "password fd=3 fifo=1 eof=1 value=s3cret")) << p;
    for (const std::string& line : linesWith(p, "argv "))
        EXPECT_EQ(line.find("s3cret"), std::string::npos);
    // The list must hold exactly this one variable: pppd gets a fixed PATH and nothing of the
    // environment of the process that starts it.
    EXPECT_EQ(linesWith(p, "env "), std::vector<std::string>{"PATH=/usr/sbin:/usr/bin:/sbin:/bin"});
    // The lock names pppd while it holds the line; the record tells a next service about it.
    EXPECT_EQ(std::atoi(readFile(locks_.file(modem::lockFileName(modem.device()))).c_str()),
              ppp.pid());
    const auto records = modem::readLineRecords(run_.path());
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].device, modem.device());
    EXPECT_EQ(records[0].ppp, ppp.pid());
    for (const std::string& f : {run_.path(), locks_.path()}) {
        EXPECT_EQ(readFile(f).find("s3cret"), std::string::npos);
    }

    // Asks for the end; the work is done by the driving that follows. pppd gets SIGTERM (15) and
    // exits with 5. The table of exit codes further down makes 5 an ERROR_DISCONNECTION, but after
    // a hang-up that was asked for no failure may be reported, and the release is announced
    // exactly once.
    call.hangUp(modem::monotonicMs());
    ASSERT_TRUE(drive(call, [&] { return call.released(); }));
    EXPECT_TRUE(ppp.has("signal 15"));
    EXPECT_TRUE(ppp.has("exit 5"));
    EXPECT_TRUE(modem.waitFor("onhook dtr")) << modem.record();
    EXPECT_TRUE(log.failures.empty()) << log.failures[0].detail;
    EXPECT_EQ(log.released, 1);
    EXPECT_FALSE(lockPresent(modem.device()));
    EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
}

struct Connects {
    const char* name;
    const char* rules;
    const char* initString;  // the entry's InitString=
    bool pulse;
    // What connectSpeed() must return. It is 0 when the modem's result carries no speed, as in the
    // numeric cases, where the answer to a successful dial is a bare digit.
    std::uint32_t speed;
    const char* dialled;
};

TEST_F(ModemCallTest, ConnectsWithEveryStyleOfModem) {
    // Where a row sets both the emulator's rules and an init string, the E and V digits agree with
    // the rules, for instance Verbose=no with V0. An init string with V1 would ask the modem for
    // words again, and the row would no longer test numeric results.
    const Connects cases[] = {
        {"verbose, echo", "Echo=yes\nVerbose=yes\n", "AT&F E1 V1 Q0 X4", false, 33600,
         "dial tone 5550100"},
        {"verbose, no echo", "Echo=no\n", "", false, 33600, "dial tone 5550100"},
        {"numeric, echo", "Verbose=no\n", "AT&F E1 V0 Q0 X4", false, 0, "dial tone 5550100"},
        {"numeric, no echo", "Verbose=no\nEcho=no\n", "AT&F E0 V0 Q0 X4", false, 0,
         "dial tone 5550100"},
        {"speed with protocol", "Speed=115200\n", "", false, 115200, "dial tone 5550100"},
        {"no speed", "Speed=0\n", "", false, 0, "dial tone 5550100"},
        {"slow replies", "ReplyDelayMs=300\nDialDelayMs=600\n", "", false, 33600,
         "dial tone 5550100"},
        {"pulse dialling", "", "", true, 33600, "dial pulse 5550100"},
    };
    for (const Connects& c : cases) {
        SCOPED_TRACE(c.name);
        ModemEmulator modem(std::string("[Modem]\n") + c.rules);
        PppStandin ppp;
        CallLog log;
        auto s = settings(modem, ppp);
        s.dial.pulse = c.pulse;
        s.dial.initStrings = modem::initStringsFor(c.initString);
        ModemCall call(s, log.events());
        dial(call, log);
        EXPECT_EQ(log.states, kAllStates) << (log.failures.empty() ? "" : log.failures[0].detail);
        EXPECT_EQ(call.connectSpeed(), c.speed);
        EXPECT_TRUE(modem.has(c.dialled)) << modem.record();
    }
}

struct Fails {
    const char* name;
    const char* rules;
    std::uint32_t code;
    bool modemOnHookByItself;  // a result code: no DTR drop needed
};

TEST_F(ModemCallTest, EveryModemResultHasItsRasCode) {
    // Most results come twice, as words and as digits, because the dialogue has to read both: a
    // busy line is BUSY from one modem and 7 from another. Both forms must end in the same code.
    // The last two rows get no usable result from the modem, so it cannot be taken to have hung
    // up, and DTR has to be dropped.
    const Fails cases[] = {
        {"busy", "[Numbers]\n5550100=busy\n", ERROR_LINE_BUSY, true},
        {"busy, numeric", "[Modem]\nVerbose=no\nEcho=no\n[Numbers]\n5550100=busy\n",
         ERROR_LINE_BUSY, true},
        {"no dial tone", "[Numbers]\n5550100=nodialtone\n", ERROR_NO_DIALTONE, true},
        {"no dial tone, spaced",
         "[Modem]\nNoDialToneText=NO DIAL TONE\n[Numbers]\n5550100=nodialtone\n", ERROR_NO_DIALTONE,
         true},
        {"no dial tone, numeric", "[Modem]\nVerbose=no\n[Numbers]\n5550100=nodialtone\n",
         ERROR_NO_DIALTONE, true},
        {"no answer", "[Numbers]\n5550100=noanswer\n", ERROR_NO_ANSWER, true},
        {"no answer, numeric", "[Modem]\nVerbose=no\n[Numbers]\n5550100=noanswer\n",
         ERROR_NO_ANSWER, true},
        {"no carrier", "[Numbers]\n5550100=nocarrier\n", ERROR_NO_CARRIER, true},
        {"no carrier, numeric", "[Modem]\nVerbose=no\n[Numbers]\n5550100=nocarrier\n",
         ERROR_NO_CARRIER, true},
        {"error", "[Numbers]\n5550100=error\n", ERROR_FROM_DEVICE, true},
        {"error, numeric", "[Modem]\nVerbose=no\n[Numbers]\n5550100=error\n", ERROR_FROM_DEVICE,
         true},
        {"garbage", "[Modem]\nGarbage=yes\n", ERROR_UNRECOGNIZED_RESPONSE, false},
        {"init string ignored", "[Modem]\nIgnoreInit=yes\n", ERROR_PORT_OR_DEVICE, false},
    };
    for (const Fails& c : cases) {
        SCOPED_TRACE(c.name);
        ModemEmulator modem(c.rules);
        PppStandin ppp;
        CallLog log;
        auto s = settings(modem, ppp);
        // A numeric modem stays numeric: the entry's init string asks for V0.
        if (std::string(c.rules).find("Verbose=no") != std::string::npos) {
            s.dial.initStrings = modem::initStringsFor("AT&F E0 V0 Q0 X4");
        }
        ModemCall call(s, log.events());
        dial(call, log);
        // An ASSERT, not an EXPECT, because the next line reads the first failure, which must
        // exist. The exact count also catches a failure that is reported twice.
        ASSERT_EQ(log.failures.size(), 1u);
        EXPECT_EQ(log.failures[0].code, c.code) << log.failures[0].detail;
        // The call fails where the simulated modem's fails: connecting the device.
        EXPECT_EQ(log.states.back(), RASCS_ConnectDevice);
        ASSERT_TRUE(drive(
            call, [&] { return call.released(); }, 3000));
        if (c.modemOnHookByItself) {
            EXPECT_FALSE(modem.has("dtr low")) << modem.record();
        } else {
            EXPECT_TRUE(modem.waitFor("dtr low")) << modem.record();
        }
        EXPECT_FALSE(lockPresent(modem.device()));
        EXPECT_FALSE(ppp.has("pid"));  // pppd is never started
        // The line is free for the next number at once.
        modem::SerialPort again;
        // open() returns something that tests true when it fails, so EXPECT_FALSE means that the
        // port opened. It uses the same lock directory as the call, so a lock left behind would
        // count against it.
        EXPECT_FALSE(again.open(modem.device(), {115200, true, locks_.path()}));
    }
}

TEST_F(ModemCallTest, EveryPppdExitCodeHasItsRasCode) {
    // Exit code 0 is in the table too: pppd may call it success, but here it ends a call nobody
    // asked to end, so it needs a code. 42 lies outside the run of 0 to 19 and shows what a code
    // without a row of its own becomes, ERROR_PORT_OR_DEVICE.
    const std::pair<int, std::uint32_t> codes[] = {
        {0, ERROR_DISCONNECTION},         {1, ERROR_PORT_OR_DEVICE},
        {2, ERROR_WRONG_INFO_SPECIFIED},  {3, ERROR_PORT_NOT_AVAILABLE},
        {4, ERROR_PORT_NOT_AVAILABLE},    {5, ERROR_DISCONNECTION},
        {6, ERROR_PORT_NOT_AVAILABLE},    {7, ERROR_PORT_NOT_AVAILABLE},
        {8, ERROR_PORT_OR_DEVICE},        {9, ERROR_PORT_OR_DEVICE},
        {10, ERROR_PPP_NOT_CONVERGING},   {11, ERROR_INTERNAL_AUTH},
        {12, ERROR_DISCONNECTION},        {13, ERROR_DISCONNECTION},
        {14, ERROR_DISCONNECTION},        {15, ERROR_REMOTE_DISCONNECTION},
        {16, ERROR_REMOTE_DISCONNECTION}, {17, ERROR_PPP_LOOPBACK_DETECTED},
        {18, ERROR_PORT_OR_DEVICE},       {19, ERROR_AUTHENTICATION_FAILURE},
        {42, ERROR_PORT_OR_DEVICE}};
    for (const auto& [exitCode, rasCode] : codes) {
        SCOPED_TRACE("pppd exit " + std::to_string(exitCode));
        ModemEmulator modem("");
        PppStandin ppp("ExitCode=" + std::to_string(exitCode) + "\nExitAt=connect\n");
        CallLog log;
        ModemCall call(settings(modem, ppp), log.events());
        dial(call, log);
        ASSERT_TRUE(drive(
            call, [&] { return call.released(); }, 3000));
        ASSERT_EQ(log.failures.size(), 1u);
        EXPECT_EQ(log.failures[0].code, rasCode) << log.failures[0].detail;
        EXPECT_EQ(log.states.back(), RASCS_Authenticate);
        // The modem was connected: the line is put on-hook after pppd.
        EXPECT_TRUE(modem.waitFor("onhook dtr")) << modem.record();
        // Exit codes 3, 4, 6 and 7 share one RAS code, so only the sentence can tell the user what
        // to do. For 3 it must point to the group that may run pppd, and for 4 to the missing PPP
        // support.
        if (exitCode == 3) {
            EXPECT_NE(log.failures[0].detail.find("group dip"), std::string::npos);
        }
        if (exitCode == 4) {
            EXPECT_NE(log.failures[0].detail.find("no PPP"), std::string::npos);
        }
    }
}

TEST_F(ModemCallTest, RejectedPasswordIs691WhileAuthenticating) {
    ModemEmulator modem("");
    PppStandin ppp("Auth=fail\n");
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    dial(call, log);
    ASSERT_TRUE(drive(
        call, [&] { return call.released(); }, 3000));
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0].code, ERROR_AUTHENTICATION_FAILURE);
    EXPECT_EQ(log.states.back(), RASCS_Authenticate);
    EXPECT_TRUE(ppp.has("exit 19"));
}

TEST_F(ModemCallTest, CarrierLostAfterConnectingIs629) {
    // The drop has to come after the call is up, or the check for RASCS_Connected below fails.
    // pppd then notices the hang-up on the line and exits with 16, which becomes 629.
    ModemEmulator modem("[Modem]\nDropAfterMs=400\n");
    PppStandin ppp;
    CallLog log;
    // The code comes before the state: a reader between the two finds the call up with its
    // code, never disconnected without one (a progress window would take that for an end
    // at a limit, and not reconnect).
    auto events = log.events();
    // Stays empty if RASCS_Disconnected is never reported. The comparison with 1 at the end
    // therefore fails both when the state is missing and when it comes before the failure.
    std::optional<std::size_t> failuresAtDisconnected;
    // The capture copies the log's own callback before the assignment replaces it. The wrapper can
    // so pass each state on to the log and then count the failures known at that moment.
    events.state = [&, record = events.state](std::uint32_t s) {
        record(s);
        if (s == RASCS_Disconnected) failuresAtDisconnected = log.failures.size();
    };
    ModemCall call(settings(modem, ppp), events);
    dial(call, log);
    ASSERT_EQ(call.state(), RASCS_Connected);
    ASSERT_TRUE(drive(
        call, [&] { return call.released(); }, 5000));
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0].code, ERROR_REMOTE_DISCONNECTION) << log.failures[0].detail;
    EXPECT_EQ(log.states.back(), RASCS_Disconnected);
    EXPECT_EQ(failuresAtDisconnected, 1u);
    EXPECT_TRUE(ppp.has("line hung up"));
    EXPECT_TRUE(ppp.has("exit 16"));
    EXPECT_FALSE(lockPresent(modem.device()));
}

TEST_F(ModemCallTest, PppdThatCannotRunIs633AndSaysWhy) {
    TempDir dir;
    // A file that exists but, with mode 0644, has no execute bit for anyone. Not even root can run
    // such a file, so the case holds whichever user runs the tests.
    writeFile(dir.file("pppd"), "#!/bin/sh\n");
    ::chmod(dir.file("pppd").c_str(), 0644);
    // Three reasons with one code, told apart by the advice in the sentence: no such file names
    // the package to install, a file that may not be run names the group, and a bare name asks for
    // a full path.
    const std::pair<std::string, const char*> cases[] = {
        {dir.file("missing/pppd"), "Debian's package ppp"},
        {dir.file("pppd"), "group dip"},
        {"pppd", "full path"},
    };
    for (const auto& [program, says] : cases) {
        SCOPED_TRACE(program);
        ModemEmulator modem("");
        PppStandin ppp;
        CallLog log;
        auto s = settings(modem, ppp);
        s.ppp.program = program;
        ModemCall call(s, log.events());
        dial(call, log);
        ASSERT_TRUE(drive(
            call, [&] { return call.released(); }, 3000));
        ASSERT_EQ(log.failures.size(), 1u);
        EXPECT_EQ(log.failures[0].code, ERROR_PORT_NOT_AVAILABLE);
        EXPECT_NE(log.failures[0].detail.find(says), std::string::npos) << log.failures[0].detail;
        // The modem has connected but pppd did not start, so the call stops one step short of
        // RASCS_AllDevicesConnected. The modem is off-hook by then, which is why the line still
        // has to be put on-hook.
        EXPECT_EQ(log.states.back(), RASCS_DeviceConnected);
        EXPECT_TRUE(modem.waitFor("onhook dtr")) << modem.record();
    }
}

TEST_F(ModemCallTest, HangUpEscapesToCommandModeWhenTheModemIgnoresDtr) {
    // With DTR ignored, the hang-up has to fall back on the escape sequence and ATH. The escape
    // counts only with silence around it, and the short guard time of 50 ms keeps the test quick.
    ModemEmulator modem("[Modem]\nDtr=ignore\nGuardMs=50\n");
    PppStandin ppp;
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    dial(call, log);
    ASSERT_EQ(call.state(), RASCS_Connected);
    call.hangUp(modem::monotonicMs());
    ASSERT_TRUE(drive(call, [&] { return call.released(); }));
    // Taken before the wait on the next line, so it may lack the last entries. It only feeds the
    // failure messages; the checks read the record afresh.
    const std::string m = modem.record();
    EXPECT_TRUE(modem.waitFor("onhook ath")) << modem.record();
    EXPECT_TRUE(modem.has("dtr ignored")) << m;
    EXPECT_TRUE(modem.has("escape")) << m;
    EXPECT_TRUE(log.failures.empty());
}

TEST_F(ModemCallTest, HangUpKillsAPppdThatOutlivesSigterm) {
    ModemEmulator modem("");
    PppStandin ppp("IgnoreTerm=yes\n");
    CallLog log;
    auto s = settings(modem, ppp);
    s.ppp.termWaitMs = 300;
    ModemCall call(s, log.events());
    dial(call, log);
    ASSERT_EQ(call.state(), RASCS_Connected);
    const pid_t pid = ppp.pid();
    call.hangUp(modem::monotonicMs());
    ASSERT_TRUE(drive(
        call, [&] { return call.released(); }, 5000));
    EXPECT_TRUE(ppp.has("signal 15"));
    EXPECT_FALSE(ppp.has("exit"));  // it never ended by itself
    EXPECT_FALSE(processAlive(pid));
    EXPECT_TRUE(modem.waitFor("onhook dtr"));
    EXPECT_TRUE(log.failures.empty());
}

TEST_F(ModemCallTest, HangUpWhileDiallingPutsTheModemOnHook) {
    // The delay of 20 s is far longer than the two waits of 3 s below, so the modem cannot have
    // answered when the hang-up comes.
    ModemEmulator modem("[Modem]\nDialDelayMs=20000\n");
    PppStandin ppp;
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    std::string password = "s3cret";
    // Started directly, because dial() would go on until the call was connected or released, and
    // this test has to step in between.
    call.start(password, modem::monotonicMs());
    ASSERT_TRUE(drive(
        call, [&] { return modem.has("dial tone"); }, 3000));
    call.hangUp(modem::monotonicMs());
    ASSERT_TRUE(drive(
        call, [&] { return call.released(); }, 3000));
    EXPECT_TRUE(modem.waitFor("onhook dtr")) << modem.record();
    EXPECT_TRUE(log.failures.empty());
    EXPECT_FALSE(ppp.has("pid"));
    // A call that never stood does not report RASCS_Disconnected; its states simply end where the
    // hang-up met it.
    EXPECT_EQ(log.states.back(), RASCS_ConnectDevice);
}

TEST_F(ModemCallTest, AMissingOrTakenDeviceFailsAtOpenPort) {
    ModemEmulator modem("");
    PppStandin ppp;
    // Holds the device and its lock until the test ends, so the second case finds an existing
    // device that is taken. The lock directory must be the one the calls use.
    modem::SerialPort holder;
    ASSERT_FALSE(holder.open(modem.device(), {115200, true, locks_.path()}));
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"/dev/ttyTelvaneMissing0", ERROR_DEVICE_DOES_NOT_EXIST},
        {modem.device(), ERROR_PORT_NOT_AVAILABLE}};
    for (const auto& [device, code] : cases) {
        SCOPED_TRACE(device);
        CallLog log;
        auto s = settings(modem, ppp);
        s.device = device;
        ModemCall call(s, log.events());
        dial(call, log);
        EXPECT_TRUE(call.released());
        ASSERT_EQ(log.failures.size(), 1u);
        EXPECT_EQ(log.failures[0].code, code) << log.failures[0].detail;
        // Nothing past the first state is reported, and the check after the loop shows that a port
        // that was never opened leaves no line record.
        EXPECT_EQ(log.states, std::vector<std::uint32_t>{RASCS_OpenPort});
    }
    EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
}

}  // namespace

namespace {

// A modem that talks without end (RING after RING) gets a bounded share of each turn of the
// loop that drives it: every dispatch returns at once, and the call ends at its own timeout
// with 692, saying that the modem talked. Each case runs in a child, so a dispatch that
// never returns fails the case instead of stalling the suite.
TEST_F(ModemCallTest, AModemThatTalksWithoutEndNeverHoldsTheLoopAndTimesOut) {
    struct Case {
        const char* flood;
        std::int64_t timeoutMs;  // the wait that must end the call
    };
    // The flood starts either in answer to the init string, where the wait is 1 s, or in answer to
    // the dial, where it is 4 s. Each wait must run out although bytes keep coming.
    for (const Case c : {Case{"init", 1000}, Case{"dial", 4000}}) {
        SCOPED_TRACE(c.flood);
        ModemEmulator modem(std::string("[Modem]\nFlood=") + c.flood + "\n");
        PppStandin ppp;
        const auto s = settings(modem, ppp);
        // A gtest failure inside the child would not reach this process, so the child only
        // measures and returns its findings as lines of text. The checks are made on those lines
        // afterwards.
        const auto said = inChild(
            [&] {
                CallLog log;
                ModemCall call(s, log.events());
                std::string password = "s3cret";
                std::int64_t longest = 0, floodSeen = 0, failedAt = 0, dispatches = 0;
                call.start(password, modem::monotonicMs());
                // Shorter than the 30 s given to the child. A call that merely fails to end still
                // reports "released 0", and only a dispatch that does not return runs into the
                // outer bound.
                const std::int64_t end = modem::monotonicMs() + 20000;
                // Written out instead of using drive(), so that each dispatch can be timed. The
                // poll gives up after 20 ms and dispatch() is called even then, so the call's
                // timeouts can fire without input.
                while (!call.released() && modem::monotonicMs() < end) {
                    pollfd p{call.fd(), POLLIN, 0};
                    ::poll(&p, 1, 20);
                    const std::int64_t before = modem::monotonicMs();
                    if (floodSeen == 0 && modem.has("flood")) floodSeen = before;
                    call.dispatch(before);
                    ++dispatches;
                    longest = std::max(longest, modem::monotonicMs() - before);
                    if (failedAt == 0 && !log.failures.empty()) failedAt = modem::monotonicMs();
                }
                std::string out = "released " + std::to_string(call.released());
                if (!log.failures.empty()) {
                    out += "\ncode " + std::to_string(log.failures[0].code) + "\ndetail " +
                           log.failures[0].detail;
                }
                // The time is -1 if the flood or the failure was not seen, which is below the
                // lower bound checked later and so fails the case.
                out += "\nlongest " + std::to_string(longest) + "\nafter " +
                       std::to_string(floodSeen && failedAt ? failedAt - floodSeen : -1) +
                       "\ndispatches " + std::to_string(dispatches) + "\n";
                return out;
            },
            30000);
        ASSERT_TRUE(said) << "a dispatch did not return";
        std::cout << "[ flood " << c.flood << " ] " << *said;
        EXPECT_TRUE(hasLine(*said, "released 1")) << *said;
        EXPECT_TRUE(hasLine(*said, "code " + std::to_string(ERROR_PORT_OR_DEVICE))) << *said;
        EXPECT_TRUE(hasLine(*said, "detail the modem did not answer")) << *said;
        EXPECT_NE(said->find("bytes meanwhile"), std::string::npos) << *said;
        const auto longest = linesWith(*said, "longest ");
        ASSERT_EQ(longest.size(), 1u);
        EXPECT_LT(std::stoll(longest[0]), 500) << "one dispatch held the loop (ms)";
        const auto after = linesWith(*said, "after ");
        ASSERT_EQ(after.size(), 1u);
        // Failed at its timeout, counted from the flood (which began with the command sent).
        EXPECT_GE(std::stoll(after[0]), c.timeoutMs - 100) << *said;
        EXPECT_LT(std::stoll(after[0]), c.timeoutMs + 3000) << *said;
        EXPECT_TRUE(modem.waitFor("flood ended by dtr")) << modem.record();
        EXPECT_FALSE(lockPresent(modem.device()));
    }
}

// The dial's result is read in blocks, a line at a time: what the peer sends right after
// CONNECT, in the same burst, is left in the line for pppd.
TEST_F(ModemCallTest, WhatFollowsConnectIsLeftForPppd) {
    // The doubled backslashes hand the emulator the text \xff and the like, each meant as one
    // byte. Counted that way the frame has 35 bytes, the number used in the sum below. A change to
    // the frame needs a change there.
    const std::string frame = "~\\xff}#\\xc0!}!}!} }4}\"}&} } } } }%}&\\x12\\x34\\x56\\x78~";
    ModemEmulator modem("[Modem]\nAfterConnect=" + frame + "\n");
    PppStandin ppp;
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    dial(call, log);
    ASSERT_EQ(log.states, kAllStates) << (log.failures.empty() ? "" : log.failures[0].detail);
    ASSERT_TRUE(ppp.waitFor("line data ", 3000)) << ppp.record();
    int total = 0;
    for (const std::string& n : linesWith(ppp.record(), "line data ")) total += std::stoi(n);
    // Every byte of the frame, and the line feed that follows the CONNECT line.
    EXPECT_EQ(total, 35 + 1) << ppp.record();
    call.hangUp(modem::monotonicMs());
    ASSERT_TRUE(drive(
        call, [&] { return call.released(); }, 5000));
}

}  // namespace
