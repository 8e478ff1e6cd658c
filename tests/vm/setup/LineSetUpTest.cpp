// SPDX-License-Identifier: GPL-3.0-or-later
// The set-up of a real line on the real link, in the test machine whose kernel has PPP: a
// member of dip and dialout dials with nothing but what the package installs (its
// /etc/ppp/peers/telvane, root's) and a system.ini without [PPP] Options=, so the service runs
// `pppd call telvane`; the set-up check before a dial stops a call whose peers file is missing
// before the modem hears anything, with a command that mends it; "Use this connection for
// all traffic" moves the machine's default route to ppp0 and back, or leaves it; and pppd's
// idle and call-time limits end a call that the connection manager reports as one that stood.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QLabel>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/RasConstants.h"
#include "ras/CallHistory.h"
#include "ras/Connection.h"
#include "ras/RASEngine.h"
#include "tests/vm/link/LinkFixture.h"
#include "ui/dialogs/frmStatus.h"

namespace vmtest {
namespace {

using reliabilitytest::SecondUser;
using testing_support::Ran;
using testing_support::readFile;

constexpr const char* kShippedPeersFile = TELVANE_SOURCE_DIR "/data/ppp/peers/telvane";

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The options of a pppd options file: its words without the comments.
std::vector<std::string> optionsOf(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream in(line.substr(0, line.find('#')));
        for (std::string w; in >> w;) words.push_back(w);
    }
    return words;
}

// The default routes of the main table (/proc/net/route), each as "<interface>" or
// "<interface> via <gateway>".
std::vector<std::string> defaultRoutes() {
    std::vector<std::string> routes;
    std::istringstream lines(readFile("/proc/net/route"));
    std::string line;
    std::getline(lines, line);  // the heading
    while (std::getline(lines, line)) {
        std::istringstream in(line);
        std::string interface, destination, gateway, flags, refs, use, metric, mask;
        if (!(in >> interface >> destination >> gateway >> flags >> refs >> use >> metric >> mask))
            continue;
        if (destination != "00000000" || mask != "00000000") continue;
        // The kernel prints the address as the number its bytes make in memory.
        const in_addr via{static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16))};
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &via, text, sizeof text);
        routes.push_back(via.s_addr == 0 ? interface : interface + " via " + text);
    }
    return routes;
}

// What a machine on a wired network has before it dials: an interface (a dummy one, which
// carries nothing) and the default route through its gateway. Gone again with the object.
class WiredNetwork {
public:
    static constexpr const char* kRoute = "dummy0 via 198.51.100.1";

    WiredNetwork() {
        const std::vector<std::vector<std::string>> steps = {
            {"/sbin/modprobe", "dummy"},
            {"/bin/busybox", "ip", "link", "add", "dummy0", "type", "dummy"},
            {"/bin/busybox", "ip", "addr", "add", "198.51.100.2/24", "dev", "dummy0"},
            {"/bin/busybox", "ip", "link", "set", "dummy0", "up"},
            {"/bin/busybox", "ip", "route", "add", "default", "via", "198.51.100.1"}};
        for (const auto& step : steps) {
            const Ran r = testing_support::run({.argv = step});
            if (r.status != 0) {
                why_ = step[0] + " " + step[1] + " " + step[2] + " failed: " + r.out + r.err;
                return;
            }
        }
    }
    ~WiredNetwork() {
        reliabilitytest::runQuietly({"/bin/busybox", "ip", "link", "del", "dummy0"});
    }
    WiredNetwork(const WiredNetwork&) = delete;
    WiredNetwork& operator=(const WiredNetwork&) = delete;

    const std::string& whyNot() const { return why_; }

private:
    std::string why_;
};

class LineSetUp : public LinkTest {
protected:
    // Adds `keys` to the entry Line of the phonebook.
    void addToEntry(const std::string& keys) {
        root.write("rasphone.pbk", readFile(root.path() + "/rasphone.pbk") + keys);
    }

    // The line of a member of dip and dialout on a machine as the package and the README leave
    // it: the package's peers file as /etc/ppp/peers/telvane, root's and readable by all, and
    // a system.ini without [PPP] (so neither Options= nor PppDevice=); `keys` added to the
    // entry. True when it is ready; the case has failed otherwise.
    bool setUpUsersLine(const std::string& keys = "") {
        setUpLine(Auth::Pap, "", "Group=dialout\n");
        addToEntry(keys);
        user = std::make_unique<SecondUser>(home, std::vector<std::string>{"dip", "dialout"});
        if (!user->available()) {
            ADD_FAILURE() << user->whyNot();
            return false;
        }
        handOver(*user);
        // In place of the README's lines, which handOver writes: the package's file itself.
        std::filesystem::copy_file(kShippedPeersFile, kPeersFile,
                                   std::filesystem::copy_options::overwrite_existing);
        if (::chown(kPeersFile, 0, 0) != 0 || ::chmod(kPeersFile, 0644) != 0) {
            ADD_FAILURE() << kPeersFile << " cannot be made root's and readable by all";
            return false;
        }
        return true;
    }

    // The command line of the one pppd that dials, "" when there is not exactly one.
    static std::string dialingCommandLine() {
        const std::vector<pid_t> pppds = dialingPppds();
        return pppds.size() == 1 ? commandLineOf(pppds[0]) : std::string();
    }

    // Hangs Line up as the one who dialled it; ppp0 goes.
    void hangUp() {
        const Ran off = dialer({"Line", "/DISCONNECT"}, "", user.get());
        EXPECT_EQ(off.status, 0) << off.out << off.err;
        EXPECT_TRUE(waitForInterface("ppp0", false, 10000));
    }

    std::unique_ptr<SecondUser> user;
};

// Nothing but the package: pppd finds noauth and the password plugin in the shipped file,
// which only root may change, and the kernel check finds the machine's own /dev/ppp.
TEST_F(LineSetUp, ThePackagesPeersFileAloneCarriesADipMembersCall) {
    ASSERT_TRUE(setUpUsersLine());
    struct stat ppp {};
    ASSERT_EQ(::stat("/dev/ppp", &ppp), 0) << "the kernel check's own device";
    EXPECT_TRUE(S_ISCHR(ppp.st_mode) && major(ppp.st_rdev) == 108);

    const Ran d = dialLine(kPassword, user.get());
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    EXPECT_TRUE(contains(d.out, "Connected")) << d.out;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));
    EXPECT_TRUE(far->waitForLog("sent [PAP AuthAck", 2000));

    // The command line names the file and the plugin's descriptor, nothing that only root
    // may give; pppd runs as the user (setuid root for dip).
    const std::vector<pid_t> pppds = dialingPppds();
    ASSERT_EQ(pppds.size(), 1u);
    const std::string words = commandLineOf(pppds[0]);
    EXPECT_TRUE(contains(words, " call telvane ")) << words;
    EXPECT_TRUE(contains(words, " passwordfd 3")) << words;
    for (const char* privileged : {" plugin ", " noauth ", " replacedefaultroute "})
        EXPECT_FALSE(contains(words, privileged)) << privileged << " in " << words;
    const std::string status = readFile("/proc/" + std::to_string(pppds[0]) + "/status");
    EXPECT_TRUE(contains(status, "Uid:\t" + std::to_string(user->uid()) + "\t")) << status;

    hangUp();
}

// Without the peers file the dial stops at the set-up check: 633 with the sentence that names
// the command, the modem never opened or spoken to. That command, run as root, mends it.
TEST_F(LineSetUp, AMissingPeersFileStopsTheDialBeforeTheModemWithTheCommandThatMendsIt) {
    ASSERT_TRUE(setUpUsersLine());
    ASSERT_EQ(::unlink(kPeersFile), 0);

    const Ran refused = dialLine(kPassword, user.get());
    EXPECT_EQ(refused.status, 33) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.err, "error 633")) << refused.err;
    EXPECT_TRUE(contains(refused.err,
                         "pppd's options for Telvane, /etc/ppp/peers/telvane, are "
                         "missing"))
        << refused.err;
    EXPECT_FALSE(modem->has("cmd ")) << modem->record();
    EXPECT_TRUE(dialingPppds().empty());

    const auto run = refused.err.find("Run: ");
    ASSERT_NE(run, std::string::npos) << refused.err;
    std::string command = refused.err.substr(run + 5);
    command = command.substr(0, command.find('\n'));
    ASSERT_TRUE(contains(command, "sudo tee /etc/ppp/peers/telvane")) << command;
    command.replace(command.find("sudo "), 5, "");  // the case is root already
    ASSERT_EQ(reliabilitytest::runQuietly({"/bin/sh", "-c", command}), 0) << command;
    // It writes what the package ships.
    EXPECT_EQ(optionsOf(readFile(kPeersFile)), optionsOf(readFile(kShippedPeersFile)));

    const Ran d = dialLine(kPassword, user.get());
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));
    hangUp();
}

// The entry's limits in minutes reach the pppd of a member of dip on its command line, after
// the peers file, and pppd takes them there: the call stands.
TEST_F(LineSetUp, TheEntrysLimitsReachADipMembersPppdWhichTakesThem) {
    ASSERT_TRUE(setUpUsersLine("IdleDisconnect=1\nMaxConnectTime=1\n"));
    const Ran d = dialLine(kPassword, user.get());
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    EXPECT_TRUE(pingAcross("ppp0"));
    const std::string words = dialingCommandLine();
    EXPECT_TRUE(contains(words, " idle 60 maxconnect 60 ")) << words;
    hangUp();
}

// "Use this connection for all traffic" on a machine that has a default route already.
struct RouteCase {
    const char* name;
    bool asUser;       // a member of dip (the route from the peers file) or root (its own)
    const char* keys;  // of the entry
    const char* whileUp;
};
void PrintTo(const RouteCase& c, std::ostream* out) { *out << c.name; }

class LineRoute : public LineSetUp, public ::testing::WithParamInterface<RouteCase> {};

TEST_P(LineRoute, TheDefaultRouteIsTheCallsWhileItStandsOnlyForAllTraffic) {
    const RouteCase& c = GetParam();
    WiredNetwork wired;
    ASSERT_EQ(wired.whyNot(), "");
    ASSERT_EQ(defaultRoutes(), std::vector<std::string>{WiredNetwork::kRoute});
    if (c.asUser) {
        ASSERT_TRUE(setUpUsersLine(c.keys));
    } else {
        setUpLine();
        addToEntry(c.keys);
    }

    const Ran d = dialLine(kPassword, user.get());
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    // pppd sets the route once IPCP is up, which is when the call is Connected.
    EXPECT_TRUE(
        waitUntil([&] { return defaultRoutes() == std::vector<std::string>{c.whileUp}; }, 3000))
        << testing::PrintToString(defaultRoutes()) << " " << dialingCommandLine();
    EXPECT_TRUE(pingAcross("ppp0"));

    hangUp();
    EXPECT_TRUE(waitUntil(
        [] { return defaultRoutes() == std::vector<std::string>{WiredNetwork::kRoute}; }, 5000))
        << testing::PrintToString(defaultRoutes());
}

INSTANTIATE_TEST_SUITE_P(
    Line, LineRoute,
    ::testing::Values(RouteCase{"AllTrafficAsDipMember", true, "AllTraffic=yes\n", "ppp0"},
                      RouteCase{"NotAllTrafficAsDipMember", true, "AllTraffic=no\n",
                                WiredNetwork::kRoute},
                      RouteCase{"AllTrafficAsRoot", false, "AllTraffic=yes\n", "ppp0"}),
    [](const auto& info) { return std::string(info.param.name); });

// pppd ends the call at a limit: the connection manager says so in the limit's words, as no
// failure, and the history keeps it as a call that stood. Each call carries the entry's
// limit of the other kind (a minute) and a limit of a few seconds given in system.ini's
// Options=, so that the case need not wait a minute; the words name the one that ended it.
struct LimitCase {
    const char* name;
    const char* options;      // system.ini's [PPP] Options= for root
    const char* keys;         // of the entry
    const char* farEndHears;  // the reason in our pppd's LCP terminate-request
    const char* says;
};
void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

class LineLimit : public LineSetUp, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(LineLimit, PppdEndsTheCallAtTheLimitAndTheCallStood) {
    const LimitCase& c = GetParam();
    setUpLine(Auth::Pap, std::string("[PPP]\nOptions=") + c.options + "\n");
    addToEntry(c.keys);
    const Ran d = dialLine();
    ASSERT_EQ(d.status, 0) << d.out << d.err;
    ASSERT_TRUE(waitForInterface("ppp0", true, 5000));
    const std::vector<pid_t> pppds = dialingPppds();
    ASSERT_EQ(pppds.size(), 1u);

    ras::RASEngine engine;
    ASSERT_EQ(engine.Connections()->Count(), 1);
    const auto call = engine.Connections(0);
    ras::ConnectionDetails details;
    EXPECT_TRUE(waitUntil(
        [&] {
            details = call->Details();
            return details.State == RASCS_Disconnected;
        },
        15000))
        << details.State;
    EXPECT_EQ(details.ErrorCode, 0u) << details.FailureDetail;
    EXPECT_EQ(details.FailureDetail, c.says);
    EXPECT_TRUE(far->waitForLog(c.farEndHears, 2000)) << far->log();
    EXPECT_TRUE(waitUntil([&] { return processGone(pppds[0]); }, 5000));
    EXPECT_TRUE(waitForInterface("ppp0", false, 5000));
    EXPECT_TRUE(modem->waitFor("onhook", 5000));

    ui::FrmStatus status({call, [](HRASCONN) { return true; }});
    status.tmrRefresh_Timer();
    EXPECT_EQ(status.lblState->text().toStdString(), "Disconnected");
    EXPECT_EQ(status.lblCause->text().toStdString(), c.says);

    const std::vector<ras::CallHistoryEntry> calls = ras::ReadCallHistory();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].ErrorCode, 0u) << calls[0].FailureDetail;
    EXPECT_EQ(calls[0].FailureDetail, c.says);
    EXPECT_GE(calls[0].DurationSeconds, 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Line, LineLimit,
    ::testing::Values(
        LimitCase{"Idle", "noauth idle 3", "MaxConnectTime=1\n", "\"Link inactive\"",
                  "Disconnected: no traffic for 1 minute, the connection's idle limit"},
        LimitCase{"CallTime", "noauth maxconnect 4", "IdleDisconnect=1\n",
                  "\"Connect time expired\"",
                  "Disconnected: the connection's maximum call time of 1 minute was reached"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vmtest
