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

// --transcript FILE: the call's line transcript, for a bug report; a failed call's once its
// line is let go, a call left up as it stands.
TEST_F(LineSetUp, WritesTheTranscriptOfItsCallToTheFileNamed) {
    testing_support::PppStandin refusing("Auth=fail\n");
    root.write("system.ini", testing_support::pppSystemIni(refusing));
    const std::string failed = folder.file("failed.txt"), up = folder.file("up.txt");
    auto r = testing_support::run({.argv = {program, "Dial-in", "--transcript", failed}});
    EXPECT_EQ(r.status, 91) << r.out << r.err;  // 691, less 600
    std::string text = testing_support::readFile(failed);
    EXPECT_EQ(text.rfind("# Telvane line transcript", 0), 0u) << text;
    for (const char* line : {"\ntelvane-transcript 1\n", " > ATDT5550101\\r\n",
                             " pppd PAP authentication failed\n", "\noutcome 691\n", "\nend\n"})
        EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
    EXPECT_EQ(text.find("s3cret"), std::string::npos);

    // The refused call's modem hung up for good (a pty shows no carrier otherwise): another.
    testing_support::ModemEmulator second{""};
    root.write("rasphone.pbk", "[Dial-in]\nPhoneNumber=5550101\nDevice=" + second.device() +
                                   "\nProtocols=IP\n");
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    r = testing_support::run({.argv = {program, "--transcript=" + up, "Dial-in"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    text = testing_support::readFile(up);
    EXPECT_NE(text.find(" ppp started\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("\nend\n"), std::string::npos) << "the call is still up";
    r = testing_support::run({.argv = {program, "Dial-in", "/DISCONNECT"}});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
