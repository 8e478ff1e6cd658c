// SPDX-License-Identifier: GPL-3.0-or-later
// The checks before a dial on a serial line, each made true for real where this machine can:
// a port a user who is not in its group may not open (a pty given the group dialout), pppd
// missing or only for the group dip (a file of pppd's mode), the peers file missing for a user
// who is not root, ModemManager holding the port (a process of that name with the port open).
// The kernel's PPP device is the one path a test gives (this machine's kernel has none; a VM
// with one makes the check pass for real).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/modem/LineCheck.h"
#include "tests/reliability/SecondUser.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::LineProblem;
using Kind = modem::LineProblem::Kind;

namespace {

gid_t groupId(const char* name) {
    const group* g = ::getgrnam(name);
    return g ? g->gr_gid : static_cast<gid_t>(-1);
}

// A process called ModemManager that holds `device` open, as ModemManager holds a modem it
// probed, marking it for its own use (TIOCEXCL) when `mark`; -1 when it could not. The
// caller kills it.
pid_t fakeModemManager(const std::string& device, bool mark) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, "ModemManager");
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        const bool held = fd >= 0 && (!mark || ::ioctl(fd, TIOCEXCL) == 0);
        (void)!::write(ready[1], held ? "y" : "n", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    const bool held = ::read(ready[0], &c, 1) == 1 && c == 'y';
    ::close(ready[0]);
    ::close(ready[1]);
    if (held) return pid;
    killAndWait(pid, SIGKILL);
    return -1;
}

class LineCheck : public ::testing::Test {
protected:
    LineCheck() {
        // Folders another user may look into: the kernel device and the peers file.
        ::chmod(dir_.path().c_str(), 0755);
        writeFile(dir_.file("ppp"), "");
        ::mkdir(dir_.file("peers").c_str(), 0755);
        writeFile(dir_.file("peers/telvane"), "noauth\nplugin passwordfd.so\n");
        ::chmod(dir_.file("peers/telvane").c_str(), 0644);
        ppp_.program = ppp.program();
        ppp_.kernelDevice = dir_.file("ppp");
        paths_.peersDir = dir_.file("peers");
    }

    // The checks as `user` makes them (through the probe), for `device`: "ready" or
    // "<kind> <sentence>".
    std::string asUser(const reliabilitytest::SecondUser& user, const std::string& device,
                       const modem::PppSettings& ppp) {
        std::vector<std::string> args = {testTool("modem_line_check_probe"), device, ppp.program,
                                         ppp.kernelDevice, paths_.peersDir};
        if (ppp.pluginInOptions) args.push_back("plugin");
        args.insert(args.end(), ppp.options.begin(), ppp.options.end());
        const Ran r = run({.argv = reliabilitytest::asUser(user.uid(), user.gid(), args)});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out;
    }
    static std::string kindOf(Kind k) { return std::to_string(static_cast<int>(k)) + " "; }
    // pppd set up as for a user who is not root: Telvane's peers file names the plugin.
    modem::PppSettings callingPeers(const char* name = "telvane") const {
        auto calls = ppp_;
        calls.options = {"call", name};
        calls.pluginInOptions = true;
        return calls;
    }

    TempDir dir_;
    PppStandin ppp;
    modem::PppSettings ppp_;
    modem::LineCheckPaths paths_;
};

TEST_F(LineCheck, ALineThatIsSetUpIsReady) {
    ModemEmulator modem("");
    EXPECT_FALSE(modem::checkLine(modem.device(), ppp_, paths_));
    // A device that is not there is the call's to report (608), not a set-up problem.
    EXPECT_FALSE(modem::checkLine("/dev/ttyUSB-telvane-none", ppp_, paths_));
}

TEST_F(LineCheck, PppdMissingOrTheKernelWithoutPpp) {
    ModemEmulator modem("");
    auto missing = ppp_;
    missing.program = dir_.file("no/pppd");
    auto p = modem::checkLine(modem.device(), missing, paths_);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, Kind::PppdMissing);
    EXPECT_NE(p->message.find("sudo apt install ppp"), std::string::npos) << p->message;

    auto noKernel = ppp_;
    noKernel.kernelDevice = dir_.file("no-ppp");
    p = modem::checkLine(modem.device(), noKernel, paths_);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, Kind::NoKernelPpp);
    EXPECT_NE(p->message.find("sudo modprobe ppp_async"), std::string::npos) << p->message;

    // Both: the first one alone, so that the user has one thing to do at a time.
    missing.kernelDevice = noKernel.kernelDevice;
    EXPECT_EQ(modem::checkLine(modem.device(), missing, paths_)->kind, Kind::PppdMissing);
}

TEST_F(LineCheck, AUserOutsideTheGroupsOfThePortAndOfPppd) {
    reliabilitytest::SecondUser user;
    if (!user.available()) GTEST_SKIP() << user.whyNot();
    const gid_t dialout = groupId("dialout"), dip = groupId("dip");
    if (dialout == static_cast<gid_t>(-1) || dip == static_cast<gid_t>(-1))
        GTEST_SKIP() << "the groups dialout and dip are missing";
    ModemEmulator modem("");
    // A serial port as udev makes one: root's, for the group dialout.
    ASSERT_EQ(::chown(modem.device().c_str(), 0, dialout), 0);
    ASSERT_EQ(::chmod(modem.device().c_str(), 0660), 0);
    const std::string said = asUser(user, modem.device(), ppp_);
    EXPECT_EQ(said.substr(0, 2), kindOf(Kind::PortNotPermitted)) << said;
    EXPECT_NE(said.find("sudo adduser " + user.name() + " dialout"), std::string::npos) << said;

    // The port theirs, pppd as Debian installs it: setuid root, for the group dip.
    ASSERT_EQ(::chmod(modem.device().c_str(), 0666), 0);
    writeFile(dir_.file("pppd"), "#!/bin/sh\n");
    ASSERT_EQ(::chown(dir_.file("pppd").c_str(), 0, dip), 0);
    ASSERT_EQ(::chmod(dir_.file("pppd").c_str(), 04754), 0);
    auto debian = ppp_;
    debian.program = dir_.file("pppd");
    const std::string pppd = asUser(user, modem.device(), debian);
    EXPECT_EQ(pppd.substr(0, 2), kindOf(Kind::PppdNotPermitted)) << pppd;
    EXPECT_NE(pppd.find("sudo adduser " + user.name() + " dip"), std::string::npos) << pppd;
    // Root passes both.
    EXPECT_FALSE(modem::checkLine(modem.device(), debian, paths_));
}

TEST_F(LineCheck, AUserWhoIsNotRootNeedsThePeersFile) {
    reliabilitytest::SecondUser user;
    if (!user.available()) GTEST_SKIP() << user.whyNot();
    ModemEmulator modem("");
    ASSERT_EQ(::chmod(modem.device().c_str(), 0666), 0);
    EXPECT_EQ(asUser(user, modem.device(), callingPeers()), "ready\n");
    const std::string missing = asUser(user, modem.device(), callingPeers("telvane-missing"));
    EXPECT_EQ(missing.substr(0, 2), kindOf(Kind::NoPeersFile)) << missing;
    EXPECT_NE(missing.find("sudo tee " + dir_.file("peers/telvane-missing")), std::string::npos)
        << missing;
    // Options that name no peers file and give the plugin on the command line, which pppd
    // refuses from a user who is not root.
    auto own = ppp_;
    own.options = {"mtu", "576"};
    const std::string noCall = asUser(user, modem.device(), own);
    EXPECT_EQ(noCall.substr(0, 2), kindOf(Kind::NoPeersFile)) << noCall;
    EXPECT_NE(noCall.find("Options=call telvane"), std::string::npos) << noCall;
    // Root gives the plugin itself.
    EXPECT_FALSE(modem::checkLine(modem.device(), own, paths_));
}

TEST_F(LineCheck, ModemManagerHoldingThePortIsNamedWithTheWayOut) {
    ModemEmulator modem("");
    const pid_t mm = fakeModemManager(modem.device(), false);
    ASSERT_GT(mm, 0);
    bool unsure = true;
    EXPECT_EQ(modem::modemManagerHolders(modem.device(), "/proc", unsure),
              std::vector<pid_t>{mm});
    EXPECT_FALSE(unsure);
    const auto p = modem::checkLine(modem.device(), ppp_, paths_);
    ASSERT_TRUE(killAndWait(mm, SIGKILL));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->kind, Kind::ModemManager);
    EXPECT_NE(p->message.find("sudo systemctl stop ModemManager"), std::string::npos) << p->message;
    EXPECT_NE(p->message.find("ID_MM_DEVICE_IGNORE"), std::string::npos) << p->message;
    // Gone, the port is ready again.
    EXPECT_FALSE(modem::checkLine(modem.device(), ppp_, paths_));
}

// ModemManager runs as root: a user may not read its descriptors, only find the port marked
// for its use (TIOCEXCL). A port under another program's UUCP lock (a call of ours going
// on-hook, minicom) is that program's, not ModemManager's.
TEST_F(LineCheck, ModemManagerOutOfSightIsToldByTheMarkItSetsButNotByAnotherProgramsLock) {
    reliabilitytest::SecondUser user;
    if (!user.available()) GTEST_SKIP() << user.whyNot();
    ModemEmulator modem("");
    ASSERT_EQ(::chmod(modem.device().c_str(), 0666), 0);
    const pid_t mm = fakeModemManager(modem.device(), true);
    ASSERT_GT(mm, 0);
    const auto calls = callingPeers();
    const std::string seen = asUser(user, modem.device(), calls);
    const std::string lock = "/run/lock/" + modem::lockFileName(modem.device());
    writeFile(lock, "     " + std::to_string(modem.pid()) + "\n");
    const std::string locked = asUser(user, modem.device(), calls);
    ::unlink(lock.c_str());
    ASSERT_TRUE(killAndWait(mm, SIGKILL));
    EXPECT_EQ(seen.substr(0, 2), kindOf(Kind::ModemManager)) << seen;
    EXPECT_EQ(locked, "ready\n") << "the call says who holds the line";
}

}  // namespace
