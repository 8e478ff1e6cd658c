// SPDX-License-Identifier: GPL-3.0-or-later
// A real PPP link through Telvane, in the test machine whose kernel has PPP: the real
// telvane-rasman dials the modem emulator, hands the line to the real pppd, and a real pppd
// behind the emulator answers as the provider. The front ends are telvane-dial as a process
// and, where a window does the work, the object model with the real progress window.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <string>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "ras/CallHistory.h"
#include "ras/Connection.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "tests/vm/link/LinkFixture.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialHost.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmStatus.h"

namespace vmtest {
namespace {

using reliabilitytest::SecondUser;
using testing_support::Ran;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST_F(LinkTest, DialsToConnectedAndTheFarEndsAddressesAndDnsReachTheObjectModel) {
    setUpLine();
    const Ran d = dialLine();
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    EXPECT_TRUE(contains(d.out, "Connected")) << d.out;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));

    // The object model of another process sees the call with what the far end gave it.
    ras::RASEngine engine;
    ASSERT_EQ(engine.Connections()->Count(), 1);
    const auto call = engine.Connections(0);
    EXPECT_EQ(call->EntryName(), "Line");
    EXPECT_EQ(call->IPAddress(), kOurAddress);
    ras::ConnectionDetails details = call->Details();
    waitUntil(
        [&] {
            details = call->Details();
            return !details.DNSAddress2.empty();
        },
        5000);
    EXPECT_EQ(details.State, RASCS_Connected);
    EXPECT_EQ(details.IPAddress, kOurAddress);
    EXPECT_EQ(details.ServerIPAddress, kFarAddress);
    EXPECT_EQ(details.DNSAddress, kDns1);
    EXPECT_EQ(details.DNSAddress2, kDns2);
    EXPECT_EQ(details.DeviceName, modem->device());
    // The bytes are ppp0's own counters, which the ping has moved.
    EXPECT_TRUE(details.BytesKnown);
    EXPECT_GT(details.BytesSent, 0u);
    EXPECT_GT(details.BytesReceived, 0u);

    // The Status dialog shows them.
    ui::FrmStatus status({call, [](HRASCONN) { return true; }});
    status.tmrRefresh_Timer();
    EXPECT_EQ(status.lblLocalIp->text().toStdString(), kOurAddress);
    EXPECT_EQ(status.lblRemoteIp->text().toStdString(), kFarAddress);
    const std::string dns = status.lblDns->text().toStdString();
    EXPECT_TRUE(contains(dns, kDns1) && contains(dns, kDns2)) << dns;
    EXPECT_TRUE(status.rowShown(status.lblDns));
    EXPECT_TRUE(status.rowShown(status.lblSent));

    const Ran off = dialer({"Line", "/DISCONNECT"});
    EXPECT_EQ(off.status, 0) << off.out << off.err;
}

// Each way of authenticating, as root (noauth on the command line, the plugin there too) and
// as a member of dip and dialout (both in /etc/ppp/peers/telvane, as the README says).
struct AuthCase {
    const char* name;
    Auth auth;
    bool asUser;
    const char* farEndAccepts;  // the far end's answer to our credentials, as it logs it
};
void PrintTo(const AuthCase& c, std::ostream* out) { *out << c.name; }

class LinkAuth : public LinkTest, public ::testing::WithParamInterface<AuthCase> {};

TEST_P(LinkAuth, ThePasswordReachesTheFarEndOnlyThroughThePluginsDescriptor) {
    const AuthCase& c = GetParam();
    std::unique_ptr<SecondUser> user;
    setUpLine(c.auth, c.asUser ? kUserPpp : kRootPpp, c.asUser ? "Group=dialout\n" : "");
    if (c.asUser) {
        user = std::make_unique<SecondUser>(home, std::vector<std::string>{"dip", "dialout"});
        ASSERT_TRUE(user->available()) << user->whyNot();
        handOver(*user);
    }
    const pid_t pppd = dialUntilUp(user.get());
    ASSERT_GT(pppd, 0);
    EXPECT_TRUE(far->waitForLog(c.farEndAccepts, 2000));
    EXPECT_TRUE(pingAcross("ppp0"));

    // Our pppd: the password neither in its arguments nor its environment, only its
    // descriptor named; run by the user where the user dialled (setuid root for dip).
    const std::string words = commandLineOf(pppd);
    EXPECT_FALSE(contains(words, kPassword)) << words;
    EXPECT_FALSE(contains(environmentOf(pppd), kPassword));
    EXPECT_TRUE(contains(words, " passwordfd 3")) << words;
    EXPECT_EQ(contains(words, " plugin passwordfd.so"), !c.asUser) << words;
    EXPECT_EQ(contains(words, " call telvane"), c.asUser) << words;
    const std::string uidLine = "Uid:\t" + std::to_string(c.asUser ? user->uid() : 0) + "\t";
    EXPECT_TRUE(
        contains(testing_support::readFile("/proc/" + std::to_string(pppd) + "/status"), uidLine));
    // Nothing of ours in the machine's secrets, from which pppd could have taken it instead.
    for (const char* file : {"/etc/ppp/pap-secrets", "/etc/ppp/chap-secrets"})
        EXPECT_FALSE(contains(testing_support::readFile(file), kPassword)) << file;

    const Ran off = dialer({"Line", "/DISCONNECT"}, "", user.get());
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
}

INSTANTIATE_TEST_SUITE_P(
    Link, LinkAuth,
    ::testing::Values(AuthCase{"PapAsRoot", Auth::Pap, false, "sent [PAP AuthAck"},
                      AuthCase{"ChapAsRoot", Auth::Chap, false, "sent [CHAP Success"},
                      AuthCase{"PapAsDipMember", Auth::Pap, true, "sent [PAP AuthAck"},
                      AuthCase{"ChapAsDipMember", Auth::Chap, true, "sent [CHAP Success"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkTest, ARefusedPasswordGives691AndLeavesNoPppdThenTheRightOneConnects) {
    setUpLine();
    const Ran refused = dialLine("not-the-password");
    EXPECT_EQ(refused.status, 91) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "691")) << refused.err;
    EXPECT_TRUE(far->waitForLog("PAP peer authentication failed for alice", 2000));
    EXPECT_TRUE(waitUntil([] { return dialingPppds().empty(); }, 10000));
    EXPECT_TRUE(waitForInterface("ppp0", false, 5000));

    ASSERT_GT(dialUntilUp(), 0);
    EXPECT_TRUE(pingAcross("ppp0"));
}

TEST_F(LinkTest, HangUpTakesPpp0DownEndsPppdAndPutsTheLineOnHook) {
    setUpLine();
    const pid_t pppd = dialUntilUp();
    ASSERT_GT(pppd, 0);

    const Ran off = dialer({"Line", "/DISCONNECT"});
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
    EXPECT_TRUE(waitUntil([&] { return processGone(pppd); }, 10000));
    EXPECT_TRUE(modem->waitFor("onhook", 10000));
    EXPECT_TRUE(modem->waitFor("answer ended onhook", 5000));
}

// A real call's line transcript, recorded by the service (the entry keeps every call's) and
// written by telvane-dial --transcript, replayed by the emulator in front of a real pppd
// again: the modem's words come from the recording, and the call reaches the PPP stage.
TEST_F(LinkTest, ARealCallsTranscriptReplaysToThePppStage) {
    setUpLine();
    root.write("rasphone.pbk", "[Line]\nPhoneNumber=5550100\nDevice=" + modem->device() +
                                   "\nProtocols=IP\nTranscript=all\n");
    const std::string written = home + "/line.txt";
    const Ran d = dialer({"Line", kUser, "*", "--transcript", written}, std::string(kPassword) + "\n");
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    const std::string live = testing_support::readFile(written);
    EXPECT_TRUE(contains(live, " ppp started\n")) << live;
    EXPECT_TRUE(contains(live, " pppd Using interface ppp0\n")) << live;
    EXPECT_FALSE(contains(live, kPassword)) << live;
    EXPECT_EQ(dialer({"Line", "/DISCONNECT"}).status, 0);
    ASSERT_TRUE(waitForInterface("ppp0", false, 10000));

    // The service kept the whole call, hang-up and all.
    std::string kept;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto calls = ras::ReadCallHistory();
            if (calls.empty() || calls.back().TranscriptId.empty()) return false;
            kept = ras::ReadCallTranscript(calls.back().TranscriptId).value_or("");
            return !kept.empty();
        },
        10000));
    EXPECT_TRUE(contains(kept, "\noutcome 0\ntext Connected\n")) << kept;
    EXPECT_FALSE(contains(kept, kPassword)) << kept;
    const std::string recording = home + "/kept.txt";
    testing_support::writeFile(recording, kept);

    // The replay: the recorded modem, and behind it a real pppd as the far end again.
    far = std::make_unique<FarEnd>(Auth::Pap);
    modem = std::make_unique<testing_support::ModemEmulator>(far->modemRules(""), recording, 1.0);
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + modem->device() + "\nProtocols=IP\n");
    ASSERT_GT(dialUntilUp(), 0) << modem->record();
    EXPECT_TRUE(pingAcross("ppp0"));
    EXPECT_FALSE(modem->has("differs")) << modem->record();
    EXPECT_EQ(dialer({"Line", "/DISCONNECT"}).status, 0);
    EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
}

// The windows' cases: the progress window on its real one-second tick, the Qt desktop's
// modal loop, the entry's account kept in the system root.
class LinkWindows : public LinkTest {
protected:
    void SetUp() override {
        setUpLine();
        ui::installDialHost();
        engine = std::make_shared<ras::RASEngine>();
        engine->PhoneEntries(0)->setUserName(kUser);
        engine->PhoneEntries(0)->setPassword(kPassword);
        w().objRASEng = engine;
        showOneConnection("Line", {"5550100"});
        w().show();
    }
    void TearDown() override {
        LinkTest::TearDown();
        destroyWindows();
        engine.reset();
    }

    // Runs `step` every 50 ms inside the dial's modal loop until it returns true or the time
    // is up (then the progress window is closed, so that the case cannot hang).
    void dialWhile(const std::function<bool()>& step, int limitMs) {
        QTimer timer;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        QObject::connect(&timer, &QTimer::timeout, &timer, [&] {
            if (step()) {
                timer.stop();
            } else if (std::chrono::steady_clock::now() > end) {
                timedOut = true;
                timer.stop();
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                ui::unloadFrmAsyncDial();
            }
        });
        timer.start(50);
        w().cmdDial_Click();
    }
    QString callStatus() const {
        return ui::frmAsyncDialLoaded() ? ui::frmAsyncDial().txtCallStatus->text() : QString();
    }

    std::shared_ptr<ras::RASEngine> engine;
    bool timedOut = false;
};

TEST_F(LinkWindows, TheFarEndEndingTheLinkIsReportedAndReconnectDialsAgain) {
    settingsFile("[Line]\n0=5550100\n[Redial]\nAttempts=3\nPause=1\nReconnect=1\n");
    w().mnuOptClose->setChecked(false);
    QStringList shown;
    pid_t firstFarEnd = 0;
    dialWhile(
        [&] {
            const QString s = callStatus();
            if (!s.isEmpty() && (shown.isEmpty() || shown.back() != s)) shown << s;
            if (s != "Connected") return false;
            if (firstFarEnd == 0) {
                // The provider ends the link: its pppd terminates LCP and hangs up.
                firstFarEnd = farEndPid();
                ::kill(firstFarEnd, SIGTERM);
                return false;
            }
            if (farEndPid() == firstFarEnd || !shown.contains("Connected")) return false;
            ui::frmAsyncDial().cmdClose->click();
            return true;
        },
        40000);
    ASSERT_FALSE(timedOut) << shown.join(" | ").toStdString();
    EXPECT_TRUE(shown.contains("The line dropped. Reconnecting in 1 s."))
        << shown.join(" | ").toStdString();
    EXPECT_EQ(shown.count("Connected"), 2) << shown.join(" | ").toStdString();
    EXPECT_TRUE(contains(far->log(), "LCP terminated") || contains(far->log(), "Terminating"));
    // The dropped call is in the history with the code of a remote hang-up.
    const std::vector<ras::CallHistoryEntry> calls = ras::ReadCallHistory();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front().ErrorCode, ERROR_REMOTE_DISCONNECTION) << calls.front().FailureDetail;
    EXPECT_EQ(calls.front().FailureDetail, "the remote computer ended the link");
    // The second call stands on a link of its own.
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));
    EXPECT_EQ(rasApi().RasHangUpA(ui::hCurrentConn), 0u);
}

TEST_F(LinkWindows, CloseOnConnectionLeavesTheLinkUpForAnotherProcess) {
    w().mnuOptClose->setChecked(true);
    dialWhile([&] { return programEnds > 0; }, 40000);
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(ui::strResult, "CONNECTED");

    // Another process lists the call and the link carries its traffic.
    const Ran listed = dialer({});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(contains(listed.out, "Line")) << listed.out;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));
    const Ran off = dialer({"Line", "/DISCONNECT"});
    EXPECT_EQ(off.status, 0) << off.out << off.err;
    EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
}

TEST_F(LinkTest, TheNextServiceEndsThePppdThatAKilledServiceLeft) {
    setUpLine();
    const pid_t pppd = dialUntilUp();
    ASSERT_GT(pppd, 0);
    const pid_t service = root.servicePid();
    ASSERT_GT(service, 0);
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    waitUntil([&] { return processGone(service); }, 5000);
    // pppd outlives its service, and so does the link.
    EXPECT_FALSE(processGone(pppd));
    EXPECT_TRUE(pingAcross("ppp0"));

    // Any client starts the next service, which ends that pppd and puts the line on-hook.
    const Ran listed = dialer({});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_TRUE(waitUntil([&] { return processGone(pppd); }, 10000));
    EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
    EXPECT_TRUE(modem->waitFor("onhook", 10000));
}

}  // namespace
}  // namespace vmtest
