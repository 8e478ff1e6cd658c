// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/vm/link/LinkFixture.h"

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace vmtest {

namespace fs = std::filesystem;
using testing_support::readFile;

namespace {

// An empty result is what processGone and dialingPppds take to mean that the process is gone.
std::string procFile(pid_t pid, const char* name) {
    return readFile("/proc/" + std::to_string(pid) + "/" + name);
}

// The file holds one decimal number and a newline, where strtoull stops; empty text counts as 0.
std::uint64_t counter(const std::string& interface, const char* name) {
    return std::strtoull(readFile("/sys/class/net/" + interface + "/statistics/" + name).c_str(),
                         nullptr, 10);
}

}  // namespace

// The kernel ends every argument with a zero byte, the last one too, so each word, even the last,
// is followed by a blank: "pppd\0notty\0" becomes "pppd notty ". dialingPppds relies on this when
// it looks for a whole word.
std::string commandLineOf(pid_t pid) {
    std::string words = procFile(pid, "cmdline");
    for (char& c : words) {
        if (c == '\0') c = ' ';
    }
    return words;
}

std::string environmentOf(pid_t pid) {
    std::string vars = procFile(pid, "environ");
    for (char& c : vars) {
        if (c == '\0') c = '\n';
    }
    return vars;
}

std::vector<pid_t> dialingPppds() {
    std::vector<pid_t> pids;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return pids;
    while (const dirent* e = ::readdir(proc)) {
        const pid_t pid = static_cast<pid_t>(std::atoi(e->d_name));
        // atoi gives 0 for names such as "self", which skips the entries that are not processes.
        // The kernel ends comm with a newline, so it belongs to the comparison.
        if (pid <= 0 || procFile(pid, "comm") != "pppd\n") continue;
        // A zombie has no command line; it holds nothing any more.
        const std::string words = commandLineOf(pid);
        if (!words.empty() && words.find(" notty ") == std::string::npos) pids.push_back(pid);
    }
    ::closedir(proc);
    return pids;
}

// stat reads like "412 (pppd) Z 1 ...". The name may itself hold parentheses, so the state is
// looked for after the last one. A pid that the kernel has given to a new process counts as
// running.
bool processGone(pid_t pid) {
    const std::string stat = procFile(pid, "stat");
    const auto end = stat.rfind(')');
    return stat.empty() || (end != std::string::npos && stat.compare(end, 3, ") Z") == 0);
}

// The condition is tested before the clock, so it is tested at least once even with 0 ms, and once
// more after the last sleep. The wait can overrun by one pause and the time `done` takes.
bool waitUntil(const std::function<bool()>& done, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

bool waitForInterface(const std::string& interface, bool present, int ms) {
    return waitUntil([&] { return fs::exists("/sys/class/net/" + interface) == present; }, ms);
}

// The counters are read before the ping as a baseline: an answer alone would not prove that the
// packets crossed this interface. If tx_packets was 4, it must be at least 5 afterwards.
bool pingAcross(const std::string& interface) {
    const std::uint64_t sent = counter(interface, "tx_packets");
    const std::uint64_t received = counter(interface, "rx_packets");
    const testing_support::Ran ping = testing_support::run(
        {.argv = {"/bin/busybox", "ping", "-c", "1", "-W", "5", "-I", interface, kFarAddress},
         .err = testing_support::Output::inherit()},
        20000);
    return ping.status == 0 && counter(interface, "tx_packets") > sent &&
           counter(interface, "rx_packets") > received;
}

// The program is a copy, so that handOver can change its owner without touching the build's own.
LinkTest::LinkTest() {
    desktop::installDesktop(nullptr);
    dialProgram = folder.file("telvane-dial");
    fs::copy_file(testing_support::buildProgram("telvane-dial"), dialProgram);
    // The build's translations beside it, as an installed copy has them.
    fs::create_directory_symlink(
        fs::path(testing_support::buildProgram("telvane-dial")).parent_path() / "translations",
        folder.file("translations"));
    home = homeDir_.path();
    settingsFile("[Line]\n0=5550100\n");
}

LinkTest::~LinkTest() {
    // The service ends its calls; whatever pppd of ours is left after that is ended here, so
    // that the next case starts with no link.
    root.stopService();
    for (pid_t pid : dialingPppds()) ::kill(pid, SIGKILL);
    waitUntil([] { return dialingPppds().empty(); }, 5000);
    modem.reset();
    // The cases know the link only by the name ppp0; one left over would satisfy the next case's
    // wait at once.
    waitForInterface("ppp0", false, 5000);
    ::unlink(kPeersFile);
}

// gtest calls this before the destructor, so the service, the emulator and any pppd are still
// there to be shown. Both pointers are null if the case failed before setUpLine.
void LinkTest::TearDown() {
    if (!HasFailure()) return;
    std::printf("--- the modem emulator's record:\n%s--- the far end's log:\n%s",
                modem ? modem->record().c_str() : "", far ? far->log().c_str() : "");
    std::printf("--- the runtime folder of the system root:\n%s",
                testing_support::run(
                    {.argv = {"/bin/sh", "-c",
                              "cd \"$TELVANE_SYSTEM_ROOT\" && ls -la run; tail -n +1 run/*"}})
                    .out.c_str());
    std::printf(
        "--- processes:\n%s",
        testing_support::run({.argv = {"/bin/ps", "-eo", "pid,ppid,stat,args"}}).out.c_str());
    std::fflush(stdout);
}

// The order matters: the emulator's rules name the script in the far end's folder, and the phone
// book needs the device that the emulator opened.
void LinkTest::setUpLine(Auth auth, const std::string& ppp, const std::string& modemMore) {
    far = std::make_unique<FarEnd>(auth);
    modem = std::make_unique<testing_support::ModemEmulator>(far->modemRules(modemMore));
    root.write("system.ini", ppp);
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + modem->device() + "\nProtocols=IP\n");
}

// Call this after setUpLine and before dialling: chown reaches only the files that exist by then.
void LinkTest::handOver(const reliabilitytest::SecondUser& user) {
    testing_support::writeFile(kPeersFile, "noauth\nplugin passwordfd.so\n");
    for (const std::string& path : {root.path(), folder.path(), home}) {
        testing_support::run(
            {.argv = {"/bin/chown", "-R",
                      std::to_string(user.uid()) + ":" + std::to_string(user.gid()), path}});
    }
}

testing_support::Ran LinkTest::dialer(const std::vector<std::string>& args,
                                      const std::string& input,
                                      const reliabilitytest::SecondUser* user) {
    std::vector<std::string> argv = {dialProgram};
    argv.insert(argv.end(), args.begin(), args.end());
    if (user != nullptr) argv = user->command(argv);
    return testing_support::run({.argv = argv, .env = {"HOME=" + home}, .input = input}, 60000);
}

// gtest's ASSERT macros need a void function, so failures are recorded with EXPECT and told to the
// caller as 0, which it must check before using the pid.
pid_t LinkTest::dialUntilUp(const reliabilitytest::SecondUser* user) {
    const testing_support::Ran d = dialLine(kPassword, user);
    EXPECT_EQ(d.status, 0) << d.out << d.err;
    if (d.status != 0) return 0;
    EXPECT_TRUE(waitForInterface("ppp0", true, 5000));
    const std::vector<pid_t> pppds = dialingPppds();
    EXPECT_EQ(pppds.size(), 1u);
    return pppds.size() == 1 ? pppds[0] : 0;
}

// The record gains a line with each answered call, so the last one is the latest; a changed pid
// shows that a redial was answered. Needs setUpLine first.
pid_t LinkTest::farEndPid() const {
    const auto pids = testing_support::linesWith(modem->record(), "answer pid ");
    return pids.empty() ? 0 : std::atoi(pids.back().c_str());
}

}  // namespace vmtest
