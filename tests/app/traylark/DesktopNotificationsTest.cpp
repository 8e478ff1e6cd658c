// SPDX-License-Identifier: GPL-3.0-or-later
// Traylark's notifications on the desktop, received by a notification server of the test's
// own on a private session bus: what each kind of notification carries, the fallback where
// no server takes one, and the program that finds no tray and says so where it is seen.
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QStandardPaths>
#include <QTest>
#include <atomic>
#include <string>
#include <vector>

#include "app/traylark/Notifications.h"
#include "app/traylark/NotificationsBus.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateNotificationServer.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::PrivateNotificationServer;
using Answer = PrivateNotificationServer::Answer;
using traylark::DesktopNotifications;
using traylark::Notification;

const std::string kNoTray =
    "No notification area: add one to your desktop's panel, or start Telvane instead";

struct KindCase {
    const char* name;
    Notification::Kind kind;
    const char* summary;
    const char* urgency;
    const char* category;
};

class NoticeOfEachKind : public ::testing::TestWithParam<KindCase> {};

// Each kind reaches the server with Traylark's name and icon, its own summary, urgency and
// category, and the sentence that names the connection as its body.
TEST_P(NoticeOfEachKind, ReachesTheServerWithItsSummaryUrgencyAndIcon) {
    PrivateNotificationServer server;
    if (!server.ready()) GTEST_SKIP() << server.problem();
    DesktopNotifications notifications(server.connection());
    bool fellBack = false;
    const Notification n{GetParam().kind, "Office", "A sentence about Office."};
    traylark::toDesktop(notifications, [&](const Notification&) { fellBack = true; })(n);

    const auto got = server.received(1, 10000);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]["app"], "Traylark");
    EXPECT_EQ(got[0]["icon"], "org.telvane.Traylark");
    EXPECT_EQ(got[0]["desktop-entry"], "org.telvane.Traylark");
    EXPECT_EQ(got[0]["summary"], GetParam().summary);
    EXPECT_EQ(got[0]["body"], "A sentence about Office.");
    EXPECT_EQ(got[0]["urgency"], GetParam().urgency);
    EXPECT_EQ(got[0]["category"], GetParam().category);
    EXPECT_EQ(got[0]["replaces"], "0");
    EXPECT_EQ(got[0]["expire"], "-1");
    // The server's answer has come back once no call is waiting for it.
    QTRY_VERIFY_WITH_TIMEOUT(notifications.findChildren<QDBusPendingCallWatcher*>().isEmpty(),
                             10000);
    EXPECT_FALSE(fellBack) << "a notification the server took is not told twice";
}

INSTANTIATE_TEST_SUITE_P(Kinds, NoticeOfEachKind,
                         ::testing::Values(KindCase{"Connected", Notification::Kind::Connected,
                                                    "Connection up", "1", "network.connected"},
                                           KindCase{"Dropped", Notification::Kind::Dropped,
                                                    "Connection dropped", "2",
                                                    "network.disconnected"},
                                           KindCase{"Failed", Notification::Kind::Failed,
                                                    "Call failed", "1", "network.error"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Where no server takes a notification, the fallback tells it, once; where one does, it is
// told there alone. A server that answers with an error counts as none.
struct FallbackCase {
    const char* name;
    Answer answer;
    bool taken;
};

class NoticeFallback : public ::testing::TestWithParam<FallbackCase> {};

TEST_P(NoticeFallback, RunsExactlyWhereNoServerTakesTheNotice) {
    PrivateNotificationServer server(GetParam().answer);
    if (!server.ready()) GTEST_SKIP() << server.problem();
    DesktopNotifications notifications(server.connection());
    const traylark::DesktopNotice notice{"Traylark", "Text", "device.error",
                                         traylark::DesktopNotice::Urgency::Critical};
    EXPECT_EQ(notifications.sendAndWait(notice, 10000), GetParam().taken);

    int fallbacks = 0;
    notifications.send(notice, [&] { ++fallbacks; });
    QTRY_VERIFY_WITH_TIMEOUT(notifications.findChildren<QDBusPendingCallWatcher*>().isEmpty(),
                             10000);
    EXPECT_EQ(fallbacks, GetParam().taken ? 0 : 1);
    const std::size_t calls = GetParam().answer == Answer::Absent ? 0u : 2u;
    EXPECT_EQ(server.received(calls, 5000).size(), calls);
}

INSTANTIATE_TEST_SUITE_P(Servers, NoticeFallback,
                         ::testing::Values(FallbackCase{"Taking", Answer::Take, true},
                                           FallbackCase{"Refusing", Answer::Refuse, false},
                                           FallbackCase{"Absent", Answer::Absent, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NoticeFallback, WithoutASessionBusRunsAtOnce) {
    DesktopNotifications notifications(QDBusConnection(QStringLiteral("no such connection")));
    int fallbacks = 0;
    notifications.send({}, [&] { ++fallbacks; });
    EXPECT_EQ(fallbacks, 1);
    EXPECT_FALSE(notifications.sendAndWait({}, 1000));
}

// Traylark started where there is no tray: its message goes to the notification server when
// one answers; else, on a display, into a message box (the probe reads and closes it); on no
// display at all only to standard error. It ends with an error either way.
struct NoTrayCase {
    const char* name;
    bool display;  // a bare X server (Xvfb) rather than the offscreen platform
    Answer answer;
    bool box;  // a message box says it
};

class TraylarkWithoutATray : public ::testing::TestWithParam<NoTrayCase> {};

TEST_P(TraylarkWithoutATray, SaysWhyWhereItIsSeen) {
    const NoTrayCase& c = GetParam();
    if (c.display && QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    testing_support::TempSystemRoot root;
    PrivateNotificationServer server(c.answer);
    if (!server.ready()) GTEST_SKIP() << server.problem();
    std::vector<std::string> env = {std::string("QT_PLUGIN_PATH=") + TELVANE_PROBE_DIR,
                                    "QT_QPA_GENERIC_PLUGINS=telvaneprobe", "TELVANE_PROBE_BOXES=1",
                                    "DBUS_SESSION_BUS_ADDRESS=" + server.address()};
    std::unique_ptr<testing_support::ChildProcess> xvfb;
    if (c.display) {
        xvfb = std::make_unique<testing_support::ChildProcess>(
            testing_support::Command{.argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp"},
                                     .err = testing_support::Output::discard()});
        ASSERT_TRUE(xvfb->waitForOutput(
            [](const std::string& out) { return out.find('\n') != std::string::npos; }, 5000));
        env.push_back("QT_QPA_PLATFORM=xcb");
        env.push_back("DISPLAY=:" + xvfb->out().substr(0, xvfb->out().find('\n')));
    } else {
        env.push_back("QT_QPA_PLATFORM=offscreen");
    }
    const testing_support::Ran r = testing_support::run(
        {.argv = {testing_support::buildProgram("Traylark")}, .env = env}, 20000);
    if (xvfb) xvfb->stop();

    EXPECT_EQ(r.status, 1) << r.out << r.err;
    EXPECT_NE(r.err.find(kNoTray + "\n"), std::string::npos) << r.err;
    const std::size_t calls = c.answer == Answer::Absent ? 0u : 1u;
    const auto got = server.received(calls, 5000);
    ASSERT_EQ(got.size(), calls);
    if (!got.empty()) {
        EXPECT_EQ(got[0]["summary"], "Traylark");
        EXPECT_EQ(got[0]["body"], kNoTray);
        EXPECT_EQ(got[0]["urgency"], "2");
    }
    EXPECT_EQ(r.out.find("MESSAGE " + kNoTray + "\n") != std::string::npos, c.box) << r.out;
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, TraylarkWithoutATray,
    ::testing::Values(NoTrayCase{"NoDisplayWithAServer", false, Answer::Take, false},
                      NoTrayCase{"NoDisplayAndNoServer", false, Answer::Absent, false},
                      NoTrayCase{"DisplayWithAServer", true, Answer::Take, false},
                      NoTrayCase{"DisplayWithARefusingServer", true, Answer::Refuse, true},
                      NoTrayCase{"DisplayAndNoServer", true, Answer::Absent, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
