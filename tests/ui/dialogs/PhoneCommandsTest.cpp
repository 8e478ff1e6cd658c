// SPDX-License-Identifier: GPL-3.0-or-later
// The Phone Numbers menu on a real main window and a real Telvane.ini: after each command the
// file is read back line by line, and reselecting the connection shows what the list showed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QListWidget>
#include <QMenu>
#include <QTest>

#include "platform/kernel/FileWriteFaults.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace {

using Box = testing_support::ScriptedDesktop::Box;
using BoxKind = testing_support::ScriptedDesktop::BoxKind;
using Lines = std::vector<std::string>;

// Runs the menu's commands against a settings file and checks the file and the number list apart
// from each other. start() writes the file, lists the connections and selects Acme. A test then
// selects a number, queues the replies for the boxes it expects, and calls the command's handler.
// Afterwards iniLines() is compared with expectedFile() and numbers() with the expected items.
// reselected() comes after the checks of the selection, because it refills the list.
class PhoneCommands : public uitest::MainWindowTest {
protected:
    // Acme holds `acme` (the section's lines after its header); Beta is there to be reselected.
    void start(const Lines& acme) {
        // Acme's section lies between two others, so a command that writes into the wrong section
        // or damages a neighbour shows up in the comparison of the whole file.
        std::string text = "[Structure]\nAuto=True\n";
        // With no lines the header is left out as well: the section is then missing, not just
        // empty, and Add has to create it.
        if (!acme.empty()) {
            text += "[Acme]\n";
            for (const auto& line : acme) text += line + "\n";
        }
        text += "[Beta]\n0=5559999\n";
        settingsFile(text);
        // The file has to be written before this point, because selecting a connection fills the
        // number list from it.
        listConnections({"Beta", "Acme"});
        selectConnection("Acme");
    }
    // Builds the same layout as start(), with Acme in the middle. It does not fit a section that a
    // command has created, since that goes to the end of the file; AddToEmpty spells out that
    // layout itself.
    Lines expectedFile(const Lines& acme) const {
        Lines lines{"[Structure]", "Auto=True"};
        if (!acme.empty()) {
            lines.push_back("[Acme]");
            lines.insert(lines.end(), acme.begin(), acme.end());
        }
        lines.insert(lines.end(), {"[Beta]", "0=5559999"});
        return lines;
    }
    // Another connection, then this one again: the list as the next fill shows it.
    Lines reselected() {
        // Acme is the selected connection already, so the selection has to go elsewhere first for
        // the return to count as a change and fill the list anew.
        selectConnection("Beta");
        selectConnection("Acme");
        return numbers();
    }
    // A row of -1 leaves the list without a current item; the Move and Unsaved cases use it for
    // "nothing selected".
    void selectNumber(int row) { w().lstNumbers->setCurrentRow(row); }
    int selectedNumber() {
        QListWidgetItem* item = w().lstNumbers->currentItem();
        // Qt keeps the current item and the selected items apart, so an item can be current
        // without being selected. Both must hold here; otherwise the result is -1.
        return item && item->isSelected() ? w().lstNumbers->row(item) : -1;
    }
    // An index past the end yields a blank box, so a check of a prompt fails with a readable
    // message instead of reading outside the container. A check for an empty text would hold on
    // the blank box too, so such checks need the count asserted first.
    const Box& box(std::size_t i) {
        static const Box none;
        return i < desk.boxes().size() ? desk.boxes()[i] : none;
    }
};

// ---- Add ------------------------------------------------------------------------------------

struct AddToEmptyCase {
    const char* label;
    Lines acme;  // "Prefix=..." or nothing
    // The list shows prefix, one blank, number. Without a prefix the blank remains, which is why
    // the item then starts with one.
    const char* item;
};

// A case may hold one line at most in `acme`, as the test takes only the first one over into the
// expected file.
class AddToEmpty : public PhoneCommands, public ::testing::WithParamInterface<AddToEmptyCase> {};

TEST_P(AddToEmpty, WritesKeyZeroAndShowsTheDisplayForm) {
    const auto& c = GetParam();
    start(c.acme);
    desk.answerInputBox(QStringLiteral("5550100"));
    // Add asks again after a number it has taken, so the run needs an empty reply to end it: one
    // number makes two input boxes.
    desk.answerInputBox(QString());
    w().mnuPhoneAdd_Click();

    // A missing section is added at the end of the file, after a blank line.
    const Lines expected =
        c.acme.empty()
            ? Lines{"[Structure]", "Auto=True", "[Beta]", "0=5559999", "", "[Acme]", "0=5550100"}
            : expectedFile({c.acme[0], "0=5550100"});
    EXPECT_EQ(iniLines(), expected);
    EXPECT_EQ(numbers(), Lines{c.item});
    // The list above was updated by the command itself; this one is read back from the file. Both
    // must show the same form.
    EXPECT_EQ(reselected(), Lines{c.item});

    ASSERT_EQ(desk.boxes().size(), 2u);
    EXPECT_EQ(box(0).kind, BoxKind::Input);
    EXPECT_EQ(box(0).prompt, QStringLiteral("Enter New Phone Number for 'Acme'"));
    EXPECT_EQ(box(0).title, QStringLiteral("Phone Number Entry"));
    EXPECT_EQ(box(0).defaultText, QString());
    EXPECT_EQ(box(1).prompt,
              QStringLiteral("5550100 has been added.\n\nEnter New Phone Number for 'Acme'"));
    EXPECT_EQ(box(1).defaultText, QString());
}

// With "9," as prefix the comma is part of the stored prefix and the blank comes from the display,
// giving "9, 5550100".
INSTANTIATE_TEST_SUITE_P(Prefixes, AddToEmpty,
                         ::testing::Values(AddToEmptyCase{"NoPrefix", {}, " 5550100"},
                                           AddToEmptyCase{"Prefix", {"Prefix=9,"}, "9, 5550100"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(PhoneCommands, AddRefusesADuplicateAndOffersItAgain) {
    start({"0=5550100"});
    // The replies are used up in the order of the boxes: the input with the duplicate, the message
    // about it, the input with another number, and the empty input that ends the command.
    desk.answerInputBox(QStringLiteral("5550100"));
    desk.answerMsgBox(desktop::vbOK);
    desk.answerInputBox(QStringLiteral("5550199"));
    desk.answerInputBox(QString());
    w().mnuPhoneAdd_Click();

    ASSERT_EQ(desk.boxes().size(), 4u);
    EXPECT_EQ(box(1).kind, BoxKind::Message);
    EXPECT_EQ(box(1).prompt, QStringLiteral("5550100 is already listed"));
    EXPECT_EQ(box(1).buttons, desktop::vbOKOnly);
    // The refused number brings back the plain prompt, without "has been added", and stands in the
    // box as default text so that it can be corrected.
    EXPECT_EQ(box(2).prompt, QStringLiteral("Enter New Phone Number for 'Acme'"));
    EXPECT_EQ(box(2).defaultText, QStringLiteral("5550100"));
    // The new number gets key 1, the next after the existing key 0; the refused duplicate used up
    // no key.
    EXPECT_EQ(iniLines(), expectedFile({"0=5550100", "1=5550199"}));
    EXPECT_EQ(numbers(), (Lines{" 5550100", " 5550199"}));
}

TEST_F(PhoneCommands, AddTakesSeveralNumbersAndThePromptNamesTheLast) {
    start({"Prefix=9"});
    // The last, empty reply ends the command. The fourth box therefore still confirms 333, the
    // number taken just before it.
    for (const char* n : {"111", "222", "333", ""}) desk.answerInputBox(QString::fromLatin1(n));
    w().mnuPhoneAdd_Click();

    ASSERT_EQ(desk.boxes().size(), 4u);
    EXPECT_EQ(box(3).prompt,
              QStringLiteral("333 has been added.\n\nEnter New Phone Number for 'Acme'"));
    // The Prefix line lies in the same section but does not count as a number, so the keys start
    // at 0.
    EXPECT_EQ(iniLines(), expectedFile({"Prefix=9", "0=111", "1=222", "2=333"}));
    const Lines shown{"9 111", "9 222", "9 333"};
    EXPECT_EQ(numbers(), shown);
    EXPECT_EQ(reselected(), shown);
}

// Outer blanks cannot be kept by the settings file, and blanks alone are no number.
TEST_F(PhoneCommands, AddTakesTheNumberWithoutOuterBlanksAndBlanksAloneEndIt) {
    start({});
    desk.answerInputBox(QStringLiteral("  5550100 "));
    // Blanks alone have to end the command as an empty reply does; no further reply is queued.
    desk.answerInputBox(QStringLiteral("   "));
    w().mnuPhoneAdd_Click();
    EXPECT_EQ(numbers(), Lines{" 5550100"});
    // If the list had kept the outer blanks that the file loses, this list and the one before it
    // would differ.
    EXPECT_EQ(reselected(), Lines{" 5550100"});
    // The first 24 characters are the confirmation with its line break, so the number is shown to
    // be reported in its trimmed form.
    EXPECT_EQ(box(1).prompt.left(24), QStringLiteral("5550100 has been added.\n"));
}

TEST_F(PhoneCommands, AddWithoutASelectedConnectionDoesNothing) {
    settingsFile("[Structure]\nAuto=True\n");
    // The connection is listed but not selected, which is the state under test; Add must return
    // before it asks anything.
    listConnections({"Acme"});
    w().mnuPhoneAdd_Click();
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_EQ(iniLines(), (Lines{"[Structure]", "Auto=True"}));
}

// A typed number must not be able to end its line in the settings file and start a key or a
// section of its own.
TEST_F(PhoneCommands, AddRefusesLineBreaksAndOffersTheNumberWithoutThem) {
    start({"0=111"});
    // Written as typed, this would put a header line [Evil] and a line Prefix=1 into the file. It
    // holds both a bare \n and a \r\n, so both kinds must be caught.
    desk.answerInputBox(QStringLiteral("555\n[Evil]\r\nPrefix=1"));
    desk.answerMsgBox(desktop::vbOK);
    desk.answerInputBox(QString());
    w().mnuPhoneAdd_Click();

    ASSERT_EQ(desk.boxes().size(), 3u);
    EXPECT_EQ(box(1).buttons, desktop::vbOKExclamation);
    EXPECT_TRUE(box(1).prompt.contains(QStringLiteral("line breaks")));
    // The pieces "555", "[Evil]" and "Prefix=1" are joined with nothing between them. On one line
    // the brackets and the equals sign are ordinary characters, so they may stay.
    EXPECT_EQ(box(2).defaultText, QStringLiteral("555[Evil]Prefix=1"));
    EXPECT_EQ(iniLines(), expectedFile({"0=111"}));
    EXPECT_EQ(numbers(), Lines{" 111"});
}

// ---- Edit -----------------------------------------------------------------------------------

struct EditCase {
    const char* label;
    Lines acme;
    // The row in the list, counted from 0. In these cases it equals the number's key, since the
    // keys run from 0 without a gap.
    int row;
    const char* offered;  // the default text of the input box
    const char* answer;
    Lines file;  // Acme's lines afterwards
    Lines shown;
};

class Edit : public PhoneCommands, public ::testing::WithParamInterface<EditCase> {};

TEST_P(Edit, OffersTheStoredNumberAndWritesTheAnswerUnderItsKey) {
    const auto& c = GetParam();
    start(c.acme);
    selectNumber(c.row);
    desk.answerInputBox(QString::fromLatin1(c.answer));
    w().mnuPhoneEdit_Click();

    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(box(0).prompt, QStringLiteral("Enter New Phone Number"));
    EXPECT_EQ(box(0).title, QStringLiteral("Edit Phone Number"));
    // The box offers the number alone: the item reads "9, 222" but "222" is offered. With the
    // prefix left in, the answer would be stored with it and shown with it twice.
    EXPECT_EQ(box(0).defaultText, QString::fromLatin1(c.offered));
    EXPECT_EQ(iniLines(), expectedFile(c.file));
    EXPECT_EQ(numbers(), c.shown);
    // The search finds nothing in "" and "   ", the two replies that change nothing, so the
    // selection is checked just where a number was written.
    if (std::string(c.answer).find_first_not_of(' ') != std::string::npos) {
        EXPECT_EQ(selectedNumber(), c.row);
    }
    EXPECT_EQ(reselected(), c.shown);
}

// WithoutPrefix answers 0123 and expects the leading zero back, so the number must be handled as
// text. In PrefixWithAnInnerBlank the item reads "9 , 111"; cutting it at the first blank would
// offer ", 111" and not "111".
INSTANTIATE_TEST_SUITE_P(
    Cases, Edit,
    ::testing::Values(
        EditCase{"WithPrefix",
                 {"Prefix=9,", "0=111", "1=222"},
                 1,
                 "222",
                 "333",
                 {"Prefix=9,", "0=111", "1=333"},
                 {"9, 111", "9, 333"}},
        EditCase{"WithoutPrefix",
                 {"0=111", "1=222"},
                 0,
                 "111",
                 "0123",
                 {"0=0123", "1=222"},
                 {" 0123", " 222"}},
        EditCase{"PrefixWithAnInnerBlank",
                 {"Prefix=9 ,", "0=111"},
                 0,
                 "111",
                 "444",
                 {"Prefix=9 ,", "0=444"},
                 {"9 , 444"}},
        EditCase{
            "Cancelled", {"0=111", "1=222"}, 1, "222", "", {"0=111", "1=222"}, {" 111", " 222"}},
        EditCase{"BlanksAlone",
                 {"0=111", "1=222"},
                 0,
                 "111",
                 "   ",
                 {"0=111", "1=222"},
                 {" 111", " 222"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PhoneCommands, EditRefusesLineBreaks) {
    start({"0=111", "1=222"});
    selectNumber(0);
    desk.answerInputBox(QStringLiteral("1\r\n[Evil]"));
    // One message reply and no second input is queued: the test expects the refusal to end the
    // command, where Add would offer the number again.
    desk.answerMsgBox(desktop::vbOK);
    w().mnuPhoneEdit_Click();
    EXPECT_EQ(box(1).buttons, desktop::vbOKExclamation);
    EXPECT_EQ(iniLines(), expectedFile({"0=111", "1=222"}));
    EXPECT_EQ(numbers(), (Lines{" 111", " 222"}));
}

// ---- Remove ---------------------------------------------------------------------------------

struct RemoveCase {
    const char* label;
    Lines acme;
    int row;
    // The whole prompt. The item is quoted as the list shows it, so without a prefix the leading
    // blank appears inside the quotes.
    const char* question;
    int answer;
    // Acme's lines afterwards. A removal keeps the number of keys: the last one stays in the file
    // with an empty value.
    Lines file;
    Lines shown;
};

class Remove : public PhoneCommands, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(Remove, AsksWithTheItemAsShownAndMovesTheLaterKeysDown) {
    const auto& c = GetParam();
    start(c.acme);
    selectNumber(c.row);
    desk.answerMsgBox(c.answer);
    w().mnuPhoneRemove_Click();

    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(box(0).prompt.toStdString(), c.question);
    EXPECT_EQ(box(0).buttons, desktop::vbYesNoQuestion);
    EXPECT_EQ(iniLines(), expectedFile(c.file));
    EXPECT_EQ(numbers(), c.shown);

    if (c.answer == desktop::vbYes) {
        // Only the item goes: no neighbour inherits the selection, so the menu's commands are
        // off and a second Remove has nothing to act on.
        EXPECT_EQ(selectedNumber(), -1);
        EXPECT_EQ(w().lstNumbers->currentItem(), nullptr);
        // This handler sets the items' enabled state from the selection, so it has to run before
        // isEnabled() says anything about the present state.
        w().mnuPhone_Open();
        EXPECT_FALSE(w().mnuPhoneRemove->isEnabled());
        // A direct call gets past the disabled menu item, so the handler must notice by itself
        // that nothing is selected. The box count stays at 1 because it may not even ask.
        w().mnuPhoneRemove_Click();
        EXPECT_EQ(desk.boxes().size(), 1u);
        EXPECT_EQ(iniLines(), expectedFile(c.file));
    } else {
        EXPECT_EQ(selectedNumber(), c.row);
    }
    // The emptied last key must not come back as an item when the list is filled from the file.
    EXPECT_EQ(reselected(), c.shown);
}

// In FirstOfThree 222 moves from key 1 to 0 and 333 from 2 to 1, then key 2 is emptied; the list
// shows two numbers. LastOfThree has nothing to move and just empties its key. OnlyOne leaves "0="
// and an empty list.
INSTANTIATE_TEST_SUITE_P(
    Cases, Remove,
    ::testing::Values(RemoveCase{"FirstOfThree",
                                 {"0=111", "1=222", "2=333"},
                                 0,
                                 "Are you sure you want to remove ' 111' from Acme",
                                 desktop::vbYes,
                                 {"0=222", "1=333", "2="},
                                 {" 222", " 333"}},
                      RemoveCase{"LastOfThree",
                                 {"0=111", "1=222", "2=333"},
                                 2,
                                 "Are you sure you want to remove ' 333' from Acme",
                                 desktop::vbYes,
                                 {"0=111", "1=222", "2="},
                                 {" 111", " 222"}},
                      RemoveCase{"MiddleWithPrefix",
                                 {"Prefix=9,", "0=111", "1=222", "2=333"},
                                 1,
                                 "Are you sure you want to remove '9, 222' from Acme",
                                 desktop::vbYes,
                                 {"Prefix=9,", "0=111", "1=333", "2="},
                                 {"9, 111", "9, 333"}},
                      RemoveCase{"OnlyOne",
                                 {"0=111"},
                                 0,
                                 "Are you sure you want to remove ' 111' from Acme",
                                 desktop::vbYes,
                                 {"0="},
                                 {}},
                      RemoveCase{"AnsweredNo",
                                 {"0=111", "1=222"},
                                 0,
                                 "Are you sure you want to remove ' 111' from Acme",
                                 desktop::vbNo,
                                 {"0=111", "1=222"},
                                 {" 111", " 222"}}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PhoneCommands, RemoveTwiceThenAddReusesTheFreedKeys) {
    start({"0=111", "1=222", "2=333"});
    for (int i = 0; i < 2; ++i) {
        // A removal leaves no number selected, so the row must be chosen again in the second
        // round.
        selectNumber(0);
        desk.answerMsgBox(desktop::vbYes);
        w().mnuPhoneRemove_Click();
    }
    desk.answerInputBox(QStringLiteral("444"));
    desk.answerInputBox(QString());
    w().mnuPhoneAdd_Click();
    // The first removal leaves 222, 333 and an empty key 2, the second 333 and empty keys 1 and 2.
    // Add fills the first empty key, 1, and does not append a key 3; key 2 stays empty.
    EXPECT_EQ(iniLines(), expectedFile({"0=333", "1=444", "2="}));
    EXPECT_EQ(reselected(), (Lines{" 333", " 444"}));
}

// ---- Move Up and Move Down ------------------------------------------------------------------

struct MoveCase {
    const char* label;
    bool up;
    // The row selected before the command; -1 selects nothing.
    int row;
    Lines file;
    Lines shown;
    // The row selected afterwards. The selection goes with the number that moved, so repeating the
    // command carries the same number further.
    int selected;
};

class Move : public PhoneCommands, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(Move, ExchangesTheNeighboursInListAndFile) {
    const auto& c = GetParam();
    start({"Prefix=9", "0=111", "1=222", "2=333"});
    selectNumber(c.row);
    if (c.up)
        w().mnuPhoneUp_Click();
    else
        w().mnuPhoneDown_Click();

    // Moving asks for no confirmation, and at either end of the list or without a selection it
    // does nothing and shows no message.
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_EQ(iniLines(), expectedFile(c.file));
    EXPECT_EQ(numbers(), c.shown);
    // Checked ahead of reselected(), which fills the list anew and would hide where the command
    // left the selection.
    EXPECT_EQ(selectedNumber(), c.selected);
    EXPECT_EQ(reselected(), c.shown);
}

// Must agree with the section that the Move test writes, because the cases that do nothing expect
// that very content back.
const Lines kUnmoved{"Prefix=9", "0=111", "1=222", "2=333"};
const Lines kUnmovedShown{"9 111", "9 222", "9 333"};
// The keys keep their places and the values change over: in UpFromTheLast 333 goes from key 2 to
// key 1 and 222 the other way, and the selection follows from row 2 to row 1. The Prefix line is
// not part of the exchange, so the second number stops at key 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, Move,
    ::testing::Values(
        MoveCase{"UpFromTheLast",
                 true,
                 2,
                 {"Prefix=9", "0=111", "1=333", "2=222"},
                 {"9 111", "9 333", "9 222"},
                 1},
        MoveCase{"UpFromTheSecond",
                 true,
                 1,
                 {"Prefix=9", "0=222", "1=111", "2=333"},
                 {"9 222", "9 111", "9 333"},
                 0},
        MoveCase{"UpOnTheFirstDoesNothing", true, 0, kUnmoved, kUnmovedShown, 0},
        MoveCase{"DownFromTheFirst",
                 false,
                 0,
                 {"Prefix=9", "0=222", "1=111", "2=333"},
                 {"9 222", "9 111", "9 333"},
                 1},
        MoveCase{"DownOnTheLastDoesNothing", false, 2, kUnmoved, kUnmovedShown, 2},
        MoveCase{"UpWithoutSelectionDoesNothing", true, -1, kUnmoved, kUnmovedShown, -1},
        MoveCase{"DownWithoutSelectionDoesNothing", false, -1, kUnmoved, kUnmovedShown, -1}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(PhoneCommands, CommandsWithoutASelectedNumberDoNothing) {
    start({"0=111"});
    // The handlers are called directly, whatever the state of the menu items, so they have to cope
    // with a missing selection themselves.
    w().mnuPhoneEdit_Click();
    w().mnuPhoneRemove_Click();
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_EQ(iniLines(), expectedFile({"0=111"}));
}

// ---- The menu -------------------------------------------------------------------------------

TEST_F(PhoneCommands, OpeningTheMenuEnablesTheItemsFromTheSelection) {
    start({"0=111", "1=222"});
    QAction* const selectionItems[] = {w().mnuPhoneEdit, w().mnuPhoneRemove, w().mnuPhoneUp,
                                       w().mnuPhoneDown};
    // Switched off beforehand so that a menu that enabled Add along with the others would be
    // noticed.
    w().mnuPhoneAdd->setEnabled(false);  // Add is not the menu's to change
    // QMenu sends this signal just before it appears. Sending it by hand tests the connection to
    // the handler too, without a popup that would have to be closed.
    emit w().mnuPhone->aboutToShow();
    for (QAction* a : selectionItems) EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(w().mnuPhoneAdd->isEnabled());

    selectNumber(1);
    emit w().mnuPhone->aboutToShow();
    for (QAction* a : selectionItems) EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    EXPECT_FALSE(w().mnuPhoneAdd->isEnabled());
}

// The shortcuts follow the state the menu was last opened in, not the selection of now.
TEST_F(PhoneCommands, ShortcutsActOnlyWhileTheirItemsAreEnabled) {
    start({"0=111", "1=222", "2=333"});
    w().show();
    w().activateWindow();
    // Qt delivers shortcuts to the active window, so without this wait the key presses below could
    // be lost and the test would say nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w()));
    w().mnuPhone_Open();  // nothing selected: disabled
    // The selection changes after the menu was opened, so the items are still disabled although a
    // number is selected now.
    selectNumber(1);
    QTest::keyClick(&w(), Qt::Key_U, Qt::ControlModifier);
    QTest::keyClick(&w(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (Lines{" 111", " 222", " 333"}));

    // Opening the menu again, now with row 1 selected, enables the items, and the same keys take
    // effect.
    w().mnuPhone_Open();
    QTest::keyClick(&w(), Qt::Key_U, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (Lines{" 222", " 111", " 333"}));
    // The menu is not opened in between: the items are still enabled, and the selection went with
    // 222 to row 0, so Down brings it back to row 1.
    QTest::keyClick(&w(), Qt::Key_D, Qt::ControlModifier);
    EXPECT_EQ(numbers(), (Lines{" 111", " 222", " 333"}));
    EXPECT_EQ(iniLines(), expectedFile({"0=111", "1=222", "2=333"}));
    EXPECT_EQ(selectedNumber(), 1);
}

// ---- A write that fails ---------------------------------------------------------------------

// A change the settings file did not take is never confirmed: the user learns that it could
// not be saved and where, and the list still shows what the file holds.
struct UnsavedCase {
    const char* label;
    // A plain function pointer and not std::function, because the test compares it with
    // removeNumber. Lambdas that capture nothing convert to it.
    void (*command)(ui::FrmMain&);
    int row;            // the number selected first
    // Null for the commands that show no input box; no reply is queued then.
    const char* typed;  // the answer of the input box, if one comes
    bool readOnlyFile;  // else a full disk on the write
    // Add and Edit name the number as typed, without its prefix, while Remove names the item as
    // the list shows it.
    const char* what;   // the start of the message
};

// Has a name, unlike the other commands, so that the test can recognise it and queue the Yes for
// its question.
void removeNumber(ui::FrmMain& w) { w.mnuPhoneRemove_Click(); }

class Unsaved : public PhoneCommands, public ::testing::WithParamInterface<UnsavedCase> {};

TEST_P(Unsaved, IsReportedWithTheFileAndTheListKeepsWhatTheFileHolds) {
    const auto& c = GetParam();
    const Lines acme{"Prefix=9", "0=111", "1=222", "2=333"};
    start(acme);
    selectNumber(c.row);
    // Kept from before the command, to be compared with the list right after the failure.
    const Lines shown = numbers();
    // The command ends with the failure: no further input box, not even Add's.
    if (c.typed) desk.answerInputBox(QString::fromLatin1(c.typed));
    // Remove asks first, so its Yes has to be queued ahead of the OK for the failure message.
    if (c.command == removeNumber) desk.answerMsgBox(desktop::vbYes);
    desk.answerMsgBox(desktop::vbOK);
    // The failure is prepared last, once start() has written the file; any earlier and it would
    // hit the setup and not the command.
    if (c.readOnlyFile)
        ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);
    else
        kernel::faults::failNextWrite(kernel::faults::WriteStep::Write);
    c.command(w());
    // Takes back a fault that the command may not have used up, so that it cannot strike in a
    // later write.
    kernel::faults::clear();

    EXPECT_EQ(iniLines(), expectedFile(acme));
    // Checked before the reselection: a list that was changed ahead of the write and not put back
    // would show here, while the next fill would hide it.
    EXPECT_EQ(numbers(), shown);
    EXPECT_EQ(reselected(), shown);
    ASSERT_FALSE(desk.boxes().empty());
    // The failure message is the last box, behind the input box or the question that some commands
    // show first. back() needs at least one box, hence the ASSERT.
    const Box& last = desk.boxes().back();
    EXPECT_EQ(last.kind, BoxKind::Message);
    EXPECT_EQ(last.buttons, desktop::vbOKExclamation);
    // For Remove this reads "The removal of 9 111 could not be saved: ..." followed by the path of
    // the file, a full stop and an empty line. The reason comes after that and is checked by a
    // fragment only.
    const QString expected = QString::fromLatin1(c.what) +
                             QStringLiteral(
                                 " could not be saved: Telvane could not write its "
                                 "settings file ") +
                             QString::fromStdString(ini()) + QStringLiteral(".\n\n");
    EXPECT_TRUE(last.prompt.startsWith(expected)) << last.prompt.toStdString();
    EXPECT_TRUE(last.prompt.contains(c.readOnlyFile ? QStringLiteral("read-only")
                                                    : QStringLiteral("disk is full")))
        << last.prompt.toStdString();
    // Goes through the boxes one by one, because a confirmation shown before the failure message
    // would be as wrong as one in it.
    for (const Box& b : desk.boxes())
        EXPECT_FALSE(b.prompt.contains(QStringLiteral("has been added"))) << b.prompt.toStdString();
}

// Both kinds of failure are run for Add; the other commands get one each. Add selects no number,
// as it needs none.
INSTANTIATE_TEST_SUITE_P(
    Commands, Unsaved,
    ::testing::Values(
        UnsavedCase{"Add", [](ui::FrmMain& w) { w.mnuPhoneAdd_Click(); }, -1, "444", true, "444"},
        UnsavedCase{"AddOnAFullDisk", [](ui::FrmMain& w) { w.mnuPhoneAdd_Click(); }, -1, "444",
                    false, "444"},
        UnsavedCase{"Edit", [](ui::FrmMain& w) { w.mnuPhoneEdit_Click(); }, 1, "999", true, "999"},
        UnsavedCase{"Remove", removeNumber, 0, nullptr, false, "The removal of 9 111"},
        UnsavedCase{"MoveUp", [](ui::FrmMain& w) { w.mnuPhoneUp_Click(); }, 2, nullptr, true,
                    "The new order of the numbers"}),
    [](const auto& info) { return std::string(info.param.label); });

}  // namespace
