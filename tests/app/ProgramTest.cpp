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
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/desktop/ScriptedDesktop.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/main/frmMain.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ChildProcess;
using testing_support::Command;
using testing_support::ScriptedDesktop;
using testing_support::TempDir;
using testing_support::TempSystemRoot;

// The program's own folder: Telvane (linked, or copied) with nothing else beside it, so that
// its settings file and help files are the test's.
std::string installTelvane(const TempDir& folder) {
    const fs::path from = testing_support::buildProgram("Telvane");
    const fs::path to = fs::path(folder.path()) / "Telvane";
    std::error_code ec;
    fs::create_hard_link(from, to, ec);
    if (ec) fs::copy_file(from, to, ec);
    return to.string();
}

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

// The active connections, as any program of the user sees them: handle and entry name.
std::vector<std::pair<HRASCONN, std::string>> activeCalls() {
    std::vector<unsigned char> block(412 * 16, 0);
    block[0] = 0x9C;  // dwSize 412
    block[1] = 0x01;
    DWORD cb = static_cast<DWORD>(block.size()), n = 0;
    std::vector<std::pair<HRASCONN, std::string>> calls;
    if (rasApi().RasEnumConnectionsA(block.data(), &cb, &n) != 0) return calls;
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* c = block.data() + i * 412;
        HRASCONN handle = 0;
        std::memcpy(&handle, c + 4, sizeof handle);
        calls.emplace_back(handle, reinterpret_cast<const char*>(c + 8));
    }
    return calls;
}

// Their names.
std::vector<std::string> activeConnections() {
    std::vector<std::string> names;
    for (const auto& [handle, name] : activeCalls()) names.push_back(name);
    return names;
}

class ProgramTest : public ::testing::Test {
    testing_support::StateReset reset_{testing_support::resetUiState};

protected:
    ProgramTest() {
        testing_support::becomeSubreaper();  // the service is reaped here when it ends
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Numbers]\n5550100=answer\n[Timing]\nStage=20\n");
        testing_support::writeFile(folder.file("Telvane.ini"),
                                   "[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n");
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

    TempSystemRoot root;
    TempDir folder;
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
    EXPECT_EQ(activeConnections(), std::vector<std::string>{"Work"});
}

TEST_F(ProgramTest, HangUpAndRedialReplacesTheCallOfAnEarlierRun) {
    // One run of Telvane ends with its call up; the next run knows no handle of it.
    storeCredentials();
    EXPECT_FALSE(drive({}).contains(QStringLiteral("NOT CONNECTED")));
    const auto earlier = activeCalls();
    ASSERT_EQ(earlier.size(), 1u);

    // The next run's first number is busy, so it redials once after the question.
    root.write("exchange.ini", "[Numbers]\n5550199=busy\n5550100=answer\n[Timing]\nStage=20\n");
    testing_support::writeFile(folder.file("Telvane.ini"),
                               "[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0199\n"
                               "1=555-0100\n");
    const QString out = drive({"dial-yes"});
    EXPECT_EQ(out.count(QStringLiteral("BOX: You are already connected. Would you like to hang up "
                                       "and re-dial?")),
              1)
        << out.toStdString();
    EXPECT_FALSE(out.contains(QStringLiteral("NOT CONNECTED")));

    // Exactly one call is up: the new one.
    const auto now = activeCalls();
    ASSERT_EQ(now.size(), 1u) << "two calls of one entry";
    EXPECT_EQ(now[0].second, "Work");
    EXPECT_NE(now[0].first, earlier[0].first);
}

TEST_F(ProgramTest, ExitLeavesAConnectionUp) {
    // A call up before Telvane starts: the engine's end would hang it up, and must not run.
    storeCredentials();
    {
        ras::RASEngine engine;
        engine.PhoneEntries(0)->DialEntry(false);
        ras::resetSharedState();
    }
    ASSERT_EQ(activeConnections(), std::vector<std::string>{"Work"});

    ChildProcess run(driver(folder, {"exit"}));
    const int status = run.finish(30000);
    ASSERT_NE(status, -1);
    EXPECT_EQ(status, 0) << run.err();
    EXPECT_NE(run.out().find("SHOWN"), std::string::npos);
    EXPECT_EQ(activeConnections(), std::vector<std::string>{"Work"});
}

// The IP address of the active connection `handle`, as any program of the user reads it.
std::string ipAddressOf(HRASCONN handle) {
    std::vector<unsigned char> block(40, 0);
    block[0] = 40;  // dwSize of RASPPPIPA
    DWORD cb = static_cast<DWORD>(block.size());
    if (rasApi().RasGetProjectionInfoA(handle, 0x8021, block.data(), &cb) != 0) return {};
    return reinterpret_cast<const char*>(block.data() + 8);
}

HRASCONN firstConnection() {
    std::vector<unsigned char> block(412 * 16, 0);
    block[0] = 0x9C;
    block[1] = 0x01;
    DWORD cb = static_cast<DWORD>(block.size()), n = 0;
    if (rasApi().RasEnumConnectionsA(block.data(), &cb, &n) != 0 || n == 0) return 0;
    HRASCONN h = 0;
    std::memcpy(&h, block.data() + 4, sizeof h);
    return h;
}

TEST_F(ProgramTest, DialsARealLineBusyFirstThenConnectsAndTheLineStaysUpUntilHungUp) {
    // The entry's device is a pseudo-terminal with an emulated modem on its other side; the
    // first number is busy there. pppd is played by the stand-in.
    testing_support::ModemEmulator modem("[Numbers]\n5550100=busy\n");
    testing_support::PppStandin ppp("Local=10.64.0.7\nRemote=10.64.0.1\n");
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=555-0100\nDevice=" + modem.device() + "\nProtocols=IP\n");
    testing_support::writeFile(
        folder.file("Telvane.ini"),
        "[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n1=555-0199\n");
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
    EXPECT_EQ(activeConnections(), std::vector<std::string>{"Work"});
    const HRASCONN handle = firstConnection();
    EXPECT_EQ(ipAddressOf(handle), "10.64.0.7");
    EXPECT_FALSE(modem.has("onhook"));

    // A hang-up puts the modem on-hook.
    EXPECT_EQ(rasApi().RasHangUpA(handle), 0u);
    EXPECT_TRUE(activeConnections().empty());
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
    Command telvane = program({installTelvane(folder)});
    telvane.out = testing_support::Output::inherit();
    telvane.err = testing_support::Output::inherit();
    child = std::make_unique<ChildProcess>(telvane);
    ASSERT_TRUE(child->running());
    ASSERT_TRUE(waitForWindow(20000));

    int ends = 0;
    ui::setProgramEnd([&ends] { ++ends; });
    ui::setProgramFolder(folder.path());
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
    ui::setProgramFolder("");
    ui::setProgramEnd([] { ADD_FAILURE() << "the program ended outside a test"; });

    // The running one goes on as it was.
    EXPECT_TRUE(child->running());
    EXPECT_TRUE(waitForWindow(2000));
}

}  // namespace
