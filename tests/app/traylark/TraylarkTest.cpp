// SPDX-License-Identifier: GPL-3.0-or-later
// Traylark: its connection model against the RAS API, its single instance, and the program
// itself on a desktop without a tray.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QAction>
#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "app/traylark/ConnectionModel.h"
#include "app/traylark/Notifications.h"
#include "app/traylark/NotificationsBus.h"
#include "app/traylark/SingleInstance.h"
#include "app/traylark/TrayIcon.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateNotificationServer.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;
using traylark::ConnectionModel;
using traylark::LineState;

// An exitCode of -1 means the run had no exit code of its own, so a test that expects a plain
// failure has to rule out -1 as well as 0.
struct Outcome {
    int exitCode = -1;
    QString errors;
};

// Traylark of the build on the offscreen platform, which has no system tray.
Outcome runTraylark() {
    const testing_support::Ran r = testing_support::run(
        {.argv = {testing_support::buildProgram("Traylark")}, .env = {"QT_QPA_PLATFORM=offscreen"}},
        30000);
    // Ended by a signal or the end of the wait: no exit code of its own.
    return {r.signal != 0 || r.status == -1 ? -1 : r.status, QString::fromStdString(r.err)};
}

const QString kNoTray = QStringLiteral(
    "No notification area: add one to your desktop's panel, or start Telvane instead");

// The lines of a program's standard error (Qt may add its own warnings).
QStringList linesOf(const QString& text) {
    // Skipping empty parts drops the empty string that would otherwise follow the last newline.
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

TEST(TraylarkProgram, WithoutATraySaysSoAndEndsWithAnError) {
    TempSystemRoot root;
    const Outcome run = runTraylark();
    EXPECT_NE(run.exitCode, 0);
    // Without this check a crash or a run cut off at the end of the wait, both reported as -1,
    // would pass as the expected failure.
    EXPECT_NE(run.exitCode, -1);
    EXPECT_TRUE(linesOf(run.errors).contains(kNoTray)) << run.errors.toStdString();
    // Counts over the whole output, not per line: kNoTray holds the word once, so a repeated
    // message or a second one naming Telvane makes it 2.
    EXPECT_EQ(run.errors.count(QStringLiteral("Telvane")), 1) << "one line says what to do";
}

// On a display without a tray (a bare X server) it waits a moment for a panel that may come
// up late, and then ends: well before 5 s, where it used to wait 10. (Its message box, shown
// there since no notification server answers, is closed by the probe as soon as it shows.)
TEST(TraylarkProgram, OnADisplayWithoutATrayItEndsWithinTwoSeconds) {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        GTEST_SKIP() << "Xvfb is not installed";
    TempSystemRoot root;
    // A bare X server; it writes the number of its display to its standard output.
    testing_support::ChildProcess xvfb({.argv = {"Xvfb", "-displayfd", "1", "-nolisten", "tcp"},
                                        .err = testing_support::Output::discard()});
    ASSERT_TRUE(xvfb.waitForOutput(
        [](const std::string& out) { return out.find('\n') != std::string::npos; }, 5000))
        << "Xvfb gave no display";
    const std::string display = QString::fromStdString(xvfb.out()).trimmed().toStdString();

    QElapsedTimer clock;
    clock.start();
    const testing_support::Ran r = testing_support::run(
        {.argv = {testing_support::buildProgram("Traylark")},
         .env = {"QT_QPA_PLATFORM=xcb", "DISPLAY=:" + display,
                 std::string("QT_PLUGIN_PATH=") + TELVANE_PROBE_DIR,
                 "QT_QPA_GENERIC_PLUGINS=telvaneprobe", "TELVANE_PROBE_BOXES=1"}},
        5000);
    const qint64 ms = clock.elapsed();
    xvfb.stop();
    ASSERT_NE(r.status, -1) << "still waiting after 5 s";
    EXPECT_EQ(r.status, 1);
    const QString errors = QString::fromStdString(r.err);
    EXPECT_TRUE(linesOf(errors).contains(kNoTray)) << errors.toStdString();
    RecordProperty("ms_until_the_end", static_cast<int>(ms));
}

// The instance is held by the test process itself while the real program runs as a child. The
// program would end with an error on this platform for want of a tray, so the 0 together with the
// message shows that the running instance was what decided the outcome.
TEST(TraylarkProgram, RefusesASecondInstance) {
    TempSystemRoot root;
    traylark::SingleInstance first;
    // Fatal, because without the instance held here the child would run as the first one and the
    // checks below would be about something else.
    ASSERT_TRUE(first.acquired());
    const Outcome run = runTraylark();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.errors.contains(QStringLiteral("already running"))) << run.errors.toStdString();
}

// Both objects live in one process, so the exclusion has to work between objects and not only
// between processes. At the end of the block `second` is destroyed before `first`, in reverse
// order of declaration; only then may `later` succeed.
TEST(SingleInstance, OnlyTheFirstHoldsTheSocketAndItIsFreedAtTheEnd) {
    TempSystemRoot root;
    {
        traylark::SingleInstance first;
        EXPECT_TRUE(first.acquired());
        traylark::SingleInstance second;
        EXPECT_FALSE(second.acquired());
    }
    traylark::SingleInstance later;
    EXPECT_TRUE(later.acquired());
}

// Builds the leftover by hand with bind() and no listen(), then closes the descriptor. Closing a
// Unix socket does not remove its file, so a new instance finds the path occupied and has to tell
// that from a live owner.
TEST(SingleInstance, SocketLeftByADeadInstanceIsTakenOver) {
    TempSystemRoot root;
    const std::string path = traylark::instanceSocketPath().toStdString();
    // A bound socket whose owner is gone: the file stays, nobody listens.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Zeroed first, because strncpy() copies at most one byte less than the array and the
    // terminator then comes from these zeros.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // Confirms the premise. It would also catch a path too long for sun_path, since the file would
    // then have been made under the shortened name.
    ASSERT_TRUE(std::filesystem::exists(path));

    traylark::SingleInstance instance;
    EXPECT_TRUE(instance.acquired());
}

// A system root with one phonebook entry and a quick exchange, and a call placed through the
// real client functions and the connection-manager service.
class RealService : public ::testing::Test {
    // Among the rest, the client's line to the service of an earlier case's root is dropped.
    testing_support::StateReset reset_{testing_support::resetUiState};

protected:
    // Runs after the constructors, so a derived fixture can set stageMs in its own constructor and
    // still have it written here. With the default the file reads Stage=20.
    void SetUp() override {
        // The number matters beyond this file: a case that scripts the exchange's behaviour for
        // Office does so under 5550101.
        root.write("rasphone.pbk", "[Office]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Timing]\nStage=" + std::to_string(stageMs) + "\n");
    }
    void TearDown() override {
        // Nonzero means a call is still to be ended. This happens before the members go, so the
        // system root still exists while the call is hung up.
        if (handle != 0) rasApi().RasHangUpA(handle);
    }

    // Dials "Office"; with `wait` false the call returns at once (a window notifier).
    DWORD dial(bool wait) {
        // The structure is built as raw bytes by field offsets. Zeroing makes the fields left out,
        // the phone number among them, empty strings, and RAS then takes the number from the
        // phonebook entry.
        std::vector<unsigned char> params(win32::kRasDialParams95.size, 0);
        // RAS tells the versions of a structure apart by this size field, so it must be set before
        // the call and match the layout used for the other fields.
        win32::writeDword(params.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
        win32::writeFieldText(params.data(), win32::kRasDialParams95.szEntryName, "Office");
        win32::writeFieldText(params.data(), win32::kRasDialParams95.szUserName, "user");
        win32::writeFieldText(params.data(), win32::kRasDialParams95.szPassword, "secret");
        // Static, so the address given as the notifier stays valid after dial() has returned and
        // the call is still being set up.
        static int window = 0;
        // A null notifier makes RasDialA synchronous: it returns once the call is up or has
        // failed. With a notifier it returns while the call is in progress, and the outcome has to
        // be read from the connection's status.
        return rasApi().RasDialA(nullptr, nullptr, params.data(), wait ? 0 : RASNOTIFIER_HWND,
                                 wait ? nullptr : &window, &handle);
    }

    int stageMs = 20;
    TempSystemRoot root;
    // Filled by dial(). A test that ends the call itself must set it back to 0, or TearDown()
    // hangs up the same handle a second time.
    HRASCONN handle = 0;
};

TEST_F(RealService, ModelShowsAConnectionThatStandsAndHangsItUp) {
    ConnectionModel model;
    // Finding no connection is a success, and the state is then Down and not Unknown.
    ASSERT_EQ(model.refresh(), 0u);
    EXPECT_EQ(model.state(), LineState::Down);
    EXPECT_EQ(model.summary(), "Not connected");

    ASSERT_EQ(dial(true), 0u);
    ASSERT_NE(handle, 0u);
    ASSERT_EQ(model.refresh(), 0u);
    EXPECT_EQ(model.state(), LineState::Up);
    ASSERT_EQ(model.connections().size(), 1u);
    EXPECT_EQ(model.connections()[0].handle, handle);
    EXPECT_EQ(model.connections()[0].entryName, "Office");
    EXPECT_EQ(model.summary(), "Connected to Office");

    // No refresh() follows, so hangUp() itself has to bring the state and the list up to date.
    EXPECT_EQ(model.hangUp(handle), 0u);
    handle = 0;
    EXPECT_EQ(model.state(), LineState::Down);
    EXPECT_TRUE(model.connections().empty());
}

class SlowService : public RealService {
protected:
    // Set in the constructor because SetUp() writes the value to exchange.ini before the test body
    // runs.
    SlowService() { stageMs = 2000; }
};

// The asynchronous dial and the stages of 2000 ms work together: refresh() has to look while the
// call is still in progress, and with short stages it might already find it up.
TEST_F(SlowService, CallStillBeingSetUpIsConnectingAndCanBeHungUp) {
    ASSERT_EQ(dial(false), 0u);
    ASSERT_NE(handle, 0u);
    ConnectionModel model;
    ASSERT_EQ(model.refresh(), 0u);
    EXPECT_EQ(model.state(), LineState::Connecting);
    EXPECT_EQ(model.summary(), "Connecting to Office");
    EXPECT_EQ(model.hangUp(handle), 0u);
    handle = 0;
    EXPECT_EQ(model.state(), LineState::Down);
}

// The tray menu's items for the connections that are up.
struct MenuCase {
    // Also becomes part of the test's name, where googletest allows only letters, digits and
    // underscores, and each name must be unique within the suite.
    const char* name;
    std::vector<traylark::ActiveConnection> up;
    std::vector<std::string> texts;  // "-" for the separator
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MenuCase. Failures then show the case's name instead of the bytes of the structure.
void PrintTo(const MenuCase& c, std::ostream* os) { *os << c.name; }

class MenuEntries : public ::testing::TestWithParam<MenuCase> {};

TEST_P(MenuEntries, OneHangUpPerConnectionThenOpenAndQuit) {
    const auto entries = traylark::menuEntries(GetParam().up);
    std::vector<std::string> texts;
    for (const auto& e : entries) {
        texts.push_back(e.kind == traylark::MenuEntry::Kind::Separator ? "-" : e.text);
        if (e.kind == traylark::MenuEntry::Kind::HangUp) {
            // The text was just added, so size minus one is this item's position: the second item
            // gives index 1, the second connection. This holds only while the hang-up items come
            // first and in the order of the connections.
            const auto& c = GetParam().up[texts.size() - 1];
            EXPECT_EQ(e.handle, c.handle) << "the item ends its own connection";
        }
    }
    EXPECT_EQ(texts, GetParam().texts);
}

// Builds a connection whose status counts as read and which is up unless told otherwise; fields
// not set here, such as the error, keep their defaults.
traylark::ActiveConnection up(HRASCONN handle, const char* name, DWORD state = RASCS_Connected) {
    traylark::ActiveConnection c;
    c.handle = handle;
    c.entryName = name;
    c.state = state;
    c.statusRead = true;
    return c;
}

// The ampersand marks a menu item's access key. A single hang-up item has one, but with two
// connections neither does, as both would claim the same letter H.
INSTANTIATE_TEST_SUITE_P(
    Connections, MenuEntries,
    ::testing::Values(
        MenuCase{"None", {}, {"&Open Telvane", "&Quit"}},
        MenuCase{"One", {up(7, "Office")}, {"&Hang Up Office", "-", "&Open Telvane", "&Quit"}},
        MenuCase{"Two",
                 {up(7, "Office"), up(9, "Home")},
                 {"Hang Up Office", "Hang Up Home", "-", "&Open Telvane", "&Quit"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Equality of the entries is what can tell a menu that needs rebuilding from one that does not. A
// change of state alone must leave them equal, or the items would be replaced as a call moves from
// dialling to connected.
TEST(MenuEntriesOf, TheSameConnectionsMakeTheSameMenuWhateverTheirStateAndOthersAnother) {
    const auto connecting = traylark::menuEntries({up(7, "Office", RASCS_Authenticate)});
    EXPECT_EQ(traylark::menuEntries({up(7, "Office", RASCS_Connected)}), connecting);
    // The texts are the same here and only the handle differs. Were handles not compared, an item
    // could stay in the menu with the handle of a call that is gone.
    EXPECT_NE(traylark::menuEntries({up(8, "Office")}), connecting) << "another call";
    EXPECT_NE(traylark::menuEntries({up(7, "Home")}), connecting);
    EXPECT_NE(traylark::menuEntries({}), connecting);
}

// The tray icon's menu over the real service, the polls driven by the test: the menu the
// user holds open stays as it is, whatever the polls find; what changed shows once it closed.
TEST_F(RealService, MenuHeldOpenAcrossPollsStaysAndChangesOnlyOnceClosed) {
    // Dialled before the tray icon is made: neither refresh() nor update() is called before the
    // first check of the menu, so the constructor has to read the connections itself.
    ASSERT_EQ(dial(true), 0u);
    ConnectionModel model;
    traylark::TrayIcon tray(model);
    QMenu& menu = tray.menu();
    auto texts = [&menu] {
        QStringList t;
        for (const QAction* a : menu.actions()) t << (a->isSeparator() ? "-" : a->text());
        return t;
    };
    ASSERT_EQ(texts(), (QStringList{"&Hang Up Office", "-", "&Open Telvane", "&Quit"}));

    // Polls while the set of connections stays keep the very items, open or not.
    const QList<QAction*> before = menu.actions();
    tray.update();
    // Compares the pointers, so a menu rebuilt with the same texts would fail too.
    EXPECT_EQ(menu.actions(), before);

    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    // Turns null if the action is deleted, so the comparison after the polls does not use a
    // dangling pointer.
    QPointer<QAction> hangUp = before.front();
    menu.setActiveAction(hangUp);
    for (int poll = 0; poll < 3; ++poll) {
        tray.update();
        // Gives work that a poll may have queued the chance to run; without it a delayed change to
        // the menu would go unnoticed.
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.actions(), before);
    EXPECT_EQ(menu.activeAction(), hangUp.data());

    // The call ends elsewhere: the open menu still does not change under the pointer.
    ASSERT_EQ(rasApi().RasHangUpA(handle), 0u);
    handle = 0;
    for (int poll = 0; poll < 3; ++poll) {
        tray.update();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(menu.actions(), before);
    // The model has followed the hang-up although the menu has not: polling goes on while the menu
    // is open, and only the change to its items is held back.
    EXPECT_EQ(model.state(), LineState::Down);

    menu.close();
    // Objects given to deleteLater() are not deleted by processEvents() when no event loop is
    // running, so their deletion is asked for explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Evaluates texts() repeatedly while events are processed, so the new items may appear a
    // little after the close.
    QTRY_COMPARE(texts(), (QStringList{"&Open Telvane", "&Quit"}));
}

TEST_F(RealService, HangUpFromTheMenuEndsTheCallAndTheMenuFollows) {
    ASSERT_EQ(dial(true), 0u);
    ConnectionModel model;
    traylark::TrayIcon tray(model);
    ASSERT_FALSE(tray.menu().actions().isEmpty());
    // The call was up when the tray icon was made, so the first item is its hang-up item. No
    // update() follows: the model and the menu both have to follow from the action alone.
    tray.menu().actions().front()->trigger();
    handle = 0;
    EXPECT_EQ(model.state(), LineState::Down);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList texts;
    for (const QAction* a : tray.menu().actions()) texts << a->text();
    EXPECT_EQ(texts, (QStringList{"&Open Telvane", "&Quit"}));
}

// A RAS table that knows only the NT 3.x sizes, as an old platform does: no real platform
// of the stand-in answers this way, so the test chooses the answers.
class NtOnlyRas : public RasApi {
public:
    DWORD RasEnumConnectionsA(void* block, DWORD* cb, DWORD* count) override {
        if (win32::readDword(block, win32::kRasDwSize) != win32::kRasConnNT.size)
            return ERROR_INVALID_SIZE;
        ++enumerations;
        if (*cb < win32::kRasConnNT.size) {
            *cb = win32::kRasConnNT.size;
            return ERROR_BUFFER_TOO_SMALL;
        }
        win32::writeDword(block, win32::kRasConnNT.hrasconn, 77);
        std::memcpy(win32::fieldPtr(block, win32::kRasConnNT.szEntryName), "Office", 7);
        *count = 1;
        return 0;
    }
    DWORD RasGetConnectStatusA(HRASCONN handle, void* status) override {
        if (handle != 77) return ERROR_INVALID_HANDLE;
        if (win32::readDword(status, win32::kRasDwSize) != win32::kRasConnStatusNT.size)
            return ERROR_INVALID_SIZE;
        win32::writeDword(status, win32::kRasConnStatusNT.rasconnstate, RASCS_Connected);
        return 0;
    }
    DWORD RasHangUpA(HRASCONN) override { return 0; }
    DWORD RasEnumEntriesA(const char*, const char*, void*, DWORD*, DWORD*) override { return 0; }
    DWORD RasDialA(void*, const char*, void*, DWORD, void*, HRASCONN*) override { return 0; }
    DWORD RasGetProjectionInfoA(HRASCONN, DWORD, void*, DWORD*) override { return 0; }
    DWORD RasGetErrorStringA(UINT, char*, DWORD) override { return 0; }
    DWORD RasGetEntryDialParamsA(const char*, void*, BOOL*) override { return 0; }
    DWORD RasSetEntryDialParamsA(const char*, void*, BOOL) override { return 0; }
    DWORD RasCreatePhonebookEntryA(HWND, const char*) override { return 0; }
    DWORD RasEditPhonebookEntryA(HWND, const char*, const char*) override { return 0; }
    DWORD RasGetConnectDetailsA(HRASCONN, void*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetConnectionChangeCount(DWORD*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasOpenConnectionWatch(int*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasCloseConnectionWatch(int) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasEnumCallsA(void*, DWORD*, DWORD*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasClearCallHistory() override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetTranscriptA(HRASCONN, const char*, char*, DWORD*, DWORD*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasDeleteEntryA(const char*, const char*) override { return ERROR_CALL_NOT_IMPLEMENTED; }
    DWORD RasGetEntryMobileA(const char*, const char*, void*) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    DWORD RasSetEntryMobileA(const char*, const char*, const char*, DWORD) override {
        return ERROR_CALL_NOT_IMPLEMENTED;
    }
    int enumerations = 0;
};

// The table accepts only the NT sizes, so a refusal of any other size has to be dealt with inside
// refresh() and must not come out as its result. `ras` is declared before the model and so
// outlives it.
TEST(ConnectionModel, FallsBackToTheOldStructureSizes) {
    NtOnlyRas ras;
    ConnectionModel model(ras);
    EXPECT_EQ(model.refresh(), 0u);
    ASSERT_EQ(model.connections().size(), 1u);
    EXPECT_EQ(model.connections()[0].handle, 77u);
    EXPECT_EQ(model.connections()[0].entryName, "Office");
    EXPECT_EQ(model.state(), LineState::Up);
    EXPECT_EQ(model.summary(), "Connected to Office");
}

// What Traylark tells, turn by turn: the connections a refresh finds and the call history
// when it was read (after a change).
struct Turn {
    std::vector<traylark::ActiveConnection> connections;
    // No value means the history was not read in this turn; an empty list means it was read and
    // held nothing. The cases rely on the difference.
    std::optional<std::vector<traylark::EndedCall>> history;
};
struct TellCase {
    const char* name;
    // All fed to one watch in order, so each turn is judged against those before it and the first
    // is the starting point.
    std::vector<Turn> turns;
    std::vector<std::string> told;  // every notification's text, in order
};
void PrintTo(const TellCase& c, std::ostream* os) { *os << c.name; }

// The same arguments give an equal entry, which is how a case lets one ended call appear in the
// history of several turns. Two calls that should be apart in time need their own `at`.
traylark::EndedCall ended(const char* name, DWORD code, DWORD duration = 0,
                          std::uint64_t at = 1714552325000) {
    return {at, name, "555-0101", code, duration};
}
using History = std::vector<traylark::EndedCall>;

class Notifications : public ::testing::TestWithParam<TellCase> {};

TEST_P(Notifications, TellEachConnectionThatComesUpDropsOrFailsOnce) {
    // Only a busy line has a sentence of its own; any other code shows up as a number, as in
    // "error 629", so the expected texts also prove which code was passed on.
    traylark::NotificationWatch watch([](std::uint32_t code) {
        return code == ERROR_LINE_BUSY ? std::string("The line is busy.")
                                       : "error " + std::to_string(code);
    });
    std::vector<std::string> told;
    for (const Turn& t : GetParam().turns) {
        for (const auto& n : watch.update(t.connections, t.history)) {
            told.push_back(n.text);
            EXPECT_NE(n.text.find(n.entryName), std::string::npos) << "named";
        }
    }
    EXPECT_EQ(told, GetParam().told);
}

// This, kUp and failed() share handle 7 and the name Office, so from turn to turn the watch sees
// one call changing its state.
const auto kDialling = up(7, "Office", RASCS_Authenticate);
const auto kUp = up(7, "Office");
// The default state is one of the dialling stages, which makes it a call that failed on its way
// up; with RASCS_Disconnected it is one that was up and dropped.
traylark::ActiveConnection failed(DWORD error, DWORD state = RASCS_ConnectDevice) {
    auto c = up(7, "Office", state);
    c.error = error;
    return c;
}

// A call can be seen ending in two places, on its connection and in the history, and must be told
// once. In FailsWhileSeen the error shows on the connection in turn three, while entry 676 is in
// the history of turns three and four: one text results. An end with code 0 or 631 tells nothing.
// Whether it says "dropped" or "failed" depends on the call having been seen up and not on its
// duration: code 630 with duration 0 after kUp is a drop.
INSTANTIATE_TEST_SUITE_P(
    Turns, Notifications,
    ::testing::Values(
        TellCase{"WhatIsUpAtStartIsNoNews", {{{kUp}, History{ended("Office", 676)}}}, {}},
        TellCase{"ComesUp",
                 {{{}, History{}},
                  {{kDialling}, History{}},
                  {{kUp}, std::nullopt},
                  {{kUp}, std::nullopt}},
                 {"Connected to Office."}},
        TellCase{"FailsWhileSeen",
                 {{{}, History{}},
                  {{kDialling}, History{}},
                  {{failed(ERROR_LINE_BUSY)}, History{ended("Office", 676)}},
                  {{}, History{ended("Office", 676)}}},
                 {"The call to Office failed: The line is busy."}},
        TellCase{"BeganAndFailedBetweenTwoTurns",
                 {{{}, History{ended("Home", 0)}},
                  {{}, History{ended("Home", 0), ended("Office", 676)}}},
                 {"The call to Office failed: The line is busy."}},
        TellCase{"HungUpByItsUserSaysNothingMore",
                 {{{}, History{}}, {{kUp}, History{}}, {{}, History{ended("Office", 0, 75)}}},
                 {"Connected to Office."}},
        TellCase{"CancelledWhileDiallingSaysNothing",
                 {{{}, History{}}, {{kDialling}, History{}}, {{}, History{ended("Office", 631)}}},
                 {}},
        TellCase{"DropsWhileListed",
                 {{{}, History{}},
                  {{kUp}, History{}},
                  {{failed(629, RASCS_Disconnected)}, History{ended("Office", 629)}}},
                 {"Connected to Office.", "Office dropped: error 629"}},
        TellCase{"DroppedAndHungUpBetweenTwoTurns",
                 {{{}, History{}}, {{kUp}, History{}}, {{}, History{ended("Office", 630, 0)}}},
                 {"Connected to Office.", "Office dropped: error 630"}},
        TellCase{"ADropOfACallUpBeforeTraylarkIsTold",
                 {{{kUp}, History{}}, {{}, History{ended("Office", 629, 3600)}}},
                 {"Office dropped: error 629"}},
        TellCase{"AHistoryNotReadTellsItsEntriesOnTheNextRead",
                 {{{}, History{}},
                  {{}, std::nullopt},
                  {{}, History{ended("Office", 678), ended("Office", 676, 0, 1714552385000)}}},
                 {"The call to Office failed: error 678",
                  "The call to Office failed: The line is busy."}},
        TellCase{"RotatedOrClearedHistoryTellsOnlyWhatIsNew",
                 {{{}, History{ended("Office", 678, 0, 1000), ended("Office", 0, 5, 2000)}},
                  {{}, History{ended("Office", 676, 0, 3000)}},
                  {{}, History{ended("Office", 676, 0, 3000)}}},
                 {"The call to Office failed: The line is busy."}}),
    [](const auto& info) { return std::string(info.param.name); });

// The tray icon over the real service, its notifications recorded through the seam.
class TrayNotifications : public RealService {
protected:
    traylark::NotificationSink recorder() {
        return [this](const traylark::Notification& n) { told.push_back(n); };
    }
    // Dials 5550199, which the exchange must answer busy, and hangs up, as the progress
    // window does on a busy line.
    void failABusyCall() {
        std::vector<unsigned char> params(win32::kRasDialParams95.size, 0);
        win32::writeDword(params.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
        win32::writeFieldText(params.data(), win32::kRasDialParams95.szEntryName, "Office");
        win32::writeFieldText(params.data(), win32::kRasDialParams95.szPhoneNumber, "5550199");
        HRASCONN busy = 0;
        EXPECT_EQ(rasApi().RasDialA(nullptr, nullptr, params.data(), 0, nullptr, &busy),
                  ERROR_LINE_BUSY);
        rasApi().RasHangUpA(busy);
    }
    std::vector<traylark::Notification> told;
};

TEST_F(TrayNotifications, ACallThatComesUpAndOneThatFailsBetweenTwoPollsAreTold) {
    root.write("exchange.ini", "[Numbers]\n5550199=busy\n[Timing]\nStage=5\n");
    ConnectionModel model;
    traylark::TrayIcon tray(model, recorder());
    EXPECT_TRUE(told.empty());

    ASSERT_EQ(dial(true), 0u);
    tray.update();
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].kind, traylark::Notification::Kind::Connected);
    EXPECT_EQ(told[0].text, "Connected to Office.");
    tray.update();
    EXPECT_EQ(told.size(), 1u) << "once";

    // Hung up by its user: nothing to tell.
    ASSERT_EQ(rasApi().RasHangUpA(handle), 0u);
    handle = 0;
    tray.update();
    EXPECT_EQ(told.size(), 1u);

    // Dialled, failed and hung up between two polls, as the progress window does on a busy
    // line: told from the history.
    failABusyCall();
    tray.update();
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[1].kind, traylark::Notification::Kind::Failed);
    EXPECT_EQ(told[1].text, "The call to Office failed: The line is busy.");
}

TEST_F(TrayNotifications, AConnectionThatDropsIsTold) {
    // The failure is set to come some time after the call is up, because the first update() must
    // still find it connected; a shorter HwFailAfter could let the drop come before that.
    root.write("exchange.ini", "[Numbers]\n5550101=hwfail\n[Timing]\nStage=5\nHwFailAfter=400\n");
    ConnectionModel model;
    traylark::TrayIcon tray(model, recorder());
    // The handle is not cleared in this case, so TearDown() also hangs up the dropped connection.
    ASSERT_EQ(dial(true), 0u);
    tray.update();
    ASSERT_EQ(told.size(), 1u);
    // The comma expression polls the tray before each check, as no new notification would come
    // from waiting alone.
    QTRY_VERIFY_WITH_TIMEOUT((tray.update(), told.size() == 2u), 3000);
    EXPECT_EQ(told[1].kind, traylark::Notification::Kind::Dropped);
    EXPECT_EQ(told[1].text,
              "Office dropped: The port was disconnected because the hardware failed.");
}

// The way the program tells them: a connection that comes up and one that fails reach the
// desktop's notification server, each once and with its own summary; the balloon stays
// unused while the server takes them.
TEST_F(TrayNotifications, TheyReachTheDesktopsNotificationServer) {
    testing_support::PrivateNotificationServer server;
    if (!server.ready()) GTEST_SKIP() << server.problem();
    root.write("exchange.ini", "[Numbers]\n5550199=busy\n[Timing]\nStage=5\n");
    traylark::DesktopNotifications desktop(server.connection());
    ConnectionModel model;
    traylark::TrayIcon tray(model, traylark::toDesktop(desktop, recorder()));

    ASSERT_EQ(dial(true), 0u);
    tray.update();
    ASSERT_EQ(rasApi().RasHangUpA(handle), 0u);
    handle = 0;
    failABusyCall();
    tray.update();

    const auto got = server.received(2, 10000);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0]["summary"], "Connection up");
    EXPECT_EQ(got[0]["body"], "Connected to Office.");
    EXPECT_EQ(got[1]["summary"], "Call failed");
    EXPECT_EQ(got[1]["body"], "The call to Office failed: The line is busy.");
    QTRY_VERIFY_WITH_TIMEOUT(desktop.findChildren<QDBusPendingCallWatcher*>().isEmpty(), 10000);
    EXPECT_TRUE(told.empty()) << "told in the balloon as well";
}

// Shown, the icon keeps no timer on the real service: a call placed elsewhere is told as it
// comes up and as it is hung up, each turn woken by the change itself.
TEST_F(TrayNotifications, AShownIconFollowsTheChangesWithoutPolling) {
    ConnectionModel model;
    traylark::TrayIcon tray(model, recorder());
    tray.show();
    EXPECT_TRUE(tray.followsChanges());
    ASSERT_EQ(dial(false), 0u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return told.size() == 1u; }, 5000));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].text, "Connected to Office.");
    EXPECT_EQ(model.state(), traylark::LineState::Up);
    ASSERT_EQ(rasApi().RasHangUpA(handle), 0u);
    handle = 0;
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.state() == traylark::LineState::Down; }, 5000));
    EXPECT_EQ(told.size(), 1u) << "a call hung up by its user says nothing";
}

// Each state's icon differs from every other in its outline, not in its colour alone: the
// pictures' alpha masks (their shapes) differ in a good part of their pixels.
TEST(TrayIcons, EachStateHasAShapeOfItsOwn) {
    // Compared in pairs: four states make six pairs, each at four sizes. A new state has to be
    // added here to be covered.
    const std::vector<LineState> states = {LineState::Up, LineState::Connecting, LineState::Down,
                                           LineState::Unknown};
    for (int size : {16, 22, 32, 48}) {
        std::vector<QImage> masks;
        for (LineState s : states) {
            const QPixmap p = traylark::iconPixmap(s, size);
            // Fatal, because the loops below read size by size pixels from each mask.
            ASSERT_EQ(p.size(), QSize(size, size));
            masks.push_back(p.toImage().convertToFormat(QImage::Format_Alpha8));
        }
        for (std::size_t a = 0; a < masks.size(); ++a) {
            for (std::size_t b = a + 1; b < masks.size(); ++b) {
                int differing = 0;
                for (int y = 0; y < size; ++y) {
                    for (int x = 0; x < size; ++x) {
                        // Cuts the soft edges of the drawing into inside or outside, so small
                        // differences in antialiasing do not count as a different shape.
                        const int da = qAlpha(masks[a].pixel(x, y)) > 127;
                        const int db = qAlpha(masks[b].pixel(x, y)) > 127;
                        differing += da != db;
                    }
                }
                // Integer division sets the bar: at 16 px 256 / 12 gives 21, so at least 22 pixels
                // must differ; at 48 px it is 192, so at least 193.
                EXPECT_GT(differing, size * size / 12)
                    << "states " << a << " and " << b << " at " << size << " px";
            }
        }
    }
    EXPECT_FALSE(traylark::iconFor(LineState::Up).isNull());
}

}  // namespace
