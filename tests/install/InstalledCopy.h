// SPDX-License-Identifier: GPL-3.0-or-later
// The installed copy that the install tests and the manual-page tests run: the build
// installed below a fresh DESTDIR with the prefix /usr, a fresh system root with one entry and
// a private home, and the programs run as installed, without a display.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace installtest {

using testing_support::Ran;
using testing_support::TempDir;
using testing_support::TempSystemRoot;

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A program run with only these variables changed, and without a display; PATH never holds
// the build's programs.
inline Ran runWith(const std::vector<std::string>& variables, const std::string& program,
                   const std::vector<std::string>& args, int ms = 120000) {
    std::vector<std::string> env = {"DISPLAY", "WAYLAND_DISPLAY",
                                    "PATH=/usr/sbin:/usr/bin:/sbin:/bin"};
    env.insert(env.end(), variables.begin(), variables.end());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    return testing_support::run({.argv = argv, .env = env}, ms);
}

inline Ran run(const std::string& program, const std::vector<std::string>& args, int ms = 120000) {
    return runWith({}, program, args, ms);
}

// The build installed below a fresh DESTDIR with the prefix /usr.
class InstalledCopy : public ::testing::Test {
    testing_support::StateReset reset_;

protected:
    InstalledCopy() {
        testing_support::becomeSubreaper();  // services started below are reaped here
        const Ran r = runWith({"DESTDIR=" + dest.path()}, TELVANE_CMAKE,
                              {"--install", TELVANE_BUILD_DIR, "--prefix", "/usr"});
        installed = r.status == 0;
        EXPECT_TRUE(installed) << r.out << r.err;
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Numbers]\n5550100=busy\n5550101=answer\n[Timing]\nStage=20\n");
    }

    std::string usr(const std::string& relative) const { return dest.path() + "/usr/" + relative; }

    // The program of the service that runs for the test's system root.
    std::string runningService() const {
        const std::string pid = root.read("run/rasman.pid");
        std::error_code ec;
        const std::filesystem::path exe = std::filesystem::read_symlink(
            "/proc/" + std::to_string(std::atoi(pid.c_str())) + "/exe", ec);
        return ec ? std::string() : exe.string();
    }

    // Settings and an account for the installed Telvane, which the probe then drives: it
    // prints the menus and the Help menu and presses Dial; with Close on Connection the
    // program ends once the call stands.
    Ran runTelvane(const std::vector<std::string>& variables) {
        // The installed program folder is share/telvane: its settings are read there.
        testing_support::writeFile(
            usr("share/telvane/Telvane.ini"),
            "[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n1=555-0101\n");
        {
            // The account, kept through the build's own client; its service ends again, so
            // that the installed Telvane has to start the installed one.
            ras::RASEngine engine;
            engine.PhoneEntries(0)->setUserName("alice");
            engine.PhoneEntries(0)->setPassword("secret");
            ras::resetSharedState();
        }
        root.stopService();
        std::vector<std::string> all = {"QT_QPA_PLATFORM=offscreen",
                                        std::string("QT_PLUGIN_PATH=") + TELVANE_PROBE_DIR,
                                        "QT_QPA_GENERIC_PLUGINS=telvaneprobe"};
        all.insert(all.end(), variables.begin(), variables.end());
        return runWith(all, usr("bin/Telvane"), {}, 60000);
    }

    // HOME and XDG_CONFIG_HOME of a fresh folder: an installed copy keeps its settings there.
    testing_support::PrivateHome home;
    TempSystemRoot root;
    TempDir dest;
    bool installed = false;
};

}  // namespace installtest
