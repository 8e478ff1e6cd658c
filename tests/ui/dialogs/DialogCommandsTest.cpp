// SPDX-License-Identifier: GPL-3.0-or-later
// The About and Prefix Numbers commands on a real main window and a real Telvane.ini: the
// dialog as the command fills it, the pause question, what is written where, and whether the
// number list is shown again with the prefix now stored.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <algorithm>

#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace {

using Lines = std::vector<std::string>;
using ui::FrmAbout;
using ui::frmAbout;

// Each test drives a real main window through its menu handlers, while the fixture's scripted
// desktop stands in for the user. Message box answers are queued and a modal handler is registered
// first, then the menu command is called. The handler works the dialog while the command is still
// running, so what a test needs from the form is copied into locals before the command returns.
// Afterwards the tests compare the settings file, the number list, the boxes shown and
// ui::intCounter with what they expect.
class DialogCommands : public uitest::MainWindowTest {};

// The handler copies the texts out because the form is expected to be unloaded by the time
// mnuAbout_Click returns. The last check confirms that.
TEST_F(DialogCommands, AboutShowsTheProgramsVersion) {
    listConnections({"Acme"});
    QString caption, frameCaption, version;
    desk.onModal([&](QWidget* form) {
        auto* d = static_cast<FrmAbout*>(form);
        caption = d->windowTitle();
        frameCaption = d->Frame1->title();
        version = d->lblVers->text();
        // Frame1 is the part that tells the two uses of this form apart: it is shown here and
        // hidden when the form asks for a prefix. isHidden reports an explicit hide of the frame
        // itself and does not depend on whether its parent is on screen.
        EXPECT_FALSE(d->Frame1->isHidden());
        d->cmdOK->click();
    });
    w().mnuAbout_Click();
    EXPECT_EQ(caption, QStringLiteral("About Telvane"));
    EXPECT_EQ(frameCaption, QStringLiteral("About Telvane"));
    EXPECT_EQ(version, QStringLiteral("Version: 1.0 (Revision 39)"));
    EXPECT_EQ(desk.modalForms(), QStringList{QStringLiteral("frmAbout")});
    EXPECT_FALSE(ui::frmAboutLoaded());
}

// ---- Prefix Numbers -------------------------------------------------------------------------

const char* kPause = "Do you want a pause between this number and the main number?";

// One use of the Prefix dialog: what the user types and checks, how the pause questions are
// answered, and whether the last OK is followed by a close of the window instead.
struct PrefixCase {
    const char* label;
    // A null pointer leaves the Prefix line out of the file altogether, which differs from an
    // empty prefix stored as "Prefix=".
    const char* stored;              // Acme's prefix in the file; null: none stored
    // More than one entry means that earlier presses left the dialog open; an empty list means OK
    // is never pressed.
    std::vector<const char*> typed;  // the text at each press of OK
    bool all;
    std::vector<int> answers;  // the message boxes in order (OK only for a refusal)
    bool closedAfter;          // the window is closed without OK after the last press
    Lines acme;                // Acme's lines afterwards
    Lines beta;                // Beta's lines afterwards
    // The test sets intCounter to 42 just before the command, so 42 here means the command left it
    // alone. After a pause question it holds the last answer.
    int counter;               // intCounter afterwards
    // Each entry is the prefix, one blank and the number, so without a prefix the text starts with
    // a blank, as in " 5550100". An extra "stale" at the end means the list was not filled again.
    Lines shown;               // Acme's numbers afterwards
};

class PrefixNumbers : public DialogCommands, public ::testing::WithParamInterface<PrefixCase> {
protected:
    // Builds the expected file line by line in section order. The comparison is exact, so it also
    // fixes where a key lands: a replaced Prefix keeps its place, while a new one follows the
    // lines already in its section.
    Lines file(const Lines& acme, const Lines& beta) const {
        Lines lines{"[Structure]", "Auto=True", "[Acme]"};
        lines.insert(lines.end(), acme.begin(), acme.end());
        lines.push_back("[Beta]");
        lines.insert(lines.end(), beta.begin(), beta.end());
        return lines;
    }
};

// Runs one PrefixCase from start to finish. The stored prefix and the number list are set up
// first, then the dialog is worked inside the modal handler, and the file, counter, list and boxes
// are checked once the command has returned.
TEST_P(PrefixNumbers, AsksWritesAndShowsTheNumbersAgain) {
    const PrefixCase& c = GetParam();
    Lines acme;
    // Prefix goes in ahead of the number, so with "9," stored the Acme section reads "Prefix=9,",
    // "0=5550100".
    if (c.stored) acme.push_back(std::string("Prefix=") + c.stored);
    acme.push_back("0=5550100");
    std::string text = "[Structure]\nAuto=True\n[Acme]\n";
    for (const auto& line : acme) text += line + "\n";
    text += "[Beta]\n0=5550200\n";
    settingsFile(text);
    listConnections({"Beta", "Acme"});
    selectConnection("Acme");
    // A stale item: it goes only when the command shows the numbers again.
    w().lstNumbers->addItem(QStringLiteral("stale"));

    // The answers have to be queued before the command runs, because the boxes come up inside the
    // OK clicks made by the modal handler.
    for (int a : c.answers) desk.answerMsgBox(a);
    QString tagSeen, textSeen, captionSeen;
    bool prefixModeSeen = false;
    desk.onModal([&](QWidget* form) {
        auto* d = static_cast<FrmAbout*>(form);
        captionSeen = d->windowTitle();
        tagSeen = d->txtPrefixTag;
        textSeen = d->txtPrefix->text();
        // Both halves are needed: the About part must be hidden and the prefix part shown.
        prefixModeSeen = d->Frame1->isHidden() && !d->Frame3->isHidden();
        d->chkAll->setChecked(c.all);
        for (std::size_t i = 0; i < c.typed.size(); ++i) {
            // A Yes or No, or a prefix that needs no question, unloads the dialog, so the form is
            // checked before each further use. A failed ASSERT leaves only this handler; the
            // checks after the command still run.
            ASSERT_TRUE(ui::frmAboutLoaded());
            d->txtPrefix->setText(QString::fromUtf8(c.typed[i]));
            d->cmdOK->click();
        }
        // After a Cancel or a refusal, or when OK was never pressed, the dialog is still loaded
        // and has to be closed here. Otherwise the last OK must already have unloaded it.
        if (c.closedAfter) {
            ASSERT_TRUE(ui::frmAboutLoaded()) << "the dialog stays open";
            d->close();
        } else {
            EXPECT_FALSE(ui::frmAboutLoaded());
        }
    });
    // Set last, after the selection and the set-up, so that any other value afterwards comes from
    // the command itself.
    ui::intCounter = 42;
    w().mnuConnPrefix_Click();

    EXPECT_EQ(captionSeen, QStringLiteral("Telvane Change Prefix"));
    EXPECT_TRUE(prefixModeSeen);
    // With no stored prefix the tag is expected to be empty, and the text box starts out equal to
    // the tag.
    EXPECT_EQ(tagSeen, QString::fromUtf8(c.stored ? c.stored : ""));
    EXPECT_EQ(textSeen, tagSeen);
    EXPECT_EQ(iniLines(), file(c.acme, c.beta));
    EXPECT_EQ(ui::intCounter, c.counter);
    EXPECT_EQ(numbers(), c.shown);
    EXPECT_FALSE(ui::frmAboutLoaded());

    // Only boxes with the pause prompt are counted, so a refusal box does not add to the number.
    std::size_t questions = 0;
    for (const auto& box : desk.boxes()) {
        if (box.prompt == QLatin1String(kPause)) {
            ++questions;
            EXPECT_EQ(box.buttons, desktop::vbYesNoCancelQuestion);
        }
    }
    // Every queued answer other than vbOK belongs to one pause question. Cancel followed by Yes
    // gives 2; the refused line break, answered with vbOK, gives 0.
    EXPECT_EQ(questions,
              static_cast<std::size_t>(std::count_if(c.answers.begin(), c.answers.end(),
                                                     [](int a) { return a != desktop::vbOK; })));
}

// Beta's section as the test writes it, expected back wherever the change applies to Acme alone or
// nothing is saved.
const Lines kBeta{"0=5550200"};
// Yes appends a comma and No a dash: "8" with No becomes "8-", and "8-" with Yes becomes "8-,". A
// prefix that is empty or ends in a comma is stored without a question, and an unchanged one is
// skipped unless All is checked. The list keeps its stale item only where intCounter ends as
// vbCancel; closing without OK still fills it again. The labels become test names, so they must be
// unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Rules, PrefixNumbers,
    ::testing::Values(PrefixCase{"UnchangedWritesNothingAsksNothing",
                                 "9,",
                                 {"9,"},
                                 false,
                                 {},
                                 false,
                                 {"Prefix=9,", "0=5550100"},
                                 kBeta,
                                 42,
                                 {"9, 5550100"}},
                      PrefixCase{"UnchangedWithAllAsksAndWritesEveryConnection",
                                 "9",
                                 {"9"},
                                 true,
                                 {desktop::vbYes},
                                 false,
                                 {"Prefix=9,", "0=5550100"},
                                 {"0=5550200", "Prefix=9,"},
                                 desktop::vbYes,
                                 {"9, 5550100"}},
                      PrefixCase{"ClearedWritesAnEmptyPrefixWithoutQuestion",
                                 "9,",
                                 {""},
                                 false,
                                 {},
                                 false,
                                 {"Prefix=", "0=5550100"},
                                 kBeta,
                                 6,
                                 {" 5550100"}},
                      PrefixCase{"EndingInACommaIsStoredAsItIs",
                                 nullptr,
                                 {"8,"},
                                 false,
                                 {},
                                 false,
                                 {"0=5550100", "Prefix=8,"},
                                 kBeta,
                                 6,
                                 {"8, 5550100"}},
                      PrefixCase{"EndingInADashIsAskedAbout",
                                 nullptr,
                                 {"8-"},
                                 false,
                                 {desktop::vbYes},
                                 false,
                                 {"0=5550100", "Prefix=8-,"},
                                 kBeta,
                                 desktop::vbYes,
                                 {"8-, 5550100"}},
                      PrefixCase{"NoAppendsADash",
                                 nullptr,
                                 {"8"},
                                 false,
                                 {desktop::vbNo},
                                 false,
                                 {"0=5550100", "Prefix=8-"},
                                 kBeta,
                                 desktop::vbNo,
                                 {"8- 5550100"}},
                      PrefixCase{"TrailingBlankKeptBeforeTheComma",
                                 nullptr,
                                 {"9 "},
                                 false,
                                 {desktop::vbYes},
                                 false,
                                 {"0=5550100", "Prefix=9 ,"},
                                 kBeta,
                                 desktop::vbYes,
                                 {"9 , 5550100"}},
                      PrefixCase{"OuterBlanksAreNotStored",
                                 nullptr,
                                 {"  9, "},
                                 false,
                                 {},
                                 false,
                                 {"0=5550100", "Prefix=9,"},
                                 kBeta,
                                 6,
                                 {"9, 5550100"}},
                      PrefixCase{"CancelKeepsTheDialogThenOKAsksAgain",
                                 nullptr,
                                 {"7", "7"},
                                 false,
                                 {desktop::vbCancel, desktop::vbYes},
                                 false,
                                 {"0=5550100", "Prefix=7,"},
                                 kBeta,
                                 desktop::vbYes,
                                 {"7, 5550100"}},
                      PrefixCase{"CancelThenClosedWritesNothingAndShowsNothingAgain",
                                 nullptr,
                                 {"7"},
                                 false,
                                 {desktop::vbCancel},
                                 true,
                                 {"0=5550100"},
                                 kBeta,
                                 desktop::vbCancel,
                                 {" 5550100", "stale"}},
                      PrefixCase{"ClosedWithoutOKWritesNothing",
                                 "9,",
                                 {},
                                 true,
                                 {},
                                 true,
                                 {"Prefix=9,", "0=5550100"},
                                 kBeta,
                                 42,
                                 {"9, 5550100"}},
                      PrefixCase{"LineBreakIsRefusedAndNothingWritten",
                                 nullptr,
                                 {"9\n[Evil]\nx=1"},
                                 false,
                                 {desktop::vbOK},
                                 true,
                                 {"0=5550100"},
                                 kBeta,
                                 42,
                                 {" 5550100"}}),
    [](const auto& info) { return std::string(info.param.label); });

// Complements the line break case of the table, here with CR LF: it checks the wording and buttons
// of the box and that the typed text survives the refusal.
TEST_F(DialogCommands, PrefixRefusalSaysWhyAndKeepsTheText) {
    settingsFile("[Acme]\n0=1\n");
    listConnections({"Acme"});
    selectConnection("Acme");
    desk.answerMsgBox(desktop::vbOK);
    QString kept;
    desk.onModal([&](QWidget* form) {
        auto* d = static_cast<FrmAbout*>(form);
        d->txtPrefix->setText(QStringLiteral("9\r\n[Evil]"));
        d->cmdOK->click();
        // Read after the click, which works because a refused OK leaves the dialog loaded.
        kept = d->txtPrefix->text();
    });
    w().mnuConnPrefix_Click();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbOKExclamation);
    EXPECT_TRUE(desk.boxes()[0].prompt.contains(QStringLiteral("line breaks")));
    EXPECT_EQ(kept, QStringLiteral("9\r\n[Evil]"));
    EXPECT_EQ(iniLines(), (Lines{"[Acme]", "0=1"}));
}

// Covers two commands that need a selection. The test puts nothing in the settings file, so an
// empty read at the end shows that neither command wrote to it.
TEST_F(DialogCommands, WithoutASelectedConnectionNothingOpens) {
    listConnections({"Acme"});
    w().mnuConnPrefix_Click();
    w().mnuConnName_Click();
    EXPECT_TRUE(desk.modalForms().isEmpty());
    EXPECT_FALSE(ui::frmAboutLoaded());
    EXPECT_FALSE(testing_support::readFile(strIniFile).size());
}

// A prefix the settings file did not take is reported once, naming the file, and the numbers
// show the prefix the file still holds; with All the connections after the failed one are
// left alone.
TEST_F(DialogCommands, APrefixThatCannotBeSavedIsReportedAndNotShown) {
    // Listed once, outside the loop, since both passes use the same window.
    listConnections({"Beta", "Acme"});
    for (const bool all : {false, true}) {
        SCOPED_TRACE(all ? "all connections" : "the selected connection");
        // The first pass leaves the file read-only, so it must be made writable again before the
        // second pass can fill it. The result is not checked here, whereas the switch to 0444
        // below has to succeed for the test to mean anything.
        const std::string text = "[Structure]\nAuto=True\n[Acme]\nPrefix=9,\n0=5550100\n[Beta]\n";
        ::chmod(ini().c_str(), 0644);
        settingsFile(text);
        ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);
        selectConnection("Acme");
        desk.answerMsgBox(desktop::vbOK);
        desk.onModal([all](QWidget* form) {
            auto* d = static_cast<FrmAbout*>(form);
            d->chkAll->setChecked(all);
            // Ends in a comma, so no pause question comes up and the single queued OK is left for
            // the error report.
            d->txtPrefix->setText(QStringLiteral("8,"));
            d->cmdOK->click();
        });
        // The desktop keeps its boxes across both passes, so the new one is found by comparing
        // with the count before the command.
        const std::size_t before = desk.boxes().size();
        w().mnuConnPrefix_Click();

        EXPECT_EQ(settingsText(), text);
        // The typed "8," must not appear: the list shows the prefix read back from the unchanged
        // file.
        EXPECT_EQ(numbers(), Lines{"9, 5550100"});
        // One box is expected in the pass with All as well, although two connections are listed.
        // The ASSERT also ensures there is a box before back() is used.
        ASSERT_EQ(desk.boxes().size(), before + 1);
        const auto& box = desk.boxes().back();
        EXPECT_EQ(box.buttons, desktop::vbOKExclamation);
        // Only the fixed sentence, the path and the blank line are compared; the text that follows
        // is left open.
        EXPECT_TRUE(box.prompt.startsWith(
            QStringLiteral("The prefix could not be saved: Telvane could not write its settings "
                           "file ") +
            QString::fromStdString(ini()) + QStringLiteral(".\n\n")))
            << box.prompt.toStdString();
        EXPECT_FALSE(ui::frmAboutLoaded());
    }
}

}  // namespace
