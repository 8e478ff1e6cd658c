// SPDX-License-Identifier: GPL-3.0-or-later
// Calls on a serial line through the real service: an entry whose Device= is a pseudo-terminal
// with the modem emulator on its master side, and the PPP stand-in named by [PPP] of
// system.ini in place of pppd. The same client functions as for the simulated modem.
#include <algorithm>
#include <ctime>

#include "platform/modem/LineRecord.h"
#include "platform/modem/SerialPort.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;
using testing_support::ModemEmulator;
using testing_support::PppStandin;

namespace {

constexpr int kSettleMs = 15000;

// A state's position here serves as its rank in the dialling test. A poll may miss states, but
// those it sees must rise in rank.
const std::vector<DWORD> kOrder = {
    RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
    RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
    RASCS_Authenticated,   RASCS_Projected,           RASCS_Connected};

// Goes to the service directly for fields such as realLine and failureDetail. The check does not
// stop the test, so a record comes back even when the read failed and the caller's comparisons
// still run.
rasman::ConnectionRecord recordOf(HRASCONN h) {
    rasman::ConnectionRecord r;
    EXPECT_EQ(rasapi::ServiceClient::instance().readRecord(h, r), 0u);
    return r;
}

struct Projection {
    DWORD code = 0;
    std::string ip, server;
};

// The structure's own size must stand in its first field before the call, and cb must give the
// buffer's length. The buffer starts zeroed, so text the call does not fill in is not left over
// from elsewhere; the code is returned for the caller to judge.
Projection ipProjection(HRASCONN h) {
    std::vector<unsigned char> b(RasPppIpLayout::size, 0);
    writeDword(b.data(), kRasDwSize, RasPppIpLayout::size);
    DWORD cb = RasPppIpLayout::size;
    Projection p;
    p.code = RasGetProjectionInfoA(h, RASP_PppIp, b.data(), &cb);
    p.ip = readFieldText(b.data(), RasPppIpLayout::szIpAddress);
    p.server = readFieldText(b.data(), RasPppIpLayout::szServerIpAddress);
    return p;
}

// Only the result code matters here, as the tests expect IPX to be refused on a real line.
DWORD ipxProjection(HRASCONN h) {
    std::vector<unsigned char> b(RasPppIpxLayout::size, 0);
    writeDword(b.data(), kRasDwSize, RasPppIpxLayout::size);
    DWORD cb = RasPppIpxLayout::size;
    return RasGetProjectionInfoA(h, RASP_PppIpx, b.data(), &cb);
}

// The two byte counts mean something only when flags has RASCD_Bytes; the speed, number and DNS
// addresses do not depend on that bit.
struct Figures {
    DWORD code = 0, flags = 0, speed = 0;
    std::uint64_t sent = 0, received = 0;
    std::string number, dns1, dns2;
};

Figures figuresOf(HRASCONN h) {
    using D = RasConnDetailsLayout;
    const DetailsBlock b = readDetails(h);
    return {b.code,           b.dword(D::dwFlags),          b.dword(D::dwConnectSpeed),
            b.qword(D::qwBytesXmited), b.qword(D::qwBytesRcved), b.text(D::szPhoneNumber),
            b.text(D::szDnsAddress),   b.text(D::szDnsAddress2)};
}

// The leading "0" lets a file that is missing or empty read as 0, where std::stoull would throw on
// an empty string. It does not change a real value: "01234" is still read in base ten as 1234.
std::uint64_t counter(const std::string& interface, const char* name) {
    return std::stoull(
        "0" + testing_support::readFile("/sys/class/net/" + interface + "/statistics/" + name));
}

// Judges by the file's content, so an empty lock file counts as no lock.
bool lockPresent(const std::string& device) {
    return !testing_support::readFile("/run/lock/" + modem::lockFileName(device)).empty();
}

// A system root whose entry "Line" dials the emulated modem.
class ModemLine : public RasFixture {
protected:
    // `modemRules` for the emulator, `pppRules` for the stand-in, `entryKeys` added to the
    // entry's section.
    void setUp(const std::string& modemRules, const std::string& pppRules = "",
               const std::string& entryKeys = "", const std::string& device = "") {
        modem_ = std::make_unique<ModemEmulator>(modemRules);
        ppp_ = std::make_unique<PppStandin>(pppRules);
        root.write("system.ini", testing_support::pppSystemIni(*ppp_, "mtu 576"));
        // Without a device of its own the test gets the emulator's. The extra keys are appended as
        // they are after the Protocols line, so each must be a whole line ending in a newline.
        root.write("rasphone.pbk", "[Line]\nPhoneNumber=5550100\nDevice=" +
                                       (device.empty() ? modem_->device() : device) +
                                       "\nProtocols=IP, IPX\n" + entryKeys);
    }
    // The number goes with the call, apart from the one in the phonebook, so a test can pass a
    // different one and see which was dialled.
    DialResult dialLine(const std::string& number = "5550100") {
        return dial({"Line", number, "alice", "s3cret", true});
    }
    // Until the status has no error and is Connected, or the call failed.
    Status settle(HRASCONN h) { return waitSettled(h, kSettleMs); }

    std::unique_ptr<ModemEmulator> modem_;
    std::unique_ptr<PppStandin> ppp_;
};

TEST_F(ModemLine, DialsThroughTheStatesToConnectedAndHangsUpOnHook) {
    // Slow enough replies and log lines that a poll every few milliseconds sees the stages.
    setUp("[Modem]\nSpeed=33600\nDialDelayMs=300\n",
          "LineDelayMs=100\nDns1=10.64.0.53\nDns2=10.64.0.54\n",
          "Speed=57600\nFlowControl=none\nInitString=AT&F E0 V1 Q0 X4 S7=45\nDialMode=pulse\n");
    // Whole seconds turned into milliseconds. The rounding is downward, so a connection made later
    // in the same second still compares as not earlier.
    const std::uint64_t before = static_cast<std::uint64_t>(std::time(nullptr)) * 1000;
    const DialResult d = dialLine("9,5550100");
    ASSERT_EQ(d.code, 0u);
    std::vector<DWORD> seen;
    Status s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    do {
        s = status(d.handle);
        ASSERT_EQ(s.code, 0u);
        ASSERT_EQ(s.error, 0u) << recordOf(d.handle).failureDetail;
        // A state is noted only when it differs from the last one, so many polls of a slow stage
        // leave one item.
        if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (s.state != RASCS_Connected && std::chrono::steady_clock::now() < end);
    // Every state seen comes in the simulated modem's order, and the slow stages are seen
    // (Projected gives way to Connected at once: both follow pppd's address lines).
    std::vector<std::size_t> at;
    // Turns the states into ranks: OpenPort, ConnectDevice, Connected become 0, 2, 8. A state
    // outside the list, such as a disconnect, stops the test.
    for (DWORD state : seen) {
        const auto it = std::find(kOrder.begin(), kOrder.end(), state);
        ASSERT_NE(it, kOrder.end()) << state;
        at.push_back(static_cast<std::size_t>(it - kOrder.begin()));
    }
    // Together these demand strictly rising ranks: 0, 2, 8 passes, while 2, 0 fails because the
    // call went back.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) &&
                std::adjacent_find(at.begin(), at.end()) == at.end());
    // Only these stages are required; the others may pass between two polls.
    for (DWORD state :
         {RASCS_ConnectDevice, RASCS_Authenticate, RASCS_Authenticated, RASCS_Connected}) {
        EXPECT_NE(std::find(seen.begin(), seen.end(), state), seen.end()) << state;
    }
    EXPECT_EQ(s.deviceType, "modem");
    EXPECT_EQ(s.deviceName, modem_->device());

    // The entry's settings reached the line and the modem; the number is the one passed.
    ASSERT_TRUE(modem_->waitFor("connected"));
    const std::string m = modem_->record();
    // The whole list is compared, so an extra or missing command fails too. The P in ATDP comes
    // from DialMode=pulse, and the 9 shows that the number passed wins over the phonebook's.
    EXPECT_EQ(testing_support::linesWith(m, "cmd "),
              (std::vector<std::string>{"ATZ", "AT&F E0 V1 Q0 X4 S7=45", "ATDP9,5550100"}));
    // 57600 is the entry's rate for the serial port, separate from the 33600 the modem reports for
    // the connection. FlowControl=none shows as crtscts=0.
    EXPECT_TRUE(testing_support::hasLine(m, "line speed=57600 cs8=1 parenb=0 cstopb=0 crtscts=0"))
        << m;
    // pppd got system.ini's options, the user, and the password on its pipe alone.
    const std::string p = ppp_->record();
    const auto argv = testing_support::linesWith(p, "argv ");
    for (const char* word : {"nodetach", "nocrtscts", "mtu", "576", "user", "alice"})
        EXPECT_NE(std::find(argv.begin(), argv.end(), word), argv.end()) << word;
    // Other processes can commonly read a program's arguments, so the password must not be among
    // them.
    EXPECT_EQ(std::find(argv.begin(), argv.end(), "s3cret"), argv.end());
    EXPECT_TRUE(testing_support::hasLine(p, "password fd=3 fifo=1 eof=1 value=s3cret")) << p;

    // What the link was given reaches the projection and the record; IPX never runs on it.
    const Projection ip = ipProjection(d.handle);
    EXPECT_EQ(ip.code, 0u);
    EXPECT_EQ(ip.ip, "10.64.0.2");
    EXPECT_EQ(ip.server, "10.64.0.1");
    // The entry lists IPX beside IP, yet the link must report it as not configured.
    EXPECT_EQ(ipxProjection(d.handle), ERROR_PROTOCOL_NOT_CONFIGURED);
    rasman::ConnectionRecord r = recordOf(d.handle);
    // The second DNS address may reach the record after the state is Connected, so it gets up to
    // two seconds (200 tries of 10 ms).
    for (int i = 0; i < 200 && std::string(r.dnsAddress2).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        r = recordOf(d.handle);
    }
    EXPECT_EQ(r.realLine, 1u);
    EXPECT_EQ(r.connectSpeed, 33600u);
    EXPECT_STREQ(r.phoneNumber, "9,5550100");
    EXPECT_STREQ(r.dnsAddress, "10.64.0.53");
    EXPECT_STREQ(r.dnsAddress2, "10.64.0.54");
    EXPECT_GE(r.connectedAt, before);
    // Allows a minute after the start, in milliseconds, which also catches a time kept in another
    // unit.
    EXPECT_LE(r.connectedAt, before + 60000);
    EXPECT_TRUE(lockPresent(modem_->device()));
    EXPECT_EQ(modem::readLineRecords(root.file("run")).size(), 1u);

    // A hang-up ends the call at once and puts the line on-hook in the moments after.
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_EQ(status(d.handle).code, ERROR_INVALID_HANDLE);
    EXPECT_TRUE(ppp_->waitFor("exit 5")) << ppp_->record();
    EXPECT_TRUE(modem_->waitFor("onhook dtr")) << modem_->record();
    // The lock may outlast the modem's on-hook line for a moment, so it gets up to about three
    // seconds to go.
    for (int i = 0; i < 300 && lockPresent(modem_->device()); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(lockPresent(modem_->device()));
    EXPECT_TRUE(modem::readLineRecords(root.file("run")).empty());
}

// One way for a call to fail: the rules that provoke it, and the code and state the client must
// then see. The name also picks out the case that needs the line held beforehand.
struct LineFailure {
    const char* name;
    const char* modemRules;
    const char* pppRules;
    const char* device;  // "" for the emulator's
    DWORD error;
    DWORD state;            // where the call stops
    const char* says = "";  // in the failure's sentence
};
// Lets GoogleTest print a case by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const LineFailure& f) { return os << f.name; }

class LineFailures : public ModemLine, public ::testing::WithParamInterface<LineFailure> {};

TEST_P(LineFailures, EndTheCallWithTheirCodeAndASentence) {
    const LineFailure& f = GetParam();
    setUp(f.modemRules, f.pppRules, "", f.device);
    // A second holder of the line, as another program would hold it.
    modem::SerialPort holder;
    if (std::string(f.name) == "taken") {
        ASSERT_FALSE(holder.open(modem_->device(), {}));
    }
    const DialResult d = dialLine();
    ASSERT_EQ(d.code, 0u);
    // Until it fails: a dropped line is connected first.
    const Status s = waitStatus(
        d.handle, [](const Status& s) { return s.code != 0 || s.error != 0; }, kSettleMs);
    EXPECT_EQ(s.code, 0u);
    EXPECT_EQ(s.error, f.error);
    EXPECT_EQ(s.state, f.state);
    const rasman::ConnectionRecord r = recordOf(d.handle);
    EXPECT_GT(std::strlen(r.failureDetail), 10u);
    EXPECT_NE(std::string(r.failureDetail).find(f.says), std::string::npos) << r.failureDetail;
    // A failed call keeps its handle until hung up, as on the simulated modem.
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    // The history has the attempt with its code and the line's sentence.
    const std::vector<HistoryCall> calls = callHistory();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].entry, "Line");
    EXPECT_EQ(calls[0].code, f.error);
    EXPECT_EQ(calls[0].detail, r.failureDetail);
    EXPECT_EQ(calls[0].device, f.device[0] ? f.device : modem_->device());
}

// Failures before PPP starts. A device that is missing or held by another stops the call at
// OpenPort; the rest open the port and fail while the modem is set up or dialled. The [Numbers]
// rules work by matching the number dialLine passes by default.
INSTANTIATE_TEST_SUITE_P(
    Modem, LineFailures,
    ::testing::Values(LineFailure{"busy", "[Numbers]\n5550100=busy\n", "", "", ERROR_LINE_BUSY,
                                  RASCS_ConnectDevice},
                      LineFailure{"nodialtone", "[Numbers]\n5550100=nodialtone\n", "", "",
                                  ERROR_NO_DIALTONE, RASCS_ConnectDevice},
                      LineFailure{"noanswer", "[Numbers]\n5550100=noanswer\n", "", "",
                                  ERROR_NO_ANSWER, RASCS_ConnectDevice},
                      LineFailure{"nocarrier", "[Numbers]\n5550100=nocarrier\n", "", "",
                                  ERROR_NO_CARRIER, RASCS_ConnectDevice},
                      LineFailure{"error", "[Numbers]\n5550100=error\n", "", "", ERROR_FROM_DEVICE,
                                  RASCS_ConnectDevice},
                      LineFailure{"garbage", "[Modem]\nGarbage=yes\n", "", "",
                                  ERROR_UNRECOGNIZED_RESPONSE, RASCS_ConnectDevice},
                      LineFailure{"silent", "[Modem]\nIgnoreInit=yes\n", "", "",
                                  ERROR_PORT_OR_DEVICE, RASCS_ConnectDevice},
                      LineFailure{"missing", "", "", "/dev/ttyTelvaneMissing0",
                                  ERROR_DEVICE_DOES_NOT_EXIST, RASCS_OpenPort},
                      LineFailure{"taken", "", "", "", ERROR_PORT_NOT_AVAILABLE, RASCS_OpenPort}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Pppd, LineFailures,
    ::testing::Values(LineFailure{"rejected", "", "Auth=fail\n", "", ERROR_AUTHENTICATION_FAILURE,
                                  RASCS_Authenticate},
                      LineFailure{"exit3", "", "ExitCode=3\nExitAt=start\n", "",
                                  ERROR_PORT_NOT_AVAILABLE, RASCS_AllDevicesConnected, "group dip"},
                      LineFailure{"exit4", "", "ExitCode=4\nExitAt=start\n", "",
                                  ERROR_PORT_NOT_AVAILABLE, RASCS_AllDevicesConnected, "no PPP"},
                      LineFailure{"exit6", "", "ExitCode=6\nExitAt=start\n", "",
                                  ERROR_PORT_NOT_AVAILABLE, RASCS_AllDevicesConnected},
                      LineFailure{"exit7", "", "ExitCode=7\nExitAt=start\n", "",
                                  ERROR_PORT_NOT_AVAILABLE, RASCS_AllDevicesConnected},
                      LineFailure{"exit10", "", "ExitCode=10\nExitAt=connect\n", "",
                                  ERROR_PPP_NOT_CONVERGING, RASCS_Authenticate},
                      LineFailure{"exit15", "", "ExitCode=15\nExitAt=ip\n", "",
                                  ERROR_REMOTE_DISCONNECTION, RASCS_Disconnected},
                      LineFailure{"exit16", "", "ExitCode=16\nExitAt=ip\n", "",
                                  ERROR_REMOTE_DISCONNECTION, RASCS_Disconnected},
                      LineFailure{"exit17", "", "ExitCode=17\nExitAt=connect\n", "",
                                  ERROR_PPP_LOOPBACK_DETECTED, RASCS_Authenticate},
                      LineFailure{"exit19", "", "ExitCode=19\nExitAt=connect\n", "",
                                  ERROR_AUTHENTICATION_FAILURE, RASCS_Authenticate},
                      LineFailure{"carrierlost", "[Modem]\nDropAfterMs=400\n", "", "",
                                  ERROR_REMOTE_DISCONNECTION, RASCS_Disconnected}),
    [](const auto& info) { return std::string(info.param.name); });

// The link's bytes are its interface's counters. The kernel here has no PPP, so the stand-in
// names an interface that exists (lo), whose counters the test reads on either side.
TEST_F(ModemLine, TheFiguresOfACallThatStandsComeFromTheLineAndItsInterface) {
    if (testing_support::readFile("/sys/class/net/lo/statistics/tx_bytes").empty())
        GTEST_SKIP() << "no /sys/class/net/lo here";
    setUp("[Modem]\nSpeed=33600\n", "Interface=lo\nDns1=10.64.0.53\nDns2=10.64.0.54\n");
    const DialResult d = dialLine("9,5550100");
    ASSERT_EQ(settle(d.handle).state, RASCS_Connected) << recordOf(d.handle).failureDetail;
    // Other traffic may move these counters at any time, so no exact value can be expected.
    // Reading them before and after brackets the call's figure: with 1000 before and 1400 after,
    // anything from 1000 to 1400 passes.
    const std::uint64_t sentBefore = counter("lo", "tx_bytes");
    const std::uint64_t receivedBefore = counter("lo", "rx_bytes");
    const Figures f = figuresOf(d.handle);
    const std::uint64_t sentAfter = counter("lo", "tx_bytes");
    const std::uint64_t receivedAfter = counter("lo", "rx_bytes");
    ASSERT_EQ(f.code, 0u);
    EXPECT_EQ(f.speed, 33600u) << "the modem's CONNECT";
    EXPECT_EQ(f.number, "9,5550100");
    EXPECT_EQ(f.dns1, "10.64.0.53");
    EXPECT_EQ(f.dns2, "10.64.0.54");
    // Stops the test if the bit is missing, since the byte counts would then say nothing.
    ASSERT_EQ(f.flags & RASCD_Bytes, RASCD_Bytes);
    EXPECT_GE(f.sent, sentBefore);
    EXPECT_LE(f.sent, sentAfter);
    EXPECT_GE(f.received, receivedBefore);
    EXPECT_LE(f.received, receivedAfter);
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(ModemLine, AnInterfaceWithoutCountersGivesNoBytesRatherThanMadeUpOnes) {
    setUp("[Modem]\nSpeed=33600\n", "Interface=pppTelvane9\n");
    const DialResult d = dialLine();
    ASSERT_EQ(settle(d.handle).state, RASCS_Connected) << recordOf(d.handle).failureDetail;
    const Figures f = figuresOf(d.handle);
    ASSERT_EQ(f.code, 0u);
    EXPECT_EQ(f.flags & RASCD_Bytes, 0u);
    EXPECT_EQ(f.speed, 33600u);
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(ModemLine, AnEntryWithoutIpIsRefusedBeforeTheModemIsTouched) {
    setUp("");
    // Replaces the phonebook setUp wrote, which lists IP, so it has to come after setUp and before
    // the dial.
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + modem_->device() + "\nProtocols=IPX\n");
    const DialResult d = dialLine();
    const Status s = settle(d.handle);
    EXPECT_EQ(s.error, ERROR_PPP_NO_PROTOCOLS_CONFIGURED);
    EXPECT_EQ(s.state, RASCS_OpenPort);
    // No command at all reached the modem, not even the reset that opens a normal call.
    EXPECT_TRUE(testing_support::linesWith(modem_->record(), "cmd ").empty());
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(ModemLine, WhichDevicesAreSerialLines) {
    setUp("");
    struct Case {
        std::string device;
        DWORD error;
        std::string said;  // a part of the failure's detail
    };
    const Case cases[] = {
        {"modem", 0, ""},  // the simulated modem, as the entry dialogs write it
        {"Modem", 0, ""},  // and as older phonebooks do
        {"", 0, ""},       // no device at all
        // A name is no device: it was once taken for the simulated modem, and reported
        // Connected with made-up addresses.
        {"Hayes Optima 288", ERROR_DEVICE_DOES_NOT_EXIST, "names no device"},
        {"dev/pts/1", ERROR_DEVICE_DOES_NOT_EXIST, "not a full path"},
        {"/tmp", ERROR_DEVICE_DOES_NOT_EXIST, "/tmp"},   // a path, but no device under /dev/
        {"/dev/null", ERROR_DEVICE_DOES_NOT_EXIST, ""},  // a device, but no terminal
        {"/dev/ptmx", ERROR_DEVICE_DOES_NOT_EXIST, "multiplexer"},  // a new pty at each open
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        root.write("rasphone.pbk",
                   "[Line]\nPhoneNumber=5550100\nDevice=" + c.device + "\nProtocols=IP\n");
        const DialResult d = dialLine();
        ASSERT_EQ(d.code, 0u);
        const Status s = settle(d.handle);
        EXPECT_EQ(s.error, c.error);
        EXPECT_EQ(s.state, c.error ? RASCS_OpenPort : RASCS_Connected);
        EXPECT_EQ(recordOf(d.handle).realLine, c.error ? 1u : 0u);
        EXPECT_NE(std::string(recordOf(d.handle).failureDetail).find(c.said), std::string::npos)
            << recordOf(d.handle).failureDetail;
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
    }
    EXPECT_TRUE(testing_support::linesWith(modem_->record(), "cmd ").empty());
}

TEST_F(ModemLine, TheNextCallOnALineGoingOnHookWaitsForItInsteadOfFindingItTaken) {
    // Dtr=reset: the modem hangs up on DTR and stays for the next call.
    setUp("[Modem]\nDtr=reset\n");
    const DialResult first = dialLine();
    ASSERT_EQ(settle(first.handle).state, RASCS_Connected);
    EXPECT_EQ(RasHangUpA(first.handle), 0u);
    // At once, while the line is still going on-hook (about a second of DTR low).
    const DialResult second = dialLine();
    ASSERT_EQ(second.code, 0u);
    // Waiting for the line shows as OpenPort without an end to the call; the state moves on once
    // the line is free.
    EXPECT_EQ(status(second.handle).state, RASCS_OpenPort);
    const Status s = settle(second.handle);
    EXPECT_EQ(s.error, 0u) << recordOf(second.handle).failureDetail;
    EXPECT_EQ(s.state, RASCS_Connected);
    const std::string m = modem_->record();
    // The second dial came after the first call was on-hook.
    EXPECT_LT(m.find("onhook dtr"), m.rfind("cmd ATZ"));
    // Two connections on record show that both calls reached the modem.
    EXPECT_EQ(testing_support::linesWith(m, "connected").size(), 2u);
    EXPECT_EQ(RasHangUpA(second.handle), 0u);
}

TEST_F(ModemLine, ADiallerThatEndsLeavesTheCallUp) {
    setUp("");
    const std::string out = probe({"dial", "Line", "5550100"});
    // The probe prints the dial's code, a space and the handle. For "0 17" the search finds index
    // 1, and strtoul skips the space and reads 17.
    const HRASCONN h =
        static_cast<HRASCONN>(std::strtoul(out.c_str() + out.find(' '), nullptr, 10));
    ASSERT_EQ(out.substr(0, 2), "0 ") << out;
    // The probe has ended; the call goes on without it.
    EXPECT_EQ(settle(h).state, RASCS_Connected);
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u);
    ASSERT_EQ(conns.size(), 1u);
    EXPECT_EQ(conns[0].entryName, "Line");
    EXPECT_FALSE(modem_->has("onhook"));
    // The PPP process must outlive the dialler too, or the call would be up in name only.
    EXPECT_TRUE(testing_support::processAlive(ppp_->pid()));
    // The handle alone is enough to hang up, though another process made the call.
    EXPECT_EQ(RasHangUpA(h), 0u);
    EXPECT_TRUE(modem_->waitFor("onhook dtr"));
}

}  // namespace
