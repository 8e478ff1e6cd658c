// SPDX-License-Identifier: GPL-3.0-or-later
// Dialling for real: the connection-manager service of a temporary system root whose exchange
// makes the first two numbers busy, the Qt desktop offscreen, the real progress window with
// its one-second timer. Dial ends connected on the third number.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "platform/desktop/Desktop.h"
#include "platform/win32/RasConstants.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "ras/UiHooks.h"
#include "tests/support/ChildProcess.h"
#include "tests/ui/MainWindowFixture.h"
#include "ui/common/Globals.h"
#include "ui/dial/DialHost.h"
#include "ui/dial/frmAsyncDial.h"
#include "ui/main/frmMain.h"

namespace {

constexpr const char* kPhonebook =
    "[Provider]\n"
    "PhoneNumber=5550100\n"
    "Device=Modem\n"
    "Protocols=IP\n";

constexpr const char* kExchange =
    "[Numbers]\n"
    "5550101=busy\n"
    "5550102=busy\n"
    "5550103=answer\n"
    "[Timing]\n"
    "Stage=20\n";

class DialEndToEnd : public uitest::MainWindowTest {
protected:
    void SetUp() override {
        root.write("rasphone.pbk", kPhonebook);
        root.write("exchange.ini", kExchange);
        // The Qt desktop in place of the fixture's scripted one: real boxes and modal loops.
        desktop::installDesktop(nullptr);
        ui::installDialHost();

        auto engine = std::make_shared<ras::RASEngine>();
        engine->PhoneEntries(0)->setUserName("walker");
        engine->PhoneEntries(0)->setPassword("open sesame");
        w().objRASEng = engine;
        showOneConnection("Provider", {" 555 0101", " 555 0102", " 555 0103"});
        w().show();
    }

    // Runs `check` every 50 ms inside whatever modal loop is running, until it returns true
    // or the time is up; then the open modal window is closed so that the test cannot hang.
    // The watch ends with the returned timer.
    std::unique_ptr<QTimer> whileDialling(std::function<bool()> check,
                                          std::chrono::milliseconds limit) {
        auto timer = std::make_unique<QTimer>();
        QTimer* t = timer.get();
        const auto started = std::chrono::steady_clock::now();
        QObject::connect(t, &QTimer::timeout, t, [=, this] {
            if (check()) {
                t->stop();
            } else if (std::chrono::steady_clock::now() - started > limit) {
                timedOut = true;
                t->stop();
                if (QWidget* modal = QApplication::activeModalWidget()) modal->close();
                ui::unloadFrmAsyncDial();
            }
        });
        t->start(50);
        return timer;
    }

    // The connections that a separate process sees: "handle entry" per line.
    static QStringList connectionsSeenByAnotherProcess() {
        const testing_support::Ran listed = testing_support::run(
            {.argv = {testing_support::testTool("telvane_dial_list_connections")},
             .err = testing_support::Output::inherit()},
            10000);
        if (listed.status == -1) return {QStringLiteral("no answer")};
        return QString::fromStdString(listed.out).split('\n', Qt::SkipEmptyParts);
    }

    bool timedOut = false;
};

TEST_F(DialEndToEnd, CloseOnConnectionEndsTheProgramWithTheCallUp) {
    ui::FrmMain& w = ui::frmMain();
    w.mnuOptClose->setChecked(true);
    QStringList captions;
    const auto watch = whileDialling(
        [&] {
            if (ui::frmAsyncDialLoaded()) {
                const QString c = ui::frmAsyncDial().lblDialing->text();
                if (captions.isEmpty() || captions.back() != c) captions << c;
            }
            return programEnds > 0;
        },
        std::chrono::seconds(30));
    const auto started = std::chrono::steady_clock::now();
    w.cmdDial_Click();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(ui::strResult, "CONNECTED");
    EXPECT_EQ(captions,
              (QStringList{"Dialing:  555 0101", "Dialing:  555 0102", "Dialing:  555 0103"}));
    EXPECT_EQ(w.lstNumbers->currentRow(), 2);
    // One poll a second per number and nothing beyond it: about three seconds, recorded
    // for the report rather than asserted.
    RecordProperty(
        "dial_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));

    const QStringList seen = connectionsSeenByAnotherProcess();
    ASSERT_EQ(seen.size(), 1) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen[0], QString::number(ui::hCurrentConn, 16).toUpper() + " Provider");
    rasApi().RasHangUpA(ui::hCurrentConn);
}

TEST_F(DialEndToEnd, WithoutCloseOnConnectionConnectedStaysOnScreen) {
    ui::FrmMain& w = ui::frmMain();
    w.mnuOptClose->setChecked(false);
    QString statusWhenConnected;
    bool closeEnabled = false;
    bool dialEnabledDuring = true;
    const auto watch = whileDialling(
        [&] {
            if (!ui::frmAsyncDialLoaded()) return false;
            ui::FrmAsyncDial& f = ui::frmAsyncDial();
            if (f.txtCallStatus->text() != "Connected") return false;
            statusWhenConnected = f.txtCallStatus->text() + " " + f.lblDialing->text();
            closeEnabled = f.cmdClose->isEnabled();
            dialEnabledDuring = w.cmdDial->isEnabled();
            f.cmdClose->click();
            return true;
        },
        std::chrono::seconds(30));
    w.cmdDial_Click();

    ASSERT_FALSE(timedOut);
    EXPECT_EQ(statusWhenConnected, "Connected Dialing:  555 0103");
    EXPECT_TRUE(closeEnabled);
    EXPECT_FALSE(dialEnabledDuring);
    EXPECT_EQ(programEnds, 0);
    EXPECT_TRUE(w.cmdDial->isEnabled());
    EXPECT_EQ(desktop::desktop().mousePointer(), desktop::vbDefault);
    EXPECT_EQ(w.objRASEng->Connections()->Count(), 1);
    rasApi().RasHangUpA(ui::hCurrentConn);
}

// The redial options with the window's own one-second tick: a pause of one second after the
// busy first number, counted down in its window, the second window saying why it came, and
// the third number connected.
TEST_F(DialEndToEnd, PauseOfASecondBetweenBusyNumbersOnTheRealTick) {
    settingsFile("[Redial]\nAttempts=5\nPause=1\n");
    root.write("exchange.ini", "[Numbers]\n5550101=busy\n5550102=answer\n[Timing]\nStage=20\n");
    ui::FrmMain& w = ui::frmMain();
    w.mnuOptClose->setChecked(true);
    QStringList texts;
    const auto watch = whileDialling(
        [&] {
            if (ui::frmAsyncDialLoaded()) {
                ui::FrmAsyncDial& f = ui::frmAsyncDial();
                for (const QString& t : {f.txtCallStatus->text(), f.lblRedial->text()}) {
                    if (!t.isEmpty() && !texts.contains(t)) texts << t;
                }
            }
            return programEnds > 0;
        },
        std::chrono::seconds(30));
    const auto started = std::chrono::steady_clock::now();
    w.cmdDial_Click();
    const auto took = std::chrono::steady_clock::now() - started;

    ASSERT_FALSE(timedOut);
    EXPECT_EQ(programEnds, 1);
    EXPECT_EQ(ui::strResult, "CONNECTED");
    EXPECT_EQ(w.lstNumbers->currentRow(), 1);
    for (const char* t :
         {"Line busy.", "Dialing the next number in 1 s (attempt 2 of 5)", "555 0101 was busy."}) {
        EXPECT_TRUE(texts.contains(QString::fromLatin1(t)))
            << t << ": " << texts.join(" | ").toStdString();
    }
    // The busy line seen on the first tick, a one-second pause, the answer on the second
    // window's ticks: about three seconds, recorded rather than asserted.
    RecordProperty(
        "dial_ms",
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    rasApi().RasHangUpA(ui::hCurrentConn);
}

}  // namespace
