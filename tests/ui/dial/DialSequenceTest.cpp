// SPDX-License-Identifier: GPL-3.0-or-later
// The dial sequence behind cmdDial with the scripted desktop, a scripted RAS table and a
// progress window that closes at once with the outcome the test chose: the wait for free
// lines, the credentials, the call, the outcome table and the error rule.
#include <gtest/gtest.h>

#include <QAction>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/dial/ScriptedProgress.h"
#include "ui/common/Globals.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/frmMain.h"

namespace {

using testing_support::DialFields;
using testing_support::RasCall;
using testing_support::ScriptedDesktop;
using testing_support::ScriptedRasApi;
using uitest::ScriptedProgress;

const QString kBusy = QStringLiteral("BUSY");
const QString kRetry = QStringLiteral("RETRY");
const QString kConnected = QStringLiteral("CONNECTED");
const QString kNone = QStringLiteral("");

const char* const kNumbers[] = {"9 555 0101", "9 555 0102", "9 555 0103"};

class DialSequence : public uitest::MainWindowTest {
protected:
    void SetUp() override {
        installRasApi(&ras);
        ras.addEntry("Office", "555-0100", "alice", "s3cret");
        ras.addEntry("Home", "555-0199", "bob", "hunter2");
        // The progress window is scripted, so a call leaves no line up unless a test puts
        // one there; the wait for free lines would otherwise see every earlier call.
        ras.dialAddsConnection = false;
        // Thousands of reads in a row: the heads of their arrays are enough.
        ras.maxBlockBytes = 1052;
        ui::frmMain().objRASEng = std::make_shared<ras::RASEngine>();
        ui::frmMain().mnuOptClose->setChecked(false);
        ras.clearCalls();
    }

    // The windows and the engine go while the scripted table lives.
    void TearDown() override {
        destroyWindows();
        installRasApi(nullptr);
    }

    // Lists the two connections sorted by name with their entry index, selects Office (row
    // 1, entry 0) and shows its numbers; selectedNumber -1 selects none.
    void showConnection(int numbers = 3, int selectedNumber = 0, bool selectConnection = true) {
        QSignalBlocker blockConnections(w().lstConnections);
        QSignalBlocker blockNumbers(w().lstNumbers);
        w().lstConnections->clear();
        auto* home = new QListWidgetItem(QStringLiteral("Home"));
        home->setData(Qt::UserRole, 1);
        auto* office = new QListWidgetItem(QStringLiteral("Office"));
        office->setData(Qt::UserRole, 0);
        w().lstConnections->addItem(home);
        w().lstConnections->addItem(office);
        if (selectConnection) w().lstConnections->setCurrentRow(1);
        w().lstNumbers->clear();
        for (int i = 0; i < numbers; ++i) w().lstNumbers->addItem(QString::fromLatin1(kNumbers[i]));
        if (selectedNumber >= 0 && selectedNumber < numbers) {
            w().lstNumbers->setCurrentRow(selectedNumber);
        } else {
            w().lstNumbers->setCurrentRow(-1);
        }
    }

    // The text fields of every call request, in order.
    std::vector<DialFields> dials() const {
        std::vector<DialFields> out;
        for (const RasCall& c : ras.callsTo("RasDialA")) out.push_back(c.dialFields());
        return out;
    }

    std::vector<std::string> dialled() const {
        std::vector<std::string> out;
        for (const DialFields& d : dials()) out.push_back(d.phone);
        return out;
    }

    int enumerations() const { return static_cast<int>(ras.countOf("RasEnumConnectionsA")); }
    std::vector<HRASCONN> hangUps() const { return ras.handlesGiven("RasHangUpA"); }
    testing_support::FakeEntry& office() { return *ras.findEntry("Office"); }

    // The engine is made anew so that it reads the changed phonebook.
    void reloadEngine() {
        ui::frmMain().objRASEng = nullptr;
        ras::resetSharedState();
        ui::frmMain().objRASEng = std::make_shared<ras::RASEngine>();
    }

    ScriptedRasApi ras;
    ScriptedProgress progress;
};

TEST_F(DialSequence, DialsTheSelectedEntryAndNumberAsynchronouslyWithTheStoredCredentials) {
    showConnection(3, 1);
    w().cmdDial_Click();
    ASSERT_EQ(ras.countOf("RasDialA"), 1u);
    const RasCall call = ras.callsTo("RasDialA").at(0);
    const DialFields d = call.dialFields();
    EXPECT_EQ(d.entry, "Office");
    EXPECT_EQ(d.phone, "9 555 0102");  // the item's text, prefix and all
    EXPECT_EQ(d.callback, "");
    EXPECT_EQ(d.user, "alice");
    EXPECT_EQ(d.password, "s3cret");
    EXPECT_EQ(d.domain, "");
    EXPECT_EQ(call.notifierType, 0xFFFFFFFFu);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_TRUE(desk.modalForms().isEmpty());
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    // The wait for free lines read the count once before the call, with the hourglass.
    ASSERT_FALSE(desk.pointerChanges().empty());
    EXPECT_EQ(desk.pointerChanges().front(), desktop::vbHourglass);
}

TEST_F(DialSequence, DialButtonIsDisabledWhileTheCallIsUp) {
    showConnection();
    bool enabledDuring = true;
    progress.during = [&](int) { enabledDuring = w().cmdDial->isEnabled(); };
    w().cmdDial_Click();
    EXPECT_FALSE(enabledDuring);
    EXPECT_TRUE(w().cmdDial->isEnabled());
}

// Every way of asking to dial runs the same sequence once.
struct Trigger {
    const char* name;
    void (*fire)(ui::FrmMain& w);
};

class TriggerCase : public DialSequence, public ::testing::WithParamInterface<Trigger> {};

TEST_P(TriggerCase, DialsOnce) {
    showConnection(3, 1);
    w().show();
    GetParam().fire(w());
    EXPECT_EQ(dialled(), std::vector<std::string>{"9 555 0102"});
    EXPECT_TRUE(w().cmdDial->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, TriggerCase,
    ::testing::Values(
        Trigger{"DialButton", [](ui::FrmMain& w) { w.cmdDial->click(); }},
        Trigger{"Picture",
                [](ui::FrmMain& w) {
                    QTest::mouseClick(w.Picture1, Qt::LeftButton, {}, w.Picture1->rect().center());
                }},
        Trigger{"ConnectionDoubleClick",
                [](ui::FrmMain& w) {
                    // The double-click lands on the selected connection.
                    const QRect r = w.lstConnections->visualItemRect(w.lstConnections->item(1));
                    QTest::mouseDClick(w.lstConnections->viewport(), Qt::LeftButton, {},
                                       r.center());
                }},
        Trigger{"NumberDoubleClick",
                [](ui::FrmMain& w) {
                    const QRect r = w.lstNumbers->visualItemRect(w.lstNumbers->item(1));
                    QTest::mouseDClick(w.lstNumbers->viewport(), Qt::LeftButton, {}, r.center());
                }}),
    [](const auto& info) { return std::string(info.param.name); });

struct NothingToDial {
    const char* name;
    bool connectionSelected;
    int numbers;
    // A connection without numbers says what to do instead of doing nothing.
    bool explained;
};

class NothingToDialCase : public DialSequence,
                          public ::testing::WithParamInterface<NothingToDial> {};

TEST_P(NothingToDialCase, ChangesNothing) {
    showConnection(GetParam().numbers, 0, GetParam().connectionSelected);
    w().cmdDial->setEnabled(true);
    ui::intCounter = 7;
    if (GetParam().explained) desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    if (GetParam().explained) {
        ASSERT_EQ(desk.boxes().size(), 1u);
        EXPECT_TRUE(desk.boxes()[0].prompt.contains(QStringLiteral("has no phone number")))
            << desk.boxes()[0].prompt.toStdString();
        EXPECT_TRUE(desk.boxes()[0].prompt.contains(QStringLiteral("Phone Numbers, Add")));
        EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbOKExclamation);
    } else {
        EXPECT_TRUE(desk.boxes().empty());
    }
    EXPECT_EQ(enumerations(), 0);
    EXPECT_TRUE(dials().empty());
    EXPECT_TRUE(desk.pointerChanges().empty());
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(ui::intCounter, 7);
    EXPECT_EQ(progress.shows, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, NothingToDialCase,
                         ::testing::Values(NothingToDial{"NoConnectionSelected", false, 3, false},
                                           NothingToDial{"NoNumbers", true, 0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialSequence, NoNumberSelectedDialsTheFirst) {
    showConnection(3, -1);
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), std::vector<std::string>{"9 555 0101"});
    EXPECT_EQ(w().lstNumbers->currentRow(), 0);
}

TEST_F(DialSequence, AfterRemoveDialTakesTheFirstNumberNotTheRemovedOnesNeighbour) {
    showConnection(3, 1);
    desk.answerMsgBox(desktop::vbYes);
    w().mnuPhoneRemove_Click();
    ASSERT_EQ(w().lstNumbers->count(), 2);
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), std::vector<std::string>{"9 555 0101"});
}

TEST_F(DialSequence, BusyLineMovesOnThroughTheNumbersWrapping) {
    showConnection(3, 1);
    progress.outcomes = {kBusy, kBusy, kBusy, kBusy, kNone};
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), (std::vector<std::string>{"9 555 0102", "9 555 0103", "9 555 0101",
                                                   "9 555 0102", "9 555 0103"}));
    // Each redial waited for free lines again, and the outcome was cleared before it.
    EXPECT_EQ(enumerations(), 5 * 2);  // the wait's read and the refresh after each call
    EXPECT_EQ(ui::strResult, "");
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(DialSequence, SingleNumberBusyDialsItAgain) {
    showConnection(1, 0);
    progress.outcomes = {kBusy, kBusy, kNone};
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), std::vector<std::string>(3, "9 555 0101"));
}

TEST_F(DialSequence, RetryDialsTheSameNumberAfterANewWaitAndCredentialsCheck) {
    showConnection(3, 2);
    // During the first call the stored password goes; the retry must notice and ask.
    progress.during = [&](int show) {
        if (show == 0) w().objRASEng->PhoneEntries(0)->setPassword("");
    };
    progress.outcomes = {kRetry, kNone};
    answerCredentials(QStringLiteral("alice"), QStringLiteral("n3w"));
    const int enumBefore = enumerations();
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), std::vector<std::string>(2, "9 555 0103"));
    EXPECT_EQ(desk.modalForms().size(), 1);
    ASSERT_EQ(dials().size(), 2u);
    EXPECT_EQ(dials()[0].password, "s3cret");
    EXPECT_EQ(dials()[1].password, "n3w");
    EXPECT_EQ(enumerations() - enumBefore, 4);
    EXPECT_NE(ui::strResult, kRetry);
}

struct MissingCredentials {
    const char* name;
    const char* user;
    const char* password;
    bool passwordSaved;
    const char* shownName;
    const char* shownPassword;
};

class MissingCredentialsCase : public DialSequence,
                               public ::testing::WithParamInterface<MissingCredentials> {};

TEST_P(MissingCredentialsCase, AskWithTheNameAndPasswordDialogAndStoreTheAnswer) {
    office().userName = GetParam().user;
    office().password = GetParam().password;
    office().passwordSaved = GetParam().passwordSaved;
    reloadEngine();
    showConnection();

    QString caption, name, password, password2;
    bool frame1Hidden = false, frame4Shown = false;
    int pointerAtShow = -1;
    desk.onModal([&](QWidget* form) {
        auto* dlg = qobject_cast<ui::FrmAbout*>(form);
        ASSERT_NE(dlg, nullptr);
        caption = dlg->windowTitle();
        name = dlg->txtName->text();
        password = dlg->txtPassword->text();
        password2 = dlg->txtPassword2->text();
        frame1Hidden = dlg->Frame1->isHidden();
        frame4Shown = !dlg->Frame4->isHidden();
        pointerAtShow = desk.mousePointer();
        dlg->txtName->setText(QStringLiteral("  carol  "));
        dlg->txtPassword->setText(QStringLiteral(" pa ss "));
        dlg->txtPassword2->setText(QStringLiteral(" pa ss "));
        dlg->cmdOK->click();
    });
    w().cmdDial_Click();

    EXPECT_EQ(caption, "User Name and/or Password missing");
    EXPECT_TRUE(frame1Hidden);
    EXPECT_TRUE(frame4Shown);
    EXPECT_EQ(name, QString::fromLatin1(GetParam().shownName));
    EXPECT_EQ(password, QString::fromLatin1(GetParam().shownPassword));
    EXPECT_EQ(password2, QString::fromLatin1(GetParam().shownPassword));
    EXPECT_EQ(pointerAtShow, desktop::vbDefault);
    // Stored trimmed, and the call takes the values read back from the entry.
    EXPECT_EQ(office().userName, "carol");
    EXPECT_EQ(office().password, "pa ss");
    ASSERT_EQ(dials().size(), 1u);
    EXPECT_EQ(dials()[0].user, "carol");
    EXPECT_EQ(dials()[0].password, "pa ss");
    EXPECT_EQ(w().objRASEng->PhoneEntries(0)->UserName(), "carol");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MissingCredentialsCase,
    ::testing::Values(MissingCredentials{"EmptyUserName", "", "s3cret", true, "", "s3cret"},
                      MissingCredentials{"EmptyPassword", "alice", "", true, "alice", ""},
                      MissingCredentials{"PasswordNotAvailable", "alice", "kept", false, "alice",
                                         ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialSequence, NotAvailableCredentialsDialWithoutADialog) {
    ras.readErrors["Office"] = ERROR_CALL_NOT_IMPLEMENTED;
    reloadEngine();
    showConnection();
    w().cmdDial_Click();
    ASSERT_EQ(dials().size(), 1u);
    EXPECT_EQ(dials()[0].user, "Not Available");
    EXPECT_EQ(dials()[0].password, "Not Available");
    EXPECT_TRUE(desk.modalForms().isEmpty());
}

TEST_F(DialSequence, CancelledDialogDialsNothingAndKeepsTheCredentials) {
    office().password = "";
    reloadEngine();
    showConnection();
    // Closed through its frame: no answer.
    desk.onModal([](QWidget* form) { form->close(); });
    w().cmdDial_Click();
    EXPECT_TRUE(dials().empty());
    EXPECT_EQ(ras.countOf("RasSetEntryDialParamsA"), 0u);
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    EXPECT_EQ(progress.shows, 0);
}

TEST_F(DialSequence, AlreadyConnectedAnsweredNoEndsWithNothingHungUp) {
    showConnection();
    ras.addConnection("Office");
    desk.answerMsgBox(desktop::vbNo);
    w().cmdDial_Click();
    EXPECT_EQ(enumerations(), 2000);
    ASSERT_EQ(desk.boxes().size(), 1u);
    const auto& box = desk.boxes()[0];
    EXPECT_EQ(box.prompt, "You are already connected. Would you like to hang up and re-dial?");
    EXPECT_EQ(box.buttons, 292);
    EXPECT_EQ(box.title, "");
    EXPECT_EQ(ui::strResult, box.prompt);
    EXPECT_TRUE(hangUps().empty());
    EXPECT_TRUE(dials().empty());
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.pointerChanges(), (std::vector<int>{desktop::vbHourglass, desktop::vbDefault}));
    EXPECT_EQ(ui::intCounter, 2001);
}

TEST_F(DialSequence, AlreadyConnectedAnsweredYesHangsUpTheLastCallOnceAndDials) {
    showConnection();
    // The last call is the line that is up.
    ui::hCurrentConn = 0x77;
    ras.addConnection("Office", 0x77);
    int enumAtDial = -1;
    ras.onCall = [&](const RasCall& c) {
        if (c.function == "RasDialA") enumAtDial = enumerations();
    };
    desk.answerMsgBox(desktop::vbYes);
    w().cmdDial_Click();
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{0x77});
    ASSERT_EQ(dials().size(), 1u);
    // No second wait between the hang-up and the call.
    EXPECT_EQ(enumAtDial, 2000);
}

// Yes to "already connected" hangs up what is up before the new call: the program's own last
// call when it is up, else every connection that is (calls of an earlier run of the program,
// whose handle this run never had, or of another dialer).
struct HangUpCase {
    const char* name;
    HRASCONN lastCall;
    std::vector<HRASCONN> up;
    std::vector<HRASCONN> hungUp;
    std::vector<HRASCONN> upAtDial;
};

class AlreadyConnectedYes : public DialSequence,
                            public ::testing::WithParamInterface<HangUpCase> {};

TEST_P(AlreadyConnectedYes, HangsUpWhatIsUpThenDials) {
    const HangUpCase& c = GetParam();
    showConnection();
    ui::hCurrentConn = c.lastCall;
    for (HRASCONN h : c.up) ras.addConnection("Office", h);
    std::vector<HRASCONN> upAtDial;
    ras.onCall = [&](const RasCall& call) {
        if (call.function != "RasDialA") return;
        for (const auto& conn : ras.connections) upAtDial.push_back(conn.handle);
    };
    desk.answerMsgBox(desktop::vbYes);
    w().cmdDial_Click();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(hangUps(), c.hungUp);
    EXPECT_EQ(upAtDial, c.upAtDial);
    EXPECT_EQ(dials().size(), 1u);
    EXPECT_TRUE(w().cmdDial->isEnabled());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AlreadyConnectedYes,
    ::testing::Values(
        HangUpCase{"OwnLastCallUpAloneGoes", 0x77, {0x55, 0x77}, {0x77}, {0x55}},
        HangUpCase{"NoCallOfThisRunHangsUpTheOneUp", 0, {0x55}, {0x55}, {}},
        HangUpCase{"OwnLastCallGoneHangsUpAllThatAreUp", 0x77, {0x55, 0x66}, {0x55, 0x66}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DialSequence, BusyAnswerOfTheCallRequestRetriesAtOnceWithTheNextNumber) {
    showConnection(3, 0);
    ras.fail("RasDialA", ERROR_LINE_BUSY, 2);
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), (std::vector<std::string>{"9 555 0101", "9 555 0102", "9 555 0103"}));
    // One wait only, the same credentials, and pending events let run once per busy answer.
    EXPECT_EQ(enumerations(), 1 + 1);
    EXPECT_EQ(desk.doEventsCalls(), 2);
    for (const DialFields& d : dials()) EXPECT_EQ(d.user, "alice");
    EXPECT_EQ(progress.shows, 1);
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_TRUE(w().cmdDial->isEnabled());
}

TEST_F(DialSequence, OtherErrorOfTheCallRequestIsShownAndTheOutcomeStillActedOn) {
    showConnection(3, 0);
    ui::strResult = kBusy;  // left over from an earlier call
    bool enabledAtRedial = false;
    ras.fail("RasDialA", ERROR_PORT_NOT_AVAILABLE);
    ras.onCall = [&](const RasCall& c) {
        if (c.function == "RasDialA" && ras.countOf("RasDialA") > 1)
            enabledAtRedial = w().cmdDial->isEnabled();
    };
    int pointerAtBox = -1;
    desk.onEveryBox([&](const ScriptedDesktop::Box&) { pointerAtBox = desk.mousePointer(); });
    desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, "Error: 633");
    EXPECT_EQ(desk.boxes()[0].buttons, 16);
    EXPECT_EQ(pointerAtBox, desktop::vbDefault);
    // "BUSY" was still there: the next number was dialled in a new run.
    EXPECT_EQ(dialled(), (std::vector<std::string>{"9 555 0101", "9 555 0102"}));
    EXPECT_FALSE(enabledAtRedial);
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(DialSequence, StateUnreadableAndRefreshFailingGiveOneBoxAndNoRetry) {
    // The service is gone and cannot be started again: the progress window cannot read the
    // state ("RETRY"), and the refresh after it fails with the same code. Every enumeration
    // after the wait's first read fails.
    showConnection(3, 0);
    progress.outcomes = {kRetry};
    ras.fail("RasEnumConnectionsA", 0, 1);
    ras.failEvery("RasEnumConnectionsA", ERROR_RASMAN_CANNOT_INITIALIZE);
    desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    ASSERT_EQ(desk.boxes().size(), 1u) << describe(desk.boxes().back());
    EXPECT_EQ(desk.boxes()[0].title, "Error: 711");
    EXPECT_EQ(dials().size(), 1u);
    EXPECT_EQ(progress.shows, 1);
    EXPECT_EQ(ui::strResult, "") << "the retry was ended, not left for a later run";
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(DialSequence, ConnectedWithCloseOnConnectionEndsTheProgram) {
    showConnection();
    w().mnuOptClose->setChecked(true);
    progress.outcomes = {kConnected};
    w().cmdDial_Click();
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(ui::strResult, kConnected);
    EXPECT_TRUE(hangUps().empty());
    EXPECT_EQ(dials().size(), 1u);
}

TEST_F(DialSequence, ConnectedWithoutCloseOnConnectionKeepsTheWindow) {
    showConnection();
    progress.outcomes = {kConnected};
    w().cmdDial_Click();
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(ui::strResult, kConnected);  // not cleared
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(dials().size(), 1u);
}

TEST_F(DialSequence, ErrorBeforeTheCallOfTheFirstRunIsShownAndTheSequenceEnds) {
    showConnection();
    ras.failEvery("RasEnumConnectionsA", ERROR_RASMAN_CANNOT_INITIALIZE);
    desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, "Error: 711");
    EXPECT_TRUE(dials().empty());
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(DialSequence, BusyErrorBeforeTheCallOfARedialStartsItAgainWithTheNextNumber) {
    showConnection(3, 0);
    progress.outcomes = {kBusy, kNone};
    // The redial's wait (the third enumeration, after the first wait and the refresh after
    // the call) fails once with the busy code: the run that started it moves on.
    ras.fail("RasEnumConnectionsA", 0, 2);
    ras.fail("RasEnumConnectionsA", ERROR_LINE_BUSY);
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), (std::vector<std::string>{"9 555 0101", "9 555 0103"}));
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_EQ(desk.doEventsCalls(), 1);
}

TEST_F(DialSequence, OtherErrorBeforeTheCallOfARedialIsShownAndEnds) {
    showConnection(3, 0);
    progress.outcomes = {kBusy};
    // From the third enumeration on, every one fails.
    ras.fail("RasEnumConnectionsA", 0, 2);
    ras.failEvery("RasEnumConnectionsA", ERROR_RASMAN_CANNOT_INITIALIZE);
    desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    EXPECT_EQ(dials().size(), 1u);
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, "Error: 711");
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(DialSequence, HoursOfBusyLinesKeepTheStackFlat) {
    showConnection(3, 1);
    constexpr int kRuns = 10000;
    progress.fallback = [](int show) { return show + 1 < kRuns ? kBusy : kNone; };
    w().cmdDial_Click();
    ASSERT_EQ(progress.shows, kRuns);
    ASSERT_EQ(progress.stackMarks.size(), static_cast<std::size_t>(kRuns));
    EXPECT_EQ(progress.stackMarks.front(), progress.stackMarks.back());
    EXPECT_EQ(ras.callsTo("RasDialA").back().dialFields().phone, kNumbers[(1 + kRuns - 1) % 3]);
    EXPECT_TRUE(w().cmdDial->isEnabled());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

// With [Redial] Attempts set, every call request of a run counts, whatever ended it: a busy
// line, Try Next Number, an unreadable state, a request RAS answered busy at once. The run
// stops at the limit with the count and the numbers tried, and Dial is enabled again.
struct LimitCase {
    const char* name;
    int attempts;
    std::vector<QString> outcomes;
    int busyRequests;  // call requests answered 676 at once, from the first
    std::vector<std::string> dialled;
    const char* box;  // "" for none
    int programEnds;
};

void PrintTo(const LimitCase& c, std::ostream* os) { *os << c.name; }

class AttemptLimit : public DialSequence, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(AttemptLimit, CountsEveryCallRequest) {
    const LimitCase& c = GetParam();
    settingsFile("[Redial]\nAttempts=" + std::to_string(c.attempts) + "\n");
    showConnection(3, 1);
    w().mnuOptClose->setChecked(true);
    progress.outcomes.assign(c.outcomes.begin(), c.outcomes.end());
    if (c.busyRequests > 0) ras.fail("RasDialA", ERROR_LINE_BUSY, c.busyRequests);
    if (*c.box) desk.answerMsgBox(desktop::vbOK);
    w().cmdDial_Click();
    EXPECT_EQ(dialled(), c.dialled);
    if (*c.box) {
        ASSERT_EQ(desk.boxes().size(), 1u);
        EXPECT_EQ(desk.boxes()[0].prompt, QString::fromLatin1(c.box));
        EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbOKExclamation);
    } else {
        EXPECT_TRUE(desk.boxes().empty());
    }
    EXPECT_EQ(programEnds, c.programEnds);
    EXPECT_TRUE(progress.outcomes.empty()) << "every outcome was acted on";
    if (c.programEnds == 0) {
        EXPECT_TRUE(w().cmdDial->isEnabled());
        EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttemptLimit,
    ::testing::Values(
        LimitCase{"BusyRetryBusy",
                  3,
                  {kBusy, kRetry, kBusy},
                  0,
                  {"9 555 0102", "9 555 0103", "9 555 0103"},
                  "Telvane has stopped after 3 attempts, the limit set in Redial Settings.\n\n"
                  "Numbers tried: 9 555 0102, 9 555 0103",
                  0},
        LimitCase{"RequestsAnsweredBusyAtOnce",
                  2,
                  {},
                  5,
                  {"9 555 0102", "9 555 0103"},
                  "Telvane has stopped after 2 attempts, the limit set in Redial Settings.\n\n"
                  "Numbers tried: 9 555 0102, 9 555 0103",
                  0},
        LimitCase{"OneAttempt",
                  1,
                  {kBusy},
                  0,
                  {"9 555 0102"},
                  "Telvane has stopped after 1 attempt, the limit set in Redial Settings.\n\n"
                  "Numbers tried: 9 555 0102",
                  0},
        LimitCase{"EachNumberNamedOnce",
                  5,
                  {kBusy, kBusy, kBusy, kBusy, kBusy},
                  0,
                  {"9 555 0102", "9 555 0103", "9 555 0101", "9 555 0102", "9 555 0103"},
                  "Telvane has stopped after 5 attempts, the limit set in Redial Settings.\n\n"
                  "Numbers tried: 9 555 0102, 9 555 0103, 9 555 0101",
                  0},
        LimitCase{"EndedBeforeTheLimit", 5, {kBusy, kNone}, 0, {"9 555 0102", "9 555 0103"}, "", 0},
        LimitCase{"ConnectedOnTheLastAttempt",
                  2,
                  {kBusy, kConnected},
                  0,
                  {"9 555 0102", "9 555 0103"},
                  "",
                  1}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
