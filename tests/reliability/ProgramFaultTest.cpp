// SPDX-License-Identifier: GPL-3.0-or-later
// Faults under the running program: Telvane.ini made read-only during a session, the service
// killed before a dial, and damaged files at start-up. The program goes on (or ends with a
// message a user can act on), shows errors only through its own error path, and leaves every
// file it could not use exactly as it found it.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <QListWidget>
#include <QPushButton>
#include <random>
#include <string>

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/ui/MainWindowFixture.h"

namespace {

using BoxKind = testing_support::ScriptedDesktop::BoxKind;

// Start-up shows a raised error as its number and description: the object model's number for
// 625, the phonebook (or its credential store) is damaged.
const QString kDamagedNumber =
    QString::number(static_cast<std::int32_t>(0x80040000u + 625)) + QLatin1Char(' ');

class ProgramFault : public uitest::MainWindowTest {
protected:
    int criticalBoxes() const {
        int n = 0;
        for (const auto& b : desk.boxes()) n += (b.kind == BoxKind::Message && b.buttons == 16);
        return n;
    }
};

TEST_F(ProgramFault, ReadOnlySettingsDuringASessionStayUntouchedAndNoChangeIsConfirmed) {
    phonebook({"Work", "Home"});
    const std::string before =
        "; kept as it "
        "is\r\n[Structure]\r\nAuto=True\r\nDefault=Work\r\n\r\n[Work]\r\n0=5550101\r\n";
    settingsFile(before);
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    ASSERT_EQ(::chmod(ini().c_str(), 0444), 0);

    // Close on Connection: the menu changes, the file does not.
    ASSERT_TRUE(w.mnuOptClose->isChecked());
    w.mnuOptClose_Click();
    EXPECT_FALSE(w.mnuOptClose->isChecked());

    // Set as Default on the other connection.
    const auto home = w.lstConnections->findItems("Home", Qt::MatchExactly);
    ASSERT_EQ(home.size(), 1);
    w.lstConnections->setCurrentItem(home.front());
    w.lstConnections_Click();
    desk.answerMsgBox(6);
    w.mnuConnDefault_Click();
    EXPECT_TRUE(w.mnuConnDefault->isChecked());

    // A new number for it: not confirmed, but said to be unsaved, and not listed.
    desk.answerInputBox("5550202");
    desk.answerMsgBox(desktop::vbOK);
    w.mnuPhoneAdd_Click();
    ASSERT_FALSE(desk.boxes().empty());
    EXPECT_TRUE(desk.boxes().back().prompt.startsWith(
        QStringLiteral("5550202 could not be saved: Telvane could not write its settings file ")))
        << desk.boxes().back().prompt.toStdString();
    EXPECT_TRUE(w.lstNumbers->findItems(QStringLiteral("5550202"), Qt::MatchContains).isEmpty());

    EXPECT_EQ(settingsText(), before);
    struct stat st {};
    ASSERT_EQ(::stat(ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(criticalBoxes(), 0) << "a failed settings write is never a critical error";
    EXPECT_EQ(programEnds, 0);
}

TEST_F(ProgramFault, TheServiceKilledBeforeADialShowsTheErrorAndTheNextCallStartsAnother) {
    testing_support::becomeSubreaper();
    phonebook({"Work"});
    settingsFile("[Structure]\nAuto=False\n[Work]\n0=5550101\n");
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    const pid_t first = root.servicePid();
    ASSERT_GT(first, 0);
    ASSERT_TRUE(testing_support::killAndWait(first, SIGKILL));

    desk.answerMsgBox(1);
    w.cmdDial_Click();
    ASSERT_GE(desk.boxes().size(), 1u);
    const auto& shown = desk.boxes().back();
    EXPECT_EQ(shown.buttons, 16);
    EXPECT_EQ(shown.title, "Error: 711");
    EXPECT_FALSE(shown.prompt.isEmpty());
    EXPECT_TRUE(w.cmdDial->isEnabled()) << "the dialer can try again";
    EXPECT_EQ(programEnds, 0);

    std::vector<unsigned char> conns(412, 0);
    conns[0] = 0x9C;
    conns[1] = 0x01;
    DWORD cb = 412, n = 0;
    EXPECT_EQ(RasEnumConnectionsA(conns.data(), &cb, &n), 0u);
    EXPECT_NE(root.servicePid(), first);
}

std::string randomBytes(std::size_t n) {
    std::mt19937 gen(99);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

TEST_F(ProgramFault, ADamagedPhonebookEndsStartUpWithItsMessageAndStaysAsItWas) {
    const std::string damaged = randomBytes(2048);
    root.write("rasphone.pbk", damaged);
    desk.answerMsgBox(1);
    start();
    EXPECT_FALSE(loaded);
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_EQ(desk.boxes()[0].buttons, 16);
    EXPECT_TRUE(desk.boxes()[0].prompt.startsWith(kDamagedNumber))
        << desk.boxes()[0].prompt.toStdString();
    // The user is told what cannot be read, not only "RAS Failure": in the box's detail, below
    // its number and description.
    EXPECT_TRUE(desk.boxes()[0].detail.contains(QStringLiteral("phonebook is damaged")))
        << describe(desk.boxes()[0]);
    EXPECT_EQ(root.read("rasphone.pbk"), damaged);
}

TEST_F(ProgramFault, ADamagedCredentialStoreIsReportedAndStaysAsItWas) {
    phonebook({"Work"});
    const std::string damaged = "telvane-credentials 1\nWork\tcut short";
    root.write("credentials/dialparams", damaged);
    desk.allowUnused();
    desk.answerMsgBox(1);
    start();
    // Whether start-up ends or goes on, the user is told, and the store is not replaced.
    EXPECT_GE(desk.boxes().size(), 1u);
    if (!desk.boxes().empty()) {
        EXPECT_TRUE(desk.boxes()[0].prompt.startsWith(kDamagedNumber))
            << desk.boxes()[0].prompt.toStdString();
    }
    EXPECT_EQ(root.read("credentials/dialparams"), damaged);
}

TEST_F(ProgramFault, DamagedSettingsAndHiveStartNormallyAndKeepEveryByte) {
    phonebook({"Work"});
    const std::string settings = std::string("[Structure]\nAuto=Tr\0ue\n[Work]\n0=", 32) +
                                 std::string(1 << 20, '5') + "\n" + randomBytes(512);
    settingsFile(settings);
    root.write("user.reg", randomBytes(1024));
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(criticalBoxes(), 0);
    ASSERT_EQ(w.lstConnections->count(), 1);
    // The number shows as far as a setting can be read: 254 characters.
    ASSERT_GE(w.lstNumbers->count(), 1);
    EXPECT_EQ(w.lstNumbers->item(0)->text().trimmed().size(), 254);
    const std::string after = settingsText();
    EXPECT_EQ(after.compare(0, settings.size(), settings), 0) << "no damaged byte is lost";
    EXPECT_EQ(root.read("user.reg"), randomBytes(1024));
}

}  // namespace
