// SPDX-License-Identifier: GPL-3.0-or-later
// The connection commands. The system's new-entry and edit dialogs are the one answer these
// tests must choose, so they run on a scripted RAS table; everything else is real.
#include <QLabel>

#include "platform/desktop/Desktop.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"

namespace uitest {
namespace {

using desktop::vbNo;
using desktop::vbYes;

class ConnectionCommands : public MainWindowTest {
protected:
    // Binds the scripted table for the length of the test. The table is declared before scope_, so
    // it is already built here and is destroyed after it.
    ConnectionCommands() : scope_(table) {}

    // The order of the names is the order of the phonebook, which differs from the window's sorted
    // list. For {"Work", "Home"}, Work is entry 0 and Home entry 1, while Home stands in row 0.
    // Each item keeps its entry's index in Qt::UserRole.
    void entries(const std::vector<std::string>& names) {
        for (const auto& n : names) table.addEntry(n);
    }

    testing_support::ScriptedRasApi table;

private:
    testing_support::ScopedRasApi scope_;
};

TEST_F(ConnectionCommands, AddCancelledChangesNothing) {
    entries({"Work", "Home"});
    settingsFile("[Structure]\nAuto=True\nDefault=Work\n");
    ui::FrmMain& w = start();
    // Read after start(), so that only what the command itself writes could make a difference.
    const std::string before = settingsText();
    // No onCreateEntry is set here, so the system's dialog is opened but no entry comes of it.
    w.mnuConnAdd->trigger();
    EXPECT_EQ(table.countOf("RasCreatePhonebookEntryA"), 1u);
    EXPECT_EQ(texts(w.lstConnections), (QStringList{"Home", "Work"}));
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Work"));
    EXPECT_EQ(settingsText(), before);
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_TRUE(desk.modalForms().isEmpty());
}

TEST_F(ConnectionCommands, YesToTheEmptyPhonebookOfferAddsTheEntryAndAsksItsNameAndPassword) {
    // Stands in for the user completing the system's dialog: the entry is added to the phonebook
    // and 0 reports success.
    table.onCreateEntry = [](testing_support::ScriptedRasApi& t) {
        t.addEntry("New ISP");
        return DWORD{0};
    };
    // The offer and the dialog after it both appear inside start(), so the answer and the handler
    // must be in place before it is called.
    desk.answerMsgBox(vbYes);
    // These three start with values the checks below would reject, so the test cannot pass if the
    // handler never ran.
    QString selectedDuringDialog;
    int itemDataDuringDialog = -1;
    bool mainWindowVisible = true;
    desk.onModal([&](QWidget* form) {
        EXPECT_EQ(form->objectName(), QStringLiteral("frmAbout"));
        EXPECT_EQ(form->windowTitle(), QStringLiteral("Username/Password"));
        // start() has not returned yet at this point, so the window is reached through
        // ui::frmMain().
        ui::FrmMain& w = ui::frmMain();
        selectedDuringDialog = selectedText(w.lstConnections);
        // first() must not be called on an empty list. With nothing selected the value stays -1
        // and the check after start() reports it.
        if (auto items = w.lstConnections->selectedItems(); !items.isEmpty())
            itemDataDuringDialog = items.first()->data(Qt::UserRole).toInt();
        mainWindowVisible = w.isVisible();
        // Closed without OK: nothing is stored.
    });
    ui::FrmMain& w = start();

    EXPECT_TRUE(loaded);
    EXPECT_EQ(table.countOf("RasCreatePhonebookEntryA"), 1u);
    EXPECT_EQ(desk.modalForms(), QStringList{"frmAbout"});
    EXPECT_EQ(selectedDuringDialog, QStringLiteral("New ISP"));
    EXPECT_EQ(itemDataDuringDialog, 0);
    EXPECT_FALSE(mainWindowVisible) << "start-up's dialogs come before the window";
    EXPECT_EQ(texts(w.lstConnections), QStringList{"New ISP"});
    EXPECT_EQ(w.lstConnections->item(0)->data(Qt::UserRole).toInt(), 0);
    // The offer is the one box; leaving the dialog without OK raises no other.
    EXPECT_EQ(desk.boxes().size(), 1u);
}

TEST_F(ConnectionCommands, NewEntryListedElsewhereThanTheEndIsFoundByName) {
    entries({"Beta", "Delta"});
    settingsFile("[Structure]\nAuto=True\nDefault=Delta\n");
    table.onCreateEntry = [](testing_support::ScriptedRasApi& t) {
        testing_support::FakeEntry e;
        e.name = "Alpha";
        // Put at the front, the new entry moves Beta from index 0 to 1 and Delta from 1 to 2. Code
        // that took the last entry for the new one would select Delta.
        t.phonebook.insert(t.phonebook.begin(), e);
        return DWORD{0};
    };
    ui::FrmMain& w = start();
    // Lets the name and password dialog that follows an added entry close without OK.
    desk.onModal([](QWidget*) {});
    w.mnuConnAdd->trigger();

    EXPECT_EQ(texts(w.lstConnections), (QStringList{"Alpha", "Beta", "Delta"}));
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Alpha"));
    // Every item names its entry in the refreshed collection.
    for (int row = 0; row < 3; ++row) {
        // An index left over from before the refresh would show up here: Beta still holding 0
        // would lead to Alpha.
        const int index = w.lstConnections->item(row)->data(Qt::UserRole).toInt();
        EXPECT_EQ(QString::fromStdString(w.objRASEng->PhoneEntries(index)->EntryName()),
                  w.lstConnections->item(row)->text());
    }
    // Delta is the default, and the selection has moved to the new Alpha, so the mark must go.
    EXPECT_FALSE(w.mnuConnDefault->isChecked());
}

TEST_F(ConnectionCommands, AddAtTheEndKeepsTheOtherItemsAndShowsStoredNumbers) {
    entries({"Work"});
    // The section for Another is there before the entry is. Once the entry is added and selected,
    // its prefix and number are joined with a space into "9 12345".
    settingsFile("[Structure]\nAuto=True\n[Another]\nPrefix=9\n0=12345\n");
    table.onCreateEntry = [](testing_support::ScriptedRasApi& t) {
        t.addEntry("Another");
        return DWORD{0};
    };
    ui::FrmMain& w = start();
    desk.onModal([](QWidget*) {});
    w.mnuConnAdd->trigger();
    EXPECT_EQ(texts(w.lstConnections), (QStringList{"Another", "Work"}));
    // Another was added last and has index 1, yet it sorts into row 0. Work moves down a row but
    // keeps index 0.
    EXPECT_EQ(w.lstConnections->item(0)->data(Qt::UserRole).toInt(), 1);
    EXPECT_EQ(w.lstConnections->item(1)->data(Qt::UserRole).toInt(), 0);
    EXPECT_EQ(texts(w.lstNumbers), QStringList{"9 12345"});
}

TEST_F(ConnectionCommands, AddWhoseDialogFailsShowsTheErrorAndGoesOn) {
    entries({"Work"});
    // Makes the call return this code, which must then turn up in the title of the error box.
    table.fail("RasCreatePhonebookEntryA", 621);
    ui::FrmMain& w = start();
    desk.answerMsgBox(desktop::vbOK);
    w.mnuConnAdd->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, QStringLiteral("Error: 621"));
    EXPECT_EQ(desk.boxes()[0].buttons, 16);
    EXPECT_EQ(texts(w.lstConnections), QStringList{"Work"});
    // A lower bound, so the test does not depend on exactly how many reads a refresh takes.
    EXPECT_EQ(table.countOf("RasEnumEntriesA") >= 3u, true) << "the count was read again";
}

TEST_F(ConnectionCommands, SetAsDefaultOnTheDefaultAsksNothing) {
    entries({"Work"});
    settingsFile("[Structure]\nAuto=True\nDefault=Work\n");
    ui::FrmMain& w = start();
    ASSERT_TRUE(w.mnuConnDefault->isChecked());
    const std::string before = settingsText();
    // No answer is scripted, because the entry is already the default and there is nothing to
    // confirm.
    w.mnuConnDefault->trigger();
    EXPECT_TRUE(desk.boxes().empty());
    EXPECT_TRUE(w.mnuConnDefault->isChecked());
    EXPECT_EQ(settingsText(), before);
}

TEST_F(ConnectionCommands, SetAsDefaultAnsweredNoKeepsFileAndMark) {
    entries({"Work", "Home"});
    settingsFile("[Structure]\nAuto=True\nDefault=Work\n");
    ui::FrmMain& w = start();
    // The list is sorted, so row 0 is Home although Work comes first in the phonebook.
    w.lstConnections->setCurrentRow(0);  // Home
    ASSERT_FALSE(w.mnuConnDefault->isChecked());
    desk.answerMsgBox(vbNo);
    w.mnuConnDefault->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt,
              QStringLiteral("Are you sure you want to change your default connection to 'Home'?"));
    EXPECT_EQ(desk.boxes()[0].buttons, 36);
    EXPECT_EQ(desk.boxes()[0].shownTitle, QStringLiteral("Telvane - Linkwright"));
    // Choosing the menu item must not leave it checked when the answer was No: the mark follows
    // the stored default.
    EXPECT_FALSE(w.mnuConnDefault->isChecked());
    EXPECT_EQ(settingsText(), "[Structure]\nAuto=True\nDefault=Work\n");
}

TEST_F(ConnectionCommands, SetAsDefaultWithAnApostropheShowsAndStoresTheNameUnchanged) {
    // The prompt puts the name between apostrophes, so a name containing one shows whether it is
    // cut short, doubled or escaped on its way to the box or the file.
    entries({"Work", "O'Brien Net"});
    settingsFile("[Structure]\nAuto=True\nDefault=Work\n");
    ui::FrmMain& w = start();
    w.lstConnections->setCurrentRow(0);  // O'Brien Net
    desk.answerMsgBox(vbYes);
    w.mnuConnDefault->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt,
              QStringLiteral(
                  "Are you sure you want to change your default connection to 'O'Brien Net'?"));
    EXPECT_EQ(ui::strResult, desk.boxes()[0].prompt);
    EXPECT_TRUE(w.mnuConnDefault->isChecked());
    EXPECT_EQ(settingsText(), "[Structure]\nAuto=True\nDefault=O'Brien Net\n");
    // The next selection of it still shows it as the default.
    w.lstConnections->setCurrentRow(1);
    EXPECT_FALSE(w.mnuConnDefault->isChecked());
    // The selection went to Work in between because setting the current row to the row it already
    // has raises no change, and the mark would not be worked out again.
    w.lstConnections->setCurrentRow(0);
    EXPECT_TRUE(w.mnuConnDefault->isChecked());
}

TEST_F(ConnectionCommands, CloseOnConnectionTwiceWritesFalseThenTrue) {
    entries({"Work"});
    ui::FrmMain& w = start();
    // No settings file was written here, so this is the state the window takes by itself. Checked
    // corresponds to Auto=True, and each trigger writes the new state at once.
    ASSERT_TRUE(w.mnuOptClose->isChecked());
    w.mnuOptClose->trigger();
    EXPECT_FALSE(w.mnuOptClose->isChecked());
    EXPECT_EQ(settingsText(), "[Structure]\nAuto=False\n");
    w.mnuOptClose->trigger();
    EXPECT_TRUE(w.mnuOptClose->isChecked());
    EXPECT_EQ(settingsText(), "[Structure]\nAuto=True\n");
    EXPECT_TRUE(desk.boxes().empty());
}

TEST_F(ConnectionCommands, EditWithAnEmptyListShowsAnErrorAndNothingElse) {
    // With no entries the window offers to add one during start(). Declining leaves the list
    // empty, and the offer is box 0, so the error is looked for in box 1.
    desk.answerMsgBox(vbNo);  // the start-up offer
    ui::FrmMain& w = start();
    desk.answerMsgBox(desktop::vbOK);
    w.mnuConnEdit->trigger();
    ASSERT_EQ(desk.boxes().size(), 2u);
    EXPECT_EQ(desk.boxes()[1].prompt, QStringLiteral("Invalid property array index"));
    EXPECT_EQ(desk.boxes()[1].title, QStringLiteral("Error: 381"));
    EXPECT_EQ(desk.boxes()[1].buttons, 16);
    // The error comes before any call to the system's edit dialog.
    EXPECT_EQ(table.countOf("RasEditPhonebookEntryA"), 0u);
    EXPECT_EQ(w.lstConnections->count(), 0);
}

TEST_F(ConnectionCommands, EditOpensTheDialogOfTheItemsEntryNotOfItsPosition) {
    // Zeta is entry 0 but stands in row 1 of the sorted list. Using the row as the index would
    // open the dialog for Alpha.
    entries({"Zeta", "Alpha"});
    std::string edited;
    // Only notes which entry was asked for. The string is captured by reference and read once the
    // trigger has returned.
    table.onEditEntry = [&](testing_support::ScriptedRasApi&, const std::string& name) {
        edited = name;
        return DWORD{0};
    };
    ui::FrmMain& w = start();
    w.lstConnections->setCurrentRow(1);  // Zeta, entry 0
    w.mnuConnEdit->trigger();
    EXPECT_EQ(edited, "Zeta");
    EXPECT_TRUE(desk.boxes().empty());
}

TEST_F(ConnectionCommands, EditThatFailsShowsTheRasError) {
    entries({"Work"});
    table.onEditEntry = [](testing_support::ScriptedRasApi&, const std::string&) {
        return DWORD{623};
    };
    ui::FrmMain& w = start();
    desk.answerMsgBox(desktop::vbOK);
    w.mnuConnEdit->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].title, QStringLiteral("Error: 623"));
    // The error is reset after being shown, so a later command does not find it still standing.
    EXPECT_EQ(w.objRASEng->RASError()->ErrorNumber(), 0) << "shown and cleared";
}

}  // namespace
}  // namespace uitest
