// SPDX-License-Identifier: GPL-3.0-or-later
// Dialling a mobile-broadband entry from the window, on the real parts: the service of a
// temporary system root, the modem emulator playing a 3G/4G stick with the PPP stand-in, the
// real progress window on a short tick, the Qt desktop's modal loops and the real SIM PIN
// dialog. The window asks for the PIN (saying the attempts left and a refusal) or whether to
// roam, and dials again with the answer; a mobile entry asks for no user name and password;
// the Status dialog names the network and the signal.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "ras/RASEngine.h"
#include "ras/MobileEntry.h"
#include "ras/RasApi.h"
#include "tests/support/ModemFixtures.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialHost.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/dialogs/frmSimPin.h"
#include "ui/dialogs/frmStatus.h"
#include "ui/main/frmMain.h"

namespace {

using testing_support::ModemEmulator;
using testing_support::PppStandin;

// The Qt desktop with its real modal loops: message boxes answered from a queue and recorded,
// each form shown modally handed to the next script once its loop runs.
class LiveDesktop : public desktop::QtDesktop {
public:
    int MsgBox(const QString& prompt, int buttons, const QString&, const QString&) override {
        boxes.push_back(prompt);
        if (answers.empty()) return buttons == desktop::vbOKOnly ? desktop::vbOK : desktop::vbNo;
        const int a = answers.front();
        answers.pop_front();
        return a;
    }
    void showModal(QWidget* form) override {
        // The progress window runs by itself; the scripts are for the forms that ask.
        const bool progress = form->objectName() == QLatin1String("frmAsyncDial");
        if (!progress) forms.push_back(form->objectName());
        if (!progress && !scripts.empty()) {
            auto script = std::move(scripts.front());
            scripts.pop_front();
            QPointer<QWidget> guard(form);
            QTimer::singleShot(0, form, [guard, script] {
                if (guard) script(guard);
            });
        }
        desktop::QtDesktop::showModal(form);
    }
    std::deque<int> answers;
    std::deque<std::function<void(QWidget*)>> scripts;
    std::vector<QString> boxes;
    std::vector<QString> forms;
};

class MobileDial : public uitest::MainWindowTest {
protected:
    void start(const std::string& modemRules, const std::string& keys = "") {
        modem = std::make_unique<ModemEmulator>("[Modem]\nDtr=reset\n" + modemRules);
        root.write("system.ini", testing_support::pppSystemIni(ppp));
        root.write("rasphone.pbk", "[Stick]\nPhoneNumber=*99#\nDevice=" + modem->device() +
                                       "\nProtocols=IP\nMobileBroadband=yes\nApn=internet\n" +
                                       keys);
        settingsFile("[Structure]\nAuto=True\n");
        desktop::installDesktop(&live);
        ui::installDialHost();
        ui::setTickInterval(50);
        engine = std::make_shared<ras::RASEngine>();
        w().objRASEng = engine;
        // Close on Connection: a run that connects ends the program and leaves the call up.
        w().mnuOptClose->setChecked(true);
        showOneConnection("Stick", {"*99#"});
        w().show();
    }
    void TearDown() override {
        if (engine) {
            const int count = engine->Connections()->Count();
            for (int i = 0; i < count; ++i) rasApi().RasHangUpA(engine->Connections(i)->hRasConn());
        }
        destroyWindows();
        engine.reset();
        desktop::installDesktop(nullptr);
    }
    // Dials with a guard that ends a run gone wrong instead of hanging.
    void dial() {
        timedOut = !runGuarded([] { ui::frmMain().cmdDial_Click(); }, std::chrono::seconds(30));
    }
    // The PIN dialog's script: what it says, then `pin` typed (nullptr cancels).
    void answerPin(const char* pin, bool save = true) {
        live.scripts.push_back([this, pin, save](QWidget* form) {
            auto* f = qobject_cast<ui::FrmSimPin*>(form);
            ASSERT_NE(f, nullptr) << form->objectName().toStdString();
            prompt = f->lblPrompt->text();
            attempts = f->lblAttempts->text();
            if (!pin) {
                f->cmdCancel->click();
                return;
            }
            // A PIN that is none is refused in the dialog first.
            f->txtPin->setText(QStringLiteral("12"));
            f->cmdOK->click();
            refusedInDialog = f->lblError->isVisible();
            f->txtPin->setText(QString::fromLatin1(pin));
            f->chkSave->setChecked(save);
            f->cmdOK->click();
        });
    }
    int pinsSent() const {
        return static_cast<int>(testing_support::linesWith(modem->record(), "cmd AT+CPIN=").size());
    }
    // What the store keeps for the entry: its PIN, and whether the SIM refused it.
    std::pair<bool, bool> keptPin() {
        ras::MobileEntryInfo info;
        EXPECT_EQ(ras::ReadMobileEntry("Stick", info), 0u);
        return {info.PinKept, info.PinRefused};
    }

    LiveDesktop live;
    PppStandin ppp;
    std::unique_ptr<ModemEmulator> modem;
    std::shared_ptr<ras::RASEngine> engine;
    QString prompt, attempts;
    bool refusedInDialog = false;
    bool timedOut = false;
};

TEST_F(MobileDial, ALockedSimIsUnlockedWithThePinTypedAndTheRunDialsAgain) {
    start("[Sim]\nState=pin\nPin=2468\n[Network]\nCsq=15\nOperator=Telvane Net\nAct=7\n");
    answerPin("2468");
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 1) << modem->record();
    EXPECT_EQ(attempts, QStringLiteral("3 attempts left before the SIM is blocked."));
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("The SIM card of the modem for Stick is locked")))
        << prompt.toStdString();
    EXPECT_TRUE(refusedInDialog);
    EXPECT_EQ(pinsSent(), 1);
    EXPECT_EQ(keptPin(), std::make_pair(true, false));
    // A mobile entry asks for no account: the PIN dialog was the one form shown.
    EXPECT_EQ(live.forms, std::vector<QString>{QStringLiteral("frmSimPin")});
    EXPECT_TRUE(live.boxes.empty());

    // The Status dialog of the call names the network and the signal, and that the signal is
    // the one read before the dial.
    ASSERT_EQ(engine->Connections()->Count(), 1);
    ui::FrmStatus status({engine->Connections(0), [](HRASCONN) { return true; }});
    status.tmrRefresh_Timer();
    EXPECT_EQ(status.lblOperator->text(), QStringLiteral("Telvane Net (4G)"));
    EXPECT_EQ(status.lblSignal->text(),
              QStringLiteral("3 of 5 (-83 dBm), read before dialling: the modem's one port "
                             "carries the connection"));
    EXPECT_TRUE(status.rowShown(status.lblSignal));
}

// The kept PIN was wrong: the dialog says so and how many attempts are left; cancelled, the
// kept PIN stays marked refused and no later dial gives it again.
TEST_F(MobileDial, ARefusedKeptPinIsSaidSoAndCancellingLeavesItRefused) {
    start("[Sim]\nState=pin\nPin=2468\n");
    ASSERT_EQ(rasApi().RasSetEntryMobileA(nullptr, "Stick", "1357", RASEMS_SavePin), 0u);
    answerPin(nullptr);
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(prompt.startsWith(QStringLiteral("The SIM refused the PIN it was given.")))
        << prompt.toStdString();
    EXPECT_EQ(attempts, QStringLiteral("2 attempts left before the SIM is blocked."));
    EXPECT_EQ(keptPin(), std::make_pair(true, true));
    EXPECT_TRUE(ui::frmMain().cmdDial->isEnabled());

    // The next press of Dial gives no PIN: the dialog asks at once, and the right one
    // connects.
    answerPin("2468");
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(pinsSent(), 2) << modem->record();
    EXPECT_EQ(keptPin(), std::make_pair(true, false));
}

TEST_F(MobileDial, RoamingAsksOnceAndDialsOnlyAfterAYes) {
    start("[Network]\nRegistration=roaming\nOperator=Abroad Tel\n");
    live.answers = {desktop::vbNo};
    dial();
    ASSERT_FALSE(timedOut);
    ASSERT_EQ(live.boxes.size(), 1u);
    EXPECT_EQ(live.boxes[0], QStringLiteral("The modem is roaming on Abroad Tel, a network abroad, "
                                            "where a call may cost more.\n\nDial Stick all the "
                                            "same?"));
    EXPECT_EQ(programEnds, 0);
    EXPECT_FALSE(modem->has("dial ")) << "no is no dial";

    live.answers = {desktop::vbYes};
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_EQ(live.boxes.size(), 2u);
    EXPECT_EQ(programEnds, 1);
    EXPECT_TRUE(modem->has("dial tone *99#"));
}

// The entry allows roaming: no question.
TEST_F(MobileDial, AnEntryThatAllowsRoamingDialsWithoutAsking) {
    start("[Network]\nRegistration=roaming\n", "AllowRoaming=yes\n");
    dial();
    ASSERT_FALSE(timedOut);
    EXPECT_TRUE(live.boxes.empty());
    EXPECT_EQ(programEnds, 1);
}

}  // namespace
