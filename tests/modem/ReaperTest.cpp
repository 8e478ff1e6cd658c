// SPDX-License-Identifier: GPL-3.0-or-later
// A service killed mid-call leaves pppd running and the line off-hook; the next service's
// reaper ends that pppd (only if the pid still is it) and puts the modem on-hook.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/modem/LineReaper.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;

namespace {

class ReaperTest : public ::testing::Test {
protected:
    TempDir run_;
    TempDir locks_;
    // The probe owning the call, killed and reaped with the fixture whatever the outcome.
    std::unique_ptr<ChildProcess> owner_;
    // The stand-ins' folders, which outlive the killed probe: removed with the fixture.
    std::vector<std::string> standinFolders_;

    ~ReaperTest() override {
        owner_.reset();
        for (const std::string& folder : standinFolders_) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }

    // Starts the probe on `device`; the path of the PPP stand-in's record that it printed.
    std::string startOwner(const std::string& device, const std::string& rules) {
        owner_ = std::make_unique<ChildProcess>(Command{
            .argv = {testTool("modem_call_probe"), device, run_.path(), locks_.path(), rules},
            .input = "",
            .err = Output::inherit()});
        waitForOutput("standin ");
        const auto paths = linesWith(owner_->out(), "standin ");
        if (paths.empty()) return "";
        standinFolders_.push_back(std::filesystem::path(paths[0]).parent_path().string());
        return paths[0];
    }

    // Reads the probe's output until a whole line starts with `prefix`, for up to `ms`.
    bool waitForOutput(const std::string& prefix, int ms = 5000) {
        return owner_->waitForOutput(
            [&](const std::string& out) {
                return hasLine(out.substr(0, out.rfind('\n') + 1), prefix);
            },
            ms);
    }

    // Kills the owner as a service is killed mid-call.
    void killOwner() {
        owner_->signal(SIGKILL);
        owner_->finish(5000);
    }

    modem::LineReaper reap() { return modem::LineReaper(run_.path(), {200, 100, 500}, 500); }

    static bool runReaper(modem::LineReaper& reaper) {
        reaper.start(modem::monotonicMs());
        return driveUntil(
            reaper.fd(), [&] { return reaper.nextDeadline(); },
            [&](std::int64_t now) { reaper.dispatch(now); }, [&] { return reaper.done(); }, 10000);
    }

    bool waitForRecordWithPppd(int ms = 5000) {
        for (int i = 0; i < ms / 10; ++i) {
            for (const auto& r : modem::readLineRecords(run_.path())) {
                if (r.ppp > 0) return true;
            }
            ::usleep(10000);
        }
        return false;
    }
};

TEST_F(ReaperTest, EndsTheLeftPppdAndPutsTheModemOnHook) {
    struct Case {
        const char* dtr;
        const char* standin;
        const char* onHook;  // what the modem records going on-hook
        bool escaped;
        bool killed;
    } cases[] = {
        {"hangup", "", "onhook dtr", false, false},  // pppd's end drops DTR (HUPCL)
        {"ignore", "", "onhook ath", true, false},   // only +++ and ATH will do
        {"hangup", "IgnoreTerm=yes\n", "onhook dtr", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.dtr) + " " + c.standin);
        ModemEmulator modem(std::string("[Modem]\nGuardMs=50\nDtr=") + c.dtr + "\n");
        const std::string standinRecord = startOwner(modem.device(), c.standin);
        ASSERT_TRUE(waitForOutput("connected"));
        ASSERT_TRUE(waitForRecordWithPppd());
        killOwner();

        // The killed owner left the call up: pppd runs, the modem is online, the lock file
        // names pppd so that no other program takes the line.
        const auto records = modem::readLineRecords(run_.path());
        ASSERT_EQ(records.size(), 1u);
        const pid_t ppp = records[0].ppp;
        EXPECT_TRUE(processAlive(ppp));
        EXPECT_FALSE(modem.has("onhook"));
        EXPECT_EQ(std::atoi(readFile(locks_.file(modem::lockFileName(modem.device()))).c_str()),
                  ppp);

        modem::LineReaper reaper = reap();
        ASSERT_TRUE(runReaper(reaper));
        ASSERT_EQ(reaper.outcomes().size(), 1u);
        EXPECT_TRUE(reaper.outcomes()[0].pppSignalled);
        EXPECT_EQ(reaper.outcomes()[0].pppKilled, c.killed);
        EXPECT_EQ(reaper.outcomes()[0].escaped, c.escaped);
        EXPECT_FALSE(processAlive(ppp));
        EXPECT_TRUE(hasLine(readFile(standinRecord), "signal 15")) << readFile(standinRecord);
        EXPECT_TRUE(modem.waitFor(c.onHook, 2000)) << modem.record();
        EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
        EXPECT_TRUE(readFile(locks_.file(modem::lockFileName(modem.device()))).empty());
        std::filesystem::remove_all(std::filesystem::path(standinRecord).parent_path());
    }
}

// The record names pppd as the kernel names it once its program runs, whatever /proc showed
// at the moment of the spawn (the spawner's own name, for a moment, on a slow machine).
TEST_F(ReaperTest, TheRecordNamesPppdByItsProgramsCommandName) {
    const std::pair<const char*, const char*> names[] = {
        {"/usr/sbin/pppd", "pppd"},
        {"pppd", "pppd"},
        {"/opt/ppp/bin/a-very-long-pppd-name", "a-very-long-ppp"},  // 15 bytes, as the kernel cuts
    };
    for (const auto& [program, comm] : names) EXPECT_EQ(modem::commandNameOf(program), comm);

    ModemEmulator modem("[Modem]\nGuardMs=50\nDtr=reset\n");
    startOwner(modem.device(), "");
    ASSERT_TRUE(waitForOutput("connected"));
    ASSERT_TRUE(waitForRecordWithPppd());
    const modem::LineRecord r = modem::readLineRecords(run_.path()).at(0);
    std::uint64_t start = 0;
    std::string name;
    ASSERT_TRUE(modem::processIdentity(r.ppp, start, name));
    EXPECT_EQ(r.pppName, name);
    EXPECT_EQ(r.pppName, modem::commandNameOf(testTool("telvane-ppp-standin")));
    EXPECT_EQ(r.pppStart, start);
}

TEST_F(ReaperTest, AnOwnerKilledWhileDiallingLeavesNoLineOffHook) {
    ModemEmulator modem("[Modem]\nGuardMs=50\nDialDelayMs=60000\nDtr=ignore\n");
    const std::string standinRecord = startOwner(modem.device(), "");
    ASSERT_TRUE(modem.waitFor("dial tone"));
    killOwner();
    // Closing the line dropped DTR, which this modem ignores: the dial goes on.
    ASSERT_EQ(modem::readLineRecords(run_.path()).size(), 1u);
    modem::LineReaper reaper = reap();
    ASSERT_TRUE(runReaper(reaper));
    EXPECT_FALSE(reaper.outcomes()[0].pppSignalled);
    EXPECT_TRUE(reaper.outcomes()[0].lineHungUp);
    EXPECT_TRUE(modem.waitFor("cmd ATH", 2000)) << modem.record();
    EXPECT_TRUE(readFile(standinRecord).empty());  // no pppd was ever started
    EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
    std::filesystem::remove_all(std::filesystem::path(standinRecord).parent_path());
}

TEST_F(ReaperTest, APidThatIsNoLongerThatPppdIsLeftAlone) {
    ModemEmulator modem("[Modem]\nDtr=reset\n");
    const pid_t other = ::fork();
    if (other == 0) {
        for (;;) ::pause();
    }
    std::uint64_t start = 0;
    std::string name;
    ASSERT_TRUE(modem::processIdentity(other, start, name));
    modem::LineRecord r;
    r.device = modem.device();
    r.lockDir = locks_.path();
    r.ppp = other;
    const std::pair<std::uint64_t, std::string> stale[] = {{start + 1, name}, {start, "pppd"}};
    for (const auto& [startTime, comm] : stale) {
        r.pppStart = startTime;
        r.pppName = comm;
        ASSERT_TRUE(modem::writeLineRecord(run_.path(), r));
        modem::LineReaper reaper = reap();
        ASSERT_TRUE(runReaper(reaper));
        EXPECT_FALSE(reaper.outcomes()[0].pppSignalled);
        EXPECT_TRUE(processAlive(other));
        EXPECT_TRUE(reaper.outcomes()[0].lineHungUp);  // the line is still put on-hook
    }
    ::kill(other, SIGKILL);
    ::waitpid(other, nullptr, 0);
    EXPECT_TRUE(modem.waitFor("dtr low"));
}

// A USB modem pulled out after its service was killed: the device the record names is gone.
// The reaper does not wait on it, and takes away the line's record and the lock its dead
// owner left, whose device no longer exists.
TEST_F(ReaperTest, ALineWhoseDeviceIsGoneLeavesNeitherRecordNorLock) {
    const pid_t dead = endedPid();
    modem::LineRecord r;
    r.device = "/dev/ttyUSBTelvaneGone7";
    r.owner = dead;
    r.lockDir = locks_.path();
    ASSERT_TRUE(modem::writeLineRecord(run_.path(), r));
    const std::string lock = locks_.file(modem::lockFileName(r.device));
    writeFile(lock, "     " + std::to_string(dead) + "\n");
    modem::LineReaper reaper = reap();
    const auto started = modem::monotonicMs();
    ASSERT_TRUE(runReaper(reaper));
    EXPECT_LT(modem::monotonicMs() - started, 1000);
    EXPECT_FALSE(reaper.outcomes()[0].lineHungUp);
    EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
    EXPECT_FALSE(std::filesystem::exists(lock));
}

}  // namespace
