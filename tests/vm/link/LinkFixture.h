// SPDX-License-Identifier: GPL-3.0-or-later
// The fixture of the real-link cases: the user interface's fixture (a system root and its
// service, a program folder with Telvane.ini, real widgets offscreen) and a line on it: the
// entry "Line" dials the modem emulator on a pseudo-terminal, which hands the call to a real
// pppd as the far end. telvane-dial runs from the program folder, as root or as a member of
// dip and dialout. Every case leaves no pppd of ours and no ppp interface behind.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/reliability/SecondUser.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModemFixtures.h"
#include "tests/ui/MainWindowFixture.h"
#include "tests/vm/link/FarEnd.h"

namespace vmtest {

// system.ini's [PPP] for root, which may give pppd `noauth` and the plugin itself.
inline constexpr const char* kRootPpp = "[PPP]\nOptions=noauth\n";
// ... and for a member of dip, as the README tells users: both in /etc/ppp/peers/telvane.
inline constexpr const char* kUserPpp = "[PPP]\nOptions=call telvane\nPluginInOptions=yes\n";
inline constexpr const char* kPeersFile = "/etc/ppp/peers/telvane";

// The pids of the pppd processes that dial: every pppd but the far ends' (notty).
std::vector<pid_t> dialingPppds();
// Waits up to `ms` for `interface` to be there (`present`) or gone; true once it is so.
bool waitForInterface(const std::string& interface, bool present, int ms);
// A ping to the far end through `interface`: true when it was answered and the interface's
// own counters grew by it in both directions.
bool pingAcross(const std::string& interface);
// A process's command line (words joined by blanks) and environment ("NAME=value" per line).
std::string commandLineOf(pid_t pid);
std::string environmentOf(pid_t pid);
// True when no process `pid` runs (none is there, or only its zombie).
bool processGone(pid_t pid);
// Waits up to `ms` for `done`; true once it holds.
bool waitUntil(const std::function<bool()>& done, int ms);

class LinkTest : public uitest::MainWindowTest {
protected:
    LinkTest();
    ~LinkTest() override;
    // After a failure: what both ends of the line recorded, and the processes.
    void TearDown() override;

    // The line: the far end asks for `auth`; system.ini's [PPP] is `ppp`; `modemMore` adds
    // lines to the emulator's [Modem] (Group=dialout for a user's line).
    void setUpLine(Auth auth = Auth::Pap, const std::string& ppp = kRootPpp,
                   const std::string& modemMore = "");
    // Makes the line usable for `user` as a serial line of the machine is (group dialout),
    // hands the system root and the program folder to it, and writes /etc/ppp/peers/telvane
    // as the README says.
    void handOver(const reliabilitytest::SecondUser& user);

    // telvane-dial of the program folder with `args` and `input` on its standard input, as
    // root, or as `user`.
    testing_support::Ran dialer(const std::vector<std::string>& args, const std::string& input = "",
                                const reliabilitytest::SecondUser* user = nullptr);
    // Dials Line as alice with `password` on standard input.
    testing_support::Ran dialLine(const std::string& password = kPassword,
                                  const reliabilitytest::SecondUser* user = nullptr) {
        return dialer({"Line", kUser, "*"}, password + "\n", user);
    }
    // Dials Line (as `user` when given) until ppp0 is up; the pid of our one pppd, or 0 (the
    // case has then failed, saying why).
    pid_t dialUntilUp(const reliabilitytest::SecondUser* user = nullptr);
    // The pid of the far end's pppd of the latest call, 0 before any.
    pid_t farEndPid() const;

    std::unique_ptr<FarEnd> far;
    std::unique_ptr<testing_support::ModemEmulator> modem;
    std::string dialProgram;
    std::string home;  // HOME of telvane-dial

private:
    testing_support::TempDir homeDir_;
};

}  // namespace vmtest
