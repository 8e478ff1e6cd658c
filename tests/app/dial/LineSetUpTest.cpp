// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-dial on a serial line the machine is not set up for: the code, its text and the one
// sentence that says what to do, once, on standard error; the modem never dials.
#include <gtest/gtest.h>

#include <string>

#include "app/binding/RasStandIn.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/ModemFixtures.h"

namespace {

int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class LineSetUp : public apptest::ProgramFolderTest {
protected:
    LineSetUp() {
        app::bindStandInClientRas();
        root.write("rasphone.pbk", "[Dial-in]\nPhoneNumber=5550101\nDevice=" + modem.device() +
                                       "\nProtocols=IP\n");
        settings("[Dial-in]\n0=555-0101\n");
        ras::RASEngine engine;
        engine.PhoneEntries(0)->setUserName("alice");
        engine.PhoneEntries(0)->setPassword("s3cret");
        ras::resetSharedState();
    }

    testing_support::ModemEmulator modem{""};
    testing_support::PppStandin ppp;
    std::string program = installProgram("telvane-dial");
};

TEST_F(LineSetUp, SaysWhatToDoOnceAndExitsWithTheCode) {
    struct Case {
        std::string systemIni;
        const char* says;
    } cases[] = {
        {"[PPP]\nProgram=" + folder.file("no/pppd") + "\nPppDevice=" + ppp.kernelDevice() + "\n",
         "sudo apt install ppp"},
        {"[PPP]\nProgram=" + ppp.program() + "\nPppDevice=" + folder.file("no-ppp") + "\n",
         "sudo modprobe ppp_async"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        root.write("system.ini", c.systemIni);
        const auto r = testing_support::run({.argv = {program, "Dial-in"}});
        EXPECT_EQ(r.status, 33) << r.out << r.err;  // 633, less 600
        EXPECT_EQ(count(r.err, "telvane-dial: error 633: "), 1) << r.err;
        EXPECT_EQ(count(r.err, c.says), 1) << r.err;
        EXPECT_EQ(r.out.find(c.says), std::string::npos) << "once, and on standard error";
    }
    EXPECT_FALSE(modem.has("cmd")) << modem.record();
}

}  // namespace
