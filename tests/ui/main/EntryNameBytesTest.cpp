// SPDX-License-Identifier: GPL-3.0-or-later
// Entry names that are bytes rather than UTF-8 text, on the real RAS stand-in and service: a
// Latin-1 "Café Net" beside the UTF-8 name that its replacement character would make of it.
// Each is listed readably, and start-up, dialling, Name and Password, the phone-number
// commands, Prefix and Set as Default all reach the entry and the Telvane.ini section that
// the item names.
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "platform/win32/RasLayouts.h"
#include "ras/RasApi.h"
#include "settings/Settings.h"
#include "tests/support/ActiveConnections.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/EntryName.h"
#include "ui/common/ListBox.h"

namespace uitest {
namespace {

// The hex escape ends at the space; a following letter from A to F would be read as part of it. In
// UTF-8 the byte E9 opens a sequence of three bytes, which a space cannot continue, so decoding
// gives U+FFFD, and that is written back as EF BF BD.
const std::string kLatin1 = "Caf\xE9 Net";
// What the Latin-1 name becomes when read as UTF-8 and written back.
const std::string kLookalike = "Caf\xEF\xBF\xBD Net";

class EntryNameBytes : public MainWindowTest {
protected:
    // The two entries have different numbers, and the files hold their names as raw bytes, so
    // reaching the wrong entry or section shows in the result.
    void SetUp() override {
        root.write("rasphone.pbk",
                   "[" + kLatin1 + "]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n\n[" +
                       kLookalike + "]\nPhoneNumber=5550199\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Timing]\nStage=20\n");
        // Only the Latin-1 section has a prefix, and only that name is the default. Either one
        // appearing on the other entry means the two names were mixed up.
        settingsFile("[Structure]\nAuto=False\nDefault=" + kLatin1 + "\n[" + kLatin1 +
                     "]\nPrefix=9,\n0=5550101\n[" + kLookalike + "]\n0=5550199\n");
    }
    // Dialling leaves its call up at the end of a test, so whatever is still connected is hung up
    // here, while the fixture's base is still alive.
    ~EntryNameBytes() override {
        for (const auto& c : testing_support::activeConnections()) rasApi().RasHangUpA(c.handle);
    }

    // Compares the bytes of the entry name behind the item. The shown text would not do, since it
    // is a readable form of the name. Gives nullptr when no item has that name.
    QListWidgetItem* itemOf(const std::string& name) {
        for (int row = 0; row < w().lstConnections->count(); ++row)
            if (ui::entryName(w().lstConnections->item(row)) == name)
                return w().lstConnections->item(row);
        return nullptr;
    }
    // A failing ASSERT leaves only this helper, so the calling test goes on with its earlier
    // selection.
    void select(const std::string& name) {
        QListWidgetItem* item = itemOf(name);
        ASSERT_NE(item, nullptr);
        w().lstConnections->setCurrentItem(item);
    }
    // Reads the file itself, so the tests see what was stored and not what the window remembers. A
    // key that is not there reads as empty.
    std::string setting(const std::string& section, const std::string& key) const {
        return ReadIniValue(ini(), section, key);
    }
};

TEST_F(EntryNameBytes, StartUpListsBothReadablyAndSelectsTheDefaultByItsBytes) {
    start();
    ASSERT_TRUE(loaded);
    QStringList shown = texts(w().lstConnections);
    // Sorted here so that the list's own order does not matter. The backslash has a lower code
    // than U+FFFD, so the escaped name comes first.
    shown.sort();
    EXPECT_EQ(shown,
              (QStringList{QStringLiteral("Caf\\xE9 Net"), QStringLiteral("Caf\uFFFD Net")}));
    ASSERT_NE(itemOf(kLatin1), nullptr);
    ASSERT_NE(itemOf(kLookalike), nullptr);
    EXPECT_EQ(ui::selectedItem(w().lstConnections), itemOf(kLatin1));
    // The byte is shown as four plain characters: a backslash, x, E and 9.
    EXPECT_EQ(itemOf(kLatin1)->text(), QStringLiteral("Caf\\xE9 Net"));
    EXPECT_EQ(numbers(), std::vector<std::string>{"9, 5550101"});
    EXPECT_TRUE(w().mnuConnDefault->isChecked());

    select(kLookalike);
    // Prefix and number are joined with a space, so an entry without a prefix shows its number
    // with a space in front.
    EXPECT_EQ(numbers(), std::vector<std::string>{" 5550199"});
    EXPECT_FALSE(w().mnuConnDefault->isChecked());
}

TEST_F(EntryNameBytes, DialAndTheCredentialsItAsksForReachTheEntryOfTheItem) {
    start();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(ui::selectedEntryName(w().lstConnections), kLatin1);
    // The entry has no stored user name yet, so dialling asks for one, and the answer must be
    // ready before the click.
    answerCredentials(QStringLiteral("walker"), QStringLiteral("open sesame"));
    w().cmdDial_Click();
    EXPECT_TRUE(desk.boxes().empty()) << (desk.boxes().empty() ? "" : describe(desk.boxes()[0]));
    // The connections up, as any program sees them: the entry name's bytes.
    const auto calls = testing_support::activeConnections();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entryName, kLatin1);

    // The indexes are taken from the items, so the checks do not assume an order of the phonebook.
    const int latin1 = itemOf(kLatin1)->data(Qt::UserRole).toInt();
    const int lookalike = itemOf(kLookalike)->data(Qt::UserRole).toInt();
    EXPECT_EQ(w().objRASEng->PhoneEntries(latin1)->EntryName(), kLatin1);
    EXPECT_EQ(w().objRASEng->PhoneEntries(latin1)->UserName(), "walker");
    // The credentials went to one entry alone, though the two names could be confused once
    // decoded.
    EXPECT_EQ(w().objRASEng->PhoneEntries(lookalike)->UserName(), "");

    // Name and Password from the menu, for the other one.
    select(kLookalike);
    answerCredentials(QStringLiteral("other"), QStringLiteral("pass"));
    w().mnuConnName_Click();
    EXPECT_EQ(w().objRASEng->PhoneEntries(lookalike)->UserName(), "other");
    EXPECT_EQ(w().objRASEng->PhoneEntries(latin1)->UserName(), "walker");
}

TEST_F(EntryNameBytes, NumberPrefixAndDefaultCommandsWriteTheSectionOfTheItem) {
    start();
    ASSERT_TRUE(loaded);

    // The first answer is the number to add and the empty second one ends the adding. Key 0 is
    // taken by 5550101, so the new number is stored under 1.
    desk.answerInputBox(QStringLiteral("5550102"));
    desk.answerInputBox(QString());
    w().mnuPhoneAdd_Click();
    ASSERT_GE(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].prompt, QStringLiteral("Enter New Phone Number for 'Caf\\xE9 Net'"));
    EXPECT_EQ(setting(kLatin1, "1"), "5550102");
    EXPECT_EQ(setting(kLookalike, "1"), "");

    // Moving the first number down swaps it with the second: key 0 then holds 5550102 and key 1
    // holds 5550101.
    w().lstNumbers->setCurrentRow(0);
    w().mnuPhoneDown_Click();
    EXPECT_EQ(setting(kLatin1, "0"), "5550102");
    EXPECT_EQ(setting(kLatin1, "1"), "5550101");

    desk.onModal([](QWidget* form) {
        auto* dialog = qobject_cast<ui::FrmAbout*>(form);
        ASSERT_NE(dialog, nullptr);
        dialog->txtPrefix->setText(QStringLiteral("8,"));
        dialog->cmdOK->click();
    });
    w().mnuConnPrefix_Click();
    EXPECT_EQ(setting(kLatin1, "Prefix"), "8,");
    EXPECT_EQ(setting(kLookalike, "Prefix"), "");
    // The list is built again with the new prefix, in the order the move left.
    EXPECT_EQ(numbers(), (std::vector<std::string>{"8, 5550102", "8, 5550101"}));

    select(kLookalike);
    desk.answerMsgBox(desktop::vbYes);
    w().mnuConnDefault_Click();
    // Boxes add up over the test, so the last one is the question just asked. It shows the
    // replacement character, while the file receives the bytes of the name.
    EXPECT_EQ(desk.boxes().back().prompt,
              QStringLiteral("Are you sure you want to change your default connection to "
                             "'Caf\uFFFD Net'?"));
    EXPECT_EQ(setting("Structure", "Default"), kLookalike);
    // The Latin-1 entry was the default until now, so its mark must be gone when it is selected
    // again.
    select(kLatin1);
    EXPECT_FALSE(w().mnuConnDefault->isChecked());
}

}  // namespace
}  // namespace uitest
