// SPDX-License-Identifier: GPL-3.0-or-later
// The real line through the windows alone, on the real service, the real entry dialogs and a
// modem emulator on a real pseudo-terminal laid over the machine's ports, with the PPP
// stand-in for pppd: a new user goes from an empty phonebook to online; a machine that is not
// set up for the line says what to do, once; a connection is deleted with all it had.
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "platform/desktop/Desktop.h"
#include "platform/modem/PortList.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/win32/RasConstants.h"
#include "ras/RasApi.h"
#include "tests/support/ActiveConnections.h"
#include "tests/support/ModemFixtures.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialHost.h"

namespace uitest {
namespace {

using desktop::vbNo;
using desktop::vbOK;
using desktop::vbYes;

class RealLine : public MainWindowTest {
protected:
    RealLine() {
        modem::setTtySource([this] {
            return std::vector<modem::TtyDevice>{
                modem::serialPortAt(modem.device(), "Emulated 56K Faxmodem")};
        });
        root.write("system.ini", testing_support::pppSystemIni(ppp));
        ui::installDialHost();
    }
    ~RealLine() override {
        rasdlg::setEntryDialogScript({});
        // Whatever a case left up goes down before the service does.
        for (const auto& c : testing_support::activeConnections()) rasApi().RasHangUpA(c.handle);
    }

    testing_support::ModemEmulator modem{""};
    testing_support::PppStandin ppp;
};

TEST_F(RealLine, ANewUserGoesFromAnEmptyPhonebookToOnlineThroughTheWindows) {
    // The offer of an empty phonebook, then the new-entry dialog: the modem is what it offers.
    desk.answerMsgBox(vbYes);
    std::string offered;
    rasdlg::setEntryDialogScript([&](QDialog& d) {
        offered = d.findChild<QComboBox*>("cboDevice")->currentText().toStdString();
        d.findChild<QLineEdit*>("txtEntryName")->setText("Northwind Online");
        d.findChild<QLineEdit*>("txtPhoneNumber")->setText("555-0101");
        d.findChild<QPushButton*>("cmdOK")->click();
    });
    answerCredentials("alice", "s3cret");
    ui::FrmMain& w = start();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(offered, "Emulated 56K Faxmodem (" + modem.device() + ")");
    EXPECT_NE(root.read("rasphone.pbk").find("Device=" + modem.device() + "\n"), std::string::npos);
    // The number typed is the connection's first number: Dial dials it at once.
    EXPECT_EQ(texts(w.lstNumbers), QStringList{" 555-0101"});
    EXPECT_NE(settingsText().find("[Northwind Online]\n0=555-0101"), std::string::npos)
        << settingsText();

    // Close on Connection is on (Telvane's default): once the call stands, the window closes
    // and the program ends, leaving the connection up. Every state it showed is kept.
    std::vector<std::string> shown;
    desk.onModal([&](QWidget* form) {
        QPointer<ui::FrmAsyncDial> progress = qobject_cast<ui::FrmAsyncDial*>(form);
        ASSERT_TRUE(progress);
        QObject::connect(progress->txtCallStatus, &QLineEdit::textChanged,
                         [&](const QString& t) { shown.push_back(t.toStdString()); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !progress || !progress->isVisible(); }, 30000));
    });
    w.cmdDial->click();
    ASSERT_FALSE(shown.empty()) << modem.record() << ppp.record();
    EXPECT_EQ(shown.back(), "Connected") << modem.record() << ppp.record();
    EXPECT_EQ(ui::strResult, QStringLiteral("CONNECTED"));
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(modem.has("dial tone 5550101")) << modem.record();
    EXPECT_TRUE(ppp.has("password fd=3")) << ppp.record();
    EXPECT_EQ(testing_support::activeConnectionNames(),
              std::vector<std::string>{"Northwind Online"});
    EXPECT_TRUE(desk.boxes().size() == 1u) << "only the offer was asked";
}

TEST_F(RealLine, AMachineNotSetUpForTheLineSaysWhatToDoOnceInsteadOfABare633) {
    root.write("rasphone.pbk", "[Dial-in]\nPhoneNumber=5550101\nDevice=" + modem.device() +
                                   "\nProtocols=IP\n");
    root.write("system.ini", "[PPP]\nProgram=" + folder.file("no/pppd") +
                                 "\nPppDevice=" + ppp.kernelDevice() + "\n");
    settingsFile("[Structure]\nAuto=False\nDefault=Dial-in\n[Dial-in]\n0=555-0101\n");
    {
        ras::RASEngine engine;
        engine.PhoneEntries(0)->setUserName("alice");
        engine.PhoneEntries(0)->setPassword("s3cret");
        ras::resetSharedState();
    }
    ui::FrmMain& w = start();
    desk.answerMsgBox(vbOK);
    w.cmdDial->click();
    ASSERT_EQ(desk.boxes().size(), 1u) << "one message";
    const QString text = desk.boxes()[0].prompt;
    EXPECT_EQ(desk.boxes()[0].title, QStringLiteral("Error: 633"));
    EXPECT_TRUE(text.startsWith(QStringLiteral("The port is already in use"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("\n\npppd is not at "))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("sudo apt install ppp"))) << text.toStdString();
    EXPECT_TRUE(desk.modalForms().isEmpty()) << "no progress window for a call never made";
    EXPECT_FALSE(modem.has("cmd")) << "the modem never dialled: " << modem.record();
    EXPECT_TRUE(w.cmdDial->isEnabled());
}

TEST_F(RealLine, DeleteAsksForTheConnectionByNameAndRemovesAllItHad) {
    root.write("rasphone.pbk",
               "[Home]\nPhoneNumber=5550102\nDevice=Modem\nProtocols=IP\n"
               "[Work]\nPhoneNumber=5550101\nDevice=" + modem.device() + "\nProtocols=IP\n");
    settingsFile(
        "[Structure]\nAuto=False\nDefault=Work\n[Home]\n0=555-0102\n[Work]\nPrefix=9\n0=555-0101\n");
    {
        ras::RASEngine engine;
        engine.PhoneEntries(1)->setUserName("alice");
        engine.PhoneEntries(1)->setPassword("s3cret");
        ras::resetSharedState();
    }
    ui::FrmMain& w = start();
    ASSERT_EQ(selectedText(w.lstConnections), QStringLiteral("Work"));
    const std::string pbk = root.read("rasphone.pbk"), ini = settingsText();

    // No changes nothing.
    desk.answerMsgBox(vbNo);
    w.mnuConnDelete->trigger();
    ASSERT_EQ(desk.boxes().size(), 1u);
    EXPECT_TRUE(desk.boxes()[0].prompt.startsWith(QStringLiteral("Delete the connection Work?")))
        << desk.boxes()[0].prompt.toStdString();
    EXPECT_EQ(desk.boxes()[0].buttons, desktop::vbYesNoQuestionNoDefault);
    EXPECT_EQ(root.read("rasphone.pbk"), pbk);
    EXPECT_EQ(settingsText(), ini);

    desk.answerMsgBox(vbYes);
    w.mnuConnDelete->trigger();
    EXPECT_EQ(desk.boxes().size(), 2u);
    EXPECT_EQ(root.read("rasphone.pbk"),
              "[Home]\nPhoneNumber=5550102\nDevice=Modem\nProtocols=IP\n");
    EXPECT_EQ(root.read("credentials/dialparams").find("Work"), std::string::npos);
    EXPECT_EQ(settingsText().find("[Work]"), std::string::npos) << settingsText();
    EXPECT_EQ(settingsText().find("Default=Work"), std::string::npos) << settingsText();
    EXPECT_NE(settingsText().find("[Home]\n0=555-0102"), std::string::npos);
    // The connection left takes the selection with its numbers and names its own entry.
    EXPECT_EQ(texts(w.lstConnections), QStringList{"Home"});
    EXPECT_EQ(selectedText(w.lstConnections), QStringLiteral("Home"));
    EXPECT_EQ(texts(w.lstNumbers), QStringList{" 555-0102"});
    const int index = w.lstConnections->item(0)->data(Qt::UserRole).toInt();
    EXPECT_EQ(w.objRASEng->PhoneEntries(index)->EntryName(), "Home");

    // The last one gone, the lists are empty.
    desk.answerMsgBox(vbYes);
    w.mnuConnDelete->trigger();
    EXPECT_TRUE(texts(w.lstConnections).isEmpty());
    EXPECT_TRUE(texts(w.lstNumbers).isEmpty());
    EXPECT_EQ(root.read("rasphone.pbk"), "");
}

}  // namespace
}  // namespace uitest
