// SPDX-License-Identifier: GPL-3.0-or-later
// Entry names longer than 20 bytes on Windows NT, through the main window over the real
// service: start-up lists them whole, their numbers go to a Telvane.ini section of the whole
// name, Name and Password stores for that entry, and a dial reaches it. The NT 3.x structures
// hold 20 bytes of a name; one such name used to end start-up with "EntryName Set Failed".
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <ostream>
#include <string>

#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "settings/Settings.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/dialogs/frmAbout.h"

namespace {

struct NameCase {
    const char* label;
    std::string name;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

class LongEntryNamesOnNT : public uitest::MainWindowTest,
                           public ::testing::WithParamInterface<NameCase> {
protected:
    LongEntryNamesOnNT() {
        root.write("system.ini", "[Windows]\nPlatform=NT\n");
        root.write("exchange.ini", "[Numbers]\n5550101=answer\n[Timing]\nStage=20\n");
        phonebook({"Office", GetParam().name});
        settingsFile("[Structure]\nAuto=False\nDefault=Office\n");
    }

    // The entry of that name as the phonebook holds it now.
    std::shared_ptr<ras::PhoneEntry> entryNamed(const std::string& name) {
        const int count = w().objRASEng->PhoneEntries()->Count();
        for (int i = 0; i < count; ++i) {
            auto entry = w().objRASEng->PhoneEntries(i);
            if (entry->EntryName() == name) return entry;
        }
        return nullptr;
    }
};

TEST_P(LongEntryNamesOnNT, AreListedWholeAndEveryCommandReachesTheirEntry) {
    const std::string& name = GetParam().name;
    const QString shown = QString::fromStdString(name);
    ui::FrmMain& window = start();
    ASSERT_TRUE(loaded) << (desk.boxes().empty() ? "" : desk.boxes()[0].prompt.toStdString());
    ASSERT_EQ(window.objRASEng->OSType(), 2);
    EXPECT_EQ(texts(window.lstConnections).count(shown), 1)
        << texts(window.lstConnections).join("|").toStdString();

    // A number, in the section of the whole name.
    selectConnection(name.c_str());
    desk.answerInputBox("5550101");
    desk.answerInputBox("");
    window.mnuPhoneAdd_Click();
    EXPECT_EQ(ReadIniValue(ini(), name, "0"), "5550101");
    EXPECT_EQ(numbers(), std::vector<std::string>{" 5550101"});

    // Name and Password, stored for this entry.
    desk.onModal([](QWidget* form) {
        auto& d = *static_cast<ui::FrmAbout*>(form);
        d.txtName->setText(QStringLiteral("joe"));
        d.txtPassword->setText(QStringLiteral("s3cret"));
        d.txtPassword2->setText(QStringLiteral("s3cret"));
        d.cmdOK->click();
    });
    window.mnuConnName_Click();
    auto entry = entryNamed(name);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->UserName(), "joe");
    EXPECT_EQ(entry->Password(), "s3cret");
    EXPECT_EQ(entryNamed("Office")->UserName(), "");

    // A dial as the dial sequence makes it: the list item's name and number.
    auto connection = window.objRASEng->Connections()->AddConnection(
        window.lstConnections->currentItem()->text().toStdString(),
        window.lstNumbers->item(0)->text().toStdString(), "", "joe", "s3cret", "", false);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(connection->EntryName(), name);
    window.objRASEng->End();
    for (const auto& box : desk.boxes())
        EXPECT_NE(box.kind, testing_support::ScriptedDesktop::BoxKind::Message)
            << box.prompt.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Names, LongEntryNamesOnNT,
                         ::testing::Values(NameCase{"Ascii", "A Rather Long Entry Name"},
                                           // 20 letters in 22 bytes.
                                           NameCase{"NonAscii",
                                                    "Z\xC3\xBCrich B\xC3\xBCro Nr 12345"}),
                         [](const auto& info) { return std::string(info.param.label); });

}  // namespace
