// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-dial as a user or a script runs it, against the real connection-manager service:
// each argument shape, the roll-over through Telvane.ini's numbers, the ways of giving a
// password, the exit status, and a stop in the middle of a call.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/binding/RasStandIn.h"
#include "app/dial/CommandLine.h"
#include "app/dial/DialCommand.h"
#include "app/dial/Output.h"
#include "platform/win32/Programs.h"
#include "ras/ConnectionDetails.h"
#include "ras/Layouts.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/app/ProgramFixture.h"
#include "tests/support/ActiveConnections.h"
#include "tests/support/BusyAtOnceRas.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::activeConnectionNames;
using testing_support::ChildProcess;
using testing_support::TempDir;
using testing_support::TempSystemRoot;

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The search resumes one character after the start of a match, so overlapping matches count as
// well: "aa" is found twice in "aaa".
int count(const std::string& text, const std::string& part) {
    int n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The fields of a terse line, read as a script reads them: split at each ':' that no
// backslash escapes; "\:", "\\" and "\n" stand for a colon, a backslash and a line end.
std::vector<std::string> terseFields(const std::string& line) {
    std::vector<std::string> fields(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '\\' && i + 1 < line.size()) {
            const char escaped = line[++i];
            fields.back() += escaped == 'n' ? '\n' : escaped;
        } else if (line[i] == ':') {
            fields.emplace_back();
        } else {
            fields.back() += line[i];
        }
    }
    return fields;
}

const char* const kPhonebook =
    "[Northwind Online]\nPhoneNumber=555-0101\nDevice=Modem\nProtocols=IP\n"
    "[Hillside]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n";

// telvane-dial in a program folder of its own, with the test's Telvane.ini and the build's
// translations beside it, as an installed copy has them (its English plural forms among them).
class DialCliTest : public apptest::ProgramFolderTest {
protected:
    // Sets up the case most tests start from: of the three numbers listed for Northwind Online the
    // first two are busy and the third answers, so a plain dial needs two roll-overs. The
    // exchange's keys are the bare digits, without the dash and without the prefix "9,". A test
    // that needs another case calls exchange() or settings() again before it starts the program.
    DialCliTest() {
        fs::create_directory_symlink(
            fs::path(testing_support::buildProgram("telvane-dial")).parent_path() / "translations",
            folder.file("translations"));
        app::bindStandInClientRas();
        root.write("rasphone.pbk", kPhonebook);
        exchange(
            "5550101=busy\n5550102=busy\n5550103=answer\n5550199=answer\n5550100=answer\n5550300="
            "noanswer\n");
        settings(
            "[Northwind Online]\nPrefix=9,\n0=555-0101\n1=555-0102\n2=555-0103\n"
            "[Hillside]\n0=555-0100\n");
    }

    // Writes the whole exchange.ini anew, so numbers left out of a later call are gone from it.
    // Both numbers and more must end with a line break, because the next section header is
    // appended directly. The short default stage keeps calls quick; tests that must act in the
    // middle of a call pass 200 or 300.
    void exchange(const std::string& numbers, const std::string& more = "", int stageMs = 20) {
        root.write("exchange.ini", "[Numbers]\n" + numbers + more +
                                       "[Timing]\nStage=" + std::to_string(stageMs) + "\n");
    }
    // Stores the account from within the test process, before the program is started. The entry's
    // name is compared exactly, letter case included, and a name that matches no entry changes
    // nothing and reports nothing.
    void keepAccount(const std::string& entry, const std::string& user,
                     const std::string& password) {
        ras::RASEngine engine;
        for (int i = 0; i < engine.PhoneEntries()->Count(); ++i) {
            auto e = engine.PhoneEntries(i);
            if (e->EntryName() != entry) continue;
            e->setUserName(user);
            e->setPassword(password);
        }
        ras::resetSharedState();
    }

    // The user name kept for the entry, and no password (the object model's lets always keep
    // one, an empty one too).
    void keepUserAlone(const std::string& entry, const std::string& user) {
        const ras::RasDialParamsLayout& l = ras::layout::entryDialParams();
        ras::Block params(l.size, 0);
        ras::writeDword(params.data(), l.dwSize, static_cast<std::uint32_t>(l.size));
        ras::writeText(params.data(), l.szEntryName, entry);
        ras::writeText(params.data(), l.szUserName, user);
        ASSERT_EQ(rasApi().RasSetEntryDialParamsA(nullptr, params.data(), /*removePassword=*/1),
                  0u);
    }

    using Run = testing_support::Ran;
    // Each run is a new process that has ended when this returns. A connection it made stays up
    // after it, which is why tests can list or disconnect it with a second run, and why a second
    // dial of the same entry needs a disconnect first.
    Run run(const std::vector<std::string>& args, const std::string& input = "") {
        std::vector<std::string> argv = {program};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::run({.argv = argv, .input = input});
    }

    // telvane-dial with `args`, its standard output piped into `reader` (a shell command, such
    // as "head -n 1") that ends when it has read what it wants; the reader's output, and
    // telvane-dial's exit status on standard error ("dial status 31").
    Run runInto(const std::string& reader, const std::vector<std::string>& args, int ms) {
        std::vector<std::string> argv = {
            "/bin/bash", "-c",
            "\"$0\" \"$@\" | " + reader + "; echo \"dial status ${PIPESTATUS[0]}\" >&2", program};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing_support::run({.argv = argv, .input = ""}, ms);
    }

    // Initialised after the base class's constructor and before the body of the constructor above.
    std::string program = installProgram("telvane-dial");
};

// Three calls are expected: 555-0101 busy, 555-0102 busy, 555-0103 connected. The busy numbers
// must leave no trace on standard error or in the exit status once a later number has answered.
TEST_F(DialCliTest, BusyNumbersRollOverInOrderBehindThePrefixUntilOneAnswers) {
    const Run r = run({"Northwind Online"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The main window's display form: the prefix, a blank, the number.
    const auto first = r.out.find("Dialing: 9, 555-0101\n");
    const auto second = r.out.find("Dialing: 9, 555-0102\n");
    const auto third = r.out.find("Dialing: 9, 555-0103\n");
    // These must stop the test before the comparisons below: npos is the largest value there is,
    // so a missing second or third line would otherwise pass as being later than the one before
    // it.
    ASSERT_NE(first, std::string::npos) << r.out;
    ASSERT_NE(second, std::string::npos) << r.out;
    ASSERT_NE(third, std::string::npos) << r.out;
    EXPECT_LT(first, second);
    EXPECT_LT(second, third);
    EXPECT_EQ(count(r.out, "The line is busy."), 2) << r.out;
    // Each state seen on a line, in the progress window's words and in the order of the call,
    // the last one Connected (a stage shorter than a status read may go unseen).
    const std::vector<std::string> order = {"Attempting To Open Port...",
                                            "Port Successfully Opened",
                                            "Attempting to Connect Device...",
                                            "Device Opened",
                                            "All Devices Connected",
                                            "Authenticating...",
                                            "Authenticated",
                                            "Network Completely Configured",
                                            "Connected"};
    std::vector<std::string> seen;
    // The two busy calls print states of their own, so reading starts at the third Dialing line,
    // where the call that connects begins.
    std::istringstream lines(r.out.substr(third));
    std::string line;
    std::getline(lines, line);  // the Dialing line
    while (std::getline(lines, line) && line != "Connected") seen.push_back(line);
    // Tells the two ways out of the loop apart: it stopped at the Connected line, or the output
    // ran out before one came.
    EXPECT_EQ(line, "Connected") << r.out;
    // Walks both lists with one index that only moves forward, so skipped states are accepted and
    // so is a state printed twice in a row. If "Port Successfully Opened" came after "Device
    // Opened", the index would run from 3 to the end of the list, 9, and the check would fail for
    // that line and those after it.
    std::size_t at = 0;
    for (const std::string& state : seen) {
        while (at < order.size() && order[at] != state) ++at;
        EXPECT_LT(at, order.size()) << "out of order or unknown: " << state << "\n" << r.out;
    }
    EXPECT_TRUE(contains(r.out, "Connected\nConnected to Northwind Online.\n")) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Northwind Online"});
}

// The demonstration setup of ./run, as tools/demo-root lays it out.
TEST_F(DialCliTest, DialsTheDemonstrationsBusyThenAnswerConnection) {
    // The fixture's own phonebook, exchange and settings go first, so that the dial below can
    // succeed only with what the demonstration's script writes.
    for (const char* file : {"rasphone.pbk", "exchange.ini"}) fs::remove(root.file(file));
    fs::remove(folder.file("Telvane.ini"));
    const Run demo =
        testing_support::run({.argv = {std::string(TELVANE_SOURCE_DIR) + "/tools/demo-root",
                                       root.path(), folder.path()}},
                             30000);
    ASSERT_EQ(demo.status, 0) << demo.out << demo.err;

    const Run r = run({"Northwind Online"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "The line is busy."), 2) << r.out;
    EXPECT_TRUE(contains(r.out, "Dialing: 9, 555-0103\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Connected to Northwind Online.\n")) << r.out;
}

// The expected calls are 555-0101 busy, 555-0102 busy, 555-0103 busy, then 555-0101 again, which
// by then answers: three busy lines and exit status 0. The change must come after the second
// Dialing line, since an earlier one could let the first call through and no wrap would be seen.
TEST_F(DialCliTest, RollOverWrapsFromTheLastNumberToTheFirst) {
    exchange("5550101=busy\n5550102=busy\n5550103=busy\n");
    ChildProcess child(program, {"Northwind Online"});
    // Once the first number's call is over it answers: after the last, the roll-over must
    // come back to it. The file is replaced whole, as an editor saves it.
    ASSERT_TRUE(child.waitForOutput("Dialing: 9, 555-0102\n", 30000)) << child.out();
    testing_support::writeFile(root.file("exchange.new"),
                               "[Numbers]\n5550101=answer\n5550102=busy\n5550103=busy\n"
                               "[Timing]\nStage=20\n");
    // A rename within one folder takes effect in a single step, so the program reads either the
    // old file or the new one and never a half-written one.
    fs::rename(root.file("exchange.new"), root.file("exchange.ini"));
    EXPECT_EQ(child.finish(30000), 0) << child.out() << child.err();
    const auto last = child.out().find("Dialing: 9, 555-0103\n");
    ASSERT_NE(last, std::string::npos) << child.out();
    // Searched from the third number's line onwards, because the first call of the run prints the
    // same text for 555-0101.
    EXPECT_TRUE(contains(child.out().substr(last), "Dialing: 9, 555-0101\n")) << child.out();
    EXPECT_EQ(count(child.out(), "The line is busy."), 3) << child.out();
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Northwind Online"});
}

// Entry names match as the file layer matches names, whatever the letters: an entry named with
// a capital outside ASCII is dialled, with its numbers, by its name in any letter case, and
// hung up by it.
TEST_F(DialCliTest, AnEntryNamedWithANonAsciiCapitalAnswersToItsNameInAnyLetterCase) {
    root.write("rasphone.pbk", "[Öffice Net]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n");
    settings("[Öffice Net]\nPrefix=9,\n0=555-0103\n");
    const struct {
        const char* dialledAs;
        const char* hungUpAs;
    } names[] = {
        {"öffice net", "ÖFFICE NET"}, {"ÖFFICE NET", "öffice net"}, {"Öffice Net", "öFFICE nET"}};
    for (const auto& n : names) {
        SCOPED_TRACE(n.dialledAs);
        Run r = run({n.dialledAs});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_TRUE(contains(r.out, "Dialing: 9, 555-0103\n")) << r.out;
        EXPECT_TRUE(contains(r.out, "Connected to Öffice Net.\n")) << r.out;
        EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Öffice Net"});

        r = run({n.dialledAs});
        EXPECT_EQ(r.out, "You are already connected to Öffice Net.\n") << r.err;

        r = run({n.hungUpAs, "/DISCONNECT"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "Disconnected from Öffice Net.\n");
        EXPECT_TRUE(activeConnectionNames().empty());
    }
    // A name that differs in more than letter case names no entry.
    const Run r = run({"office net"});
    EXPECT_EQ(r.status, 23) << r.out << r.err;
}

// A call request that RAS answers busy at once goes on at once with the next number, as a busy
// line does, and from the last it wraps to the first. The stand-in's service never answers a
// request so, so the test chooses that answer for telvane-dial's own run, in this process, with
// the real service for everything else.
TEST_F(DialCliTest, ACallRequestBusyAtOnceOnTheLastNumberWrapsToTheFirst) {
    settings("[Northwind Online]\nPrefix=9,\n0=555-0101\n1=555-0102\n");
    exchange("5550101=answer\n5550102=answer\n");
    const std::string programFolder = win32::programFolder();
    win32::overrideProgramFolder(folder.path());
    std::string out, err;
    dialcli::Outcome outcome;
    std::vector<std::string> requested;
    {
        testing_support::BusyAtOnceRas ras(2);
        testing_support::ScopedRasApi scoped(ras);
        std::string password;
        std::ostringstream o, e;
        outcome = dialcli::runRequest(dialcli::readArguments({"Northwind Online"}), password, o, e);
        out = o.str();
        err = e.str();
        requested = ras.numbers();
    }
    win32::overrideProgramFolder(programFolder);
    EXPECT_EQ(outcome.code, 0u) << out << err;
    EXPECT_EQ(requested, (std::vector<std::string>{"9, 555-0101", "9, 555-0102", "9, 555-0101"}));
    EXPECT_EQ(count(out, "The line is busy. Trying the next number.\n"), 2) << out;
    EXPECT_TRUE(contains(out, "Connected to Northwind Online.\n")) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Northwind Online"});
}

// The steps build on one another: the connection made by the first run is what the list shows,
// what the second dial finds up, and what the disconnect ends. Replies spell the name as the
// phonebook does, whatever the letter case given.
TEST_F(DialCliTest, DialListAndDisconnect) {
    Run r = run({"Hillside"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;

    r = run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Connected to:\nHillside\n");

    // A second dial of the connection up changes nothing.
    r = run({"hillside"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "You are already connected to Hillside.\n");

    // The name in any letter case, the switch in any letter case.
    r = run({"HILLSIDE", "/disconnect"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Disconnected from Hillside.\n");
    EXPECT_TRUE(activeConnectionNames().empty());

    r = run({});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "No connections are up.\n");
}

// A real line's failure says why on the line after its code: the clean place for the reason a
// line, or a check before it, gives.
TEST_F(DialCliTest, AFailureWithAReasonSaysItAfterTheCode) {
    root.write("rasphone.pbk", "[Broken]\nPhoneNumber=555-0100\nDevice=Nowhere\nProtocols=IP\n");
    const Run r = run({"Broken"});
    EXPECT_EQ(r.status, 8) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "telvane-dial: error 608: The device does not exist.\n"
                                "telvane-dial: Device=Nowhere names no device: "))
        << r.err;
    EXPECT_TRUE(activeConnectionNames().empty());
}

// --status shows, for each connection up, the figures the Status window shows, as the device
// gives them; with a name, that connection alone.
TEST_F(DialCliTest, StatusShowsTheFiguresOfEachConnectionUp) {
    Run r = run({"--status"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "No connections are up.\n");
    ASSERT_EQ(run({"Hillside"}).status, 0);
    ASSERT_EQ(run({"Northwind Online"}).status, 0);

    // What any other program of the user reads of the two calls through the same seam.
    std::map<std::string, ras::ConnectionDetails> figures;
    for (const auto& c : testing_support::activeConnections())
        ASSERT_EQ(ras::ReadConnectionDetails(c.handle, figures[c.entryName]), 0u);
    ASSERT_EQ(figures.size(), 2u);
    const ras::ConnectionDetails& hillside = figures["Hillside"];
    ASSERT_FALSE(hillside.IPAddress.empty());
    ASSERT_FALSE(hillside.DNSAddress2.empty());

    r = run({"--status"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::string block = r.out.substr(0, r.out.find("\n\n") + 1);
    EXPECT_EQ(block.rfind("Hillside\n", 0), 0u) << r.out;
    for (const std::string& row : std::vector<std::string>{
             "  Status:            Connected\n", "  Device:            Modem\n",
          "  Number dialled:    555-0100\n", "  Connect speed:     33600 bps\n",
          "  Local IP address:  " + hillside.IPAddress + "\n",
          "  Remote IP address: " + hillside.ServerIPAddress + "\n",
          "  DNS servers:       " + hillside.DNSAddress + ", " + hillside.DNSAddress2 + "\n",
          std::string("  Time online:       0:00:"), std::string("  Bytes sent:        "),
          std::string("  Bytes received:    ")})
        EXPECT_TRUE(contains(block, row)) << row << "\n" << r.out;
    EXPECT_FALSE(contains(block, "Cause:")) << r.out;
    EXPECT_TRUE(contains(r.out, "\n\nNorthwind Online\n  Status:            Connected\n"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "  Number dialled:    9, 555-0103\n")) << r.out;

    // One connection, named in any letter case.
    r = run({"--status", "northwind online"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("Northwind Online\n", 0), 0u) << r.out;
    EXPECT_FALSE(contains(r.out, "Hillside")) << r.out;

    // For scripts: one line each, the fields in a fixed order, empty where the device gives none.
    r = run({"--status", "--terse", "Hillside"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_EQ(lines.size(), 1u) << r.out;
    const auto f = terseFields(lines[0]);
    ASSERT_EQ(f.size(), 12u) << lines[0];
    EXPECT_EQ(std::vector<std::string>(f.begin(), f.begin() + 4),
              (std::vector<std::string>{"Hillside", "Connected", "Modem", "555-0100"}));
    EXPECT_LT(std::stoul(f[4]), 60u) << "seconds online";
    EXPECT_EQ(f[5], "33600");
    EXPECT_EQ(std::vector<std::string>(f.begin() + 6, f.begin() + 10),
              (std::vector<std::string>{hillside.IPAddress, hillside.ServerIPAddress,
                                        hillside.DNSAddress, hillside.DNSAddress2}));
    EXPECT_GT(std::stoull(f[10]), 0u) << "bytes sent";
    EXPECT_GT(std::stoull(f[11]), 0u) << "bytes received";
}

// A name that is not up, or names nothing, says so and exits as /DISCONNECT does (68).
TEST_F(DialCliTest, StatusOfANameThatIsNotUpFails) {
    ASSERT_EQ(run({"Hillside"}).status, 0);
    for (const char* name : {"Northwind Online", "Nowhere"}) {
        for (const bool terse : {false, true}) {
            const Run r = terse ? run({"-t", "--status", name}) : run({"--status", name});
            EXPECT_EQ(r.status, 68) << name << r.out << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(r.err, std::string("telvane-dial: error 668: You are not connected to ") +
                                 name + ".\n");
        }
    }
}

// A call still being set up is shown in its state, without the figures of a call that stands.
TEST_F(DialCliTest, StatusOfACallBeingSetUpShowsOnlyWhatTheDeviceGives) {
    exchange("5550100=answer\n", "", 3000);
    ChildProcess child(program, {"Hillside"});
    ASSERT_TRUE(child.waitForOutput("Attempting To Open Port...\n", 30000)) << child.out();
    const Run r = run({"--status", "Hillside"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.out, "  Number dialled: 555-0100\n")) << r.out;
    const auto lines = linesOf(r.out);
    const auto state = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.rfind("  Status: ", 0) == 0;
    });
    ASSERT_NE(state, lines.end()) << r.out;
    EXPECT_FALSE(contains(*state, "Connected")) << r.out;
    for (const char* absent : {"Time online:", "Bytes sent:", "Bytes received:", "IP address:"})
        EXPECT_FALSE(contains(r.out, absent)) << absent << "\n" << r.out;
    const Run terse = run({"--status", "-t"});
    const auto f = terseFields(linesOf(terse.out).at(0));
    ASSERT_EQ(f.size(), 12u) << terse.out;
    EXPECT_EQ(f[4], "") << "no time online";
    EXPECT_EQ(f[10] + f[11], "") << "no bytes";
    child.signal(SIGINT);
    EXPECT_EQ(child.finish(20000), 31);
}

// --terse: the dial's lines, the listing and the hang-up as fields for scripts, a ':' or a
// backslash in a field escaped, so that a name holding them splits no line.
TEST_F(DialCliTest, TerseLinesAreFieldsThatAScriptSplitsAtEachColon) {
    root.write("rasphone.pbk", std::string(kPhonebook) +
                                   "[Lab:2\\b]\nPhoneNumber=555-0100\nDevice=Modem\nProtocols=IP\n");
    Run r = run({"-t"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "nothing up, nothing said";

    r = run({"--terse", "Northwind Online"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    const auto lines = linesOf(r.out);
    ASSERT_GE(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines.front(), "dialing:9, 555-0101");
    EXPECT_EQ(lines.back(), "connected:Northwind Online");
    EXPECT_EQ(lines[lines.size() - 2], "state:Connected");
    EXPECT_EQ(count(r.out, "\nnext:676:The line is busy.:0\n"), 2) << r.out;
    EXPECT_TRUE(contains(r.out, "\ndialing:9, 555-0103\n")) << r.out;
    for (const std::string& line : lines) {
        const auto kind = terseFields(line).front();
        EXPECT_TRUE(kind == "dialing" || kind == "state" || kind == "next" || kind == "connected")
            << line;
    }

    r = run({"-t", "lab:2\\B"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "\nconnected:Lab\\:2\\\\b\n")) << r.out;
    EXPECT_EQ(terseFields(linesOf(r.out).back()),
              (std::vector<std::string>{"connected", "Lab:2\\b"}));
    r = run({"-t", "Lab:2\\b"});
    EXPECT_EQ(r.out, "already-connected:Lab\\:2\\\\b\n");

    r = run({"-t"});
    EXPECT_EQ(r.out, "Northwind Online\nLab\\:2\\\\b\n");
    r = run({"-t", "--status", "Lab:2\\b"});
    EXPECT_EQ(terseFields(r.out.substr(0, r.out.find('\n'))).front(), "Lab:2\\b") << r.out;

    r = run({"-t", "Lab:2\\b", "/D"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "disconnected:Lab\\:2\\\\b\n");
}

// A code from RAS is expected as the exit status less 600, so error 623 is 23 and error 668 is 68.
// Arguments that cannot be used give 255. Zero dials means that the refusal has to come before any
// call is made.
struct FailingShape {
    const char* name;
    std::vector<std::string> args;
    int status;
    const char* stderrHas;
    int dials;  // "Dialing:" lines expected
};

class DialCliFails : public DialCliTest, public ::testing::WithParamInterface<FailingShape> {};

TEST_P(DialCliFails, ExitsWithTheCodeAndNamesItOnStandardError) {
    const FailingShape& c = GetParam();
    const Run r = run(c.args);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.stderrHas)) << r.err;
    EXPECT_EQ(count(r.out, "Dialing: "), c.dials) << r.out;
    // Holds for the rows that dial as well as for those that stop earlier: a busy or unanswered
    // call must not remain in the service after the program has ended.
    EXPECT_TRUE(activeConnectionNames().empty()) << "a failed call is hung up";
}

// In the GivenNumberBusy row the entry also lists 555-0103, which answers. A roll-over would
// therefore show as exit status 0 and a second Dialing line instead of 76 and one.
INSTANTIATE_TEST_SUITE_P(
    Shapes, DialCliFails,
    ::testing::Values(
        FailingShape{"UnknownEntry", {"Nowhere"}, 23, "error 623: ", 0},
        FailingShape{"NotConnected",
                     {"Hillside", "/DISCONNECT"},
                     68,
                     "error 668: You are not connected to Hillside.",
                     0},
        // A number given on the command line is dialled once: no roll-over.
        FailingShape{"GivenNumberBusy",
                     {"Northwind Online", "/PHONE:555-0102"},
                     76,
                     "error 676: The line is busy.",
                     1},
        FailingShape{"GivenNumberNoAnswer", {"Hillside", "/phone:555-0300"}, 78, "error 678: ", 1},
        FailingShape{"TooManyArguments",
                     {"Hillside", "u", "p", "extra"},
                     255,
                     "too many arguments: extra",
                     0},
        FailingShape{"DisconnectWithUser",
                     {"Hillside", "u", "/D"},
                     255,
                     "/DISCONNECT takes the connection's name alone",
                     0},
        FailingShape{"UnknownOption", {"--frobnicate", "Hillside"}, 255, "frobnicate", 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The [Redial] options of Telvane.ini, as the main window obeys them: every call request
// counts against Attempts, and the run stops at the limit naming the numbers it tried.
struct RedialCase {
    const char* name;
    const char* redial;  // the [Redial] section's lines
    int status;
    int dials;
    const char* stderrHas;  // "" for nothing on standard error
};

class DialCliRedial : public DialCliTest, public ::testing::WithParamInterface<RedialCase> {};

// The numbers are those of the fixture, so without a limit the third call connects. When the limit
// ends the run, both the sentence about the limit and the error of the last call must be on
// standard error, and the exit status comes from that error: 676 gives 76.
TEST_P(DialCliRedial, ObeysTheAttemptLimit) {
    const RedialCase& c = GetParam();
    // The [Redial] header stands last, so that the case's lines fall under it and not under the
    // connection.
    settings(std::string("[Northwind Online]\nPrefix=9,\n0=555-0101\n1=555-0102\n2=555-0103\n") +
             "[Redial]\n" + c.redial);
    const Run r = run({"Northwind Online"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Dialing: "), c.dials) << r.out;
    // An empty string begins with its terminating zero, so this is false for the cases that should
    // connect.
    if (*c.stderrHas) {
        EXPECT_TRUE(contains(r.err, c.stderrHas)) << r.err;
        EXPECT_TRUE(contains(r.err, "error 676: The line is busy.\n")) << r.err;
        EXPECT_TRUE(activeConnectionNames().empty());
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Northwind Online"});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, DialCliRedial,
    ::testing::Values(
        // One number a line: the comma of the prefix "9," never reads as a separator.
        RedialCase{"OneAttemptDialsOnce", "Attempts=1\n", 76, 1,
                   "telvane-dial: stopped after 1 attempt, the limit set in Redial Settings. "
                   "Numbers tried:\n  9, 555-0101\ntelvane-dial: error 676"},
        RedialCase{"TwoAttemptsStopBeforeTheThirdNumber", "Attempts=2\n", 76, 2,
                   "stopped after 2 attempts, the limit set in Redial Settings. Numbers tried:\n"
                   "  9, 555-0101\n  9, 555-0102\ntelvane-dial: error 676"},
        RedialCase{"ALimitNotReachedConnects", "Attempts=3\n", 0, 3, ""},
        RedialCase{"ZeroIsNoLimit", "Attempts=0\n", 0, 3, ""},
        RedialCase{"AValueThatIsNoNumberIsNoLimit", "Attempts=two\n", 0, 3, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Under LANG=de_DE the sentences of our own are German; the states of the call and the
// system's texts for its codes stay as they stand.
TEST_F(DialCliTest, SpeaksTheLanguageOfLangAndKeepsTheStatesAndTheSystemsTexts) {
    settings("[Northwind Online]\nPrefix=9,\n0=555-0101\n1=555-0102\n[Redial]\nAttempts=2\n");
    const Run r =
        testing_support::run({.argv = {program, "Northwind Online"},
                              .env = {"LANG=de_DE.UTF-8", "LANGUAGE", "LC_ALL", "LC_MESSAGES"}});
    EXPECT_EQ(r.status, 76) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Dialing: 9, 555-0101\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "The line is busy. Die nächste Rufnummer wird gewählt.\n"))
        << r.out;
    EXPECT_TRUE(contains(r.err,
                         "telvane-dial: nach 2 Versuchen aufgehört, wie unter Wahlwiederholung "
                         "eingestellt. Gewählte Rufnummern:\n  9, 555-0101\n  9, 555-0102\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "error 676: The line is busy.\n")) << r.err;

    const Run list = testing_support::run(
        {.argv = {program},
         .env = {"LANG=C.UTF-8", "LANGUAGE", "LC_ALL", "LC_MESSAGES=de_DE.UTF-8"}});
    EXPECT_EQ(list.out, "Es besteht keine Verbindung.\n") << list.err;
}

TEST_F(DialCliTest, WaitsThePauseOfTheRedialOptionsAfterABusyLine) {
    settings("[Northwind Online]\n0=555-0101\n1=555-0103\n[Redial]\nPause=1\n");
    ChildProcess child(program, {"Northwind Online"});
    ASSERT_TRUE(child.waitForOutput("Trying the next number in 1 s.\n", 30000)) << child.out();
    const auto busy = std::chrono::steady_clock::now();
    // A number without a prefix: one blank after "Dialing:", as after any caption.
    ASSERT_TRUE(child.waitForOutput("Dialing: 555-0103\n", 30000)) << child.out();
    EXPECT_GE(std::chrono::steady_clock::now() - busy, std::chrono::milliseconds(900));
    EXPECT_EQ(child.finish(30000), 0) << child.out() << child.err();
    EXPECT_TRUE(contains(child.out(), "Dialing: 555-0101\n")) << child.out();
    EXPECT_FALSE(contains(child.out(), "Dialing:  ")) << child.out();
}

// 555-0199 is in none of the lists, so reaching it shows that the given number was used. It is
// shown as given, without the prefix "9," that the listed numbers carry.
TEST_F(DialCliTest, GivenNumberReplacesTheListedOnes) {
    const Run r = run({"Northwind Online", "/PHONE:555-0199"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(count(r.out, "Dialing: "), 1);
    EXPECT_TRUE(contains(r.out, "Dialing: 555-0199\n")) << r.out;
}

TEST_F(DialCliTest, WithoutListedNumbersThePhonebooksNumberIsDialled) {
    settings("[Structure]\nAuto=True\n");
    const Run r = run({"Hillside"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // The phonebook's own number, as the entry holds it.
    EXPECT_TRUE(contains(r.out, "Dialing: 555-0100\n")) << r.out;
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Hillside"});
}

// The exchange knows one account: alice with "s3cret".
class DialCliAccountTest : public DialCliTest {
protected:
    // Runs after the base fixture's constructor and replaces its exchange.ini, which has no
    // [Accounts] section and so lets calls through without a user.
    DialCliAccountTest() { exchange("5550100=answer\n", "[Accounts]\nalice=s3cret\n"); }
};

TEST_F(DialCliAccountTest, KeptAccountServesWhenNoneIsGiven) {
    keepAccount("Hillside", "alice", "s3cret");
    Run r = run({"Hillside"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    // Hanging up is part of the check: with the connection still up, the next dial would only
    // report that it is already connected and return 0 without using any password.
    ASSERT_EQ(run({"Hillside", "/D"}).status, 0);

    // A user alone takes the password kept for that user.
    r = run({"Hillside", "alice"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// The number answers, so the failure comes from the missing account alone: error 691 becomes exit
// status 91.
TEST_F(DialCliAccountTest, WithoutAKeptAccountTheServerRefusesAndTheCodeIsTheExitStatus) {
    const Run r = run({"Hillside"});
    EXPECT_EQ(r.status, 91) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "error 691: ")) << r.err;
    EXPECT_TRUE(activeConnectionNames().empty());
}

TEST_F(DialCliAccountTest, PasswordFromTheCommandLineIsWarnedAboutAndTakenOutOfIt) {
    // Slow stages, so that the running program can be looked at.
    exchange("5550100=answer\n", "[Accounts]\nalice=s3cret\n", 300);
    ChildProcess child(program, {"Hillside", "alice", "s3cret"});
    ASSERT_TRUE(child.waitForOutput("Dialing: ", 20000)) << child.err();
    // Linux gives the arguments as the process holds them now, which is why it must still be
    // running here; the first Dialing line and the 300 ms stages provide for that.
    const std::string cmdline =
        testing_support::readFile("/proc/" + std::to_string(child.pid()) + "/cmdline");
    EXPECT_FALSE(contains(cmdline, "s3cret")) << "the password stays visible in ps";
    // Guards the check before it: the command line of a process that has ended reads as empty, and
    // an empty text holds no password either.
    EXPECT_TRUE(contains(cmdline, "alice"));
    EXPECT_EQ(child.finish(30000), 0) << child.out() << child.err();
    EXPECT_TRUE(contains(child.err(), "warning: a password given on the command line"))
        << child.err();
}

// The fixture's run() feeds its second argument to standard input, so the password never stands
// among the arguments and no warning is due.
TEST_F(DialCliAccountTest, StarReadsThePasswordFromStandardInputWhenItIsNoTerminal) {
    Run r = run({"Hillside", "alice", "*"}, "s3cret\n");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(contains(r.err, "warning")) << r.err;
    // As above, the line must be free, or the wrong password below would never reach the server.
    ASSERT_EQ(run({"Hillside", "/D"}).status, 0);

    // A wrong one is the server's refusal; a password longer than RAS takes is refused here.
    r = run({"Hillside", "alice", "*"}, "wrong\n");
    EXPECT_EQ(r.status, 91) << r.out << r.err;
    // 300 characters exceed the limit of 256. The program has to notice this before it dials,
    // hence 255 instead of a RAS code and no Dialing line.
    r = run({"Hillside", "alice", "*"}, std::string(300, 'p') + "\n");
    EXPECT_EQ(r.status, 255) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, "longer than 256")) << r.err;
    EXPECT_EQ(count(r.out, "Dialing: "), 0);
}

TEST_F(DialCliAccountTest, StarAsksOnTheTerminalWithoutEcho) {
    ChildProcess child(program, {"Hillside", "alice", "*"}, /*terminal=*/true);
    // Typing must wait for the prompt: what arrives while the terminal still echoes would appear
    // in the output and fail the check below. Standard error shares the terminal, so out() holds
    // everything the program writes.
    ASSERT_TRUE(child.waitForOutput("Password for alice on Hillside: ", 20000)) << child.out();
    child.write("s3cret\n");
    EXPECT_EQ(child.finish(30000), 0) << child.out();
    EXPECT_FALSE(contains(child.out(), "s3cret")) << "the terminal echoed the password";
    EXPECT_TRUE(contains(child.out(), "Connected to Hillside.")) << child.out();
}

// The password kept for the entry is in a keyring that holds its name on the bus but answers
// nothing: telvane-dial says so and asks for it on a terminal, and without one it fails.
// It never dials with an empty password in its place.
TEST_F(DialCliAccountTest, AKeyringThatDoesNotAnswerIsSaidAndThePasswordAsked) {
    testing_support::PrivateKeyring keyring;
    if (!keyring.ready()) GTEST_SKIP() << "no private keyring: " << keyring.problem();
    keepAccount("Hillside", "alice", "s3cret");
    ASSERT_FALSE(contains(root.read("credentials/dialparams"), "s3cret"))
        << "the password is not in the keyring";
    keyring.freeze(true);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"Hillside"}, std::vector<std::string>{"Hillside", "alice"}}) {
        SCOPED_TRACE(args.size());
        const Run r = run(args);
        EXPECT_EQ(r.status, 255) << r.out << r.err;
        EXPECT_TRUE(contains(r.err, "The keyring did not answer, and there is no terminal"))
            << r.err;
        EXPECT_EQ(count(r.out, "Dialing: "), 0) << r.out;
    }
    ChildProcess child(program, {"Hillside"}, /*terminal=*/true);
    ASSERT_TRUE(child.waitForOutput("the keyring did not answer; asking for the password", 30000))
        << child.out();
    ASSERT_TRUE(child.waitForOutput("Password for alice on Hillside: ", 10000)) << child.out();
    child.write("s3cret\n");
    EXPECT_EQ(child.finish(30000), 0) << child.out();
    EXPECT_TRUE(contains(child.out(), "Connected to Hillside.")) << child.out();
    keyring.freeze(false);
}

// No password is never an empty one: "*" with standard input at its end, a user name without a
// password kept for it (given, or the kept account's), each without a terminal to ask on, fail
// before anything is dialled. An empty line is a password given, and dialled.
struct NoPasswordCase {
    const char* name;
    std::vector<std::string> args;
    const char* input;  // standard input, then closed
    bool keepPassword;  // the entry keeps alice with "s3cret", else alice without a password
    int status;
    const char* stderrHas;
    int dials;
};
void PrintTo(const NoPasswordCase& c, std::ostream* os) { *os << c.name; }

class DialCliNoPassword : public DialCliAccountTest,
                          public ::testing::WithParamInterface<NoPasswordCase> {};

TEST_P(DialCliNoPassword, FailsBeforeDiallingWhenStandardInputIsNoTerminal) {
    const NoPasswordCase& c = GetParam();
    if (c.keepPassword) {
        keepAccount("Hillside", "alice", "s3cret");
    } else {
        keepUserAlone("Hillside", "alice");
    }
    const Run r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_TRUE(contains(r.err, c.stderrHas)) << r.err;
    EXPECT_EQ(count(r.out, "Dialing: "), c.dials) << r.out;
    EXPECT_TRUE(activeConnectionNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialCliNoPassword,
    ::testing::Values(
        NoPasswordCase{"StarAtTheEndOfInput", {"Hillside", "alice", "*"}, "", true, 255,
                       "telvane-dial: error 87: no password given\n", 0},
        NoPasswordCase{"UserWithoutAKeptPassword", {"Hillside", "bob"}, "", true, 255,
                       "telvane-dial: error 87: no password given\ntelvane-dial: no password "
                       "is kept for bob on Hillside, and standard input is no terminal to ask "
                       "on; give * to read it from there\n",
                       0},
        NoPasswordCase{"KeptUserWithoutAPassword", {"Hillside"}, "", false, 255,
                       "no password is kept for alice on Hillside", 0},
        NoPasswordCase{"GivenUserWithoutAPassword", {"Hillside", "alice"}, "", false, 255,
                       "error 87: no password given", 0},
        // A line end is a password: the empty one, which the server refuses.
        NoPasswordCase{"EmptyLineIsAnEmptyPassword", {"Hillside", "alice", "*"}, "\n", true, 91,
                       "error 691: ", 1}),
    [](const auto& info) { return std::string(info.param.name); });

// On a terminal the missing password is asked for; Ctrl+D there gives none.
TEST_F(DialCliAccountTest, AUserWithoutAKeptPasswordIsAskedOnTheTerminal) {
    {
        ChildProcess child(program, {"Hillside", "alice"}, /*terminal=*/true);
        ASSERT_TRUE(child.waitForOutput("Password for alice on Hillside: ", 20000)) << child.out();
        child.write("s3cret\n");
        EXPECT_EQ(child.finish(30000), 0) << child.out();
        EXPECT_FALSE(contains(child.out(), "s3cret")) << "the terminal echoed the password";
        EXPECT_TRUE(contains(child.out(), "Connected to Hillside.")) << child.out();
    }
    ASSERT_EQ(run({"Hillside", "/D"}).status, 0);
    ChildProcess child(program, {"Hillside", "alice", "*"}, /*terminal=*/true);
    ASSERT_TRUE(child.waitForOutput("Password for alice on Hillside: ", 20000)) << child.out();
    child.write("\x04");
    EXPECT_EQ(child.finish(30000), 255) << child.out();
    EXPECT_TRUE(contains(child.out(), "error 87: no password given")) << child.out();
    EXPECT_FALSE(contains(child.out(), "Dialing: ")) << child.out();
    EXPECT_TRUE(activeConnectionNames().empty());
}

// A crash after the password was read leaves no core file to find it in.
TEST_F(DialCliAccountTest, ACrashAfterThePasswordWasReadDumpsNoCore) {
    exchange("5550100=answer\n", "[Accounts]\nalice=s3cret\n", 2000);
    // Whether this machine writes core files at all, seen on a process that may dump.
    const auto dumps = [](const std::string& dir, const std::vector<std::string>& argv,
                          const std::string& input, const std::string& waitFor) {
        std::vector<std::string> all = {
            "/bin/sh", "-c", "cd \"$0\" && ulimit -c unlimited && echo ready && exec \"$@\"", dir};
        all.insert(all.end(), argv.begin(), argv.end());
        ChildProcess child(testing_support::Command{.argv = all, .input = std::nullopt});
        EXPECT_TRUE(child.waitForOutput("ready", 20000));  // from here on it may dump
        if (!input.empty()) child.write(input);
        if (!waitFor.empty()) {
            EXPECT_TRUE(child.waitForOutput(waitFor, 20000)) << child.err();
        }
        child.signal(SIGABRT);
        child.finish(20000);
        std::string found;
        for (const auto& e : fs::directory_iterator(dir))
            found += e.path().filename().string() + " ";
        return found;
    };
    TempDir control, dial;
    if (dumps(control.path(), {"/bin/sleep", "30"}, "", "").find("core") == std::string::npos)
        GTEST_SKIP() << "this machine writes no core files into the working folder";
    const std::string left =
        dumps(dial.path(), {program, "Hillside", "alice", "*"}, "s3cret\n", "Dialing: ");
    EXPECT_EQ(left.find("core"), std::string::npos) << left;
}

TEST_F(DialCliTest, InterruptHangsUpTheCallBeingSetUp) {
    // Every number busy: the roll-over would go on for ever.
    exchange("5550101=busy\n5550102=busy\n5550103=busy\n", "", 200);
    ChildProcess child(program, {"Northwind Online"});
    // The second number's line shows that the roll-over is running. At 200 ms a stage, the signal
    // then has time to arrive while that call is being set up.
    ASSERT_TRUE(child.waitForOutput("Dialing: 9, 555-0102\n", 30000)) << child.out();
    child.signal(SIGINT);
    // The interrupt ends the program through its ordinary error path: error 631 gives 31. Death by
    // the signal itself would be reported as 130.
    EXPECT_EQ(child.finish(20000), 31) << child.out() << child.err();
    EXPECT_TRUE(contains(child.err(), "error 631: The call was stopped.")) << child.err();
    EXPECT_TRUE(activeConnectionNames().empty());
    // The service holds no call of it any more: a new dial gets the line.
    exchange("5550101=answer\n");
    EXPECT_EQ(run({"Northwind Online"}).status, 0);
}

// SIGTERM (a kill), SIGHUP (the terminal closed) and SIGPIPE (the output's reader gone) end
// the call being set up as Ctrl+C does.
class DialCliStopSignal : public DialCliTest, public ::testing::WithParamInterface<int> {};

TEST_P(DialCliStopSignal, HangsUpTheCallBeingSetUp) {
    exchange("5550100=answer\n", "", 2000);
    ChildProcess child(program, {"Hillside"});
    ASSERT_TRUE(child.waitForOutput("Attempting To Open Port...\n", 30000)) << child.out();
    child.signal(GetParam());
    EXPECT_EQ(child.finish(20000), 31) << child.out() << child.err();
    EXPECT_TRUE(contains(child.err(), "error 631: The call was stopped.")) << child.err();
    EXPECT_TRUE(activeConnectionNames().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, DialCliStopSignal, ::testing::Values(SIGTERM, SIGHUP, SIGPIPE),
                         [](const auto& info) {
                             return std::string(info.param == SIGTERM  ? "Term"
                                                : info.param == SIGHUP ? "Hangup"
                                                                       : "BrokenPipe");
                         });

// The reader of the output ends while the call is set up, as in telvane-dial NAME | head -1:
// the call is hung up at once, not left to connect with nobody watching. After "head -n 2"
// nothing more is written for a whole stage (10 s), so the closed pipe is found without a
// write; the run ends long before that stage would.
TEST_F(DialCliTest, AnOutputWhoseReaderEndedHangsUpTheCallBeingSetUp) {
    exchange("5550100=answer\n", "", 10000);
    for (const char* reader : {"head -n 1", "head -n 2"}) {
        SCOPED_TRACE(reader);
        const Run r = runInto(reader, {"Hillside"}, 8000);
        EXPECT_NE(r.status, -1) << "still dialling with nobody reading\n" << r.err;
        EXPECT_TRUE(contains(r.out, "Dialing: 555-0100\n")) << r.out;
        EXPECT_TRUE(contains(r.err, "standard output was closed, so the call being set up was "
                                    "hung up\ntelvane-dial: error 631: The call was stopped.\n"))
            << r.err;
        EXPECT_TRUE(contains(r.err, "dial status 31\n")) << r.err;
        EXPECT_TRUE(activeConnectionNames().empty());
    }
}

// Once the call is Connected a closed output changes nothing, as Ctrl+C then changes nothing:
// the connection stays up, as every dial from the command line leaves it, and the dial
// succeeded.
TEST_F(DialCliTest, AnOutputClosedAfterConnectedLeavesTheConnectionUp) {
    const Run r = runInto("grep -m 1 -x Connected", {"Hillside"}, 30000);
    EXPECT_EQ(r.out, "Connected\n") << r.err;
    EXPECT_TRUE(contains(r.err, "dial status 0\n")) << r.err;
    EXPECT_FALSE(contains(r.err, "error")) << r.err;
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Hillside"});
}

// Started without a standard output (>&-), the dial runs as with its output sent to /dev/null:
// no file or socket of the program takes the descriptor, and nothing reads as a closed pipe.
TEST_F(DialCliTest, StartedWithoutStandardOutputTheDialStillConnects) {
    const Run r = testing_support::run(
        {.argv = {"/bin/bash", "-c", "exec \"$0\" \"$@\" >&-", program, "Hillside"}, .input = ""});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Hillside"});
}

// --timeout bounds the whole dial, every attempt and pause in it: what is not Connected in
// time is hung up, said, and exits 38 (RAS code 638).
struct TimeoutCase {
    const char* name;
    const char* numbers;  // of the exchange
    int stageMs;
    const char* redial;  // Telvane.ini's [Redial] lines
    const char* seconds;
    int status;
    int minDials;
    // What the sentence ends with: the hang-up of a call being set up, or "" when the time
    // may run out in the pause between two calls as well.
    const char* ending;
};
void PrintTo(const TimeoutCase& c, std::ostream* os) { *os << c.name; }

class DialCliTimeout : public DialCliTest, public ::testing::WithParamInterface<TimeoutCase> {};

TEST_P(DialCliTimeout, EndsTheDialThatIsNotConnectedInTime) {
    const TimeoutCase& c = GetParam();
    exchange(c.numbers, "", c.stageMs);
    settings(std::string("[Northwind Online]\n0=555-0101\n1=555-0102\n[Redial]\n") + c.redial);
    const auto start = std::chrono::steady_clock::now();
    const Run r = run({"--timeout", c.seconds, "Northwind Online"});
    EXPECT_EQ(r.status, c.status) << r.out << r.err;
    EXPECT_GE(count(r.out, "Dialing: "), c.minDials) << r.out;
    if (c.status == 0) {
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(activeConnectionNames(), std::vector<std::string>{"Northwind Online"});
        return;
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(std::atoi(c.seconds)));
    const std::string said = std::string("telvane-dial: not connected to Northwind Online within "
                                         "the ") +
                             c.seconds + (std::string(c.seconds) == "1" ? " second" : " seconds") +
                             " of --timeout" + c.ending;
    EXPECT_TRUE(contains(r.err, said)) << said << "\n" << r.err;
    EXPECT_TRUE(contains(r.err, "error 638: The request took too long and was abandoned.\n"))
        << r.err;
    EXPECT_FALSE(contains(r.out, "Connected\n")) << r.out;
    EXPECT_TRUE(activeConnectionNames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DialCliTimeout,
    ::testing::Values(
        // One slow call: hung up in the middle of its stages.
        TimeoutCase{"ACallSetUpTooSlowly", "5550101=answer\n", 3000, "", "1", 38, 1,
                    "; the call being set up was hung up\n"},
        // Busy lines with pauses between them: the time counts across every attempt.
        TimeoutCase{"AllAttemptsTogether", "5550101=busy\n5550102=busy\n", 20, "Pause=1\n", "3",
                    38, 2, ""},
        TimeoutCase{"ACallConnectedInTime", "5550101=busy\n5550102=answer\n", 20, "", "60", 0, 2,
                    ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Both options must be answered before the program contacts anything, which the absence of the
// service's pid file confirms after the two runs.
TEST_F(DialCliTest, HelpAndVersionNeedNoServiceAndNoPhonebook) {
    Run r = run({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "[NAME [USER [PASSWORD|*]]] [/PHONE:NUMBER] [/DISCONNECT]"))
        << r.out;
    EXPECT_TRUE(contains(r.out, "Exit status")) << r.out;
    r = run({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(contains(r.out, "telvane-dial 1.")) << r.out;
    EXPECT_FALSE(root.exists("run/rasman.pid")) << "no service was started";
}

// The argument shapes without a process: what is a switch, a password, a problem.
struct Shape {
    const char* name;
    std::vector<std::string> args;
    dialcli::Request::Shape shape;
    const char* entry;
    const char* user;  // nullptr: none
    dialcli::Request::Password password;
    // The place of the password with the program's name counted as 0, although args leaves that
    // name out: in {"Work", "bob", "pw"} it is 3. It is -1 when no password stands among the
    // arguments, "*" included.
    int passwordIndex;
    const char* phone;  // nullptr: none
    // When true, the test compares nothing further, so the other values of such a row only fill
    // their places.
    bool problem;
};

class ArgumentShapes : public ::testing::TestWithParam<Shape> {};

TEST_P(ArgumentShapes, AreReadAsTheWindowsDialerReadsThem) {
    const Shape& c = GetParam();
    const dialcli::Request r = dialcli::readArguments(c.args);
    EXPECT_EQ(!r.problem.empty(), c.problem) << r.problem;
    if (c.problem) return;
    EXPECT_EQ(r.shape, c.shape);
    EXPECT_EQ(r.name, c.entry);
    EXPECT_EQ(r.user.has_value(), c.user != nullptr);
    if (c.user) {
        EXPECT_EQ(*r.user, c.user);
    }
    EXPECT_EQ(r.password, c.password);
    EXPECT_EQ(r.passwordIndex, c.passwordIndex);
    EXPECT_EQ(r.phone.has_value(), c.phone != nullptr);
    if (c.phone) {
        EXPECT_EQ(*r.phone, c.phone);
    }
}

using S = dialcli::Request::Shape;
using P = dialcli::Request::Password;
// Switches and "--" count towards passwordIndex although they are no plain arguments. In
// PhoneFirst the switch is 1, Work 2, bob 3 and pw 4; in DashPassword the "--" is 3 and the
// password 4. SlashPasswordAfterDashes shows that "--" also takes "/D" its meaning as a switch.
INSTANTIATE_TEST_SUITE_P(
    Table, ArgumentShapes,
    ::testing::Values(
        Shape{"Nothing", {}, S::List, "", nullptr, P::None, -1, nullptr, false},
        Shape{"Name", {"Work"}, S::Dial, "Work", nullptr, P::None, -1, nullptr, false},
        Shape{"NameUser", {"Work", "bob"}, S::Dial, "Work", "bob", P::None, -1, nullptr, false},
        Shape{
            "Password", {"Work", "bob", "pw"}, S::Dial, "Work", "bob", P::Given, 3, nullptr, false},
        Shape{"Star", {"Work", "bob", "*"}, S::Dial, "Work", "bob", P::Ask, -1, nullptr, false},
        // A switch may stand anywhere; its index does not move the password's.
        Shape{"PhoneFirst",
              {"/Phone:555 0100", "Work", "bob", "pw"},
              S::Dial,
              "Work",
              "bob",
              P::Given,
              4,
              "555 0100",
              false},
        Shape{"Disconnect",
              {"Work", "/DISCONNECT"},
              S::Disconnect,
              "Work",
              nullptr,
              P::None,
              -1,
              nullptr,
              false},
        Shape{"ShortDisconnect",
              {"/d", "Work"},
              S::Disconnect,
              "Work",
              nullptr,
              P::None,
              -1,
              nullptr,
              false},
        // After "--" a password may begin with '-' or look like a switch.
        Shape{"DashPassword",
              {"Work", "bob", "--", "-x/D"},
              S::Dial,
              "Work",
              "bob",
              P::Given,
              4,
              nullptr,
              false},
        Shape{"SlashPasswordAfterDashes",
              {"--", "Work", "bob", "/D"},
              S::Dial,
              "Work",
              "bob",
              P::Given,
              4,
              nullptr,
              false},
        // An unknown word after a slash is a plain argument.
        Shape{"SlashName",
              {"/home-line"},
              S::Dial,
              "/home-line",
              nullptr,
              P::None,
              -1,
              nullptr,
              false},
        Shape{"EmptyPhone", {"Work", "/PHONE:"}, S::Dial, "", nullptr, P::None, -1, nullptr, true},
        Shape{"PhoneTwice",
              {"Work", "/PHONE:1", "/PHONE:2"},
              S::Dial,
              "",
              nullptr,
              P::None,
              -1,
              nullptr,
              true},
        Shape{"PhoneWithoutName", {"/PHONE:1"}, S::Dial, "", nullptr, P::None, -1, nullptr, true},
        Shape{"DisconnectAlone", {"/DISCONNECT"}, S::Dial, "", nullptr, P::None, -1, nullptr, true},
        Shape{"DisconnectWithPhone",
              {"Work", "/D", "/PHONE:1"},
              S::Dial,
              "",
              nullptr,
              P::None,
              -1,
              nullptr,
              true},
        Shape{"EmptyName", {""}, S::Dial, "", nullptr, P::None, -1, nullptr, true}),
    [](const auto& info) { return std::string(info.param.name); });

// The options read beside Qt's parser, with one dash or two: what they set, and what is wrong.
struct OptionShape {
    const char* name;
    std::vector<std::string> args;
    dialcli::Request::Shape shape;
    const char* entry;
    bool terse;
    int timeout;  // 0: none
    const char* problem;  // nullptr: none
};
void PrintTo(const OptionShape& c, std::ostream* os) { *os << c.name; }

class OptionShapes : public ::testing::TestWithParam<OptionShape> {};

TEST_P(OptionShapes, SetTheRequestOrNameTheProblem) {
    const OptionShape& c = GetParam();
    const dialcli::Request r = dialcli::readArguments(c.args);
    if (c.problem) {
        EXPECT_EQ(r.problem, c.problem);
        return;
    }
    EXPECT_EQ(r.problem, "");
    EXPECT_EQ(r.shape, c.shape);
    EXPECT_EQ(r.name, c.entry);
    EXPECT_EQ(r.terse, c.terse);
    EXPECT_EQ(r.timeoutSeconds.value_or(0), c.timeout);
    EXPECT_FALSE(r.user.has_value()) << *r.user;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionShapes,
    ::testing::Values(
        OptionShape{"StatusOfAll", {"--status"}, S::Status, "", false, 0, nullptr},
        OptionShape{"StatusOfOne", {"Work", "-status"}, S::Status, "Work", false, 0, nullptr},
        OptionShape{"TerseList", {"-t"}, S::List, "", true, 0, nullptr},
        OptionShape{"TerseStatus", {"--terse", "--status", "Work"}, S::Status, "Work", true, 0,
                    nullptr},
        // The value is the next argument: never the connection's name.
        OptionShape{"TimeoutValueApart", {"--timeout", "30", "Work"}, S::Dial, "Work", false, 30,
                    nullptr},
        OptionShape{"TimeoutValueJoined", {"Work", "-timeout=86400"}, S::Dial, "Work", false,
                    86400, nullptr},
        OptionShape{"OptionAfterDashesIsAName", {"--", "--status"}, S::Dial, "--status", false, 0,
                    nullptr},
        OptionShape{"StatusOfTwo", {"--status", "A", "B"}, S::Status, "", false, 0,
                    "too many arguments: %1"},
        OptionShape{"StatusWithPhone", {"--status", "A", "/PHONE:1"}, S::Status, "", false, 0,
                    "--status takes a connection's name alone"},
        OptionShape{"TimeoutZero", {"--timeout=0", "Work"}, S::Dial, "", false, 0,
                    "--timeout takes a whole number of seconds from 1 to 86400, not: %1"},
        OptionShape{"TimeoutPastADay", {"--timeout", "86401", "Work"}, S::Dial, "", false, 0,
                    "--timeout takes a whole number of seconds from 1 to 86400, not: %1"},
        OptionShape{"TimeoutNoNumber", {"--timeout", "5s", "Work"}, S::Dial, "", false, 0,
                    "--timeout takes a whole number of seconds from 1 to 86400, not: %1"},
        OptionShape{"TimeoutOfAHangUp", {"--timeout", "5", "Work", "/D"}, S::Dial, "", false, 0,
                    "--timeout is for a dial alone"},
        OptionShape{"TimeoutOfAList", {"--timeout", "5"}, S::Dial, "", false, 0,
                    "--timeout is for a dial alone"},
        OptionShape{"TimeoutOfAStatus", {"--status", "--timeout", "5"}, S::Dial, "", false, 0,
                    "--timeout is for a dial alone"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerseField, EscapesTheSeparatorTheEscapeAndLineEnds) {
    const std::pair<const char*, const char*> table[] = {
        {"", ""},
        {"Northwind Online", "Northwind Online"},
        {"9, 555-0101", "9, 555-0101"},
        {"fe80::1", "fe80\\:\\:1"},
        {"a\\b", "a\\\\b"},
        {"\\:", "\\\\\\:"},
        {"two\nlines", "two\\nlines"},
    };
    for (const auto& [text, escaped] : table) {
        EXPECT_EQ(dialcli::terseField(text), escaped) << text;
        EXPECT_EQ(terseFields(dialcli::terseField(text)), std::vector<std::string>{text}) << text;
    }
    EXPECT_EQ(dialcli::terseLine({"a:b", "", "c"}), "a\\:b::c");
}

// Codes from 601 to 854 lose 600, so 691 becomes 91. 600 itself must not, since the result 0 would
// mean success, and 855 gives 255 either way. Smaller codes such as 5 are not passed on as they
// are, because 5 would read as 605. An exit status has eight bits, so 1911 would be cut to 119 and
// pass for another error.
TEST(ExitStatus, RasCodesLoseTheirSixHundredAndTheRestIs255) {
    const std::pair<std::uint32_t, int> table[] = {{0, 0},     {601, 1},   {623, 23},  {676, 76},
                                                   {691, 91},  {799, 199}, {854, 254}, {855, 255},
                                                   {600, 255}, {87, 255},  {5, 255},   {1911, 255}};
    for (const auto& [code, status] : table)
        EXPECT_EQ(dialcli::exitStatusFor(code), status) << code;
}

}  // namespace
