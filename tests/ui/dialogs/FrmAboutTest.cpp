// SPDX-License-Identifier: GPL-3.0-or-later
// frmAbout as a real widget on the offscreen platform: its design state, the choice of the
// mode on OK, the Name and Password checks with their questions, the startup answers and the
// ways out that leave no answer.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <utility>
#include <vector>

#include "tests/support/ScriptedDesktop.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"
#include "ui/dialogs/frmAbout.h"

namespace {

using testing_support::ScriptedDesktop;
using ui::frmAbout;
using ui::FrmAbout;
using ui::frmAboutLoaded;
using ui::showFrmAboutModal;

// Plays the user on a loaded dialog and checks what is left behind. frmAbout() loads the form, a
// test shows one of its frames to choose the mode, and showFrmAboutModal() runs it while the
// handler given to desk.onModal types and clicks. The outcome is read from the return value, from
// frmAboutLoaded() and from the global strResult, which takes the answer. Handlers and box replies
// must be set before the modal call, which returns when the dialog is gone. strResult holds this
// text at the start of a test, so an untouched answer differs from an empty one.
const QString kSentinel = QStringLiteral("left by an earlier box");

class FrmAboutTest : public uitest::MainWindowTest {
protected:
    // strResult is a global and outlives a test, so without this an answer from one test could
    // pass for the result of the next. The parameterised suites derive from this class and get the
    // same start.
    void SetUp() override { ui::strResult = kSentinel; }
};

// The screen size is set before frmAbout() is called, because that call loads the form and the
// expected position depends on the size.
TEST_F(FrmAboutTest, LoadsInItsDesignStateCentredOnTheScreen) {
    desk.setScreenPixels(1024, 768);
    FrmAbout& d = frmAbout();
    EXPECT_EQ(d.objectName(), QStringLiteral("frmAbout"));
    EXPECT_EQ(d.windowTitle(), QStringLiteral("About Telvane"));
    // The measures are in units of which 15 make a pixel, which gives 369 by 287 pixels here.
    EXPECT_EQ(d.size(), QSize(5535 / 15, 4305 / 15));
    // Integer division truncates at both steps: (15360 - 5535) / 2 is 4912 and / 15 is 327; (11520
    // - 4305) / 2 is 3607 and / 15 is 240. Halving the pixel sizes instead could round
    // differently.
    EXPECT_EQ(d.pos(), QPoint((1024 * 15 - 5535) / 2 / 15, (768 * 15 - 4305) / 2 / 15));

    struct FrameCase {
        QGroupBox* frame;
        const char* name;
        const char* caption;
        bool shown;
    };
    for (const FrameCase& f : {FrameCase{d.Frame1, "Frame1", "About Telvane", true},
                               FrameCase{d.Frame3, "Frame3", "Enter Prefix", false},
                               FrameCase{d.Frame4, "Frame4", "Enter User Name and Password", false},
                               FrameCase{d.Frame5, "Frame5", "Telvane Startup Options:", false}}) {
        SCOPED_TRACE(f.name);
        EXPECT_EQ(f.frame->objectName(), QString::fromLatin1(f.name));
        EXPECT_EQ(f.frame->title(), QString::fromLatin1(f.caption));
        // The four frames share one rectangle, 321 by 225 pixels at (24, 24), so a mode is chosen
        // by hiding one and showing another, not by moving them.
        EXPECT_EQ(f.frame->geometry(), QRect(24, 24, 4815 / 15, 3375 / 15));
        // isHidden() reads the frame's own flag. isVisible() would be false for Frame1 too, since
        // the dialog itself has not been shown yet.
        EXPECT_EQ(!f.frame->isHidden(), f.shown);
    }

    EXPECT_EQ(d.lblVers->text(), QStringLiteral("Version:"));
    EXPECT_TRUE(d.txtPrefix->text().isEmpty());
    EXPECT_TRUE(d.txtPrefixTag.isEmpty());
    EXPECT_FALSE(d.chkAll->isChecked());
    EXPECT_EQ(d.chkAll->text(), QStringLiteral("Use this prefix for &All connections"));
    EXPECT_TRUE(d.txtName->text().isEmpty());
    const char* optionTexts[] = {"to have No Startup Procedure", "to Start Automatically",
                                 "not to start but have an Icon in the Taskbar Tray*"};
    // The index is what StartupAnswer uses to pick an option, so the order of these texts and the
    // answers listed there belong together.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(d.optStartup[i]->objectName(), QStringLiteral("optStartup_%1").arg(i));
        EXPECT_EQ(d.optStartup[i]->property("index").toInt(), i);
        EXPECT_EQ(d.optStartup[i]->text(), QString::fromLatin1(optionTexts[i]));
        EXPECT_EQ(d.optStartup[i]->isChecked(), i == 0);
    }

    EXPECT_EQ(d.cmdOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(d.cmdOK->geometry(), QRect(1680 / 15, 3840 / 15, 2055 / 15, 375 / 15));
    EXPECT_TRUE(d.cmdOK->isDefault());
    // findChildren searches the whole tree below the dialog, so a button inside one of the frames
    // would be counted as well.
    EXPECT_EQ(d.findChildren<QPushButton*>().size(), 1) << "no button besides OK";
}

TEST_F(FrmAboutTest, PasswordBoxesShowAStarForEachCharacter) {
    FrmAbout& d = frmAbout();
    for (QLineEdit* box : {d.txtPassword, d.txtPassword2}) {
        SCOPED_TRACE(box->objectName().toStdString());
        box->setText(QStringLiteral("s3cret"));
        // Password mode masks what is displayed while text() still returns what was typed. The
        // mask character normally comes from the widget style, so the star is checked on its own
        // in the next line.
        EXPECT_EQ(box->echoMode(), QLineEdit::Password);
        EXPECT_EQ(box->displayText(), QStringLiteral("******"));
    }
    // The name box is the counterpart: it must stay readable.
    d.txtName->setText(QStringLiteral("bob"));
    EXPECT_EQ(d.txtName->displayText(), QStringLiteral("bob"));
}

TEST_F(FrmAboutTest, EachTextFieldCarriesTheNameOfItsOwnLabel) {
    FrmAbout& d = frmAbout();
    const std::pair<QWidget*, QString> fields[] = {
        {d.txtName, QStringLiteral("User Name")},
        {d.txtPassword, QStringLiteral("Password")},
        {d.txtPassword2, QStringLiteral("Re- enter Password")},
        {d.txtPrefix, QStringLiteral("To get outside line dial:")}};
    for (const auto& [field, name] : fields) {
        SCOPED_TRACE(field->objectName().toStdString());
        // Qt takes this name from the widget's accessible name or, for want of one, from the label
        // whose buddy it is. A label tied to the wrong field would show up here as the wrong name.
        // Qt keeps ownership of the interface, so it is not deleted.
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(field);
        ASSERT_NE(accessible, nullptr);
        EXPECT_EQ(accessible->text(QAccessible::Name), name);
    }
}

TEST_F(FrmAboutTest, EachUseStartsFromTheDesignState) {
    FrmAbout& first = frmAbout();
    first.setWindowTitle(QStringLiteral("Username/Password"));
    first.Frame1->hide();
    first.Frame4->show();
    first.txtName->setText(QStringLiteral("bob"));
    first.txtPassword->setText(QStringLiteral("pw"));
    first.chkAll->setChecked(true);
    first.optStartup[2]->setChecked(true);
    // Closing without OK is enough to unload the form; the changes made above must go with it.
    desk.onModal([](QWidget* form) { form->close(); });
    EXPECT_FALSE(showFrmAboutModal());
    EXPECT_FALSE(frmAboutLoaded());

    // frmAbout() loads again after the unload, so the checks below go through the new reference
    // and no longer through `first`.
    FrmAbout& again = frmAbout();
    EXPECT_EQ(again.windowTitle(), QStringLiteral("About Telvane"));
    EXPECT_FALSE(again.Frame1->isHidden());
    EXPECT_TRUE(again.Frame4->isHidden());
    EXPECT_TRUE(again.txtName->text().isEmpty());
    EXPECT_TRUE(again.txtPassword->text().isEmpty());
    EXPECT_FALSE(again.chkAll->isChecked());
    EXPECT_TRUE(again.optStartup[0]->isChecked());
}

// The ways out other than OK, in each mode: no answer is left and the caller is told so.
struct CloseCase {
    const char* label;
    // A pointer to member, because the cases are set up without a dialog; the test applies it to
    // the form it has loaded.
    QGroupBox* FrmAbout::*frame;  // null: About mode
    std::function<void(FrmAbout&)> leave;
};

class ClosedWithoutOK : public FrmAboutTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(ClosedWithoutOK, LeavesNoAnswerAndUnloads) {
    const CloseCase& c = GetParam();
    FrmAbout& d = frmAbout();
    if (c.frame) {
        d.Frame1->hide();
        (d.*c.frame)->show();
    }
    // Name and passwords are filled in and match, so OK would have accepted them. If no answer
    // appears, the way out is the reason and not a failed check.
    d.txtName->setText(QStringLiteral("bob"));
    d.txtPassword->setText(QStringLiteral("pw"));
    d.txtPassword2->setText(QStringLiteral("pw"));
    desk.onModal([&](QWidget*) { c.leave(d); });
    // A marker value: the way out must leave this global alone as well as strResult.
    ui::intCounter = 42;
    EXPECT_FALSE(showFrmAboutModal());
    EXPECT_FALSE(frmAboutLoaded());
    EXPECT_EQ(ui::strResult, kSentinel);
    EXPECT_EQ(ui::intCounter, 42);
}

const auto closeBox = [](FrmAbout& d) { d.close(); };
// The key goes to a text field and not to the form, so the case also relies on Escape being passed
// up from a child. The same field serves in the modes that do not show Frame4.
const auto escape = [](FrmAbout& d) { QTest::keyClick(d.txtName, Qt::Key_Escape); };
// The labels become part of the test names, so they must be unique and hold nothing but letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Ways, ClosedWithoutOK,
                         ::testing::Values(CloseCase{"NameCloseBox", &FrmAbout::Frame4, closeBox},
                                           CloseCase{"NameEscape", &FrmAbout::Frame4, escape},
                                           CloseCase{"StartupCloseBox", &FrmAbout::Frame5,
                                                     closeBox},
                                           CloseCase{"StartupEscape", &FrmAbout::Frame5, escape},
                                           CloseCase{"PrefixEscape", &FrmAbout::Frame3, escape},
                                           CloseCase{"AboutCloseBox", nullptr, closeBox}),
                         [](const auto& info) { return std::string(info.param.label); });

struct StartupCase {
    int option;
    const char* answer;
};

class StartupAnswer : public FrmAboutTest, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupAnswer, NamesTheSelectedOption) {
    FrmAbout& d = frmAbout();
    d.Frame1->hide();
    d.Frame5->show();
    // Radio buttons of one group exclude each other, so checking option 1 or 2 clears option 0,
    // which is checked by design. For option 0 this line changes nothing.
    d.optStartup[GetParam().option]->setChecked(true);
    desk.onModal([&](QWidget*) { d.cmdOK->click(); });
    EXPECT_TRUE(showFrmAboutModal());
    EXPECT_EQ(ui::strResult, QString::fromLatin1(GetParam().answer));
    EXPECT_FALSE(frmAboutLoaded());
}

// Without a name function googletest numbers the cases from 0, which here equals the option they
// select.
INSTANTIATE_TEST_SUITE_P(Options, StartupAnswer,
                         ::testing::Values(StartupCase{0, "NONE"}, StartupCase{1, "TEL"},
                                           StartupCase{2, "ICON"}));

TEST_F(FrmAboutTest, EnterPressesOK) {
    FrmAbout& d = frmAbout();
    d.Frame1->hide();
    d.Frame5->show();
    // The key is sent to an option button, so it has to find its way to OK as the default button.
    // NONE follows because option 0 is the one checked on load.
    desk.onModal([&](QWidget*) { QTest::keyClick(d.optStartup[0], Qt::Key_Return); });
    EXPECT_TRUE(showFrmAboutModal());
    EXPECT_EQ(ui::strResult, QStringLiteral("NONE"));
}

TEST_F(FrmAboutTest, AboutModeOKOnlyUnloads) {
    frmAbout();
    // The handler receives the form as a plain QWidget; the cast holds because frmAbout is the
    // form this test runs modally.
    desk.onModal([](QWidget* form) { static_cast<FrmAbout*>(form)->cmdOK->click(); });
    // True means that the dialog was left by OK, not that an answer was written: strResult still
    // holds the sentinel.
    EXPECT_TRUE(showFrmAboutModal());
    EXPECT_EQ(ui::strResult, kSentinel);
    EXPECT_TRUE(desk.boxes().empty());
}

// OK acts on the first frame shown in the order Prefix, Name and Password, Startup.
TEST_F(FrmAboutTest, OKChoosesTheFirstShownFrameInItsOrder) {
    {
        FrmAbout& d = frmAbout();  // Name and Password before Startup: its first check runs
        d.Frame1->hide();
        d.Frame4->show();
        d.Frame5->show();
        // The name is empty, so the first check asks its question, and Yes turns into CANCEL. Had
        // the Startup frame been acted on instead, the answer would be NONE and no box would have
        // come up.
        desk.answerMsgBox(desktop::vbYes);
        d.cmdOK_Click();
        EXPECT_EQ(ui::strResult, QStringLiteral("CANCEL"));
        EXPECT_FALSE(frmAboutLoaded());
    }
    {
        FrmAbout& d = frmAbout();  // Prefix before both: unchanged and not for all, so no write
        d.Frame1->hide();
        d.Frame3->show();
        d.Frame4->show();
        d.Frame5->show();
        // The block above left CANCEL in strResult; it is reset so that an untouched value can be
        // recognised again.
        ui::strResult = kSentinel;
        d.cmdOK_Click();
        EXPECT_EQ(ui::strResult, kSentinel);
        EXPECT_FALSE(frmAboutLoaded());
    }
    // The one box is the question of the first block, so the Prefix block asked nothing although
    // the name was empty there too.
    EXPECT_EQ(desk.boxes().size(), 1u);
}

// One press of OK in Name and Password mode: the fields as they are then, and what the user
// answers to the question it may bring.
struct Press {
    const char* name;
    const char* password;
    const char* password2;
    // The replies are queued in this order, one for each prompt listed below.
    std::vector<int> answers;
    std::vector<const char*> prompts;  // the boxes this press shows
    const char* boxFocus;              // the focused field while its box is up ("" no check)
    const char* focus;                 // the focused field after the press ("" once unloaded)
};

// The presses of a case happen in one showing of the dialog, so a later press shows that the form
// is still usable after a refusal.
struct NameCase {
    const char* label;
    std::vector<Press> presses;
    bool byOK;           // false: still open after the last press, then closed by the desktop
    const char* result;  // strResult afterwards; null: as it was before
};

class NameAndPassword : public FrmAboutTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameAndPassword, ChecksAsksAndAnswers) {
    const NameCase& c = GetParam();
    FrmAbout& d = frmAbout();
    d.Frame1->hide();
    d.Frame4->show();
    std::vector<std::string> expectedPrompts;
    std::vector<std::string> expectedFocus;
    // The replies and expectations of the whole case are collected first, because from the modal
    // call on the handlers below are in charge until the dialog is gone.
    for (const Press& p : c.presses) {
        for (int a : p.answers) desk.answerMsgBox(a);
        for (const char* prompt : p.prompts) {
            expectedPrompts.push_back(prompt);
            expectedFocus.push_back(p.boxFocus);
        }
    }
    std::vector<std::string> focusAtBox;
    desk.onEveryBox([&](const ScriptedDesktop::Box&) {
        // The focus is noted while the box is up, since it may move afterwards. frmAbout() would
        // load a new form if none were there, hence the question to frmAboutLoaded() first.
        QWidget* f = frmAboutLoaded() ? frmAbout().focusWidget() : nullptr;
        focusAtBox.push_back(f ? f->objectName().toStdString() : "");
    });
    desk.onModal([&](QWidget*) {
        for (const Press& p : c.presses) {
            SCOPED_TRACE(p.name);
            // A failed ASSERT leaves this handler but not the test. It stands before the fields
            // are set because `d` must not be used once an earlier press has unloaded the form.
            ASSERT_TRUE(frmAboutLoaded());
            d.txtName->setText(QString::fromUtf8(p.name));
            d.txtPassword->setText(QString::fromUtf8(p.password));
            d.txtPassword2->setText(QString::fromUtf8(p.password2));
            d.cmdOK->click();
            // A focus name means the form should still be open; with "" the click should have
            // unloaded it, so `d` is not touched again.
            if (*p.focus) {
                ASSERT_TRUE(frmAboutLoaded()) << "the dialog stays open";
                ASSERT_TRUE(d.focusWidget());
                EXPECT_EQ(d.focusWidget()->objectName().toStdString(), p.focus);
                EXPECT_EQ(d.txtPassword->text(), QString::fromUtf8(p.password)) << "not cleared";
            }
        }
    });
    EXPECT_EQ(showFrmAboutModal(), c.byOK);
    EXPECT_FALSE(frmAboutLoaded());
    EXPECT_EQ(ui::strResult.toStdString(), c.result ? c.result : kSentinel.toStdString());

    // The loop below indexes the recorded boxes by the expected prompts, so the counts must agree
    // before it starts.
    ASSERT_EQ(desk.boxes().size(), expectedPrompts.size());
    for (std::size_t i = 0; i < expectedPrompts.size(); ++i) {
        const auto& box = desk.boxes()[i];
        EXPECT_EQ(box.prompt.toStdString(), expectedPrompts[i]);
        // The two questions share this phrase and come with Yes and No; the mismatch message lacks
        // it and has OK alone.
        const bool question = expectedPrompts[i].find("cancel this update") != std::string::npos;
        EXPECT_EQ(box.buttons, question ? desktop::vbYesNoQuestion : desktop::vbOKOnly);
        EXPECT_TRUE(box.title.isEmpty());
        if (!expectedFocus[i].empty()) {
            EXPECT_EQ(focusAtBox[i], expectedFocus[i]);
        }
    }
}

// This text serves twice: as the prompt of the box and, in NameOfSpacesOnlyIsMissing, as what
// strResult holds after the user answers No.
const char* kNoName = "You haven't entered a user name.\n\nDo you want to cancel this update?";
const char* kNoPassword = "You haven't entered a Password.\n\nDo you want to cancel this update?";
const char* kMismatch = "Passwords don't match.\n\nPlease try again";

// In the expected answers \x19 separates name and password. A hex escape swallows the hex digits
// that follow it, so a password starting with a digit or a to f would need the literal split after
// \x19. OuterSpacesTrimmed compares after trimming: " s3 cret  " equals "s3 cret" and the inner
// blank stays. In MismatchThenClosed "one" and "One" differ, so case counts, and the null result
// stands for the sentinel.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameAndPassword,
    ::testing::Values(
        NameCase{"MissingNameCancels",
                 {{"", "pw", "pw", {desktop::vbYes}, {kNoName}, "txtName", ""}},
                 true,
                 "CANCEL"},
        NameCase{"BothMissingAsksAboutTheName",
                 {{"", "", "", {desktop::vbYes}, {kNoName}, "txtName", ""}},
                 true,
                 "CANCEL"},
        NameCase{"NameOfSpacesOnlyIsMissing",
                 {{"   ", "", "", {desktop::vbNo}, {kNoName}, "txtName", "txtName"}},
                 false,
                 kNoName},
        NameCase{"MissingPasswordThenTyped",
                 {{"bob", " ", " ", {desktop::vbNo}, {kNoPassword}, "txtPassword", "txtPassword"},
                  {"bob", "pw", "pw", {}, {}, "", ""}},
                 true,
                 "bob\x19pw"},
        NameCase{"MissingPasswordCancels",
                 {{"bob", "", "", {desktop::vbYes}, {kNoPassword}, "txtPassword", ""}},
                 true,
                 "CANCEL"},
        NameCase{"MismatchKeepsTheDialogOpen",
                 {{"bob", "one", "two", {desktop::vbOK}, {kMismatch}, "", "txtPassword"},
                  {"bob", "one", "one", {}, {}, "", ""}},
                 true,
                 "bob\x19one"},
        NameCase{"MismatchThenClosed",
                 {{"bob", "one", "One", {desktop::vbOK}, {kMismatch}, "", "txtPassword"}},
                 false,
                 nullptr},
        NameCase{"OuterSpacesTrimmed",
                 {{"  bob smith ", " s3 cret  ", "s3 cret", {}, {}, "", ""}},
                 true,
                 "bob smith\x19s3 cret"},
        NameCase{"TabsAreNotTrimmed",
                 {{"\tbob", "pw\t", "pw\t", {}, {}, "", ""}},
                 true,
                 "\tbob\x19pw\t"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
