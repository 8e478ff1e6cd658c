// SPDX-License-Identifier: GPL-3.0-or-later
// The redial options on the real parts: the connection-manager service of a temporary system
// root and its simulated exchange, the real progress window with its timer (the tick
// shortened so that a second of a pause lasts 20 ms), the Qt desktop's modal loops and the
// real Name and Password dialog. Only message boxes are answered by the test. A case gives
// the [Redial] values, what each number does, and what the user does when a text shows; it
// checks the numbers dialled in order, the texts shown, the limit message and Telvane.ini.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/win32/ErrorCodes.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "ras/UiHooks.h"
#include "tests/support/BusyAtOnceRas.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialHost.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/frmMain.h"

namespace {

constexpr int kTickMs = 20;

// The Qt desktop with its real modal loops; its message boxes are recorded and answered OK.
class LiveDesktop : public desktop::QtDesktop {
public:
    int MsgBox(const QString& prompt, int buttons, const QString&, const QString&) override {
        boxes.push_back(prompt);
        buttonCodes.push_back(buttons);
        return desktop::vbOK;
    }
    std::vector<QString> boxes;
    std::vector<int> buttonCodes;
};

// What the user does when a text shows in the progress window.
enum class Act {
    HangUp,
    TryNext,
    Close,
    Answer,    // from now on every number answers (the exchange is rewritten)
    LeaveFor,  // moves the window aside and goes to another program
};

struct Step {
    const char* when;  // a text that starts so; "@629" is the system's text for that code
    int occurrence;    // the how-manieth time such a text shows, from 1
    Act act;
};

struct RedialCase {
    const char* name;
    const char* redial;    // the lines of [Redial]; nullptr: no such section
    const char* numbers;   // the lines of the exchange's [Numbers]
    const char* password;  // stored for the entry; the exchange accepts walker/right only
    bool closeOnConnection;
    std::vector<Step> steps;
    bool asksAgain;           // the Name and Password dialog shows after a rejection
    const char* newPassword;  // typed into it; nullptr cancels it
    std::vector<QString> dialled;
    std::vector<QString> shown;     // in this order, among the texts shown
    std::vector<QString> notShown;  // texts that start so never show
    QString box;                    // the limit message, or empty for none
    int programEnds;
};

const char* const kNumbers[] = {" 555 0101", " 555 0102", " 555 0103"};

void PrintTo(const RedialCase& c, std::ostream* out) { *out << c.name; }

QString systemText(DWORD code) {
    char text[256] = {};
    rasApi().RasGetErrorStringA(code, text, sizeof text);
    return QString::fromLatin1(text);
}

// A text of a case; "@629" stands for the system's text of that code.
QString resolved(const QString& text) {
    return text.startsWith('@') ? systemText(text.mid(1).toUInt()) : text;
}

class RedialRun : public uitest::MainWindowTest {
protected:
    void start(const RedialCase& c) {
        case_ = &c;
        root.write("rasphone.pbk", "[Provider]\nPhoneNumber=5550100\nDevice=Modem\nProtocols=IP\n");
        writeExchange(c.numbers);
        settingsFile(std::string("[Structure]\nAuto=True\n") +
                     (c.redial ? std::string("\n[Redial]\n") + c.redial : std::string()));
        iniBefore = settingsText();
        desktop::installDesktop(&live);
        ui::installDialHost();
        ui::setTickInterval(kTickMs);

        engine = std::make_shared<ras::RASEngine>();
        engine->PhoneEntries(0)->setUserName("walker");
        engine->PhoneEntries(0)->setPassword(c.password);
        w().objRASEng = engine;
        w().mnuOptClose->setChecked(c.closeOnConnection);
        showOneConnection("Provider", {std::begin(kNumbers), std::end(kNumbers)});
        w().show();
        qApp->installEventFilter(&watch);
        watch.test = this;
    }

    // The calls, the windows and the engine go while the service and the live desktop do not.
    void TearDown() override {
        qApp->removeEventFilter(&watch);
        for (HRASCONN h : upConnections()) rasApi().RasHangUpA(h);
        destroyWindows();
        engine.reset();
        desktop::installDesktop(nullptr);
    }

    void writeExchange(const std::string& numbers) {
        root.write("exchange.ini", "[Numbers]\n" + numbers +
                                       "[Accounts]\nwalker=right\n[Timing]\nStage=3\n"
                                       "HwFailAfter=60\n");
    }

    std::vector<HRASCONN> upConnections() {
        std::vector<HRASCONN> handles;
        if (!engine) return handles;
        const int count = engine->Connections()->Count();
        for (int i = 0; i < count; ++i) handles.push_back(engine->Connections(i)->hRasConn());
        return handles;
    }

    // A text shown in the progress window: recorded, and the user acts on it.
    void onText(const QString& text) {
        if (text.isEmpty() || (!shown.empty() && shown.back() == text)) return;
        shown.push_back(text);
        const std::vector<Step>& steps = case_->steps;
        seen.resize(steps.size(), 0);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const QString expected = resolved(QString::fromLatin1(steps[i].when));
            if (!text.startsWith(expected) || ++seen[i] != steps[i].occurrence) continue;
            // After the tick that showed the text, as a user's click comes.
            QTimer::singleShot(0, [this, act = steps[i].act] { perform(act); });
        }
    }

    void perform(Act act) {
        if (act == Act::Answer) {
            writeExchange("5550101=answer\n5550102=answer\n5550103=answer\n");
            return;
        }
        if (!ui::frmAsyncDialLoaded()) return;
        ui::FrmAsyncDial& f = ui::frmAsyncDial();
        switch (act) {
            case Act::HangUp:
                f.cmdHangUp->click();
                break;
            case Act::TryNext:
                f.cmdTryNext->click();
                break;
            case Act::Close:
                f.cmdClose->click();
                break;
            case Act::LeaveFor:
                f.move(f.pos() + QPoint(-120, 90));
                movedTo = f.pos();
                QApplication::setActiveWindow(nullptr);
                break;
            default:
                break;
        }
    }

    // The Name and Password dialog: what it offers, then the user's answer.
    void onCredentialsDialog(ui::FrmAbout* dlg) {
        dialogCaption = dlg->windowTitle();
        dialogName = dlg->txtName->text();
        dialogPassword = dlg->txtPassword->text();
        const char* typed = case_->newPassword;
        if (!typed) {
            dlg->close();
            return;
        }
        dlg->txtPassword->setText(QString::fromLatin1(typed));
        dlg->txtPassword2->setText(QString::fromLatin1(typed));
        dlg->cmdOK->click();
    }

    // Follows every progress window and Name and Password dialog that shows.
    class Watch : public QObject {
    public:
        RedialRun* test = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Show) return false;
            if (auto* f = qobject_cast<ui::FrmAsyncDial*>(o)) {
                test->dialled.push_back(f->lblDialing->text());
                test->places.push_back(f->pos());
                test->withoutActivating.push_back(f->testAttribute(Qt::WA_ShowWithoutActivating));
                test->modal.push_back(f->windowModality() == Qt::ApplicationModal);
                test->statusAtShow.push_back(f->txtCallStatus->text());
                test->redialLineAtShow.push_back(f->lblRedial->isHidden() ? QStringLiteral("-")
                                                                          : f->lblRedial->text());
                test->onText(f->txtCallStatus->text());
                test->onText(f->lblRedial->text());
                QObject::connect(f->txtCallStatus, &QLineEdit::textChanged, f,
                                 [t = test](const QString& s) { t->onText(s); });
                // A label has no signal for a new text: the countdown is read after each
                // tick of the window, which sets it.
                QObject::connect(f->tmrGetConnStatus, &QTimer::timeout, f,
                                 [t = test, f] { t->onText(f->lblRedial->text()); });
            } else if (auto* dlg = qobject_cast<ui::FrmAbout*>(o)) {
                QPointer<ui::FrmAbout> guard(dlg);
                // Once its modal loop runs, as a user's typing comes.
                QTimer::singleShot(0, [t = test, guard] {
                    if (guard) t->onCredentialsDialog(guard);
                });
            }
            return false;
        }
    };

    // Runs the dial with a guard that ends a case gone wrong instead of hanging.
    void dial() {
        const auto started = std::chrono::steady_clock::now();
        timedOut = !runGuarded([] { ui::frmMain().cmdDial_Click(); }, std::chrono::seconds(20));
        took = std::chrono::steady_clock::now() - started;
    }

    // Whether `expected` shows among `shown` in its order.
    static bool inOrder(const std::vector<QString>& shown, const std::vector<QString>& expected,
                        QString& missing) {
        std::size_t at = 0;
        for (const QString& text : expected) {
            const QString e = resolved(text);
            while (at < shown.size() && shown[at] != e) ++at;
            if (at == shown.size()) {
                missing = e;
                return false;
            }
            ++at;
        }
        return true;
    }

    const RedialCase* case_ = nullptr;
    LiveDesktop live;
    Watch watch;
    std::shared_ptr<ras::RASEngine> engine;
    std::string iniBefore;
    std::vector<QString> dialled;
    std::vector<QString> shown;
    std::vector<int> seen;
    std::vector<QPoint> places;
    std::vector<bool> withoutActivating;
    std::vector<bool> modal;
    std::vector<QString> statusAtShow;
    std::vector<QString> redialLineAtShow;  // "-" where the window has no such line
    QPoint movedTo;
    QString dialogCaption, dialogName, dialogPassword;
    bool timedOut = false;
    std::chrono::steady_clock::duration took{};
};

std::vector<QString> dialling(std::initializer_list<int> numbers) {
    std::vector<QString> captions;
    for (int n : numbers) captions.push_back(QStringLiteral("Dialing: ") + kNumbers[n]);
    return captions;
}

class Redial : public RedialRun, public ::testing::WithParamInterface<RedialCase> {
protected:
    void SetUp() override { start(GetParam()); }
};

TEST_P(Redial, DialsTellsAndStopsAsTheOptionsSay) {
    const RedialCase& c = GetParam();
    dial();
    ASSERT_FALSE(timedOut) << "texts: "
                           << QStringList(shown.begin(), shown.end()).join(" | ").toStdString();

    EXPECT_EQ(dialled, c.dialled);
    QString missing;
    EXPECT_TRUE(inOrder(shown, c.shown, missing))
        << "missing or out of order: " << missing.toStdString()
        << "\ntexts: " << QStringList(shown.begin(), shown.end()).join(" | ").toStdString();
    for (const QString& never : c.notShown) {
        for (const QString& s : shown) EXPECT_FALSE(s.startsWith(never)) << s.toStdString();
    }
    if (c.box.isEmpty()) {
        EXPECT_TRUE(live.boxes.empty()) << live.boxes.front().toStdString();
    } else {
        ASSERT_EQ(live.boxes.size(), 1u);
        EXPECT_EQ(live.boxes[0], c.box);
        EXPECT_EQ(live.buttonCodes[0], desktop::vbOKExclamation);
    }
    EXPECT_EQ(programEnds, c.programEnds);
    if (c.programEnds == 0) {
        EXPECT_TRUE(ui::frmMain().cmdDial->isEnabled());
        EXPECT_EQ(desktop::desktop().mousePointer(), desktop::vbDefault);
    }
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    // Every window's status box is empty until its first tick shows the call's state.
    for (std::size_t i = 0; i < statusAtShow.size(); ++i)
        EXPECT_EQ(statusAtShow[i], "") << "window " << i + 1;
    // The run reads the options and writes nothing; a new password goes to the phonebook's
    // credential store, never to Telvane.ini.
    EXPECT_EQ(settingsText(), iniBefore);
    // Every redial opened where the window was; none took the focus while Telvane was
    // active.
    for (std::size_t i = 1; i < places.size(); ++i) EXPECT_EQ(places[i], places[0]) << i;
    for (bool b : withoutActivating) EXPECT_FALSE(b);
    // Asked again after a rejection: the user name offered, the password to be typed anew;
    // the answer is the entry's from then on.
    if (c.asksAgain) {
        EXPECT_EQ(dialogCaption, "Username/Password");
        EXPECT_EQ(dialogName, "walker");
        EXPECT_EQ(dialogPassword, "");
    } else {
        EXPECT_TRUE(dialogCaption.isEmpty());
    }
    EXPECT_EQ(engine->PhoneEntries(0)->Password(), c.newPassword ? c.newPassword : c.password);
    // The dialog's answer does not stay behind in the answer buffer.
    if (c.newPassword) {
        EXPECT_FALSE(ui::strResult.contains(QString::fromLatin1(c.newPassword)))
            << ui::strResult.toStdString();
    }
    // Well under a second, however many attempts (recorded, not asserted).
    RecordProperty("ms", static_cast<int>(
                             std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
}

const QString kConnected = QStringLiteral("Connected");

// Busy, busy, answer where no pause is set: each window closes at once on the busy line, as
// without options, and the next one shows the call's states alone.
RedialCase busyBusyAnswerAtOnce(const char* name, const char* redial) {
    return RedialCase{
        name,
        redial,
        "5550101=busy\n5550102=busy\n5550103=answer\n",
        "right",
        true,
        {},
        false,
        nullptr,
        dialling({0, 1, 2}),
        {QStringLiteral("@676"), kConnected},
        {"Line busy.", "Dialing the next number", "555 0101 was busy.", "555 0102 was busy."},
        {},
        1};
}

// A refused password (691) and Close where asking again is not set: no Name and Password
// dialog, one call, and the run ends.
RedialCase rejectedAndClosed(const char* name, const char* redial) {
    return RedialCase{name,
                      redial,
                      "5550101=answer\n",
                      "wrong",
                      true,
                      {{"@691", 1, Act::Close}},
                      false,
                      nullptr,
                      dialling({0}),
                      {QStringLiteral("@691")},
                      {},
                      {},
                      0};
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Redial,
    ::testing::Values(
        // Busy, busy, answer: each busy line waits out the pause in its own window, which
        // counts down; the next window says why it came.
        RedialCase{"BusyBusyAnswerWithAPause",
                   "Pause=2\n",
                   "5550101=busy\n5550102=busy\n5550103=answer\n",
                   "right",
                   true,
                   {},
                   false,
                   nullptr,
                   dialling({0, 1, 2}),
                   {"Line busy.", "Dialing the next number in 2 s (attempt 2)",
                    "Dialing the next number in 1 s (attempt 2)", "555 0101 was busy.",
                    "Line busy.", "Dialing the next number in 2 s (attempt 3)",
                    "Dialing the next number in 1 s (attempt 3)", "555 0102 was busy.", kConnected},
                   {},
                   {},
                   1},
        busyBusyAnswerAtOnce("BusyBusyAnswerWithoutAPause", ""),
        busyBusyAnswerAtOnce("BusyBusyAnswerWithoutARedialSection", nullptr),
        // Every attempt counts; the last busy one closes at once and the run ends with the
        // numbers tried and the count.
        RedialCase{"AllBusyToTheLimit",
                   "Attempts=4\nPause=1\n",
                   "5550101=busy\n5550102=busy\n5550103=busy\n",
                   "right",
                   true,
                   {},
                   false,
                   nullptr,
                   dialling({0, 1, 2, 0}),
                   {"Dialing the next number in 1 s (attempt 2 of 4)",
                    "Dialing the next number in 1 s (attempt 3 of 4)",
                    "Dialing the next number in 1 s (attempt 4 of 4)", "555 0103 was busy."},
                   {"Dialing the next number in 1 s (attempt 5"},
                   "Telvane has stopped after 4 attempts, the limit set in Redial Settings.\n\n"
                   "Numbers tried: 555 0101, 555 0102, 555 0103",
                   0},
        RedialCase{"AllBusyToTheLimitWithoutAPause",
                   "Attempts=2\n",
                   "5550101=busy\n5550102=busy\n5550103=busy\n",
                   "right",
                   true,
                   {},
                   false,
                   nullptr,
                   dialling({0, 1}),
                   {QStringLiteral("@676")},
                   {"Line busy.", "555 0101 was busy."},
                   "Telvane has stopped after 2 attempts, the limit set in Redial Settings.\n\n"
                   "Numbers tried: 555 0101, 555 0102",
                   0},
        // A connected line drops (629): the same number again after the pause; the second
        // call stands, and Close leaves it up.
        RedialCase{"DropThenReconnect",
                   "Attempts=3\nPause=2\nReconnect=1\n",
                   "5550101=drop\n",
                   "right",
                   false,
                   {{"The line dropped. Reconnecting in 2 s.", 1, Act::Answer},
                    {"Connected", 2, Act::Close}},
                   false,
                   nullptr,
                   dialling({0, 0}),
                   {kConnected, "The line dropped. Reconnecting in 2 s.",
                    "The line dropped. Reconnecting in 1 s.", kConnected},
                   {},
                   {},
                   0},
        // Reconnecting counts too: the drop of the last allowed attempt ends the run.
        RedialCase{"DropAtTheLimit",
                   "Attempts=2\nPause=1\nReconnect=1\n",
                   "5550101=drop\n",
                   "right",
                   false,
                   {},
                   false,
                   nullptr,
                   dialling({0, 0}),
                   {kConnected, "The line dropped. Reconnecting in 1 s.", kConnected},
                   {},
                   "Telvane has stopped after 2 attempts, the limit set in Redial Settings.\n\n"
                   "Numbers tried: 555 0101",
                   0},
        // Without Reconnect the drop stays on screen in red, as it always did.
        RedialCase{"DropWithoutReconnect",
                   "Pause=2\n",
                   "5550101=drop\n",
                   "right",
                   false,
                   {{"@629", 1, Act::Close}},
                   false,
                   nullptr,
                   dialling({0}),
                   {kConnected, QStringLiteral("@629")},
                   {"The line dropped."},
                   {},
                   0},
        // 691: Close brings the Name and Password dialog; the new password is stored and the
        // same number dialled again, which connects.
        RedialCase{"RejectedThenNewCredentialsThenAnswer",
                   "Pause=5\nAskOnReject=1\n",
                   "5550101=answer\n",
                   "wrong",
                   true,
                   {{"@691", 1, Act::Close}},
                   true,
                   "right",
                   dialling({0, 0}),
                   {QStringLiteral("@691"), kConnected},
                   {},
                   {},
                   1},
        RedialCase{"RejectedAndTheDialogCancelled",
                   "AskOnReject=1\n",
                   "5550101=answer\n",
                   "wrong",
                   true,
                   {{"@691", 1, Act::Close}},
                   true,
                   nullptr,
                   dialling({0}),
                   {QStringLiteral("@691")},
                   {},
                   {},
                   0},
        rejectedAndClosed("RejectedWithoutAskingAgain", "AskOnReject=0\n"),
        // Asking again is off unless set: without the section, or without the key, Close after
        // a refused password closes the window and the run ends with Dial ready.
        rejectedAndClosed("RejectedWithoutARedialSection", nullptr),
        rejectedAndClosed("RejectedWithoutTheKey", "Attempts=3\nPause=2\n"),
        // Hang Up in the pause stops the whole run.
        RedialCase{"HangUpDuringThePause",
                   "Pause=5\n",
                   "5550101=busy\n5550102=answer\n",
                   "right",
                   true,
                   {{"Dialing the next number in 4 s", 1, Act::HangUp}},
                   false,
                   nullptr,
                   dialling({0}),
                   {"Line busy.", "Dialing the next number in 5 s (attempt 2)",
                    "Dialing the next number in 4 s (attempt 2)"},
                   {"Dialing the next number in 3 s"},
                   {},
                   0},
        // Try Next Number in the pause dials the next number at once.
        RedialCase{"TryNextNumberDuringThePause",
                   "Attempts=5\nPause=5\n",
                   "5550101=busy\n5550102=answer\n",
                   "right",
                   true,
                   {{"Dialing the next number in 5 s", 1, Act::TryNext}},
                   false,
                   nullptr,
                   dialling({0, 1}),
                   {"Line busy.", "Dialing the next number in 5 s (attempt 2 of 5)",
                    "555 0101 was busy.", kConnected},
                   {"Dialing the next number in 4 s"},
                   {},
                   1}),
    [](const auto& info) { return std::string(info.param.name); });

// Window manners over two dials: a redial opens where the user moved the window and, once
// the user has gone to another program, without taking the focus; the next press of Dial
// opens there too, with the focus, as the user asked for it.
const RedialCase kTwoDials{
    "Manners", "Pause=2\n", "5550101=busy\n5550102=answer\n",
    "right",   true,        {{"Dialing the next number in 2 s", 1, Act::LeaveFor}},
    false,     nullptr,     {},
    {},        {},          {},
    0};

class WindowManners : public RedialRun {};

TEST_F(WindowManners, RedialsOpenWhereTheUserLeftTheWindowWithoutTakingTheFocus) {
    start(kTwoDials);
    dial();
    ASSERT_FALSE(timedOut);
    ASSERT_EQ(programEnds, 1);
    EXPECT_EQ(dialled, dialling({0, 1}));
    ASSERT_EQ(places.size(), 2u);
    EXPECT_NE(places[0], movedTo);
    EXPECT_EQ(places[1], movedTo);
    EXPECT_EQ(withoutActivating, (std::vector<bool>{false, true}));
    EXPECT_EQ(modal, (std::vector<bool>{true, true})) << "modal for Telvane all the same";
    EXPECT_EQ(ui::progressWindowPlace(), movedTo);

    // The next dial of the session: its first window opens at the same place, activated.
    for (HRASCONN h : upConnections()) rasApi().RasHangUpA(h);
    ui::frmMain().lstNumbers->setCurrentRow(1);
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 2);
    ASSERT_EQ(places.size(), 3u);
    EXPECT_EQ(places[2], movedTo);
    EXPECT_FALSE(withoutActivating[2]);
}

// The error rule of a call request that RAS answers busy at once: from the last number the run
// wraps to the first and requests it at once, in the one window, through the real service. A
// pause gives the window the line that says why it came; without one it has none.
struct AtOnceCase {
    const char* name;
    const char* redial;
    QString redialLine;  // the window's line beside the countdown when it shows
};

void PrintTo(const AtOnceCase& c, std::ostream* out) { *out << c.name; }

class BusyAtOnce : public RedialRun, public ::testing::WithParamInterface<AtOnceCase> {};

TEST_P(BusyAtOnce, OnTheLastNumberWrapsToTheFirst) {
    const RedialCase c{"BusyAtOnce",
                       GetParam().redial,
                       "5550101=answer\n5550102=answer\n5550103=answer\n",
                       "right",
                       true,
                       {},
                       false,
                       nullptr,
                       {},
                       {},
                       {},
                       {},
                       1};
    start(c);
    testing_support::BusyAtOnceRas ras(1);
    testing_support::ScopedRasApi scoped(ras);
    ui::frmMain().lstNumbers->setCurrentRow(2);
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(ras.numbers(), (std::vector<std::string>{" 555 0103", " 555 0101"}));
    EXPECT_EQ(dialled, dialling({0})) << "one window, for the call that was set up";
    EXPECT_EQ(ui::frmMain().lstNumbers->currentRow(), 0);
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(live.boxes.empty());
    EXPECT_EQ(statusAtShow, std::vector<QString>{QString()});
    EXPECT_EQ(redialLineAtShow, std::vector<QString>{GetParam().redialLine});
}

INSTANTIATE_TEST_SUITE_P(
    Options, BusyAtOnce,
    ::testing::Values(AtOnceCase{"WithoutARedialSection", nullptr, QStringLiteral("-")},
                      AtOnceCase{"WithAPause", "Pause=3\n", QStringLiteral("555 0103 was busy.")}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
