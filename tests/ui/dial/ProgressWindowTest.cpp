// SPDX-License-Identifier: GPL-3.0-or-later
// The progress window on a scripted RAS table, with the ticks driven by the test: the state
// table, the failure paths in bold red with their outcomes, Connected with and without Close
// on Connection, and every way out.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "settings/RedialSettings.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/ui/dial/DialTestState.h"
#include "ui/common/Globals.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/main/frmMain.h"

namespace {

using testing_support::ScriptedRasApi;
using ui::FrmAsyncDial;

// Drives one dialing window through scripted calls and reads back what it left behind. SetUp puts
// the scripted table in place of the RAS calls, and open() tags and shows the window. A test then
// changes the record behind call() and runs tick(), which makes the window query that record.
// Results show in three places: the window's controls, the recorded RAS calls, and the shared
// ui::strResult and ui::hCurrentConn. Settings that the window reads as it opens, such as the
// redial plan, are set before open().
class ProgressWindow : public uitest::MainWindowTest {
protected:
    // The shared values start with marks that show who wrote them. A strResult still "untouched"
    // means that the window gave no outcome, while "" means that it cleared the outcome, and the
    // tests tell the two apart. The zero in hCurrentConn shows that a handle found there later
    // came from the tag.
    void SetUp() override {
        installRasApi(&ras);
        // The call being dialled: its handle is the window's tag, 1A2B.
        ras.addConnection("Office", kCall).state = RASCS_OpenPort;
        ui::strResult = QStringLiteral("untouched");
        ui::hCurrentConn = 0;
        ui::frmMain().mnuOptClose->setChecked(false);
    }

    // The windows go while the scripted table lives.
    void TearDown() override {
        // The scripted table is a member of this fixture and is destroyed before the base class
        // is, so windows left to the base destructor would outlive it. They are destroyed here,
        // and only then is the table withdrawn.
        destroyWindows();
        installRasApi(nullptr);
    }

    // Loads the window as the object model does and shows it, which activates it.
    FrmAsyncDial& open(const QString& tag = QStringLiteral("1A2B")) {
        // The first use loads the window without activating it. The tag has to be set before
        // show(), since activation reads the handle from it.
        FrmAsyncDial& f = ui::frmAsyncDial();
        f.lblDialing->setText(QStringLiteral("Dialing: 9 555 0101"));
        f.Tag = tag;
        f.show();
        // Kept apart from the returned reference because tests look at the window after it has
        // unloaded, when they must first ask whether the object still exists.
        form = &f;
        return f;
    }

    // Calls the timer's handler directly, so a test decides exactly how many ticks pass and never
    // waits for the one-second interval. It needs an earlier open(), and it also works on a window
    // that is unloaded but not yet deleted.
    void tick() { form->tmrGetConnStatus_Timer(); }

    // The call's state as the status query reports it (until it is hung up).
    testing_support::FakeConnection& call() { return *ras.findConnection(kCall); }
    std::vector<HRASCONN> hangUps() const { return ras.handlesGiven("RasHangUpA"); }
    std::vector<HRASCONN> statusHandles() const { return ras.handlesGiven("RasGetConnectStatusA"); }
    // The first DWORD of the recorded status call is the record size that the window filled in
    // before asking, so the tests can check which layout it chose.
    std::vector<DWORD> statusSizes() const {
        std::vector<DWORD> sizes;
        for (const auto& c : ras.callsTo("RasGetConnectStatusA")) sizes.push_back(c.dword(0));
        return sizes;
    }

    // The same number as the default tag in open(): hexadecimal 1A2B is 1*4096 + 10*256 + 2*16 +
    // 11 = 6699, the decimal value many checks below use. If one changes, the other must change
    // with it.
    static constexpr HRASCONN kCall = 0x1A2B;

    static bool isBold(QLineEdit* box) { return box->font().bold(); }
    // Reads the palette's Text role, so the window has to colour its text through the palette for
    // these checks to see it.
    static QColor textColour(QLineEdit* box) { return box->palette().color(QPalette::Text); }

    ScriptedRasApi ras;
    // Turns null by itself when the window is deleted. Tests therefore assert it before they read
    // the controls of a closed window.
    QPointer<FrmAsyncDial> form;
};

TEST_F(ProgressWindow, LoadsInItsDesignStateCentredOnTheScreen) {
    // The screen size has to be known before the window loads, because loading centres it. At 15
    // twips to a pixel the screen is 15360 by 11520 twips. The left edge is 7680 - 2662 = 5018
    // twips, which gives pixel 334, and the top is 5760 - 877 = 4883 twips, which gives pixel 325.
    desk.setScreenPixels(1024, 768);
    FrmAsyncDial& f = ui::frmAsyncDial();
    EXPECT_EQ(f.objectName(), "frmAsyncDial");
    EXPECT_EQ(f.windowTitle(), "Attempting To Connect");
    EXPECT_EQ(f.size(), QSize(355, 117));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    const Qt::WindowFlags flags = f.windowFlags();
    // The window type is compared as a whole because Qt's type values share bits: a plain bit test
    // for Qt::Tool would also match other kinds of window.
    EXPECT_EQ(f.windowType(), Qt::Tool);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    // top = 768/2 - 117/2 pixels (in twips: 5760 - 877), left = 512 - 177.
    EXPECT_EQ(f.pos(), QPoint((15360 / 2 - 5325 / 2) / 15, (11520 / 2 - 1755 / 2) / 15));

    // One expected control: its object name, its text on load and its place in twips.
    struct Control {
        const char* name;
        QString text;
        QRect twips;
    };
    const Control controls[] = {
        {"lblCallStatus", "Status:", {120, 120, 735, 255}},
        {"lblDialing", "Dialing...", {960, 120, 4215, 255}},
        {"txtCallStatus", "", {120, 360, 5055, 375}},
        // The buttons' captions with their access keys.
        {"cmdHangUp", "&Hang Up", {120, 1080, 1500, 495}},
        {"cmdTryNext", "&Try Next Number", {1920, 1080, 1500, 495}},
        {"cmdClose", "&Close", {3720, 1080, 1500, 495}},
    };
    // Controls are looked up by object name, so a renamed or missing one stops the test at the
    // assertion. The three casts cover the control kinds in the table, and each reads its text in
    // its own way.
    for (const Control& c : controls) {
        SCOPED_TRACE(c.name);
        auto* w = f.findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(w, nullptr);
        QString text;
        if (auto* l = qobject_cast<QLabel*>(w)) text = l->text();
        if (auto* e = qobject_cast<QLineEdit*>(w)) text = e->text();
        if (auto* b = qobject_cast<QPushButton*>(w)) text = b->text();
        EXPECT_EQ(text, c.text);
        // Twips become pixels by whole division by 15, so the status box at {120, 360, 5055, 375}
        // is expected at {8, 24, 337, 25}.
        const QRect design(c.twips.x() / 15, c.twips.y() / 15, c.twips.width() / 15,
                           c.twips.height() / 15);
        if (w->sizeHint().width() <= design.width()) {
            EXPECT_EQ(w->geometry(), design);
        } else {
            // A caption wider than its place in this font widens the button around its centre
            // (the fit at other sizes: CaptionsFitInTheFontInUse).
            EXPECT_EQ(w->geometry().top(), design.top());
            EXPECT_EQ(w->geometry().height(), design.height());
            EXPECT_EQ(w->width(), w->sizeHint().width());
            // A button that grows by an odd number of pixels cannot grow equally on both sides, so
            // its centre may move by one pixel.
            EXPECT_LE(std::abs(w->geometry().center().x() - design.center().x()), 1);
        }
    }
    // Close starts disabled and opens up only when a tick finds the call connected or failed. The
    // other two buttons can be used from the start.
    EXPECT_FALSE(f.cmdClose->isEnabled());
    EXPECT_TRUE(f.cmdHangUp->isEnabled());
    EXPECT_TRUE(f.cmdTryNext->isEnabled());
    auto* timer = f.findChild<QTimer*>(QStringLiteral("tmrGetConnStatus"));
    ASSERT_EQ(timer, f.tmrGetConnStatus);
    EXPECT_EQ(timer->interval(), 1000);
    // Loading alone starts no timer and asks RAS nothing. Both wait for activation, when the
    // handle is known.
    EXPECT_FALSE(timer->isActive());
    EXPECT_TRUE(statusHandles().empty());
}

// The window in a font as large as a desktop of 96, 144 and 192 dpi gives it: the controls
// keep their order and rows, every caption shows whole, none overlaps another or leaves the
// window; at the design size everything stays at its twips place.
class CaptionsFit : public ProgressWindow, public ::testing::WithParamInterface<double> {
protected:
    // The font is changed after the common setup but before a test calls open(), since the window
    // takes its size from the font in use when it loads. The old font is kept first, because the
    // application font is shared by the whole process.
    void SetUp() override {
        ProgressWindow::SetUp();
        appFont = QApplication::font();
        QFont scaled = appFont;
        scaled.setPointSizeF(appFont.pointSizeF() * GetParam());
        QApplication::setFont(scaled);
    }
    void TearDown() override {
        // The windows go before the font is put back, so none of them is laid out again on the way
        // out, and later tests start with the normal font.
        ProgressWindow::TearDown();
        QApplication::setFont(appFont);
    }
    QFont appFont;
};

TEST_P(CaptionsFit, CaptionsFitInTheFontInUse) {
    FrmAsyncDial& f = open();
    call().dwError = ERROR_HARDWARE_FAILURE;  // the bold red failure text is the widest
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());

    const QWidget* controls[] = {f.lblCallStatus, f.lblDialing, f.txtCallStatus,
                                 f.cmdHangUp,     f.cmdTryNext, f.cmdClose};
    for (const QWidget* w : controls) {
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_GE(w->height(), w->sizeHint().height());
        // Only the fixed captions must fit in width. The dialing label and the status box hold
        // text of varying length, so for them the height alone is checked.
        if (qobject_cast<const QPushButton*>(w) || w == f.lblCallStatus) {
            EXPECT_GE(w->width(), w->sizeHint().width());
        }
        EXPECT_TRUE(f.rect().contains(w->geometry())) << "inside the window";
    }
    // Three rows: the labels side by side, the status box (which the labels overlap by the
    // 15 twips they do in the design), one row of buttons in their order, at least four
    // dialog units apart.
    EXPECT_EQ(f.lblCallStatus->y(), f.lblDialing->y());
    EXPECT_GT(f.lblDialing->x(), f.lblCallStatus->geometry().right());
    // QRect's bottom() is the last row inside the rectangle, not the one after it. A label at y 8
    // with height 17 has bottom 24, and the box starts at 24, so the comparison accepts just the
    // one shared pixel row of the design.
    const int labelsBottom =
        std::max(f.lblCallStatus->geometry().bottom(), f.lblDialing->geometry().bottom());
    EXPECT_GE(f.txtCallStatus->y(), labelsBottom);
    EXPECT_EQ(f.cmdHangUp->y(), f.cmdTryNext->y());
    EXPECT_EQ(f.cmdTryNext->y(), f.cmdClose->y());
    // right() is the last column inside the button, so one more is taken off to get the free gap.
    // At the design size that is 128 - 107 - 1 = 20 pixels.
    EXPECT_GE(f.cmdTryNext->x() - f.cmdHangUp->geometry().right() - 1, 6);
    EXPECT_GE(f.cmdClose->x() - f.cmdTryNext->geometry().right() - 1, 6);
    EXPECT_GT(f.cmdHangUp->y(), f.txtCallStatus->geometry().bottom());
    EXPECT_EQ(f.minimumSize(), f.maximumSize());
    if (GetParam() == 1.0) {
        EXPECT_EQ(f.size(), QSize(355, 117));
        EXPECT_EQ(f.cmdHangUp->geometry(), QRect(8, 72, 100, 33));
        EXPECT_EQ(f.cmdClose->geometry(), QRect(248, 72, 100, 33));
    }
}

// The name function turns the scale into a test name, for example 1.5 * 96 = 144 into "144dpi". It
// is needed because test names may hold no decimal point. The three scales apply to every test
// written for this fixture, including the countdown test further down.
INSTANTIATE_TEST_SUITE_P(Dpi, CaptionsFit, ::testing::Values(1.0, 1.5, 2.0), [](const auto& info) {
    return std::to_string(static_cast<int>(info.param * 96)) + "dpi";
});

TEST_F(ProgressWindow, LongFailureTextShowsFromItsStart) {
    // Replaces the text that the scripted table gives for this code. It has to be in place before
    // the tick that looks the text up.
    ras.errorTexts[ERROR_HARDWARE_FAILURE] =
        "The port was disconnected because the hardware failed, and the rest of this text is "
        "longer than the status box.";
    FrmAsyncDial& f = open();
    call().dwError = ERROR_HARDWARE_FAILURE;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    const QString text = f.txtCallStatus->text();
    ASSERT_TRUE(text.startsWith(QStringLiteral("The port was disconnected")));
    // Makes sure that the text really is wider than the box. With a text that fits, the checks
    // below would pass without showing anything.
    ASSERT_GT(f.txtCallStatus->fontMetrics().horizontalAdvance(text), f.txtCallStatus->width());
    f.txtCallStatus->grab();  // laid out and drawn as on screen
    // QLineEdit puts the cursor at the end when its text is set and scrolls to keep it visible,
    // which would hide the start of a long message. The window therefore has to move the cursor
    // back to 0.
    EXPECT_EQ(f.txtCallStatus->cursorPosition(), 0);
    const QRect cursor = f.txtCallStatus->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_LT(cursor.left(), 10) << "the first word is in view";
}

TEST_F(ProgressWindow, ActivateTakesTheHandleFromTheTagAndStartsPolling) {
    FrmAsyncDial& f = open(QStringLiteral("1A2B"));
    EXPECT_EQ(ui::hCurrentConn, 6699u);
    EXPECT_EQ(desk.mousePointer(), desktop::vbArrowHourglass);
    EXPECT_TRUE(f.tmrGetConnStatus->isActive());
    EXPECT_FALSE(f.cmdClose->isEnabled());
    EXPECT_FALSE(isBold(f.txtCallStatus));
    EXPECT_EQ(textColour(f.txtCallStatus), QColor(0, 0, 0));
    // Until the first tick the status box is empty and nothing was asked.
    EXPECT_EQ(f.txtCallStatus->text(), "");
    EXPECT_TRUE(statusHandles().empty());

    tick();
    ASSERT_EQ(statusHandles().size(), 1u);
    EXPECT_EQ(statusHandles()[0], 6699u);
    EXPECT_EQ(statusSizes()[0], 160u);
}

// Covers both ends of the range. FFFFFFFF does not fit a signed 32-bit number, so the tag must be
// read as unsigned, and a short tag needs no leading zeros.
TEST_F(ProgressWindow, TagIsReadAsAThirtyTwoBitHexNumber) {
    open(QStringLiteral("FFFFFFFF"));
    EXPECT_EQ(ui::hCurrentConn, 0xFFFFFFFFu);
    // The window is unloaded in between so that the second open() loads and activates a new one,
    // which reads the new tag.
    ui::unloadFrmAsyncDial();
    open(QStringLiteral("7"));
    EXPECT_EQ(ui::hCurrentConn, 7u);
}

TEST_F(ProgressWindow, StatusRecordTakesTheNtSizeOnWindowsNt) {
    // Platform 2 is Windows NT. It makes the window ask with a record of 64 bytes where the
    // default platform of these tests gives 160, and it is set before the tick that builds the
    // record.
    uitest::setPlatformId(2);
    open();
    tick();
    ASSERT_EQ(statusSizes().size(), 1u);
    EXPECT_EQ(statusSizes()[0], 64u);
}

struct StateCase {
    DWORD state;
    const char* text;
};

// Runs each state with both error codes that mean no failure, so every row of the table gives two
// tests.
class StateTable : public ProgressWindow,
                   public ::testing::WithParamInterface<std::tuple<StateCase, DWORD>> {};

TEST_P(StateTable, ShowsTheStateInWordsAndPollsOn) {
    const auto [c, dwError] = GetParam();
    FrmAsyncDial& f = open();
    call().state = c.state;
    call().dwError = dwError;
    tick();
    EXPECT_EQ(f.txtCallStatus->text(), QString::fromLatin1(c.text));
    EXPECT_FALSE(isBold(f.txtCallStatus));
    EXPECT_EQ(textColour(f.txtCallStatus), QColor(0, 0, 0));
    EXPECT_TRUE(f.tmrGetConnStatus->isActive());
    EXPECT_FALSE(f.cmdClose->isEnabled());
    EXPECT_TRUE(ui::frmAsyncDialLoaded());
    EXPECT_TRUE(hangUps().empty());
    // A call still in progress must leave the outcome alone: neither cleared nor set.
    EXPECT_EQ(ui::strResult, "untouched");
    EXPECT_EQ(uitest::lastError(), 0);
}

// Texts are compared character for character, so a change of wording has to be made here and in
// the window together. Connected (0x2000) is missing because it has its own tests. The unknown
// codes sit on the edges of the known ranges: 22 follows 21, 0x0FFF comes before 0x1000 and 0x1004
// follows 0x1003.
const StateCase kStates[] = {
    {0, "Attempting To Open Port..."},
    {1, "Port Successfully Opened"},
    {2, "Attempting to Connect Device..."},
    {3, "Device Opened"},
    {4, "All Devices Connected"},
    {5, "Authenticating..."},
    {6, "Athentication Notification"},
    {7, "Retrying Authentication..."},
    {8, "Authentication Callback"},
    {9, "Change Password"},
    {10, "Authenticating Project.."},
    {11, "Authenticating Link Speed.."},
    {12, "Athentication Acknowlegement"},
    {13, "ReAuthentication..."},
    {14, "Authenticated"},
    {15, "Prepare For Callback"},
    {16, "Waiting For Modem Rest..."},
    {17, "Waiting For Callback..."},
    {18, "Network Completely Configured"},
    {19, "Attempting to Open Port"},
    {20, "Callback Completed"},
    {21, "Logging On To Network"},
    {0x1000, "Interactive"},
    {0x1001, "Retry Authentication"},
    {0x1002, "CallBack Set By Caller"},
    {0x1003, "Password Expired"},
    {0x2001, "Disconnected"},
    {22, "Unknown State"},
    {23, "Unknown State"},
    {0x0FFF, "Unknown State"},
    {0x1004, "Unknown State"},
    {0x1FFF, "Unknown State"},
    {0x2002, "Unknown State"},
    {0xFFFFFFFF, "Unknown State"},
};

// 600 (pending) is no failure: the state shows exactly as with 0.
INSTANTIATE_TEST_SUITE_P(EveryCode, StateTable,
                         ::testing::Combine(::testing::ValuesIn(kStates),
                                            ::testing::Values(DWORD{0}, DWORD{600})));

// A tick that shows a state changes the words only. Going back to plain black text is the work of
// activation, so a tick must not reset the style itself.
TEST_F(ProgressWindow, StateTextKeepsTheCurrentStyle) {
    FrmAsyncDial& f = open();
    QFont bold = f.txtCallStatus->font();
    bold.setBold(true);
    f.txtCallStatus->setFont(bold);
    call().state = RASCS_Authenticate;
    tick();
    EXPECT_EQ(f.txtCallStatus->text(), "Authenticating...");
    EXPECT_TRUE(isBold(f.txtCallStatus));
}

TEST_F(ProgressWindow, BusyLineClosesWithBusyOnTheFirstTickThatSeesIt) {
    open();
    call().state = RASCS_ConnectDevice;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    call().dwError = ERROR_LINE_BUSY;
    tick();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "BUSY");
    // Exactly one hang-up, made by the tick that saw the failure. Closing the window afterwards
    // must not add a second one.
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699});
    EXPECT_EQ(uitest::lastError(), 676);
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->tmrGetConnStatus->isActive());
    EXPECT_TRUE(isBold(form->txtCallStatus));
    EXPECT_EQ(textColour(form->txtCallStatus), QColor(255, 0, 0));
    EXPECT_EQ(form->txtCallStatus->text(),
              QString::fromStdString(ScriptedRasApi::defaultErrorText(676)));
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    // One query for each tick: the closing tick uses the answer it already has and does not ask
    // again.
    EXPECT_EQ(statusHandles().size(), 2u);
}

TEST_F(ProgressWindow, StatusQueryFailureClosesWithRetry) {
    open();
    // Here the query itself fails, while in the busy test it succeeds and reports the failure
    // inside the record. The window answers this with another outcome, but it still hangs the call
    // up.
    call().statusError = ERROR_INVALID_HANDLE;
    tick();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "RETRY");
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699});
    EXPECT_EQ(uitest::lastError(), 6);
    ASSERT_TRUE(form);
    EXPECT_TRUE(isBold(form->txtCallStatus));
    EXPECT_EQ(textColour(form->txtCallStatus), QColor(255, 0, 0));
    // A code below 600 has the object model's fixed text.
    EXPECT_EQ(form->txtCallStatus->text(),
              "Unexpected Error. See WIN32 SDK More Information On This Error Number!!!");
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

// A failed call waits for the user: red text, polling stopped, no outcome; the buttons
// then decide.
struct FailedChoice {
    const char* name;
    // A pointer to the click handler lets one test body serve all three buttons.
    void (FrmAsyncDial::*click)();
    const char* outcome;
    // The total for the whole test, counting the hang-up that the failing tick has already made.
    std::size_t hangUps;
};

class FailedCall : public ProgressWindow, public ::testing::WithParamInterface<FailedChoice> {};

TEST_P(FailedCall, StaysOpenInRedUntilTheUserChooses) {
    FrmAsyncDial& f = open();
    call().state = RASCS_ConnectDevice;
    call().dwError = ERROR_NO_ANSWER;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    // The failure clears what strResult held before, so an outcome from an earlier window cannot
    // be taken for this one's. The button pressed next may fill it.
    EXPECT_EQ(ui::strResult, "");
    EXPECT_EQ(uitest::lastError(), 678);
    EXPECT_EQ(f.txtCallStatus->text(),
              QString::fromStdString(ScriptedRasApi::defaultErrorText(678)));
    EXPECT_TRUE(isBold(f.txtCallStatus));
    EXPECT_EQ(textColour(f.txtCallStatus), QColor(255, 0, 0));
    EXPECT_FALSE(f.tmrGetConnStatus->isActive());
    EXPECT_TRUE(f.cmdHangUp->isEnabled());
    EXPECT_TRUE(f.cmdTryNext->isEnabled());
    EXPECT_TRUE(f.cmdClose->isEnabled());
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699});
    // The hourglass stays as long as the window is loaded, even though polling has stopped.
    // Unloading the window brings the normal pointer back.
    EXPECT_EQ(desk.mousePointer(), desktop::vbArrowHourglass);

    (f.*GetParam().click)();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, QString::fromLatin1(GetParam().outcome));
    EXPECT_EQ(hangUps().size(), GetParam().hangUps);
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

// Try Next Number gives the same outcome as a busy line. It and Hang Up both hang up again after
// the tick's own hang-up, making 2, while Close adds none and stays at 1.
INSTANTIATE_TEST_SUITE_P(
    Buttons, FailedCall,
    ::testing::Values(FailedChoice{"TryNext", &FrmAsyncDial::cmdTryNext_Click, "BUSY", 2},
                      FailedChoice{"HangUp", &FrmAsyncDial::cmdHangUp_Click, "", 2},
                      FailedChoice{"Close", &FrmAsyncDial::cmdClose_Click, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressWindow, ErrorTextShowsUpToTheNulOfItsBuffer) {
    // The object model hands over the whole 256-character buffer: text, NUL, blanks.
    FrmAsyncDial& f = open();
    call().dwError = ERROR_NO_CARRIER;
    tick();
    EXPECT_EQ(f.txtCallStatus->text(),
              QString::fromStdString(ScriptedRasApi::defaultErrorText(679)));
    // A QString can hold a NUL like any other character, so the buffer has to be cut before its
    // text goes into the box.
    EXPECT_FALSE(f.txtCallStatus->text().contains(QChar(0)));
}

TEST_F(ProgressWindow, ConnectedWithCloseOnConnectionClosesWithConnected) {
    ui::frmMain().mnuOptClose->setChecked(true);
    open();
    call().state = RASCS_Connected;
    tick();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "CONNECTED");
    // Closing on a good connection must leave the call up, since the connection is what the user
    // wanted.
    EXPECT_TRUE(hangUps().empty());
    ASSERT_TRUE(form);
    EXPECT_EQ(form->txtCallStatus->text(), "Connected");
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

TEST_F(ProgressWindow, ConnectedWithoutCloseOnConnectionStaysAndPollsOn) {
    FrmAsyncDial& f = open();
    call().state = RASCS_Connected;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(f.txtCallStatus->text(), "Connected");
    EXPECT_TRUE(f.cmdClose->isEnabled());
    // Polling goes on after the connection stands, which lets a later tick notice a drop or a
    // changed menu setting.
    EXPECT_TRUE(f.tmrGetConnStatus->isActive());
    EXPECT_EQ(ui::strResult, "untouched");
    EXPECT_TRUE(hangUps().empty());

    // Checked now, the next tick that sees Connected closes the window.
    ui::frmMain().mnuOptClose->setChecked(true);
    tick();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "CONNECTED");
}

TEST_F(ProgressWindow, ConnectedWithTheMainWindowGoneStaysAndPollsOn) {
    // Close on Connection goes with the main window's menu; a window left without it keeps
    // the call on screen instead of reading a menu item that no longer exists.
    ui::frmMain().mnuOptClose->setChecked(true);
    // The option is checked before the main window goes, so the window staying open can only come
    // from the missing main window and not from an unchecked option.
    ui::destroyFrmMain();
    FrmAsyncDial& f = open();
    call().state = RASCS_Connected;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(f.txtCallStatus->text(), "Connected");
    EXPECT_TRUE(f.cmdClose->isEnabled());
    EXPECT_TRUE(f.tmrGetConnStatus->isActive());
    EXPECT_EQ(ui::strResult, "untouched");
}

TEST_F(ProgressWindow, HangUpOfAConnectedCallHangsItUpWithoutOutcome) {
    FrmAsyncDial& f = open();
    call().state = RASCS_Connected;
    tick();
    f.cmdHangUp->click();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699});
    // No failing tick came before, so nothing cleared the outcome and the mark from SetUp is still
    // there. After a failed call the same button leaves "" instead.
    EXPECT_EQ(ui::strResult, "untouched");
}

TEST_F(ProgressWindow, CloseCommandOfTheFrameLeavesTheCallUp) {
    FrmAsyncDial& f = open();
    call().state = RASCS_ConnectDevice;
    tick();
    // Closing by the frame only unloads the window. It stops the timer and restores the pointer,
    // but ending the call is left to the buttons.
    f.close();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_TRUE(hangUps().empty());
    EXPECT_EQ(ui::strResult, "untouched");
    ASSERT_TRUE(form);
    EXPECT_FALSE(form->tmrGetConnStatus->isActive());
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
    // Unloaded, it asks nothing more.
    const std::size_t polls = statusHandles().size();
    // A tick that arrives after the unload must return before it reaches RAS.
    form->tmrGetConnStatus_Timer();
    EXPECT_EQ(statusHandles().size(), polls);
}

TEST_F(ProgressWindow, EscapeDoesNotCloseTheWindow) {
    FrmAsyncDial& f = open();
    // Escape in a Qt dialog ends in the reject slot, which would normally hide the dialog. Calling
    // the slot by name tests the window's answer to it without a real key press.
    QMetaObject::invokeMethod(&f, "reject");
    EXPECT_TRUE(ui::frmAsyncDialLoaded());
    EXPECT_TRUE(f.isVisible());
}

TEST_F(ProgressWindow, NextUseLoadsAFreshWindowInItsDesignState) {
    FrmAsyncDial& first = open();
    call().dwError = ERROR_NO_ANSWER;
    tick();
    first.cmdClose_Click();
    FrmAsyncDial& second = ui::frmAsyncDial();
    // The pointer still holds the closed window or is already null. Either way the new window must
    // be another object, with nothing of the old texts or button states in it.
    EXPECT_NE(&second, form.data());
    EXPECT_EQ(second.lblDialing->text(), "Dialing...");
    EXPECT_EQ(second.txtCallStatus->text(), "");
    EXPECT_FALSE(second.cmdClose->isEnabled());
    EXPECT_FALSE(second.tmrGetConnStatus->isActive());
}

TEST_F(ProgressWindow, ReactivationFromAnotherWindowOfTheProgramRunsActivateAgain) {
    FrmAsyncDial& f = open();
    call().dwError = ERROR_NO_ANSWER;
    tick();
    ASSERT_FALSE(f.tmrGetConnStatus->isActive());
    // The changed tag shows whether activation ran: if it did, the current handle becomes BEEF,
    // and if not, it stays at 6699.
    f.Tag = QStringLiteral("BEEF");

    // The user visits another program and comes back: nothing changes.
    QApplication::setActiveWindow(&f);
    // No active window at all stands for the user being in another program. Coming back from there
    // must not restart polling on a failed call or wipe its red message.
    QApplication::setActiveWindow(nullptr);
    QApplication::setActiveWindow(&f);
    EXPECT_FALSE(f.tmrGetConnStatus->isActive());
    EXPECT_TRUE(isBold(f.txtCallStatus));
    EXPECT_EQ(ui::hCurrentConn, 6699u);

    // Another window of the program takes over and hands back: Activate runs as on the show.
    QWidget other;
    other.setObjectName(QStringLiteral("otherWindow"));
    other.show();
    // The other window belongs to this program, so the way back counts as a new activation: the
    // tag is read again, the style is reset and polling restarts.
    QApplication::setActiveWindow(&other);
    QApplication::setActiveWindow(&f);
    EXPECT_TRUE(f.tmrGetConnStatus->isActive());
    EXPECT_FALSE(f.cmdClose->isEnabled());
    EXPECT_FALSE(isBold(f.txtCallStatus));
    EXPECT_EQ(textColour(f.txtCallStatus), QColor(0, 0, 0));
    EXPECT_EQ(ui::hCurrentConn, 0xBEEFu);
    EXPECT_EQ(desk.mousePointer(), desktop::vbArrowHourglass);
}

// The redial plan of the run: which failures the window waits out or hands back for another
// attempt, and which stay on screen in red as without options.
struct RedialFailure {
    const char* name;
    DWORD stateBefore;  // the state a tick saw before the failure (Connected or not)
    DWORD stateAtFailure;
    DWORD dwError;
    ui::RedialPlan plan;
    const char* status;  // the status box afterwards; "" for the system's red text
    // A pausing window is still loaded, so this is true only together with the next field. A
    // failure shown in red is loaded without pausing.
    bool pausing;
    bool loaded;
    const char* outcome;
};

// Gives the test framework a readable name for the case in its messages instead of the raw bytes
// of the struct. It is found through the type's namespace, so it has to stay in the same one.
void PrintTo(const RedialFailure& c, std::ostream* os) { *os << c.name; }

class RedialFailures : public ProgressWindow,
                       public ::testing::WithParamInterface<RedialFailure> {};

TEST_P(RedialFailures, AreWaitedOutHandedBackOrShown) {
    const RedialFailure& c = GetParam();
    // The plan is set before the window opens because the window makes room for the countdown line
    // only if a pause is possible.
    ui::setRedialPlan(c.plan);
    FrmAsyncDial& f = open();
    call().state = c.stateBefore;
    // This first tick lets the window note whether the call ever stood, which later decides
    // between a drop and a plain failure.
    tick();
    call().state = c.stateAtFailure;
    call().dwError = c.dwError;
    tick();
    ASSERT_TRUE(form);
    EXPECT_EQ(ui::frmAsyncDialLoaded(), c.loaded);
    EXPECT_EQ(form->isPausing(), c.pausing);
    EXPECT_EQ(ui::strResult, QString::fromLatin1(c.outcome));
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699}) << "the failed call is hung up once";
    if (*c.status) {
        EXPECT_EQ(form->txtCallStatus->text(), QString::fromLatin1(c.status));
        EXPECT_FALSE(isBold(form->txtCallStatus));
    } else {
        EXPECT_EQ(form->txtCallStatus->text(),
                  QString::fromStdString(ScriptedRasApi::defaultErrorText(c.dwError)));
        EXPECT_TRUE(isBold(form->txtCallStatus));
    }
    if (c.pausing) {
        EXPECT_TRUE(f.tmrGetConnStatus->isActive()) << "the pause runs on the tick";
        EXPECT_TRUE(f.cmdClose->isEnabled());
        // The pause asks nothing of RAS.
        const std::size_t polls = statusHandles().size();
        // One extra tick is less than the shortest pause in the table, 3 seconds, so the window is
        // still waiting while the query count is compared.
        tick();
        EXPECT_EQ(statusHandles().size(), polls);
    }
}

// Attempt counts from 1. A run whose attempt equals attempts is on its last try and does not
// pause: 2 of 10 waits, 10 of 10 closes at once. With attempts 0 the first try is not treated as
// the last.
ui::RedialPlan plan(int pause, int attempt, int attempts, bool reconnect) {
    ui::RedialPlan p;
    p.pauseSeconds = pause;
    p.attempt = attempt;
    p.attempts = attempts;
    p.reconnect = reconnect;
    return p;
}

// A drop needs three things: a plan that reconnects, a disconnection code, and a call that stood,
// shown by an earlier Connected tick or by the state Disconnected at the failure. With a pause and
// attempts left the window waits; otherwise it closes with its outcome. Failures that are neither
// busy nor a drop stay in red whatever the plan says.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedialFailures,
    ::testing::Values(
        RedialFailure{"BusyWithAPauseWaits", RASCS_ConnectDevice, RASCS_ConnectDevice,
                      ERROR_LINE_BUSY, plan(8, 2, 10, false), "Line busy.", true, true, ""},
        RedialFailure{"BusyWithoutAPauseCloses", RASCS_ConnectDevice, RASCS_ConnectDevice,
                      ERROR_LINE_BUSY, plan(0, 2, 10, false), "", false, false, "BUSY"},
        RedialFailure{"BusyOnTheLastAttemptCloses", RASCS_ConnectDevice, RASCS_ConnectDevice,
                      ERROR_LINE_BUSY, plan(8, 10, 10, false), "", false, false, "BUSY"},
        RedialFailure{"DropOfAConnectedCallWaits", RASCS_Connected, RASCS_Connected,
                      ERROR_REMOTE_DISCONNECTION, plan(3, 1, 0, true),
                      "The line dropped. Reconnecting in 3 s.", true, true, ""},
        RedialFailure{"PortDisconnectedIsADropToo", RASCS_Connected, RASCS_Disconnected,
                      ERROR_PORT_DISCONNECTED, plan(3, 1, 0, true),
                      "The line dropped. Reconnecting in 3 s.", true, true, ""},
        // Between two ticks: never seen connected here, but reported disconnected.
        RedialFailure{"DropBetweenTwoTicksWaits", RASCS_Authenticate, RASCS_Disconnected,
                      ERROR_REMOTE_DISCONNECTION, plan(3, 1, 0, true),
                      "The line dropped. Reconnecting in 3 s.", true, true, ""},
        RedialFailure{"DropWithoutAPauseCloses", RASCS_Connected, RASCS_Connected,
                      ERROR_REMOTE_DISCONNECTION, plan(0, 1, 0, true), "", false, false,
                      "RECONNECT"},
        RedialFailure{"DropOnTheLastAttemptCloses", RASCS_Connected, RASCS_Connected,
                      ERROR_REMOTE_DISCONNECTION, plan(3, 2, 2, true), "", false, false,
                      "RECONNECT"},
        RedialFailure{"DropWithoutReconnectStaysInRed", RASCS_Connected, RASCS_Connected,
                      ERROR_REMOTE_DISCONNECTION, plan(3, 1, 0, false), "", false, true, ""},
        // A call that never stood has not dropped: it failed, in red.
        RedialFailure{"HangUpBeforeConnectingIsNoDrop", RASCS_Authenticate, RASCS_Authenticate,
                      ERROR_REMOTE_DISCONNECTION, plan(3, 1, 0, true), "", false, true, ""},
        RedialFailure{"OtherFailuresStayInRed", RASCS_ConnectDevice, RASCS_ConnectDevice,
                      ERROR_NO_ANSWER, plan(3, 1, 0, true), "", false, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProgressWindow, PauseCountsDownOnTheTickThenGivesItsOutcome) {
    // With a pause of 3, the failing tick shows 3, the next two show 2 and 1, and the fourth
    // closes the window. The text names the coming attempt, so attempt 2 of 5 shows as 3 of 5.
    ui::setRedialPlan(plan(3, 2, 5, false));
    FrmAsyncDial& f = open();
    EXPECT_FALSE(f.lblRedial->isHidden()) << "a window that may pause has room for it";
    EXPECT_EQ(f.lblRedial->text(), "");
    call().dwError = ERROR_LINE_BUSY;
    tick();
    EXPECT_EQ(f.lblRedial->text(), "Dialing the next number in 3 s (attempt 3 of 5)");
    tick();
    EXPECT_EQ(f.lblRedial->text(), "Dialing the next number in 2 s (attempt 3 of 5)");
    tick();
    EXPECT_EQ(f.lblRedial->text(), "Dialing the next number in 1 s (attempt 3 of 5)");
    EXPECT_TRUE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "") << "an outcome left by an earlier box is gone";
    tick();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, "BUSY");
    // Read after the window has unloaded, so this answer has to be kept outside the window.
    EXPECT_TRUE(ui::lastWindowSawBusyLine());
    EXPECT_EQ(hangUps(), std::vector<HRASCONN>{6699});
    EXPECT_EQ(desk.mousePointer(), desktop::vbDefault);
}

// Why a redial's window comes shows on the countdown's line, which only a window that may
// pause has; the status box stays empty until the first tick shows the call's state.
struct Reason {
    const char* name;
    int pauseSeconds;
    // Whether the reason is expected on the countdown's line. With a pause of 0 that line is
    // hidden and stays empty, so the reason appears nowhere.
    bool shown;
};

void PrintTo(const Reason& c, std::ostream* os) { *os << c.name; }

class RedialReason : public ProgressWindow, public ::testing::WithParamInterface<Reason> {};

TEST_P(RedialReason, ShowsBesideTheCountdownAndNeverInTheStatusBox) {
    const Reason& c = GetParam();
    const QString reason = QStringLiteral("9 555 0101 was busy.");
    ui::RedialPlan p;
    p.pauseSeconds = c.pauseSeconds;
    p.reason = reason;
    ui::setRedialPlan(p);
    FrmAsyncDial& f = open();
    // Checked before the first tick, because the reason must not stand in the box where the call's
    // state is expected.
    EXPECT_EQ(f.txtCallStatus->text(), "");
    EXPECT_EQ(f.lblRedial->isHidden(), !c.shown);
    EXPECT_EQ(f.lblRedial->text(), c.shown ? reason : QString());
    call().state = RASCS_PortOpened;
    tick();
    EXPECT_EQ(f.txtCallStatus->text(), "Port Successfully Opened");
    EXPECT_FALSE(isBold(f.txtCallStatus));
    // The reason speaks of an earlier number that was busy. The answer here is about this window's
    // own call, which met no busy line.
    EXPECT_FALSE(ui::lastWindowSawBusyLine());
}

INSTANTIATE_TEST_SUITE_P(Plans, RedialReason,
                         ::testing::Values(Reason{"WithoutAPauseNowhere", 0, false},
                                           Reason{"WithAPauseBesideTheCountdown", 8, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The buttons in a pause and after rejected credentials.
struct PauseButton {
    const char* name;
    DWORD dwError;
    ui::RedialPlan plan;
    void (FrmAsyncDial::*click)();
    const char* outcome;
    // In a pause the total stays at 1 for each button, because the failing tick's hang-up is not
    // repeated. Outside a pause, Hang Up adds a second one.
    std::size_t hangUps;
};

void PrintTo(const PauseButton& c, std::ostream* os) { *os << c.name; }

class ButtonsAfterAFailure : public ProgressWindow,
                             public ::testing::WithParamInterface<PauseButton> {};

TEST_P(ButtonsAfterAFailure, GiveTheirOutcome) {
    const PauseButton& c = GetParam();
    ui::setRedialPlan(c.plan);
    FrmAsyncDial& f = open();
    call().dwError = c.dwError;
    tick();
    ASSERT_TRUE(ui::frmAsyncDialLoaded());
    (f.*c.click)();
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, QString::fromLatin1(c.outcome));
    EXPECT_EQ(hangUps().size(), c.hangUps);
}

// A plan that differs from the default only in whether rejected credentials are asked for again,
// so it brings in no pause.
ui::RedialPlan asking(bool askOnReject) {
    ui::RedialPlan p;
    p.askOnReject = askOnReject;
    return p;
}

// REJECTED needs all three at once: an authentication failure, a plan that asks, and the Close
// button. Hang Up after the same failure ends the run with an empty outcome, and Close after
// another failure does so too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonsAfterAFailure,
    ::testing::Values(
        // In a pause the call is hung up already.
        PauseButton{"TryNextCutsThePauseShort", ERROR_LINE_BUSY, plan(5, 1, 0, false),
                    &FrmAsyncDial::cmdTryNext_Click, "BUSY", 1},
        PauseButton{"HangUpInThePauseEndsTheRun", ERROR_LINE_BUSY, plan(5, 1, 0, false),
                    &FrmAsyncDial::cmdHangUp_Click, "", 1},
        PauseButton{"CloseInThePauseEndsTheRun", ERROR_LINE_BUSY, plan(5, 1, 0, false),
                    &FrmAsyncDial::cmdClose_Click, "", 1},
        PauseButton{"CloseAfterRejectedCredentialsAsksAgain", ERROR_AUTHENTICATION_FAILURE,
                    asking(true), &FrmAsyncDial::cmdClose_Click, "REJECTED", 1},
        PauseButton{"HangUpAfterRejectedCredentialsEnds", ERROR_AUTHENTICATION_FAILURE,
                    asking(true), &FrmAsyncDial::cmdHangUp_Click, "", 2},
        PauseButton{"CloseAfterRejectedCredentialsWithoutAsking", ERROR_AUTHENTICATION_FAILURE,
                    asking(false), &FrmAsyncDial::cmdClose_Click, "", 1},
        // Without redial options Close only closes: strResult stays as the failure left it.
        PauseButton{"CloseAfterRejectedCredentialsByDefault", ERROR_AUTHENTICATION_FAILURE,
                    ui::RedialPlan(), &FrmAsyncDial::cmdClose_Click, "", 1},
        PauseButton{"CloseAfterOtherFailures", ERROR_NO_ANSWER, asking(true),
                    &FrmAsyncDial::cmdClose_Click, "", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// The countdown in the fonts of 96, 144 and 192 dpi, with the longest numbers it can show:
// whole, between the status box and the buttons, inside the window.
TEST_P(CaptionsFit, TheLongestCountdownFitsBetweenTheBoxAndTheButtons) {
    // The attempt is one below the limit for two reasons: on the last attempt the window would
    // close instead of pausing, and the text adds one, which gives 999 of 999.
    ui::setRedialPlan(plan(kMaxRedialPause, kMaxRedialAttempts - 1, kMaxRedialAttempts, false));
    FrmAsyncDial& f = open();
    call().dwError = ERROR_LINE_BUSY;
    tick();
    ASSERT_TRUE(f.isPausing());
    const QString text = f.lblRedial->text();
    EXPECT_EQ(text, "Dialing the next number in 3600 s (attempt 999 of 999)");
    // The height limit of 10000 is far more than needed, so the text wraps at the label's real
    // width and the result shows the full height it takes.
    const QRect needed = f.lblRedial->fontMetrics().boundingRect(
        QRect(0, 0, f.lblRedial->width(), 10000), Qt::TextWordWrap, text);
    EXPECT_GE(f.lblRedial->height(), needed.height());
    EXPECT_GE(f.lblRedial->y(), f.txtCallStatus->geometry().bottom());
    EXPECT_LT(f.lblRedial->geometry().bottom(), f.cmdHangUp->y());
    EXPECT_TRUE(f.rect().contains(f.lblRedial->geometry()));
    EXPECT_TRUE(f.rect().contains(f.cmdClose->geometry()));
}

}  // namespace

// The access keys of the buttons: each its own, none shared with another control of the
// window, the described words unchanged, and Alt with the key presses the button.
struct AccessKey {
    const char* name;
    Qt::Key key;
    const char* outcome;
    // The total includes the hang-up by the failing tick that comes before the key press.
    std::size_t hangUps;
};

void PrintTo(const AccessKey& c, std::ostream* os) { *os << c.name; }

class AccessKeys : public ProgressWindow, public ::testing::WithParamInterface<AccessKey> {};

TEST_F(ProgressWindow, EachButtonHasAnAccessKeyOfItsOwnAndKeepsItsWords) {
    FrmAsyncDial& f = open();
    QStringList keys;
    for (const QWidget* w : f.findChildren<QWidget*>()) {
        QString text;
        if (auto* b = qobject_cast<const QPushButton*>(w)) text = b->text();
        // A label's access key works only when the label has a buddy to pass the focus to, so
        // other labels are left out.
        if (auto* l = qobject_cast<const QLabel*>(w); l && l->buddy()) text = l->text();
        const QKeySequence key = QKeySequence::mnemonic(text);
        if (!key.isEmpty()) keys << key.toString();
    }
    // Sorted so that the order of the child widgets does not matter. A key used twice would appear
    // twice in the list and fail the comparison.
    keys.sort();
    EXPECT_EQ(keys, QStringList({"Alt+C", "Alt+H", "Alt+T"}));
    const auto words = [](const QPushButton* b) { return QString(b->text()).remove('&'); };
    EXPECT_EQ(words(f.cmdHangUp), "Hang Up");
    EXPECT_EQ(words(f.cmdTryNext), "Try Next Number");
    EXPECT_EQ(words(f.cmdClose), "Close");
}

TEST_P(AccessKeys, PressTheirButton) {
    const AccessKey& c = GetParam();
    FrmAsyncDial& f = open();
    // A failed call: all three buttons are enabled.
    call().dwError = ERROR_NO_ANSWER;
    tick();
    // Shortcuts are delivered only to the active window, so the key is sent after the window has
    // really become active.
    f.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
    // Through the window, as the window system delivers a key, so the shortcuts see it.
    QTest::keyClick(f.windowHandle(), c.key, Qt::AltModifier);
    // An access key presses its button as a click with the button shown down for a moment.
    for (int i = 0; i < 100 && ui::frmAsyncDialLoaded(); ++i) QTest::qWait(20);
    // The button is released a moment after the key, so the loop above gives the window up to 100
    // * 20 ms, or 2 seconds, and ends as soon as it has unloaded.
    EXPECT_FALSE(ui::frmAsyncDialLoaded());
    EXPECT_EQ(ui::strResult, QString::fromLatin1(c.outcome));
    EXPECT_EQ(hangUps().size(), c.hangUps);
}

// The outcomes and counts equal those of the FailedCall table, since each key has to do the same
// as a click on its button.
INSTANTIATE_TEST_SUITE_P(Keys, AccessKeys,
                         ::testing::Values(AccessKey{"HangUp", Qt::Key_H, "", 2},
                                           AccessKey{"TryNextNumber", Qt::Key_T, "BUSY", 2},
                                           AccessKey{"Close", Qt::Key_C, "", 1}),
                         [](const auto& info) { return std::string(info.param.name); });
