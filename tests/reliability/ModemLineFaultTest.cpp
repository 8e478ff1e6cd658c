// SPDX-License-Identifier: GPL-3.0-or-later
// The service killed in the middle of a call on a serial line: pppd runs setuid and outlives
// it, and the modem stays off-hook. The next service, started by the next RAS call, ends that
// pppd and puts the line on-hook before it dials there again.
#include <chrono>
#include <thread>

#include "platform/modem/LineRecord.h"
#include "platform/modem/SerialPort.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/reliability/ReliabilitySupport.h"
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
};

TEST_P(KilledService, LeavesNoPppdAndNoLineOffHookOnceTheNextServiceStarts) {
    const KilledCase& c = GetParam();
    ModemEmulator modem(c.modemRules);
    PppStandin ppp;
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + modem.device() + "\nProtocols=IP\n");
    const auto d = testing_support::dial({"Line", "", "alice", "s3cret", true});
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
}

INSTANTIATE_TEST_SUITE_P(
    Cases, KilledService,
    ::testing::Values(
        // A modem that ignores DTR is only put on-hook by the escape and ATH.
        KilledCase{"connected", "[Modem]\nDtr=ignore\nGuardMs=50\n", true, "onhook ath"},
        KilledCase{"dialling", "[Modem]\nDialDelayMs=20000\n", false, "onhook dtr"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
