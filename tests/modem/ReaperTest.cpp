// A service killed mid-call leaves pppd running and the line off-hook; the next service's
// reaper ends that pppd (only if the pid still is it) and puts the modem on-hook.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "platform/modem/LineReaper.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;

namespace {

// The probe, killed at the end of its scope whatever the test's outcome.
struct Owner {
    pid_t pid = -1;
    ~Owner() { kill9(); }
    void kill9() {
        if (pid <= 0) return;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        pid = -1;
    }
};

class ReaperTest : public ::testing::Test {
protected:
    TempDir run_;
    TempDir locks_;

    // Starts the probe on `device`; its output stays readable on `out_`.
    std::pair<pid_t, std::string> startOwner(const std::string& device, const std::string& rules) {
        int out[2];
        EXPECT_EQ(::pipe(out), 0);
        const std::string probe = testTool("modem_call_probe");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(out[1], 1);
            ::execl(probe.c_str(), probe.c_str(), device.c_str(), run_.path().c_str(),
                    locks_.path().c_str(), rules.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        if (out_ >= 0) ::close(out_);
        out_ = out[0];
        output_.clear();
        waitForOutput("standin ");
        const auto paths = linesWith(output_, "standin ");
        return {pid, paths.empty() ? "" : paths[0]};
    }

    // Reads the probe's output until a line starts with `prefix`, for up to `ms`.
    bool waitForOutput(const std::string& prefix, int ms = 5000) {
        const std::int64_t end = modem::monotonicMs() + ms;
        while (!hasLine(output_, prefix)) {
            const std::int64_t left = end - modem::monotonicMs();
            pollfd p{out_, POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
            char buf[512];
            const ssize_t n = ::read(out_, buf, sizeof buf);
            if (n <= 0) return false;
            output_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    void TearDown() override {
        if (out_ >= 0) ::close(out_);
    }

    int out_ = -1;
    std::string output_;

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
        const auto [ownerPid, standinRecord] = startOwner(modem.device(), c.standin);
        Owner owner{ownerPid};
        ASSERT_TRUE(waitForOutput("connected"));
        ASSERT_TRUE(waitForRecordWithPppd());
        owner.kill9();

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

TEST_F(ReaperTest, AnOwnerKilledWhileDiallingLeavesNoLineOffHook) {
    ModemEmulator modem("[Modem]\nGuardMs=50\nDialDelayMs=60000\nDtr=ignore\n");
    const auto [ownerPid, standinRecord] = startOwner(modem.device(), "");
    Owner owner{ownerPid};
    ASSERT_TRUE(modem.waitFor("dial tone"));
    owner.kill9();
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

}  // namespace
