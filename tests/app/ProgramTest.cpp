// SPDX-License-Identifier: GPL-3.0-or-later
// Telvane as processes: the program ends with its connection still up, and a second start
// on the same system root hands over to the running one and ends.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QWidget>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/desktop/InstanceChannel.h"
#include "platform/win32/Programs.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/ActiveConnections.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/ScriptedDesktop.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/main/frmMain.h"

namespace {

namespace fs = std::filesystem;
using testing_support::activeConnectionNames;
using testing_support::activeConnections;
using testing_support::ChildProcess;
using testing_support::Command;
using testing_support::ScriptedDesktop;
using testing_support::TempDir;
using testing_support::TempSystemRoot;

// A program started here: this root, the build's programs on PATH, no display of the
// machine.
Command program(std::vector<std::string> argv) {
    const char* path = std::getenv("PATH");
    return {.argv = std::move(argv),
            .env = {"QT_QPA_PLATFORM=offscreen",
                    "PATH=" +
                        fs::path(testing_support::buildProgram("Telvane")).parent_path().string() +
                        ":" + (path ? path : "")}};
}

// The driver on the program folder, with `arguments`.
Command driver(const TempDir& folder, std::vector<std::string> arguments = {}) {
    arguments.insert(arguments.begin(),
                     {testing_support::testTool("telvane_test_driver"), folder.path()});
    return program(std::move(arguments));
}

// Telvane's own folder holds its settings file and help files; the second-instance case shows
// windows of its own here.
class ProgramTest : public apptest::ProgramFolderTest {
protected:
    ProgramTest() : ProgramFolderTest(testing_support::resetUiState) {
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Numbers]\n5550100=answer\n[Timing]\nStage=20\n");
        settings("[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n");
    }
    ~ProgramTest() override { child.reset(); }

    void storeCredentials() {
        ras::RASEngine engine;
        engine.PhoneEntries(0)->setUserName("alice");
        engine.PhoneEntries(0)->setPassword("secret");
        ras::resetSharedState();
    }

    // Until the running Telvane answers that it brought its visible window forward.
    static bool waitForWindow(int ms) {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms) {
            if (desktop::InstanceChannel::askToActivate(QStringLiteral("Telvane - Linkwright"),
                                                        500))
                return true;
            ::usleep(50000);
        }
        return false;
    }

    // Runs the driver on the program folder to its end; its standard output.
    QString drive(const std::vector<std::string>& arguments) {
        const testing_support::Ran r = testing_support::run(driver(folder, arguments), 60000);
        EXPECT_NE(r.status, -1) << "the driver did not end";
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        return QString::fromStdString(r.out);
    }

    // A program that runs while the test goes on; killed and reaped with the fixture.
    std::unique_ptr<ChildProcess> child;
};

TEST_F(ProgramTest, EndsOnConnectionAndTheConnectionStaysUp) {
    storeCredentials();
    ChildProcess run(driver(folder));
    const int status = run.finish(30000);
    ASSERT_NE(status, -1) << run.err();
    const QString out = QString::fromStdString(run.out());
    EXPECT_EQ(run.endSignal(), 0);
    EXPECT_EQ(status, 0) << run.out() << run.err();
    EXPECT_TRUE(out.contains(QStringLiteral("SHOWN")));
    EXPECT_FALSE(out.contains(QStringLiteral("NOT CONNECTED")));

    // This process never dialled: what it sees is what the ended program left.
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Work"});
}

TEST_F(ProgramTest, HangUpAndRedialReplacesTheCallOfAnEarlierRun) {
    // One run of Telvane ends with its call up; the next run knows no handle of it.
    storeCredentials();
    EXPECT_FALSE(drive({}).contains(QStringLiteral("NOT CONNECTED")));
    const auto earlier = activeConnections();
    ASSERT_EQ(earlier.size(), 1u);

    // The next run's first number is busy, so it redials once after the question.
    root.write("exchange.ini", "[Numbers]\n5550199=busy\n5550100=answer\n[Timing]\nStage=20\n");
    settings("[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0199\n1=555-0100\n");
    const QString out = drive({"dial-yes"});
    EXPECT_EQ(out.count(QStringLiteral("BOX: You are already connected. Would you like to hang up "
                                       "and re-dial?")),
              1)
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("NOT CONNECTED")));

    // Exactly one call is up: the new one.
    const auto now = activeConnections();
    ASSERT_EQ(now.size(), 1u) << "two calls of one entry";
    EXPECT_EQ(now[0].entryName, "Work");
    EXPECT_NE(now[0].handle, earlier[0].handle);
}

TEST_F(ProgramTest, ExitLeavesAConnectionUp) {
    // A call up before Telvane starts: the engine's end would hang it up, and must not run.
    storeCredentials();
    {
        ras::RASEngine engine;
        engine.PhoneEntries(0)->DialEntry(false);
        ras::resetSharedState();
    }
    ASSERT_EQ(activeConnectionNames(), std::vector<std::string>{"Work"});

    ChildProcess run(driver(folder, {"exit"}));
    const int status = run.finish(30000);
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0) << run.err();
    EXPECT_NE(run.out().find("SHOWN"), std::string::npos);
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Work"});
}

// The IP address of the active connection `handle`, as any program of the user reads it.
std::string ipAddressOf(HRASCONN handle) {
    std::vector<unsigned char> block(40, 0);
    block[0] = 40;  // dwSize of RASPPPIPA
    DWORD cb = static_cast<DWORD>(block.size());
    if (rasApi().RasGetProjectionInfoA(handle, 0x8021, block.data(), &cb) != 0) return {};
    return reinterpret_cast<const char*>(block.data() + 8);
}

TEST_F(ProgramTest, DialsARealLineBusyFirstThenConnectsAndTheLineStaysUpUntilHungUp) {
    // The entry's device is a pseudo-terminal with an emulated modem on its other side; the
    // first number is busy there. pppd is played by the stand-in.
    testing_support::ModemEmulator modem("[Numbers]\n5550100=busy\n");
    testing_support::PppStandin ppp("Local=10.64.0.7\nRemote=10.64.0.1\n");
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=555-0100\nDevice=" + modem.device() + "\nProtocols=IP\n");
    settings("[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n1=555-0199\n");
    storeCredentials();
    ChildProcess run(driver(folder));
    const int status = run.finish(60000);
    ASSERT_NE(status, -1) << run.err();
    const QString out = QString::fromStdString(run.out());
    EXPECT_EQ(status, 0) << run.out() << modem.record();
    EXPECT_FALSE(out.contains(QStringLiteral("NOT CONNECTED")));

    // Busy on the first number, connected on the second, on the modem itself.
    const std::string m = modem.record();
    EXPECT_EQ(testing_support::linesWith(m, "dial "),
              (std::vector<std::string>{"tone 5550100", "tone 5550199"}))
        << m;
    EXPECT_TRUE(testing_support::hasLine(m, "outcome busy")) << m;
    EXPECT_TRUE(testing_support::hasLine(m, "connected")) << m;
    EXPECT_TRUE(ppp.has("password fd=3 fifo=1 eof=1 value=secret")) << ppp.record();

    // Telvane has ended on connection; this process sees the call up, with its address.
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Work"});
    const auto up = activeConnections();
    const HRASCONN handle = up.empty() ? 0 : up[0].handle;
    EXPECT_EQ(ipAddressOf(handle), "10.64.0.7");
    EXPECT_FALSE(modem.has("onhook"));

    // A hang-up puts the modem on-hook.
    EXPECT_EQ(rasApi().RasHangUpA(handle), 0u);
    EXPECT_TRUE(activeConnectionNames().empty());
    EXPECT_TRUE(ppp.waitFor("exit 5")) << ppp.record();
    EXPECT_TRUE(modem.waitFor("onhook dtr")) << modem.record();
}

// The second instance runs here, with the real instance channel and boxes a script answers.
class SecondInstanceDesktop : public ScriptedDesktop {
public:
    bool prevInstance() override {
        ScriptedDesktop::prevInstance();
        return channel.otherInstanceRuns();
    }
    bool activateRunningInstance(const QString& title) override {
        ScriptedDesktop::activateRunningInstance(title);
        activated = desktop::InstanceChannel::askToActivate(title);
        return activated;
    }
    desktop::InstanceChannel channel;
    bool activated = false;
};

TEST_F(ProgramTest, SecondStartHandsOverToTheRunningProgramAndEnds) {
    // What the running program says goes to the test's own output.
    Command telvane = program({installProgram("Telvane")});
    telvane.out = testing_support::Output::inherit();
    telvane.err = testing_support::Output::inherit();
    child = std::make_unique<ChildProcess>(telvane);
    ASSERT_TRUE(child->running());
    ASSERT_TRUE(waitForWindow(20000));

    int ends = 0;
    ui::setProgramEnd([&ends] { ++ends; });
    win32::overrideProgramFolder(folder.path());
    {
        SecondInstanceDesktop desk;
        desk.answerMsgBox(desktop::vbOK);
        ui::FrmMain& second = ui::frmMain();
        EXPECT_FALSE(second.Form_Load());
        EXPECT_FALSE(second.isVisible());
        ASSERT_EQ(desk.boxes().size(), 1u);
        EXPECT_EQ(desk.boxes()[0].prompt,
                  QStringLiteral("Telvane - Linkwright is already Running"));
        EXPECT_EQ(desk.boxes()[0].buttons, 48);
        EXPECT_TRUE(desk.activated) << "the running program brought its window forward";
        EXPECT_EQ(second.windowTitle(), QStringLiteral("... duplicate instance."));
        EXPECT_EQ(ends, 1);
        ui::destroyFrmMain();
    }
    desktop::setAppTitle(QStringLiteral("Telvane - Linkwright"));
    win32::overrideProgramFolder("");
    ui::setProgramEnd([] { ADD_FAILURE() << "the program ended outside a test"; });

    // The running one goes on as it was.
    EXPECT_TRUE(child->running());
    EXPECT_TRUE(waitForWindow(2000));
}

}  // namespace
