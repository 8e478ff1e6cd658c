// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of the main window on the real RAS stand-in: what the window holds, which
// connection it selects, the settings it reads and writes, and what it asks first.
#include <sys/stat.h>

#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>

#include "platform/desktop/Desktop.h"
#include "platform/shell/Start.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace uitest {
namespace {

using desktop::vbNo;
using desktop::vbYes;

// One entry in the phonebook keeps start-up free of questions: with none it would open the
// add-a-connection box, for which this test scripts no answer.
TEST_F(MainWindowTest, WindowHasItsControlsMenusAndNames) {
    phonebook({"Work"});
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(w.objectName(), QStringLiteral("frmMain"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Telvane - Linkwright"));
    EXPECT_FALSE(w.windowIcon().isNull());
    // The width is given in twips at 15 a pixel, so 7575 makes 505 pixels.
    EXPECT_EQ(w.width(), 7575 / 15);

    EXPECT_EQ(w.Frame1->title(), QStringLiteral("Connections"));
    EXPECT_EQ(w.Frame2->title(), QStringLiteral("Phone Numbers"));
    EXPECT_EQ(w.cmdDial->text(), QStringLiteral("&Dial"));
    // The lookup is by QObject because the list mixes widgets, menus and actions. findChild
    // searches only below the window, so an object that loses its parent fails here as one that is
    // gone does. The name mnuTextFile is found although this test writes no help file.
    for (const char* name :
         {"lstConnections", "lstNumbers",     "cmdDial",       "Picture1",       "Frame1",
          "Frame2",         "mnuFile",        "mnuExit",       "mnuConnections", "mnuConnAdd",
          "mnuConnEdit",    "mnuConnDefault", "mnuConnBar",    "mnuConnName",    "mnuConnBar2",
          "mnuConnPrefix",  "mnuPhone",       "mnuPhoneAdd",   "mnuPhoneEdit",   "mnuPhoneRemove",
          "mnuPhoneUp",     "mnuPhoneDown",   "mnuOptions",    "mnuStartup",     "mnuOptBar",
          "mnuOptClose",    "mnuOptRedial",   "mnuHelp",       "mnuTextFile",    "mnuHelpBar",
          "mnuAbout",       "mnuConnBar3",    "mnuConnHangUp", "mnuConnStatus",  "mnuConnHistory",
          "lblLineStatus",  "tmrLineStatus"}) {
        EXPECT_NE(w.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
    }

    // Twips at 15 a pixel: the lists in their frames, the picture over the button's middle
    // with 150 twips at the sides and 60 at top and bottom.
    EXPECT_EQ(w.Frame1->geometry(), QRect(13, 8, 233, 169));
    // The second frame repeats the first one's size and starts 14 pixels after its right edge: 13
    // + 233 + 14 = 260.
    EXPECT_EQ(w.Frame2->geometry(), QRect(260, 8, 233, 169));
    EXPECT_EQ(w.lstConnections->geometry(), QRect(7, 24, 220, 134));
    EXPECT_EQ(w.cmdDial->geometry(), QRect(53, 184, 406, 97));
    // Follows from the button's rectangle: 150 twips are 10 pixels and 60 are 4, so x is 53 + 10,
    // y is 184 + 4, the width 406 - 20 and the height 97 - 8. Moving or resizing the button means
    // changing both lines.
    EXPECT_EQ(w.Picture1->geometry(), QRect(63, 188, 386, 89));
    EXPECT_FALSE(w.Picture1->pixmap().isNull());
    EXPECT_EQ(w.Picture1->frameShape(), QFrame::NoFrame);

    const QList<QAction*> bar = w.menuBar()->actions();
    QStringList top;
    for (const QAction* a : bar) top << a->text();
    EXPECT_EQ(top, (QStringList{"&File", "&Connections", "&Phone Numbers", "&Options", "&Help"}));
    EXPECT_EQ(visibleItems(w.mnuFile), QStringList{"E&xit"});
    // visibleItems leaves out hidden actions and gives separators as "-", so this compares order
    // and grouping as well as the texts, with each "&" in its place.
    EXPECT_EQ(visibleItems(w.mnuConnections),
              (QStringList{"&Add", "&Edit", QStringLiteral("&Delete…"), "&Set as Default", "-", "&Name and Password", "-",
                           "&Prefix Numbers", "-", "&Hang Up", QStringLiteral("S&tatus\u2026"),
                           QStringLiteral("&Call History\u2026")}));
    // Hang Up and Status need a connection that is up, while the history can be opened without
    // one.
    EXPECT_FALSE(w.mnuConnHangUp->isEnabled()) << "nothing is up";
    EXPECT_FALSE(w.mnuConnStatus->isEnabled());
    EXPECT_TRUE(w.mnuConnHistory->isEnabled());
    EXPECT_EQ(visibleItems(w.mnuPhone),
              (QStringList{"&Add", "&Edit", "&Remove", "Move &Up", "Move &Down"}));
    EXPECT_EQ(w.mnuPhoneUp->shortcut(), QKeySequence(QStringLiteral("Ctrl+U")));
    EXPECT_EQ(w.mnuPhoneDown->shortcut(), QKeySequence(QStringLiteral("Ctrl+D")));
    EXPECT_EQ(
        visibleItems(w.mnuOptions),
        (QStringList{"&Startup Options", "-", "&Close on Connection", "&Redial Settings..."}));
    EXPECT_TRUE(w.mnuConnDefault->isCheckable());
    EXPECT_TRUE(w.mnuOptClose->isCheckable());
}

// With the 505 pixels the window is wide, x is (1280 - 505) / 2 = 387, the half pixel being
// dropped. The screen size is scripted before start(), as the position is checked without any
// later move.
TEST_F(MainWindowTest, WindowIsCentredOnTheScreenInTwips) {
    phonebook({"Work"});
    desk.setScreenPixels(1280, 1024);
    ui::FrmMain& w = start();
    EXPECT_EQ(w.x(), (1280 - w.width()) / 2);
    EXPECT_EQ(w.y(), (1024 - w.height()) / 2);
}

TEST_F(MainWindowTest, EmptyPhonebookAsksBeforeTheWindowShowsAndNoLeavesItEmpty) {
    root.write("rasphone.pbk", "");
    // Starts as true so that the check below also fails when the callback never runs.
    bool windowVisibleDuringQuestion = true;
    desk.onEveryBox([&](const ScriptedDesktop::Box& box) {
        windowVisibleDuringQuestion = box.visibleWindows.contains(QStringLiteral("frmMain"));
    });
    // The answer has to be queued before start(), because the question comes up inside Form_Load
    // and nothing could supply it afterwards.
    desk.answerMsgBox(vbNo);
    ui::FrmMain& w = start();

    ASSERT_EQ(desk.boxes().size(), 1u);
    const auto& box = desk.boxes()[0];
    EXPECT_EQ(box.prompt, QStringLiteral("Telvane can find no Dial-up Networking connections."
                                         "\n\nDo you want to add a connection now?"));
    // 36 is vbYesNo (4) plus vbQuestion (32).
    EXPECT_EQ(box.buttons, 36);
    EXPECT_EQ(box.shownTitle, QStringLiteral("Telvane - Linkwright"));
    EXPECT_FALSE(windowVisibleDuringQuestion);
    // Declining is no reason to stop: Form_Load still returns true and the window shows with both
    // lists empty, unlike the start-ups further down that end the program.
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.lstConnections->count(), 0);
    EXPECT_EQ(w.lstNumbers->count(), 0);
    EXPECT_TRUE(w.lstConnections->selectedItems().isEmpty());
}

// One settings text and what start-up makes of it: the connection selected, and whether the menu's
// default item is checked for it.
struct DefaultCase {
    const char* name;
    std::string settings;
    QString selected;
    bool defaultChecked;
};

class DefaultConnection : public MainWindowTest,
                          public ::testing::WithParamInterface<DefaultCase> {};

// The file order starts with Zeta Net but the list sorts without regard to case, so row 0 is alpha
// ISP; a fallback to the first entry of the phonebook would be caught. The check mark tells
// whether the selected connection is the stored default, so a fallback selection leaves it off.
TEST_P(DefaultConnection, SelectsTheExactNameOrElseTheFirstInSortedOrder) {
    phonebook({"Zeta Net", "alpha ISP", "Work"});
    settingsFile(GetParam().settings);
    ui::FrmMain& w = start();
    EXPECT_EQ(selectedText(w.lstConnections), GetParam().selected);
    EXPECT_EQ(w.mnuConnDefault->isChecked(), GetParam().defaultChecked);
}

// Default=work does not match Work, as the comparison regards case even though the sorting does
// not. The NoFile case writes an empty text, so start-up finds no section at all. The last
// argument names each case in the test output; googletest accepts only letters, digits and
// underscores there, and no name twice.
INSTANTIATE_TEST_SUITE_P(
    Settings, DefaultConnection,
    ::testing::Values(DefaultCase{"Named", "[Structure]\nDefault=Work\n", "Work", true},
                      DefaultCase{"Missing", "[Structure]\nDefault=Gone Away\n", "alpha ISP",
                                  false},
                      DefaultCase{"OtherCase", "[Structure]\nDefault=work\n", "alpha ISP", false},
                      DefaultCase{"Empty", "[Structure]\nDefault=\n", "alpha ISP", false},
                      DefaultCase{"NoFile", "", "alpha ISP", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct AutoCase {
    const char* name;
    const char* stored;  // nullptr: no Auto key
    bool checked;
};

class AutoSetting : public MainWindowTest, public ::testing::WithParamInterface<AutoCase> {};

// The whole file is compared, so a start-up that added or reordered any other key would fail too.
// Without a stored value no settings file is written beforehand, and start-up itself creates it
// with Auto=True.
TEST_P(AutoSetting, ChecksCloseOnConnection) {
    phonebook({"Work"});
    if (GetParam().stored) {
        settingsFile(std::string("[Structure]\nAuto=") + GetParam().stored + "\n");
    }
    ui::FrmMain& w = start();
    EXPECT_EQ(w.mnuOptClose->isChecked(), GetParam().checked);
    if (!GetParam().stored) {
        EXPECT_EQ(settingsText(), "[Structure]\nAuto=True\n");
    } else {
        EXPECT_EQ(settingsText(), std::string("[Structure]\nAuto=") + GetParam().stored + "\n")
            << "a value that is there is not rewritten";
    }
}

// Only "false" in either spelling and 0 switch the option off here. Other text counts as on, be it
// -1 or a word like "maybe", and so does a missing key.
INSTANTIATE_TEST_SUITE_P(
    Settings, AutoSetting,
    ::testing::Values(AutoCase{"false", "false", false}, AutoCase{"FALSE", "FALSE", false},
                      AutoCase{"Zero", "0", false}, AutoCase{"True", "True", true},
                      AutoCase{"MinusOne", "-1", true}, AutoCase{"OtherText", "maybe", true},
                      AutoCase{"Missing", nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// An empty value is treated as a missing one, not as text that counts as on and stays. It is
// filled in where it stands, so the Default line after it keeps its place and value.
TEST_F(MainWindowTest, EmptyAutoIsWrittenAsTrue) {
    phonebook({"Work"});
    settingsFile("[Structure]\nAuto=\nDefault=Work\n");
    ui::FrmMain& w = start();
    EXPECT_TRUE(w.mnuOptClose->isChecked());
    EXPECT_EQ(settingsText(), "[Structure]\nAuto=True\nDefault=Work\n");
}

// The section text is appended below the [Work] header, so a case gives only the keys of that one
// connection.
struct NumbersCase {
    const char* name;
    std::string section;
    QStringList shown;
};

class NumberList : public MainWindowTest, public ::testing::WithParamInterface<NumbersCase> {};

// A shown number is the prefix, one space and the stored number. The space stays when the prefix
// is empty or missing, which is why " 555-0101" begins with one. No number is selected after
// start-up, although a connection is.
TEST_P(NumberList, ShowsStoredNumbersInDisplayFormUpToTheFirstGap) {
    phonebook({"Work"});
    settingsFile("[Structure]\nDefault=Work\n[Work]\n" + GetParam().section);
    ui::FrmMain& w = start();
    EXPECT_EQ(texts(w.lstNumbers), GetParam().shown);
    EXPECT_TRUE(w.lstNumbers->selectedItems().isEmpty());
}

// Numbers are read from key 0 upwards until one is missing or empty. In GapAtTwo keys 0 and 1 are
// shown, 2 is absent, and 3 is not reached; in the case with an empty value, 1= ends the list
// after "1 2" and 2=3 is left out.
INSTANTIATE_TEST_SUITE_P(
    Settings, NumberList,
    ::testing::Values(NumbersCase{"GapAtTwo",
                                  "Prefix=9,\n0=555-0101\n1=555-0102\n3=555-0104\n",
                                  {"9, 555-0101", "9, 555-0102"}},
                      NumbersCase{
                          "NoPrefix", "0=555-0101\n1=555-0102\n", {" 555-0101", " 555-0102"}},
                      NumbersCase{"EmptyPrefix", "Prefix=\n0=555-0101\n", {" 555-0101"}},
                      NumbersCase{"EmptyValueEndsTheList", "Prefix=1\n0=2\n1=\n2=3\n", {"1 2"}},
                      NumbersCase{"NoNumbers", "Prefix=9\n", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Home sorts before Work, so row 0 is Home. The change of row must replace the numbers, not add to
// them, and take the prefix from the new section: "0 111" comes from Prefix=0 and 0=111. The mark
// goes off because Default still names Work.
TEST_F(MainWindowTest, SelectingAnotherConnectionShowsItsNumbersAndDefaultMark) {
    phonebook({"Home", "Work"});
    settingsFile("[Structure]\nDefault=Work\n[Home]\nPrefix=0\n0=111\n[Work]\n0=222\n1=333\n");
    ui::FrmMain& w = start();
    EXPECT_EQ(texts(w.lstNumbers), (QStringList{" 222", " 333"}));
    EXPECT_TRUE(w.mnuConnDefault->isChecked());
    w.lstConnections->setCurrentRow(0);  // as the keyboard or a click does
    EXPECT_EQ(texts(w.lstNumbers), QStringList{"0 111"});
    EXPECT_FALSE(w.mnuConnDefault->isChecked());
}

TEST_F(MainWindowTest, ListSortsAsAWindowsListBoxWithItemDataTheEntryIndex) {
    // File order is the collection's order; the list orders by name as the user's locale does
    // (punctuation before digits before letters, an accented letter beside its base letter)
    // without regard to case.
    phonebook(
        {"beta", "Alpha", "gamma", "Beta2", "_first", "10 Net", "Zeta Net", "Ärztenetz Köln"});
    ui::FrmMain& w = start();
    EXPECT_EQ(texts(w.lstConnections), (QStringList{"_first", "10 Net", "Alpha", "Ärztenetz Köln",
                                                    "beta", "Beta2", "gamma", "Zeta Net"}));
    // Positions in the phonebook call above, counted from 0 and listed in sorted order: "_first"
    // is the fifth name, so row 0 holds 4, and "beta" is the first name, so row 4 holds 0.
    const std::vector<int> expectedIndex = {4, 5, 1, 7, 0, 3, 2, 6};
    for (int row = 0; row < w.lstConnections->count(); ++row) {
        const int index = w.lstConnections->item(row)->data(Qt::UserRole).toInt();
        EXPECT_EQ(index, expectedIndex[static_cast<std::size_t>(row)]) << "row " << row;
        // Looking the entry up through the engine ties the stored index to the right connection.
        // Code that used the row number instead would reach a different entry in most rows.
        EXPECT_EQ(QString::fromStdString(w.objRASEng->PhoneEntries(index)->EntryName()),
                  w.lstConnections->item(row)->text());
    }
}

// The files have to exist before start(), which builds the menu. The extension matches in any
// case, and names sort without regard to case: by character codes "linux notes.TXT" would come
// after "Using Telvane.txt", not before it.
TEST_F(MainWindowTest, ThreeHelpFilesMakeThreeNumberedItemsInNameOrder) {
    phonebook({"Work"});
    testing_support::writeFile(folder.file("Using Telvane.txt"), "help");
    testing_support::writeFile(folder.file("linux notes.TXT"), "notes");
    testing_support::writeFile(folder.file("Another.txt"), "more");
    testing_support::writeFile(folder.file("readme.md"), "not help");
    testing_support::writeFile(folder.file(".hidden.txt"), "hidden");
    // The path makes folder.txt a directory, so a filter that looked at the name alone would list
    // it.
    testing_support::writeFile(folder.file("folder.txt/inside"), "a folder, not a file");
    ui::FrmMain& w = start();
    EXPECT_EQ(visibleItems(w.mnuHelp), (QStringList{"&1 Another.txt", "&2 linux notes.TXT",
                                                    "&3 Using Telvane.txt", "-", "&About"}));
    ASSERT_EQ(w.mnuTextFile.size(), 3u);
    // The items share one object name, so a lookup by name cannot tell them apart; the position in
    // the vector does.
    EXPECT_EQ(w.mnuTextFile[0]->objectName(), QStringLiteral("mnuTextFile"));
    EXPECT_EQ(w.mnuTextFile[2]->objectName(), QStringLiteral("mnuTextFile"));
}

TEST_F(MainWindowTest, NoHelpFileLeavesOnlyTheSeparatorAndAbout) {
    phonebook({"Work"});
    ui::FrmMain& w = start();
    EXPECT_EQ(visibleItems(w.mnuHelp), (QStringList{"-", "&About"}));
    // Drawn, not only listed: a menu may fold a separator that nothing visible precedes.
    w.mnuHelp->popup(w.mapToGlobal(QPoint(0, 0)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.mnuHelp));
    // QMenu gives a folded separator no height, so a height above 0 shows that the line keeps its
    // room although it is the first visible item.
    EXPECT_GT(w.mnuHelp->actionGeometry(w.mnuHelpBar).height(), 0);
    EXPECT_LT(w.mnuHelp->actionGeometry(w.mnuHelpBar).top(),
              w.mnuHelp->actionGeometry(w.mnuAbout).top());
    w.mnuHelp->close();
}

// The files run from ha.txt to hk.txt, so index 9 is hj.txt and carries number 10. The "&" stands
// before the whole number, which makes 1 the key of items 1, 10 and 11 alike.
TEST_F(MainWindowTest, TenthHelpFileHasTwoDigitsAndTheFirstIsItsKey) {
    phonebook({"Work"});
    for (int i = 0; i < 11; ++i)
        testing_support::writeFile(folder.file("h" + std::string(1, char('a' + i)) + ".txt"), "");
    ui::FrmMain& w = start();
    ASSERT_EQ(w.mnuTextFile.size(), 11u);
    EXPECT_EQ(w.mnuTextFile[9]->text(), QStringLiteral("&10 hj.txt"));
    EXPECT_EQ(w.mnuTextFile[10]->text(), QStringLiteral("&11 hk.txt"));
}

// The file name holds a space, and the path must arrive as a single list element without quotes or
// splitting.
TEST_F(MainWindowTest, HelpItemOpensTheFileWithNotepadAsOneArgument) {
    phonebook({"Work"});
    testing_support::writeFile(folder.file("Using Telvane.txt"), "help");
    ui::FrmMain& w = start();
    w.mnuTextFile[0]->trigger();
    ASSERT_EQ(desk.shellStarts().size(), 1u);
    EXPECT_EQ(desk.shellStarts()[0].program, QStringLiteral("NOTEPAD.EXE"));
    EXPECT_EQ(desk.shellStarts()[0].arguments,
              QStringList{QString::fromStdString(folder.path()) + "/Using Telvane.txt"});
    EXPECT_TRUE(desk.boxes().empty());
}

TEST_F(MainWindowTest, HelpItemThatCannotStartSaysSo) {
    phonebook({"Work"});
    testing_support::writeFile(folder.file("Using Telvane.txt"), "help");
    ui::FrmMain& w = start();
    // A task id of 0 stands for a start that failed. It is set before the trigger, along with the
    // answer to the box that follows.
    desk.setShellTaskId(0);
    desk.answerMsgBox(desktop::vbOK);
    w.mnuTextFile[0]->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    // The box's text is the fixed one; what to install shows apart from it, as its detail.
    EXPECT_EQ(desk.boxes()[0].prompt, "Can't open " + QString::fromStdString(folder.path()) +
                                          "/Using Telvane.txt with Notepad");
    EXPECT_EQ(desk.boxes()[0].detail, QString::fromUtf8(shell::missingEditorAdvice()));
    EXPECT_EQ(desk.boxes()[0].buttons, 0);
    EXPECT_EQ(desk.boxes()[0].shownTitle, QStringLiteral("Telvane - Linkwright"));
}

// Qt takes a single "&" in a menu text as the mark of a shortcut key, so the name's own one is
// doubled for display. The path handed to the editor must keep it single, so it cannot be taken
// from the item's text.
TEST_F(MainWindowTest, HelpFileNameWithAnAmpersandIsShownAndOpenedAsItIs) {
    phonebook({"Work"});
    testing_support::writeFile(folder.file("Q&A.txt"), "");
    ui::FrmMain& w = start();
    EXPECT_EQ(w.mnuTextFile[0]->text(), QStringLiteral("&1 Q&&A.txt"));
    w.mnuTextFile[0]->trigger();
    ASSERT_EQ(desk.shellStarts().size(), 1u);
    EXPECT_TRUE(desk.shellStarts()[0].arguments.value(0).endsWith(QStringLiteral("/Q&A.txt")));
}

// The message still carries the usual title, so it precedes the renaming. The activation goes by
// that same title; once this instance has given it up, the title no longer matches its own window.
// The recorded program end lets the test go on and inspect the window.
TEST_F(MainWindowTest, SecondInstanceSaysSoRenamesItselfAsksTheFirstAndEnds) {
    phonebook({"Work"});
    desk.setPrevInstance(true);
    desk.answerMsgBox(desktop::vbOK);
    ui::FrmMain& w = start();
    EXPECT_FALSE(loaded);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt, QStringLiteral("Telvane - Linkwright is already Running"));
    // 48 is vbExclamation with a plain OK button.
    EXPECT_EQ(desk.boxes()[0].buttons, 48);
    EXPECT_EQ(desk.boxes()[0].shownTitle, QStringLiteral("Telvane - Linkwright"));
    EXPECT_EQ(desk.activations(), QStringList{"Telvane - Linkwright"});
    EXPECT_EQ(desktop::appTitle(), QStringLiteral("... duplicate instance."));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("... duplicate instance."));
    EXPECT_EQ(w.objRASEng, nullptr) << "a second instance does not start RAS";
    // A normal start without a settings file would have left Auto=True in it, so an empty read
    // shows that Form_Load turned back before the settings.
    EXPECT_FALSE(testing_support::readFile(ini()).size()) << "nor touches the settings";
    // The title belongs to the application, not to this window, so it is put back for whatever
    // runs later in the same process.
    desktop::setAppTitle(QStringLiteral("Telvane - Linkwright"));
}

TEST_F(MainWindowTest, EngineThatCannotListThePhonebookShowsTheErrorAndEnds) {
    // The phonebook cannot be opened (621), at the fill and at the Count that follows it.
    testing_support::ScriptedRasApi table;
    table.addEntry("Work");
    // Two calls fail and a third would list Work, so a further listing during start-up would
    // change the outcome.
    table.fail("RasEnumEntriesA", 621, 2);
    table.errorTexts[621] = "The system cannot find the phone book file.";
    // Declared after the table, so it is destroyed first and the replacement ends while the table
    // still exists.
    testing_support::ScopedRasApi scope(table);
    desk.answerMsgBox(desktop::vbOK);
    ui::FrmMain& w = start();
    EXPECT_FALSE(loaded);
    EXPECT_EQ(programEnds, 1);
    EXPECT_FALSE(w.isVisible());
    // A single box also means that a failed listing is not mistaken for an empty phonebook, which
    // would bring up the question about adding a connection.
    ASSERT_EQ(desk.boxes().size(), 1u);
    // The number and description are the box's text; the system's text for the RAS code
    // behind them is its detail.
    EXPECT_EQ(desk.boxes()[0].prompt,
              QString::number(ras::objectError(621)) + QStringLiteral(" RAS Failure"));
    EXPECT_TRUE(desk.boxes()[0].detail.startsWith(
        QStringLiteral("The system cannot find the phone book file.")))
        << describe(desk.boxes()[0]);
    // Catches text taken from a fixed-size character buffer together with the NUL characters that
    // follow its end.
    EXPECT_FALSE(desk.boxes()[0].detail.contains(QChar(0)));
    EXPECT_EQ(desk.boxes()[0].buttons, 16);
    EXPECT_EQ(desk.boxes()[0].shownTitle, QStringLiteral("Telvane - Linkwright"));
}

TEST_F(MainWindowTest, ARefusedSystemRootIsNamedWithItsFixInTheStartUpMessage) {
    // Another user could swap the credential store of a root that anyone may write to.
    phonebook({"Work"});
    ASSERT_EQ(::chmod(root.path().c_str(), 0777), 0);
    desk.answerMsgBox(desktop::vbOK);
    // The mode is put back straight after this call and before the checks, because a failing
    // ASSERT leaves the function at once and would skip a later reset, while the fixture's
    // destructor still has to read from the root.
    start();
    ::chmod(root.path().c_str(), 0700);
    EXPECT_FALSE(loaded);
    EXPECT_EQ(programEnds, 1);
    ASSERT_EQ(desk.boxes().size(), 1u);
    const ScriptedDesktop::Box& box = desk.boxes()[0];
    EXPECT_FALSE(box.prompt.contains(QLatin1Char('\n'))) << "number and description only";
    EXPECT_TRUE(box.detail.contains(QString::fromStdString(root.path()))) << describe(box);
    EXPECT_TRUE(box.detail.contains(QStringLiteral("chmod go-w"))) << describe(box);
}

// The recorder only counts, so the window outlives the first end and is shown again for the second
// way out. The counts 1 and 2 also prove that neither way ends the program twice.
TEST_F(MainWindowTest, ExitAndTheCloseBoxEndTheProgram) {
    phonebook({"Work"});
    ui::FrmMain& w = start();
    w.mnuExit->trigger();
    EXPECT_EQ(programEnds, 1);
    w.show();
    w.close();
    EXPECT_EQ(programEnds, 2);
}

}  // namespace
}  // namespace uitest
