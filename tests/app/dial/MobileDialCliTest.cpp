// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-dial on a mobile-broadband entry, against the real service and the modem emulator
// playing a 3G/4G stick: it asks for the SIM's PIN and whether to roam on the terminal, and
// without a terminal it fails with the code and a sentence that says what to do; no PIN is
// sent that the user did not give.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/binding/RasStandIn.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "ras/MobileEntry.h"
#include "ras/RasApi.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModemFixtures.h"

namespace {

using testing_support::ChildProcess;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class MobileDialCli : public apptest::ProgramFolderTest {
protected:
    void setUp(const std::string& rules) {
        // The build's translations beside it, as an installed copy has them (its English
        // plural forms among them).
        std::filesystem::create_directory_symlink(
            std::filesystem::path(testing_support::buildProgram("telvane-dial")).parent_path() /
                "translations",
            folder.file("translations"));
        app::bindStandInClientRas();
        modem = std::make_unique<testing_support::ModemEmulator>(rules);
        root.write("system.ini", testing_support::pppSystemIni(ppp));
        root.write("rasphone.pbk", "[Stick]\nPhoneNumber=*99#\nDevice=" + modem->device() +
                                       "\nProtocols=IP\nMobileBroadband=yes\nApn=internet\n");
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

    testing_support::PppStandin ppp;
    std::unique_ptr<testing_support::ModemEmulator> modem;
    std::string program = installProgram("telvane-dial");
};

TEST_F(MobileDialCli, ALockedSimAsksForThePinOnTheTerminalAndFailsClearlyWithoutOne) {
    setUp("[Sim]\nState=pin\nPin=2468\n");
    // A script: no terminal, and a line on standard input is no PIN.
    const auto r = testing_support::run({.argv = {program, "Stick"}, .input = "2468\n"});
    EXPECT_EQ(r.status, 103) << r.out << r.err;  // 703, less 600
    EXPECT_TRUE(contains(r.err, "telvane-dial: error 703: ")) << r.err;
    EXPECT_TRUE(contains(r.err, "the SIM card of Stick needs its PIN (3 attempts left), and "
                                "there is no terminal to ask for it on"))
        << r.err;
    EXPECT_EQ(pinsSent(), 0);

    ChildProcess child(program, {"Stick"}, /*terminal=*/true);
    ASSERT_TRUE(child.waitForOutput("SIM PIN for Stick (3 attempts left): ", 20000)) << child.out();
    child.write("2468\n");
    EXPECT_EQ(child.finish(30000), 0) << child.out();
    EXPECT_FALSE(contains(child.out(), "2468")) << "the terminal echoed the PIN";
    EXPECT_TRUE(contains(child.out(), "Connected to Stick.")) << child.out();
    EXPECT_EQ(pinsSent(), 1);
    // Kept for the next dials.
    EXPECT_EQ(keptPin(), std::make_pair(true, false));
    EXPECT_EQ(testing_support::run({.argv = {program, "Stick", "/D"}}).status, 0);
}

TEST_F(MobileDialCli, RoamingAsksOnTheTerminalAndAScriptIsToldHowToAllowIt) {
    setUp("[Network]\nRegistration=roaming\nOperator=Abroad Tel\n");
    const auto r = testing_support::run({.argv = {program, "Stick"}});
    EXPECT_EQ(r.status, 103) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "the modem is roaming on Abroad Tel, a network abroad: there is "
                                "no terminal to ask whether to dial"))
        << r.err;

    ChildProcess child(program, {"Stick"}, /*terminal=*/true);
    ASSERT_TRUE(child.waitForOutput("Dial Stick all the same? [y/N] ", 20000)) << child.out();
    child.write("y\n");
    EXPECT_EQ(child.finish(30000), 0) << child.out();
    EXPECT_TRUE(contains(child.out(), "Connected to Stick.")) << child.out();
    EXPECT_TRUE(modem->has("dial tone *99#"));
}

}  // namespace
