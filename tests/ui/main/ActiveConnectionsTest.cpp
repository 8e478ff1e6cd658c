// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the connections that are up: Hang Up (through the object model, for our own
// call and one another program placed), the Status dialog and the Call History, on the real
// service and files; a scripted RAS table where a test must choose a state.
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/support/RasFixture.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/dialogs/frmCallHistory.h"
#include "ui/dialogs/frmChooseConnection.h"
#include "ui/dialogs/frmStatus.h"

namespace uitest {
namespace {

using desktop::vbNo;
using desktop::vbYes;

// The real service with a quick exchange.
class UpOnTheService : public MainWindowTest {
protected:
    // Home is the default, so a line or prompt naming Work can only come from the call itself and
    // not from the selection the window starts with.
    UpOnTheService() {
        phonebook({"Home", "Work"});
        root.write("exchange.ini", "[Numbers]\n5550199=busy\n[Timing]\nStage=5\n");
        settingsFile("[Structure]\nAuto=False\nDefault=Home\n");
    }

    // The calls of the service, as another process lists them.
    std::vector<std::string> listedByAnotherProcess() {
        // The probe's output is cut into lines and compared as text. With nothing up the result is
        // the single line "0 0", and with one call up it has two lines, so the size is the number
        // of calls plus one.
        const std::string out = testing_support::probe({"enum"});
        std::vector<std::string> lines;
        std::istringstream in(out);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    // Returns only once the call is connected, or after recording a failure, so a test can start
    // the window knowing what it will find.
    HRASCONN dialFromAnotherProcess(const std::string& entry) {
        const std::string out = testing_support::probe({"dial", entry, "5550101"});
        // The handle is the second field of the output. std::stoul stops at the first character
        // that is no digit, so whatever follows the handle is ignored, and it throws when there is
        // no number at all, which fails the test.
        const HRASCONN h = static_cast<HRASCONN>(std::stoul(out.substr(out.find(' ') + 1)));
        // Up to 400 tries with 5 ms between them, so at least two seconds of waiting plus the time
        // of the probes. The whole output line is compared: a call that reached the connected
        // state with an error beside it would not count.
        for (int i = 0; i < 400; ++i) {
            if (testing_support::probe({"status", std::to_string(h)}) ==
                "0 " + std::to_string(RASCS_Connected) + " 0\n")
                return h;
            ::usleep(5000);
        }
        // ASSERT_ macros need a function returning void, so the failure is only recorded here and
        // the handle is still handed back.
        ADD_FAILURE() << "the other process's call did not connect";
        return h;
    }
};

// The call is up before start(), so the window has to learn of it from the system at start-up,
// having seen no dialling itself.
TEST_F(UpOnTheService, AReopenedTelvaneShowsTheLineAnotherProgramPlacedAndHangsItUp) {
    dialFromAnotherProcess("Work");
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    const QString text = w.lblLineStatus->text();
    // Only the fixed parts of the line are compared. The time after "since" and the last part of
    // the address differ from run to run.
    EXPECT_TRUE(text.startsWith(QStringLiteral("Connected to Work since "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral(" \u2014 33,600 bps (simulated) \u2014 192.0.2.")))
        << text.toStdString();
    EXPECT_TRUE(w.mnuConnHangUp->isEnabled());

    // No first: the call stays.
    desk.answerMsgBox(vbNo);
    // The command blocks on its question until it is answered, which is why the answer is scripted
    // before each trigger.
    w.mnuConnHangUp->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt, QStringLiteral("Hang up Work?"));
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbYesNoQuestion);
    EXPECT_EQ(listedByAnotherProcess().size(), 2u);

    desk.answerMsgBox(vbYes);
    w.mnuConnHangUp->trigger();
    EXPECT_EQ(listedByAnotherProcess(), std::vector<std::string>{"0 0"});
    // No timer handler is called between the command and this check, so Hang Up itself must have
    // refreshed the line and the menu items.
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Not connected.")) << "at once";
    EXPECT_FALSE(w.mnuConnHangUp->isEnabled());
    EXPECT_FALSE(w.mnuConnStatus->isEnabled());
}

TEST_F(UpOnTheService, HangUpEndsOurOwnCall) {
    ui::FrmMain& w = start();
    // The dial is asynchronous. The wait on the next line must come before the window is looked
    // at, or the line might still show a call in progress.
    const testing_support::DialResult d = testing_support::dialAsync("Home", "5550101");
    ASSERT_EQ(testing_support::waitSettled(d.handle).state, RASCS_Connected);
    // The handler is called directly, so the test does not depend on when the window's timer would
    // next fire.
    w.tmrLineStatus_Timer();
    EXPECT_TRUE(w.lblLineStatus->text().startsWith(QStringLiteral("Connected to Home since ")));
    desk.answerMsgBox(vbYes);
    w.mnuConnHangUp->trigger();
    // A hung-up call gives up its handle. The service answering ERROR_INVALID_HANDLE shows that
    // the call is gone, and not merely that the label changed.
    EXPECT_EQ(testing_support::status(d.handle).code, ERROR_INVALID_HANDLE);
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Not connected."));
}

TEST_F(UpOnTheService, TheStatusDialogShowsTheCallsFiguresEverySecondAndHangsItUp) {
    const HRASCONN h = dialFromAnotherProcess("Work");
    ui::FrmMain& w = start();
    // A failing ASSERT inside the handler leaves only the handler and not the test. The flag is
    // set on its last line, so it also proves that every check before it was reached.
    bool checked = false;
    // The handler runs while the dialog is up, inside the trigger below. Capturing locals by
    // reference works because the trigger returns before they go out of scope.
    desk.onModal([&](QWidget* form) {
        auto* f = qobject_cast<ui::FrmStatus*>(form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Status: Work"));
        EXPECT_EQ(f->lblEntry->text(), QStringLiteral("Work"));
        EXPECT_EQ(f->lblState->text(), QStringLiteral("Connected"));
        EXPECT_EQ(f->lblDevice->text(), QStringLiteral("Modem"));
        EXPECT_EQ(f->lblNumber->text(), QStringLiteral("5550101"));
        // QTime::fromString gives an invalid time when the text does not match the format, so this
        // checks the layout without knowing the hour.
        EXPECT_TRUE(QTime::fromString(f->lblSince->text(), QStringLiteral("HH:mm:ss")).isValid())
            << f->lblSince->text().toStdString();
        // The seconds are left open, since starting the window takes some time. The check holds as
        // long as the call is less than a minute old.
        EXPECT_TRUE(f->lblOnline->text().startsWith(QStringLiteral("0:00:")));
        // The simulated modem's figures are made up, and say so.
        EXPECT_EQ(f->lblSpeed->text(), QStringLiteral("33,600 bps (simulated)"));
        EXPECT_TRUE(f->lblSent->text().endsWith(QStringLiteral(" (simulated)")))
            << f->lblSent->text().toStdString();
        EXPECT_TRUE(f->lblReceived->text().endsWith(QStringLiteral(" (simulated)")));
        EXPECT_TRUE(f->lblLocalIp->text().startsWith(QStringLiteral("192.0.2.")));
        EXPECT_EQ(f->lblRemoteIp->text(), QStringLiteral("192.0.2.1"));
        EXPECT_EQ(f->lblDns->text(), QStringLiteral("192.0.2.53, 192.0.2.54"));
        // Every row with something to tell about a connected call is shown. The cause is the one
        // checked apart, as it belongs to failed calls.
        for (QLabel* shown :
             {f->lblEntry, f->lblState, f->lblDevice, f->lblNumber, f->lblSince, f->lblOnline,
              f->lblSpeed, f->lblLocalIp, f->lblRemoteIp, f->lblDns, f->lblSent, f->lblReceived})
            EXPECT_TRUE(f->rowShown(shown)) << shown->objectName().toStdString();
        EXPECT_FALSE(f->rowShown(f->lblCause)) << "nothing failed";
        EXPECT_EQ(f->tmrRefresh->interval(), 1000);
        EXPECT_TRUE(f->tmrRefresh->isActive());

        // Turns a shown figure back into a number: "1,234 (simulated)" loses its ending, then its
        // comma, and gives 1234. Text that is no number gives 0, which would fail the comparisons
        // that follow.
        const auto bytes = [](const QLabel* l) {
            return l->text().remove(QStringLiteral(" (simulated)")).remove(QLatin1Char(',')).toULongLong();
        };
        // The figures are taken before the wait, to compare with later. QTRY_VERIFY_WITH_TIMEOUT
        // runs the event loop while it waits, which lets the dialog's timer fire, and 2500 ms
        // leaves room for two ticks of 1000 ms.
        const auto sent = bytes(f->lblSent), received = bytes(f->lblReceived);
        // The dialog's own timer reads the call again, once a second.
        QTRY_VERIFY_WITH_TIMEOUT(bytes(f->lblSent) > sent, 2500);
        EXPECT_GT(bytes(f->lblReceived), received);
        QTRY_VERIFY_WITH_TIMEOUT(f->lblOnline->text() != QStringLiteral("0:00:00"), 2500);

        // Clicked from within the handler, while the dialog is still modal, so closing it here is
        // what lets the trigger return.
        f->cmdHangUp->click();
        EXPECT_FALSE(f->isVisible()) << "the dialog closes with the call";
        checked = true;
    });
    w.mnuConnStatus->trigger();
    EXPECT_TRUE(checked);
    EXPECT_TRUE(desk.boxes().empty()) << "the dialog's Hang Up asks nothing";
    // Asked from another process, the handle must be unknown to the service too. The 6 is
    // ERROR_INVALID_HANDLE, and only the first field is compared.
    EXPECT_EQ(testing_support::probe({"status", std::to_string(h)}).substr(0, 2), "6 ");
}

TEST_F(UpOnTheService, TheCallHistoryShowsTheFileNewestFirstLeavesOutADamagedLineAndClears) {
    // Fields are separated by tabs, with the failure's detail last, so a line without a detail
    // ends in a tab. The file runs from oldest to newest, and its damaged second line has no tabs
    // at all: four lines must give three rows, in reverse order.
    root.write(
        "calls.log",
        "2024-05-01 10:32:05 +0000\tWork\t555-0101\tModem\t676\tThe line is busy.\t0:00:00\t\n"
        "this line is damaged\n"
        "2024-05-02 08:00:00 +0000\tHome\t555-0102\tModem\t0\tConnected\t10:00:00\t\n"
        "2024-05-03 08:00:00 +0000\tWork\t555-0101\t/dev/ttyUSB0\t692\tThe port or the "
        "device attached to it has a fault.\t9:00:00\tthe modem did not answer ATZ\n");
    ui::FrmMain& w = start();
    bool checked = false;
    desk.onModal([&](QWidget* form) {
        auto* f = qobject_cast<ui::FrmCallHistory*>(form);
        ASSERT_NE(f, nullptr);
        QTableWidget* g = f->grdCalls;
        ASSERT_EQ(g->rowCount(), 3);
        QStringList headers;
        for (int c = 0; c < g->columnCount(); ++c) headers << g->horizontalHeaderItem(c)->text();
        EXPECT_EQ(headers,
                  (QStringList{"Time", "Connection", "Number", "Device", "Outcome", "Duration"}));
        const auto column = [g](int c) {
            QStringList t;
            for (int r = 0; r < g->rowCount(); ++r) t << g->item(r, c)->text();
            return t;
        };
        EXPECT_EQ(column(ui::FrmCallHistory::Connection), (QStringList{"Work", "Home", "Work"}))
            << "newest first";
        // The outcome joins three fields of the file: code, text and, in brackets, the detail. A
        // code of 0 is left out, so success reads just "Connected", and an empty detail adds no
        // brackets.
        EXPECT_EQ(column(ui::FrmCallHistory::Outcome),
                  (QStringList{"692 The port or the device attached to it has a fault. (the "
                               "modem did not answer ATZ)",
                               "Connected", "676 The line is busy."}));
        EXPECT_EQ(column(ui::FrmCallHistory::Device),
                  (QStringList{"/dev/ttyUSB0", "Modem", "Modem"}));
        // By length: ten hours after nine, however the texts would sort.
        g->sortByColumn(ui::FrmCallHistory::Duration, Qt::AscendingOrder);
        // Sorted as texts the order would be 0:00:00, 10:00:00, 9:00:00, because "1" comes before
        // "9".
        EXPECT_EQ(column(ui::FrmCallHistory::Duration),
                  (QStringList{"0:00:00", "9:00:00", "10:00:00"}));

        // The first click is refused and must leave all three rows. The second, answered Yes,
        // empties the table and leaves the button nothing to clear.
        desk.answerMsgBox(vbNo);
        f->cmdClear->click();
        EXPECT_EQ(g->rowCount(), 3);
        desk.answerMsgBox(vbYes);
        f->cmdClear->click();
        EXPECT_EQ(g->rowCount(), 0);
        EXPECT_FALSE(f->cmdClear->isEnabled());
        checked = true;
    });
    w.mnuConnHistory->trigger();
    EXPECT_TRUE(checked);
    ASSERT_EQ(desk.boxes().size(), 2u);
    EXPECT_EQ(desk.boxes()[0].prompt, QStringLiteral("Clear the call history?"));
    // A different set of buttons from the Hang Up question, which uses vbYesNoQuestion.
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbYesNoQuestionNoDefault);
    // Clearing reaches the file as well as the table, so the old calls do not come back when the
    // history is next opened.
    EXPECT_EQ(root.read("calls.log"), "");
}

// Several connections up: the one selected in the list when it is up, else the one chosen.
class SeveralUp : public MainWindowTest {
protected:
    // Members are built in the order they are declared, so the table exists before scope_ takes it
    // and outlives scope_ at the end. Keep table declared above scope_.
    SeveralUp() : scope_(table) {
        for (const char* n : {"Home", "Office", "Work"}) table.addEntry(n);
        // Office gets no connection, so it is the entry to select when the selection must not
        // settle the matter. Work is added before Home, and the tests rely on that order: the
        // first connection is Work and row 1 of the choice list is Home.
        table.addConnection("Work", 0x42);
        table.addConnection("Home", 0x43);
        settingsFile("[Structure]\nAuto=True\nDefault=Home\n");
    }
    testing_support::ScriptedRasApi table;

private:
    testing_support::ScopedRasApi scope_;
};

TEST_F(SeveralUp, TheSelectedConnectionIsHungUpWhenItIsUp) {
    ui::FrmMain& w = start();
    EXPECT_EQ(w.lblLineStatus->text(), QStringLiteral("Connected: 2 connections."));
    // Home is the second connection, so a command that simply took the first one would hang up
    // 0x42 and fail below.
    selectConnection("Home");
    desk.answerMsgBox(vbYes);
    w.mnuConnHangUp->trigger();
    EXPECT_EQ(desk.boxes().at(0).prompt, QStringLiteral("Hang up Home?"));
    // Comparing the whole list shows both that the right handle was given and that there was just
    // one hang-up.
    EXPECT_EQ(table.handlesGiven("RasHangUpA"), std::vector<HRASCONN>{0x43});
    EXPECT_TRUE(desk.modalForms().isEmpty());
    // With one connection left the line goes from the count back to naming the connection.
    EXPECT_TRUE(w.lblLineStatus->text().startsWith(QStringLiteral("Connected to Work")));
}

TEST_F(SeveralUp, OtherwiseItAsksWhichOneAndCancelHangsUpNothing) {
    ui::FrmMain& w = start();
    // Office is in the phonebook but not up, so the selection cannot say which connection is
    // meant.
    selectConnection("Office");
    desk.onModal([](QWidget* form) {
        auto* f = qobject_cast<ui::FrmChooseConnection*>(form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->windowTitle(), QStringLiteral("Hang Up"));
        EXPECT_EQ(f->lblPrompt->text(), QStringLiteral("Which connection?"));
        ASSERT_EQ(f->lstChoices->count(), 2);
        EXPECT_EQ(f->lstChoices->item(0)->text(), QStringLiteral("Work"));
        EXPECT_EQ(f->lstChoices->item(1)->text(), QStringLiteral("Home"));
        f->cmdCancel->click();
    });
    w.mnuConnHangUp->trigger();
    EXPECT_EQ(table.countOf("RasHangUpA"), 0u);

    desk.onModal([](QWidget* form) {
        auto* f = qobject_cast<ui::FrmChooseConnection*>(form);
        ASSERT_NE(f, nullptr);
        // Row 1 is Home, whose handle 0x43 is expected below. The preselected row would not show
        // that the choice was used.
        f->lstChoices->setCurrentRow(1);
        f->cmdOK->click();
    });
    w.mnuConnHangUp->trigger();
    EXPECT_TRUE(desk.boxes().empty()) << "the choice was the question";
    EXPECT_EQ(table.handlesGiven("RasHangUpA"), std::vector<HRASCONN>{0x43});
}

TEST_F(SeveralUp, ACallThatEndedWhileTheQuestionStoodIsNotAnError) {
    ui::FrmMain& w = start();
    selectConnection("Work");
    // The hook runs while the question is on the screen and removes the first connection, Work,
    // which is the one being asked about. The Yes that follows then applies to a call that no
    // longer exists.
    desk.onEveryBox([this](const ScriptedDesktop::Box&) {
        table.connections.erase(table.connections.begin());
    });
    desk.answerMsgBox(vbYes);
    w.mnuConnHangUp->trigger();
    EXPECT_EQ(desk.boxes().size(), 1u) << "no error box";
    // Home is still up with handle 0x43, and must not be taken merely because it is now the first
    // in the table.
    EXPECT_EQ(table.countOf("RasHangUpA"), 0u) << "nothing else was hung up in its place";
}

TEST_F(SeveralUp, TheStatusOfAFailedCallShowsItsCauseAndOnlyWhatItHad) {
    // The fixture added 0x42, so the lookup finds it. The reference serves only to set the call
    // up, before the connection is erased further down.
    testing_support::FakeConnection& work = *table.findConnection(0x42);
    // The call failed while still connecting its device. It never had a line speed, addresses or a
    // time of connection, and so the dialog has no such rows to show.
    work.state = RASCS_ConnectDevice;
    work.dwError = ERROR_PORT_OR_DEVICE;
    work.phoneNumber = "9, 555-0101";
    work.deviceName = "/dev/ttyUSB0";
    work.failureDetail = "the modem did not answer ATZ within 5000 ms";
    // The text for the error code and the detail of this one failure are separate: the first is
    // expected as the state, the second in the cause row.
    table.errorTexts[ERROR_PORT_OR_DEVICE] = "The port or the device attached to it has a fault.";
    ui::FrmMain& w = start();
    selectConnection("Work");
    desk.onModal([this](QWidget* form) {
        auto* f = qobject_cast<ui::FrmStatus*>(form);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->lblState->text(),
                  QStringLiteral("The port or the device attached to it has a fault."));
        EXPECT_TRUE(f->rowShown(f->lblCause));
        EXPECT_EQ(f->lblCause->text(),
                  QStringLiteral("the modem did not answer ATZ within 5000 ms"));
        EXPECT_EQ(f->lblDevice->text(), QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(f->lblNumber->text(), QStringLiteral("9, 555-0101"));
        // These are the rows a connected call does show, so their absence here depends on the
        // state of the call.
        for (QLabel* hidden : {f->lblSince, f->lblOnline, f->lblSpeed, f->lblLocalIp,
                               f->lblRemoteIp, f->lblDns, f->lblSent, f->lblReceived})
            EXPECT_FALSE(f->rowShown(hidden)) << hidden->objectName().toStdString();
        // Hung up elsewhere: the dialog says so at its next read.
        table.connections.erase(table.connections.begin());
        // Called directly instead of waiting a second for the tick. Once the call is gone there is
        // nothing left to read or hang up, so the timer stops and the button is disabled.
        f->tmrRefresh_Timer();
        EXPECT_EQ(f->lblState->text(), QStringLiteral("Not connected."));
        EXPECT_FALSE(f->cmdHangUp->isEnabled());
        EXPECT_FALSE(f->tmrRefresh->isActive());
    });
    w.mnuConnStatus->trigger();
    // A failed call still counts as one of the connections, so selecting Work is enough and no
    // choice dialog comes first. The list also proves that the status dialog did open, as the
    // handler sets no flag.
    EXPECT_EQ(desk.modalForms(), QStringList{"frmStatus"});
}

}  // namespace
}  // namespace uitest
