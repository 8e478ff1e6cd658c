// SPDX-License-Identifier: GPL-3.0-or-later
// The status line under the Dial picture: its text for each state of the connection table,
// where it sits, and that it follows the table once a second at no cost while nothing changes.
#include <QDateTime>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>
#include <QTimer>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/RasFixture.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/main/StatusLine.h"

namespace uitest {
namespace {

// Checks the connection status line at three levels. First lineStatusText is called directly with
// hand-made lines, an enumeration error and optional details, and its text and tooltip are
// compared. Then the real window runs on a scripted RAS table, where the tests change the table
// and call the timer handler themselves, counting redraws and RAS calls. Last, the window runs
// against the real service, where the tests only run the event loop and wait for the label to
// change. In both window fixtures the entries and settings are in place before start().
ras::ActiveLine line(const char* name, DWORD state, DWORD error = 0, bool statusRead = true) {
    ras::ActiveLine l;
    // The handle follows from the name's length, so it is not zero and needs no counter: "Home"
    // gives 0x44 and "Northwind Online", 16 characters, gives 0x50. Names of equal length get the
    // same handle.
    l.handle = 0x40 + static_cast<HRASCONN>(std::strlen(name));
    l.entryName = name;
    l.state = state;
    l.error = error;
    l.statusRead = statusRead;
    return l;
}

// Local time on the current date. The day matters: a call begun today reads "since 10:32", one
// from an earlier day "since 2024-05-01 23:05".
std::uint64_t todayAt(int hour, int minute) {
    return static_cast<std::uint64_t>(
        QDateTime(QDate::currentDate(), QTime(hour, minute)).toMSecsSinceEpoch());
}

// A speed of 0 or an empty address means the figure is not known, and the line then leaves that
// part out together with its dash.
ras::ConnectionDetails figures(std::uint64_t since, DWORD speed, const char* ip,
                               bool simulated = false) {
    ras::ConnectionDetails d;
    d.State = RASCS_Connected;
    d.ConnectedAtMs = since;
    d.ConnectSpeed = speed;
    d.IPAddress = ip;
    d.Simulated = simulated;
    return d;
}

// A mobile-broadband call's figures: the operator, the signal and whether it roams.
ras::ConnectionDetails mobileFigures(std::uint64_t since, const char* op, int signal,
                                     bool roaming, const char* ip) {
    // The speed is 0 because a mobile call shows operator and signal in its place. The cases
    // expect signal 15 to read "3 of 5" and 31 "5 of 5", while 99 stands for unknown and drops the
    // signal part.
    ras::ConnectionDetails d = figures(since, 0, ip);
    d.Mobile = true;
    d.OperatorName = op;
    d.SignalQuality = signal;
    d.Roaming = roaming;
    return d;
}

struct TableCase {
    const char* name;
    std::vector<ras::ActiveLine> lines;
    DWORD enumError;
    // Details of the one connection the text is about. Without them lineStatusText gets a null
    // pointer, and a connected line shows its name alone.
    std::optional<ras::ConnectionDetails> single;
    QString text;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of TableCase.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const TableCase& c, std::ostream* os) { *os << c.name; }

class LineText : public ::testing::TestWithParam<TableCase> {};

TEST_P(LineText, SaysWhatTheTableHolds) {
    const TableCase& c = GetParam();
    const auto said = ui::lineStatusText(c.lines, c.enumError, c.single ? &*c.single : nullptr);
    EXPECT_EQ(said.text, c.text);
}

const char* const kNorthwind = "Northwind Online";

// The cases fix an order of precedence. A connected line hides one that is dialling, a dialling
// line hides one that failed, and a failure is told only when nothing else is left. PENDING in the
// error field is not a failure, and a line whose status could not be read counts as connecting.
// Two or more connected lines are only counted: in TwoUpAndADroppedOne three lines go in, the
// disconnected one is passed over and the text says 2. An enumeration error gives "unknown" rather
// than "Not connected."
INSTANTIATE_TEST_SUITE_P(
    States, LineText,
    ::testing::Values(
        TableCase{"Empty", {}, 0, std::nullopt, "Not connected."},
        TableCase{"Unreadable",
                  {},
                  ERROR_RASMAN_CANNOT_INITIALIZE,
                  std::nullopt,
                  "Connection state unknown."},
        TableCase{"Dialling",
                  {line(kNorthwind, RASCS_Authenticate)},
                  0,
                  std::nullopt,
                  QStringLiteral("Connecting to Northwind Online\u2026")},
        TableCase{"DiallingWithPendingCode",
                  {line(kNorthwind, RASCS_OpenPort, PENDING)},
                  0,
                  std::nullopt,
                  QStringLiteral("Connecting to Northwind Online\u2026")},
        TableCase{"StatusUnreadable",
                  {line(kNorthwind, 0, 0, false)},
                  0,
                  std::nullopt,
                  QStringLiteral("Connecting to Northwind Online\u2026")},
        TableCase{"Connected",
                  {line(kNorthwind, RASCS_Connected)},
                  0,
                  figures(todayAt(10, 32), 33600, "10.64.64.64"),
                  QStringLiteral("Connected to Northwind Online since 10:32 \u2014 33,600 bps "
                                 "\u2014 10.64.64.64")},
        // The simulated modem's speed is made up, and says so.
        TableCase{"ConnectedOnTheSimulatedModem",
                  {line(kNorthwind, RASCS_Connected)},
                  0,
                  figures(todayAt(10, 32), 33600, "192.0.2.7", true),
                  QStringLiteral("Connected to Northwind Online since 10:32 \u2014 33,600 bps "
                                 "(simulated) \u2014 192.0.2.7")},
        TableCase{"ConnectedOnAnEarlierDay",
                  {line(kNorthwind, RASCS_Connected)},
                  0,
                  figures(static_cast<std::uint64_t>(
                              QDateTime(QDate(2024, 5, 1), QTime(23, 5)).toMSecsSinceEpoch()),
                          115200, ""),
                  QStringLiteral("Connected to Northwind Online since 2024-05-01 23:05 \u2014 "
                                 "115,200 bps")},
        TableCase{"ConnectedWithoutSpeedOrAddress",
                  {line(kNorthwind, RASCS_Connected)},
                  0,
                  figures(todayAt(9, 5), 0, ""),
                  "Connected to Northwind Online since 09:05"},
        // A mobile-broadband call names its network and its signal in place of a speed.
        TableCase{"ConnectedOnAStick",
                  {line("Stick", RASCS_Connected)},
                  0,
                  mobileFigures(todayAt(14, 2), "Telvane Net", 15, false, "10.64.64.64"),
                  QStringLiteral("Connected to Stick since 14:02 \u2014 Telvane Net, signal 3 "
                                 "of 5 \u2014 10.64.64.64")},
        TableCase{"ConnectedOnAStickRoamingSignalUnknown",
                  {line("Stick", RASCS_Connected)},
                  0,
                  mobileFigures(todayAt(14, 2), "Abroad Tel", 99, true, ""),
                  QStringLiteral("Connected to Stick since 14:02 \u2014 Abroad Tel (roaming)")},
        TableCase{"ConnectedOnAStickThatNamesNoOperator",
                  {line("Stick", RASCS_Connected)},
                  0,
                  mobileFigures(todayAt(14, 2), "", 31, false, ""),
                  QStringLiteral("Connected to Stick since 14:02 \u2014 signal 5 of 5")},
        TableCase{"ConnectedFiguresUnreadable",
                  {line(kNorthwind, RASCS_Connected)},
                  0,
                  std::nullopt,
                  "Connected to Northwind Online"},
        TableCase{"OneUpOneDialling",
                  {line("Home", RASCS_ConnectDevice), line(kNorthwind, RASCS_Connected)},
                  0,
                  figures(todayAt(10, 32), 33600, "10.64.64.64"),
                  QStringLiteral("Connected to Northwind Online since 10:32 \u2014 33,600 bps "
                                 "\u2014 10.64.64.64")},
        TableCase{"TwoUp",
                  {line("Home", RASCS_Connected), line(kNorthwind, RASCS_Connected)},
                  0,
                  std::nullopt,
                  "Connected: 2 connections."},
        TableCase{"TwoUpAndADroppedOne",
                  {line("Home", RASCS_Connected), line("Work", RASCS_Disconnected, 629),
                   line(kNorthwind, RASCS_Connected)},
                  0,
                  std::nullopt,
                  "Connected: 2 connections."},
        TableCase{"TwoDialling",
                  {line("Home", RASCS_ConnectDevice), line(kNorthwind, RASCS_Authenticate)},
                  0,
                  std::nullopt,
                  QStringLiteral("Connecting to Home, Northwind Online\u2026")},
        TableCase{"FailedAndDialling",
                  {line("Home", RASCS_ConnectDevice, ERROR_LINE_BUSY),
                   line(kNorthwind, RASCS_Authenticate)},
                  0,
                  std::nullopt,
                  QStringLiteral("Connecting to Northwind Online\u2026")},
        TableCase{"FailedNotYetHungUp",
                  {line(kNorthwind, RASCS_ConnectDevice, ERROR_LINE_BUSY)},
                  0,
                  std::nullopt,
                  "Northwind Online: The line is busy."},
        TableCase{"DroppedNotYetHungUp",
                  {line(kNorthwind, RASCS_Disconnected, ERROR_REMOTE_DISCONNECTION)},
                  0,
                  std::nullopt,
                  "Northwind Online: The remote computer ended the connection."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineTextToolTip, NamesEveryConnectionAndAFailuresSentence) {
    ras::ConnectionDetails failed;
    failed.FailureDetail = "the modem did not answer ATZ within 5000 ms";
    // The table line carries only an error code; the sentence about ATZ can reach the tooltip only
    // through the details passed as third argument.
    const auto said = ui::lineStatusText(
        {line(kNorthwind, RASCS_ConnectDevice, ERROR_PORT_OR_DEVICE)}, 0, &failed);
    EXPECT_TRUE(said.toolTip.contains(QStringLiteral("Northwind Online: ")));
    EXPECT_TRUE(said.toolTip.contains(QStringLiteral("ATZ within 5000 ms")));
    const auto two = ui::lineStatusText(
        {line("Home", RASCS_Connected), line(kNorthwind, RASCS_Authenticate)}, 0, nullptr);
    // Where the text would name only the connected line, the tooltip lists both, one per row in
    // table order.
    EXPECT_EQ(two.toolTip, QStringLiteral("Home: Connected\nNorthwind Online: Authenticating..."));
}

// The line in the window, on a scripted RAS table: the table's change counter moves with
// anything the test changes in it.
class LineInTheWindow : public MainWindowTest {
protected:
    LineInTheWindow() : scope_(table) {
        table.addEntry("Work");
        table.addEntry("Home");
        settingsFile("[Structure]\nAuto=True\nDefault=Work\n");
    }
    testing_support::ScriptedRasApi table;

private:
    // Declared after the table so that it is constructed after it and destroyed before it; the RAS
    // calls are never directed at a table that is already gone.
    testing_support::ScopedRasApi scope_;
};

TEST_F(LineInTheWindow, SitsUnderTheDialPictureAndTheWindowGrowsByItAlone) {
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    ASSERT_NE(w.lblLineStatus, nullptr);
    const int lineHeight = w.lblLineStatus->fontMetrics().height();
    // 4335 twips of the window as it was, then the line and the margin the frames keep.
    EXPECT_EQ(w.lblLineStatus->geometry(), QRect(13, 289, 480, lineHeight));
    EXPECT_EQ(w.centralWidget()->height(), 289 + lineHeight + 8);
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. With the margin of 8
    // the button has to end at 281 for the line to start at 289.
    EXPECT_EQ(w.cmdDial->geometry().bottom() + 1 + 8, w.lblLineStatus->y());
    EXPECT_EQ(w.lblLineStatus->font(), w.font()) << "the window's own font";
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Not connected."));
    EXPECT_EQ(w.tmrLineStatus->interval(), 1000);
    EXPECT_TRUE(w.tmrLineStatus->isActive());
}

TEST_F(LineInTheWindow, ShowsALineThatIsUpAtStartAndFollowsItWithoutCostWhileNothingChanges) {
    testing_support::FakeConnection& c = table.addConnection("Work", 0x42);
    c.state = RASCS_Authenticate;
    ui::FrmMain& w = start();
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Connecting to Work\u2026"));
    EXPECT_TRUE(w.mnuConnHangUp->isEnabled());
    EXPECT_TRUE(w.mnuConnStatus->isEnabled());
    const int redraws = w.statusLine()->redraws();

    // Forgets the calls made during start, so that the sequence below holds the three ticks alone:
    // each asks for the change counter and reads nothing more.
    table.clearCalls();
    for (int i = 0; i < 3; ++i) w.tmrLineStatus_Timer();
    EXPECT_EQ(table.sequence(), std::vector<std::string>(3, "RasGetConnectionChangeCount"));
    EXPECT_EQ(w.statusLine()->redraws(), redraws);

    // Four fields change before a single tick, and the line must redraw once for all of them, not
    // once per field.
    table.findConnection(0x42)->state = RASCS_Connected;
    table.findConnection(0x42)->connectSpeed = 33600;
    table.findConnection(0x42)->connectedAtMs = todayAt(10, 32);
    table.findConnection(0x42)->ipAddress = "10.64.64.64";
    w.tmrLineStatus_Timer();
    EXPECT_EQ(w.lblLineStatus->text(),
              QStringLiteral("Connected to Work since 10:32 \u2014 33,600 bps \u2014 10.64.64.64"));
    EXPECT_EQ(w.statusLine()->redraws(), redraws + 1);

    table.connections.clear();
    w.tmrLineStatus_Timer();
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Not connected."));
    EXPECT_FALSE(w.mnuConnHangUp->isEnabled());
    EXPECT_FALSE(w.mnuConnStatus->isEnabled());
    EXPECT_TRUE(w.mnuConnHistory->isEnabled());
}

TEST_F(LineInTheWindow, ALongNameEndsInAnEllipsisOnOneLineAndTheToolTipHasItAll) {
    // 120 wide letters cannot fit into the 480 pixels of the label, so the text has to be
    // shortened whatever the font's exact metrics.
    const std::string name(120, 'N');
    table.addEntry(name);
    table.addConnection(name, 0x42).state = RASCS_Connected;
    ui::FrmMain& w = start();
    const QString full = QStringLiteral("Connected to ") + QString::fromStdString(name);
    // The status line object keeps the full text and only the label gets the shortened one. Tests
    // for the wording should therefore read the object when names are long.
    EXPECT_EQ(w.statusLine()->text(), full);
    EXPECT_NE(w.lblLineStatus->text(), full);
    EXPECT_TRUE(w.lblLineStatus->text().endsWith(QStringLiteral("\u2026")));
    EXPECT_LE(w.lblLineStatus->fontMetrics().horizontalAdvance(w.lblLineStatus->text()),
              w.lblLineStatus->width());
    EXPECT_TRUE(w.lblLineStatus->toolTip().startsWith(full));
}

// On the real service the line keeps no timer: it waits for a change and follows a call
// another process places, stage by stage, and its end, without a read in between.
class LineOnTheService : public MainWindowTest {
protected:
    LineOnTheService() {
        phonebook({"Work"});
        root.write("exchange.ini", "[Timing]\nStage=30\n");
        settingsFile("[Structure]\nAuto=False\n");
    }
    // Runs the event loop until the line says `text` (at most `ms`).
    static bool showsWithin(ui::FrmMain& w, const QString& text, int ms) {
        // Compares the beginning only, because the time, speed and address after it vary from run
        // to run. Returns false on timeout, so callers must check the result.
        return QTest::qWaitFor([&] { return w.lblLineStatus->text().startsWith(text); }, ms);
    }
};

TEST_F(LineOnTheService, FollowsAnotherProgramsCallWithoutATimer) {
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Not connected."));
    EXPECT_FALSE(w.tmrLineStatus->isActive()) << "no polling while the service tells of changes";
    ASSERT_NE(w.findChild<QSocketNotifier*>(QStringLiteral("lineNotifier")), nullptr);

    // Nothing happens: the line is not read again.
    const int redraws = w.statusLine()->redraws();
    // qWait keeps the event loop running, so a stray notification would be delivered and counted;
    // a plain sleep would leave it unseen.
    QTest::qWait(300);
    EXPECT_EQ(w.statusLine()->redraws(), redraws);

    const std::string out = testing_support::probe({"dial", "Work", "5550101"});
    // The handle is the word between the first space and the line end. With "0 66\n" the space is
    // at 1 and the newline at 4, so two characters are taken from position 2: "66".
    const std::string handle = out.substr(out.find(' ') + 1, out.find('\n') - out.find(' ') - 1);
    EXPECT_TRUE(showsWithin(w, QStringLiteral("Connecting to Work"), 5000));
    EXPECT_TRUE(showsWithin(w, QStringLiteral("Connected to Work since "), 5000))
        << w.lblLineStatus->text().toStdString();
    EXPECT_TRUE(w.mnuConnHangUp->isEnabled());
    EXPECT_EQ(testing_support::probe({"hangup", handle}), "0\n");
    EXPECT_TRUE(showsWithin(w, QStringLiteral("Not connected."), 5000));
    EXPECT_FALSE(w.mnuConnHangUp->isEnabled());
    EXPECT_FALSE(w.tmrLineStatus->isActive());
}

TEST_F(LineOnTheService, ShowsTheServicesEndAndTheNextService) {
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    const pid_t first = root.servicePid();
    // Must hold before the kill: to kill(2) a pid of 0 means the caller's whole process group, the
    // test included.
    ASSERT_GT(first, 0);
    // SIGKILL cannot be caught, so the service ends without any chance to announce it; the window
    // has to notice by itself.
    ASSERT_TRUE(testing_support::killAndWait(first, SIGKILL));
    // The line learns of the end, reads the dead line once and then a new service's table.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return root.servicePid() != first && root.servicePid() > 0; }, 5000))
        << "the line says " << w.lblLineStatus->text().toStdString() << ", the service's pid is "
        << root.servicePid();
    // The first service's end must not leave an old state standing. The call placed next exists
    // only in the new service's table, so seeing it proves the line has moved over.
    EXPECT_TRUE(showsWithin(w, QStringLiteral("Not connected."), 5000));
    const std::string out = testing_support::probe({"dial", "Work", "5550101"});
    EXPECT_TRUE(showsWithin(w, QStringLiteral("Connected to Work since "), 5000))
        << "it follows the new service's table";
}

}  // namespace
}  // namespace uitest
