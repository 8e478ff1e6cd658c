// SPDX-License-Identifier: GPL-3.0-or-later
// The service killed in the middle of a call on a serial line: pppd runs setuid and outlives
// it, and the modem stays off-hook. The next service, started by the next RAS call, ends that
// pppd and puts the line on-hook before it dials there again.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/modem/LineRecord.h"
#include "platform/modem/SerialPort.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/CallLog.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/reliability/SecondUser.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

namespace {

using namespace std::chrono_literals;
using reliabilitytest::withinLimit;
using testing_support::killAndWait;
using testing_support::ModemEmulator;
using testing_support::PppStandin;

struct KilledCase {
    const char* name;
    const char* modemRules;
    bool connected;        // killed once the call stands (pppd runs), else while dialling
    const char* onHookBy;  // what the modem records when it goes on-hook
};
std::ostream& operator<<(std::ostream& os, const KilledCase& c) { return os << c.name; }

class KilledService : public testing_support::RasFixture,
                      public ::testing::WithParamInterface<KilledCase> {
protected:
    KilledService() { testing_support::becomeSubreaper(); }
    // The entry Line on `modem`, pppd played by `ppp`; dialled with an account.
    testing_support::DialResult dialLine(const ModemEmulator& modem, const PppStandin& ppp) {
        root.write("system.ini", testing_support::pppSystemIni(ppp));
        root.write("rasphone.pbk",
                   "[Line]\nPhoneNumber=5550100\nDevice=" + modem.device() + "\nProtocols=IP\n");
        return testing_support::dial({"Line", "", "alice", "s3cret", true});
    }
};

TEST_P(KilledService, LeavesNoPppdAndNoLineOffHookOnceTheNextServiceStarts) {
    const KilledCase& c = GetParam();
    ModemEmulator modem(c.modemRules);
    PppStandin ppp;
    const auto d = dialLine(modem, ppp);
    ASSERT_EQ(d.code, 0u);
    if (c.connected) {
        ASSERT_EQ(testing_support::waitSettled(d.handle, 10000).state, RASCS_Connected);
    } else {
        ASSERT_TRUE(modem.waitFor("dial tone"));
    }
    const pid_t pppd = ppp.pid();
    ASSERT_TRUE(killAndWait(root.servicePid(), SIGKILL));
    // Nothing ends the link by itself: pppd runs on with the line, and the modem stays in its
    // call. (While dialling, the line closed with the service drops DTR through HUPCL.)
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(testing_support::processAlive(pppd), c.connected);
    if (c.connected) {
        EXPECT_FALSE(modem.has("onhook")) << modem.record();
    }
    EXPECT_EQ(modem::readLineRecords(root.file("run")).size(), 1u);

    // The next RAS call finds the service gone (711), and the one after starts a new one.
    EXPECT_EQ(withinLimit(20s, [] { return testing_support::status(1).code; }),
              std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    std::vector<testing_support::Conn> conns;
    EXPECT_EQ(withinLimit(20s, [&] { return testing_support::enumConnections(conns); }),
              std::optional<DWORD>(0u));
    EXPECT_TRUE(conns.empty());
    EXPECT_TRUE(modem.waitFor(c.onHookBy, 10000)) << modem.record();
    if (c.connected) {
        EXPECT_TRUE(ppp.has("signal 15")) << ppp.record();
        EXPECT_FALSE(testing_support::processAlive(pppd));
    }
    for (int i = 0; i < 500 && !modem::readLineRecords(root.file("run")).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(modem::readLineRecords(root.file("run")).empty());
    EXPECT_TRUE(
        testing_support::readFile("/run/lock/" + modem::lockFileName(modem.device())).empty());
    // The call reached the history all the same, written by the service that reaped it.
    EXPECT_NE(root.read("calls.log").find(rasman::kEndedWithServiceDetail), std::string::npos)
        << root.read("calls.log");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledService,
    ::testing::Values(
        // A modem that ignores DTR is only put on-hook by the escape and ATH.
        KilledCase{"connected", "[Modem]\nDtr=ignore\nGuardMs=50\n", true, "onhook ath"},
        KilledCase{"dialling", "[Modem]\nDialDelayMs=20000\n", false, "onhook dtr"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same as an ordinary user, as users run it: a pseudo-terminal keeps the exclusive mark
// of a killed holder, which only root may pass, so the next service could neither put the
// line on-hook nor dial on it again. As root the test runs itself again as a throwaway user,
// who owns the emulator's pty, the service and the PPP stand-in.
TEST_F(KilledService, AsAnOrdinaryUserTheNextServicePutsThePtyLineOnHookAndDialsAgain) {
    if (::geteuid() == 0) {
        reliabilitytest::SecondUser user;
        if (!user.available()) GTEST_SKIP() << "no second user: " << user.whyNot();
        const std::string self = std::filesystem::read_symlink("/proc/self/exe");
        const auto ran = testing_support::run(
            {.argv = reliabilitytest::asUser(
                 user.uid(), user.gid(), {self, "--gtest_filter=KilledService.AsAnOrdinaryUser*"}),
             .env = {"HOME=/tmp", "XDG_RUNTIME_DIR", "TELVANE_SYSTEM_ROOT"},
             .err = testing_support::Output::capture()},
            90000);
        EXPECT_EQ(ran.status, 0) << ran.out << ran.err;
        EXPECT_NE(ran.out.find("[  PASSED  ] 1 test"), std::string::npos) << ran.out << ran.err;
        return;
    }
    ModemEmulator modem("[Modem]\nDtr=ignore\nGuardMs=50\n");
    PppStandin ppp;
    const auto first = dialLine(modem, ppp);
    ASSERT_EQ(first.code, 0u);
    ASSERT_EQ(testing_support::waitSettled(first.handle, 10000).state, RASCS_Connected);
    ASSERT_TRUE(killAndWait(root.servicePid(), SIGKILL));

    // The next service ends the pppd left behind, and opens the line again to hang it up.
    EXPECT_EQ(withinLimit(20s, [] { return testing_support::status(1).code; }),
              std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    std::vector<testing_support::Conn> conns;
    EXPECT_EQ(withinLimit(20s, [&] { return testing_support::enumConnections(conns); }),
              std::optional<DWORD>(0u));
    EXPECT_TRUE(modem.waitFor("onhook ath", 10000)) << modem.record();
    for (int i = 0; i < 500 && !modem::readLineRecords(root.file("run")).empty(); ++i)
        std::this_thread::sleep_for(10ms);
    // The line is free: the next dial connects instead of finding it in use (633).
    const auto second = dialLine(modem, ppp);
    ASSERT_EQ(second.code, 0u);
    const auto s = testing_support::waitSettled(second.handle, 10000);
    EXPECT_EQ(s.error, 0u);
    EXPECT_EQ(s.state, RASCS_Connected);
    EXPECT_EQ(RasHangUpA(second.handle), 0u);
    EXPECT_TRUE(modem.waitFor("onhook", 10000));
}

}  // namespace
