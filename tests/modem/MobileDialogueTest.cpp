// SPDX-License-Identifier: GPL-3.0-or-later
// A mobile-broadband modem's steps before the dial (the SIM and its PIN, the packet context,
// the network, the signal and the operator), on the modem emulator over a real
// pseudo-terminal with the PPP stand-in, through the whole call as the service drives it; and
// the answers in each form modems give them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <map>

#include "platform/modem/AtDialogue.h"
#include "platform/modem/EntrySettings.h"
#include "platform/modem/LineRecord.h"
#include "platform/modem/MobileDialogue.h"
#include "platform/modem/ModemCall.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::ModemCall;
using modem::MobileNeed;
using modem::MobileStatus;
using modem::Registration;

namespace {

// Every form a modem gives its answers in: the read of a registration against the report a
// modem sends of its own accord, the vendors' forms of the attempts left, numeric and verbose
// errors, a signal that is not known.
TEST(MobileAnswers, AreReadInEveryFormModemsGiveThem) {
    struct Reg {
        const char* line;
        std::optional<Registration> r;
        int domain;
    } regs[] = {
        {"+CREG: 0,1", Registration::Home, 0},
        {"+CGREG: 2,5,\"00C3\",\"A3B1\",2", Registration::Roaming, 1},
        {"+CEREG: 1,\"00C3\",\"A3B1\",7", Registration::Home, 2},  // a report: <stat> first
        {"+CREG: 3", Registration::Denied, 0},
        {"+CREG: 0,2", Registration::Searching, 0},
        {"+CGREG: 0,0", Registration::NotSearching, 1},
        {"+CREG: 0,4", Registration::Unknown, 0},
        {"+CREG: x", std::nullopt, 0},
    };
    for (const Reg& c : regs) {
        int domain = -1;
        EXPECT_EQ(modem::parseRegistration(c.line, &domain), c.r) << c.line;
        if (c.r) {
            EXPECT_EQ(domain, c.domain) << c.line;
        }
    }

    struct Attempts {
        const char* line;
        std::optional<int> left;
        int full;
    } attempts[] = {
        {"+CPINR: SIM PIN,2,3", 2, 3},
        {"+CPINR: \"SIM PIN\",3,5", 3, 5},
        {"+CPINR: SIM PUK,10,10", std::nullopt, -1},
        {"^CPIN: SIM PIN,3,10,2,10,3", 2, -1},
        {"+QPINC: \"SC\",1,10", 1, -1},
        {"+XPINCNT: 3,3,10,10", 3, -1},
        {"+CSQ: 17,99", std::nullopt, -1},
    };
    for (const Attempts& c : attempts) {
        int full = -1;
        EXPECT_EQ(modem::parsePinAttempts(c.line, &full), c.left) << c.line;
        EXPECT_EQ(full, c.full) << c.line;
    }

    EXPECT_EQ(modem::parseCpin("+CPIN: sim pin"), "SIM PIN");
    EXPECT_EQ(modem::parseCpin("+CPIN: READY"), "READY");
    EXPECT_EQ(modem::cmeError("+CME ERROR: 16"), 16);
    EXPECT_EQ(modem::cmeError("+CME ERROR: SIM not inserted"), 10);
    EXPECT_EQ(modem::cmeError("ERROR"), -1);
    EXPECT_EQ(modem::parseCsq("+CSQ: 99,99"), 99);
    EXPECT_EQ(modem::parseCsq("+CSQ: 40,99"), std::nullopt);
    std::string name;
    int act = -1;
    ASSERT_TRUE(modem::parseCops("+COPS: 0,0,\"Vodafone.de\",7", name, act));
    EXPECT_EQ(name, "Vodafone.de");
    EXPECT_EQ(act, 7);
    ASSERT_TRUE(modem::parseCops("+COPS: 0", name, act));
    EXPECT_EQ(name, "");
}

// The PIN is the one secret the dialogue sends: its spans cover it exactly, the echo of it
// is found for the transcript to keep out, and no message names it.
TEST(MobileSecrets, ThePinIsMarkedInWhatIsSentAndNeverInAMessage) {
    modem::DialPlan plan;
    plan.number = "*99#";
    plan.initStrings = {"ATZ"};
    plan.mobile.enabled = true;
    plan.mobile.pinFresh = true;
    modem::AtDialogue d(plan);
    std::string pin = "4711";
    d.giveSimPin(pin);
    EXPECT_EQ(pin, "");
    d.start(0);
    std::string sent;
    std::vector<modem::SecretSpan> spans;
    const auto answer = [&](const std::string& bytes) {
        std::vector<modem::SecretSpan> more;
        const std::string out = d.takeOutput(more);
        for (const auto& s : more) spans.push_back({sent.size() + s.from, s.length});
        sent += out;
        d.feed(bytes, 1);
    };
    answer("\r\nOK\r\n");                           // ATZ
    answer("\r\nOK\r\n");                           // AT+CMEE=1
    answer("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");     // AT+CPIN?
    answer("\r\n+CPINR: SIM PIN,3,3\r\n\r\nOK\r\n");  // AT+CPINR
    const std::string echo = "AT+CPIN=\"4711\"\r";
    const std::vector<modem::SecretSpan> inEcho = d.secretsIn(echo);
    ASSERT_EQ(inEcho.size(), 1u);
    EXPECT_EQ(echo.substr(inEcho[0].from, inEcho[0].length), "4711");
    answer("\r\n+CME ERROR: 16\r\n");  // the PIN, refused
    answer("\r\n+CPIN: SIM PIN\r\n\r\nOK\r\n");
    answer("\r\n+CPINR: SIM PIN,2,3\r\n\r\nOK\r\n");
    ASSERT_EQ(d.phase(), modem::AtDialogue::Phase::Failed);
    ASSERT_EQ(spans.size(), 1u);
    EXPECT_EQ(sent.substr(spans[0].from, spans[0].length), "4711");
    EXPECT_EQ(sent.find("4711"), spans[0].from);
    EXPECT_EQ(sent.find("4711", spans[0].from + 1), std::string::npos) << "sent once";
    EXPECT_EQ(d.failure().code, ERROR_INTERACTIVE_MODE);
    EXPECT_EQ(d.failure().detail.find("4711"), std::string::npos) << d.failure().detail;
    EXPECT_TRUE(d.mobileStatus().pinRefused);
    EXPECT_EQ(d.mobileStatus().pinAttempts, 2);
    EXPECT_EQ(d.mobileStatus().need, MobileNeed::Pin);
}

class MobileCall : public ::testing::Test {
protected:
    struct Dialled {
        bool connected = false;
        std::vector<modem::Failure> failures;
        MobileStatus status;
        int statusReports = 0;
    };

    modem::ModemCallSettings settings(const ModemEmulator& modem, const PppStandin& ppp,
                                      std::map<std::string, std::string> keys = {}) {
        auto s = quickCall(modem.device(), ppp, locks_.path(), run_.path());
        keys.emplace("MobileBroadband", "yes");
        keys.emplace("Apn", "internet.telvane");
        const auto entry = modem::readEntryModemSettings([&](std::string_view k) {
            const auto it = keys.find(std::string(k));
            return it == keys.end() ? std::string() : it->second;
        });
        const auto timeout = s.dial.replyTimeoutMs;
        modem::applyEntrySettings(entry, s);
        s.dial.replyTimeoutMs = timeout;
        s.dial.number = modem::kMobileNumber;
        s.dial.mobile.pollMs = 100;
        s.statusEveryMs = 200;
        return s;
    }

    // Dials with `pin` ("" none) until connected or released; hangs up a call that stands.
    Dialled dial(modem::ModemCallSettings s, std::string pin = "", int ms = 10000,
                 const std::function<bool(const Dialled&)>& until = nullptr) {
        Dialled out;
        CallLog log;
        auto events = log.events();
        events.mobile = [&out](const MobileStatus& m) {
            out.status = m;
            ++out.statusReports;
        };
        ModemCall call(std::move(s), events);
        if (!pin.empty()) call.giveSimPin(pin);
        std::string password;
        call.start(password, modem::monotonicMs());
        drive(
            call,
            [&] {
                out.connected = call.state() == RASCS_Connected;
                if (out.connected && until) return until(out);
                return out.connected || log.released > 0;
            },
            ms);
        out.failures = log.failures;
        if (call.state() == RASCS_Connected) {
            call.hangUp(modem::monotonicMs());
            drive(call, [&] { return call.released(); });
        }
        return out;
    }

    TempDir run_;
    TempDir locks_;
};

TEST_F(MobileCall, UnlockedSimRegisteredDialsStarNinetyNineWithTheApnAndReadsTheNetwork) {
    ModemEmulator modem("[Sim]\nState=ready\n[Network]\nCsq=15\nOperator=Telvane Net\nAct=7\n");
    PppStandin ppp;
    const Dialled d = dial(settings(modem, ppp));
    ASSERT_TRUE(d.connected) << modem.record();
    EXPECT_TRUE(modem.has("apn 1,\"IP\",\"internet.telvane\"")) << modem.record();
    EXPECT_TRUE(modem.has("dial tone *99#")) << modem.record();
    EXPECT_FALSE(modem.has("cmd AT+CPIN=")) << "no PIN for an unlocked SIM";
    EXPECT_EQ(d.status.rssi, 15);
    EXPECT_EQ(d.status.operatorName, "Telvane Net");
    EXPECT_EQ(d.status.accessTech, 7);
    EXPECT_EQ(d.status.registration, Registration::Home);
    EXPECT_FALSE(d.status.roaming);
    // No second port: the signal is the one read before the dial.
    EXPECT_FALSE(d.status.liveSignal);
}

// Each state the SIM and the network can be in, and each way the steps fail: the code, a word
// of the sentence, what the dial needs from the user, and how often the PIN went to the SIM.
struct MobileCase {
    const char* name;
    const char* rules;
    std::map<std::string, std::string> keys;
    const char* pin;  // given to the dial ("" none)
    bool fresh;       // typed for this dial
    std::uint32_t code;  // 0: connected
    const char* says;
    MobileNeed need;
    int pinsSent;
    int attempts = -2;  // what the status says is left; -2 not checked
    bool dials = false;  // the failure is the dial's own
};
void PrintTo(const MobileCase& c, std::ostream* os) { *os << c.name; }

class MobileCases : public MobileCall, public ::testing::WithParamInterface<MobileCase> {};

TEST_P(MobileCases, EndAsTheSimAndTheNetworkSay) {
    const MobileCase& c = GetParam();
    ModemEmulator modem(c.rules);
    PppStandin ppp;
    auto s = settings(modem, ppp, c.keys);
    s.dial.mobile.pinFresh = c.fresh;
    const auto started = modem::monotonicMs();
    const Dialled d = dial(s, c.pin);
    EXPECT_EQ(static_cast<int>(linesWith(modem.record(), "cmd AT+CPIN=").size()), c.pinsSent)
        << modem.record();
    if (c.attempts != -2) {
        EXPECT_EQ(d.status.pinAttempts, c.attempts);
    }
    EXPECT_EQ(d.status.need, c.need);
    if (c.code == 0) {
        EXPECT_TRUE(d.connected) << modem.record();
        EXPECT_TRUE(d.failures.empty()) << d.failures[0].detail;
        return;
    }
    ASSERT_EQ(d.failures.size(), 1u) << modem.record();
    EXPECT_EQ(d.failures[0].code, c.code) << d.failures[0].detail;
    EXPECT_NE(d.failures[0].detail.find(c.says), std::string::npos) << d.failures[0].detail;
    EXPECT_EQ(modem.has("dial "), c.dials) << "nothing is dialled after a failed step";
    // Only a wait that is its own bound (the registration's, 2 s here) takes time.
    if (c.code != ERROR_REQUEST_TIMEOUT && c.code != ERROR_NO_DIALTONE) {
        EXPECT_LT(modem::monotonicMs() - started, 3000);
    }
}

const std::map<std::string, std::string> kShortWait = {{"RegistrationTimeout", "2"}};

INSTANTIATE_TEST_SUITE_P(
    Emulator, MobileCases,
    ::testing::Values(
        MobileCase{"KeptPinUnlocksTheSim", "[Sim]\nState=pin\nPin=1234\n", {}, "1234", false, 0,
                   "", MobileNeed::None, 1, 3},
        MobileCase{"NoPinAsksForIt", "[Sim]\nState=pin\n", {}, "", false, ERROR_INTERACTIVE_MODE,
                   "3 attempts left", MobileNeed::Pin, 0, 3},
        MobileCase{"WrongPinIsSentOnceAndSaysWhatIsLeft", "[Sim]\nState=pin\nPin=1234\n", {},
                   "9999", true, ERROR_INTERACTIVE_MODE, "2 attempts left", MobileNeed::Pin, 1,
                   2},
        // A kept PIN does not spend an attempt that an earlier failure left short...
        MobileCase{"KeptPinIsHeldBackWhenAttemptsAreShort",
                   "[Sim]\nState=pin\nPin=1234\nAttempts=2\n", {}, "1234", false,
                   ERROR_INTERACTIVE_MODE, "2 attempts left of 3", MobileNeed::Pin, 0, 2},
        // ... one typed for this dial does.
        MobileCase{"TypedPinGoesThroughWithFewerAttempts",
                   "[Sim]\nState=pin\nPin=1234\nAttempts=1\n", {}, "1234", true, 0, "",
                   MobileNeed::None, 1},
        MobileCase{"LastWrongPinBlocksTheSim", "[Sim]\nState=pin\nPin=1234\nAttempts=1\n", {},
                   "0000", true, ERROR_FROM_DEVICE, "now blocked", MobileNeed::None, 1},
        MobileCase{"PukStops", "[Sim]\nState=puk\n", {}, "1234", true, ERROR_FROM_DEVICE,
                   "PUK", MobileNeed::None, 0},
        MobileCase{"NoSimCard", "[Sim]\nState=missing\n", {}, "", false, ERROR_FROM_DEVICE,
                   "no SIM card", MobileNeed::None, 0},
        MobileCase{"BrokenSimCard", "[Sim]\nState=failure\n", {}, "", false, ERROR_FROM_DEVICE,
                   "cannot use its SIM", MobileNeed::None, 0},
        MobileCase{"BusySimIsWaitedFor", "[Sim]\nState=ready\nBusyMs=800\n", {}, "", false, 0,
                   "", MobileNeed::None, 0},
        MobileCase{"HuaweiTellsTheAttempts", "[Sim]\nState=pin\nRetries=huawei\nAttempts=2\n",
                   {}, "", false, ERROR_INTERACTIVE_MODE, "2 attempts left", MobileNeed::Pin, 0,
                   2},
        MobileCase{"QuectelTellsTheAttempts", "[Sim]\nState=pin\nRetries=quectel\n", {}, "",
                   false, ERROR_INTERACTIVE_MODE, "3 attempts left", MobileNeed::Pin, 0, 3},
        MobileCase{"IntelTellsTheAttempts", "[Sim]\nState=pin\nRetries=intel\n", {}, "", false,
                   ERROR_INTERACTIVE_MODE, "3 attempts left", MobileNeed::Pin, 0, 3},
        // A modem that cannot tell: a kept PIN is sent, the attempts stay unknown.
        MobileCase{"AttemptsUnknownKeptPinSent", "[Sim]\nState=pin\nRetries=none\n", {}, "1234",
                   false, 0, "", MobileNeed::None, 1, -1},
        MobileCase{"RefusedApn", "[Sim]\n[Network]\nApnError=yes\n", {}, "", false,
                   ERROR_FROM_DEVICE, "access point name \"internet.telvane\"", MobileNeed::None,
                   0},
        MobileCase{"RegistrationThatTakesAWhile", "[Network]\nRegisterAfterMs=1200\n", {}, "",
                   false, 0, "", MobileNeed::None, 0},
        MobileCase{"DeniedRegistration", "[Network]\nRegistration=denied\n", {}, "", false,
                   ERROR_NO_DIALIN_PERMISSION, "denied", MobileNeed::None, 0},
        MobileCase{"SearchingUntilTheBound", "[Network]\nRegistration=searching\n", kShortWait,
                   "", false, ERROR_REQUEST_TIMEOUT, "still searching", MobileNeed::None, 0},
        MobileCase{"NotRegisteredNotSearching", "[Network]\nRegistration=none\n", kShortWait, "",
                   false, ERROR_NO_DIALTONE, "not searching", MobileNeed::None, 0},
        MobileCase{"OnlyTheCircuitDomainAnswers", "[Network]\nDomains=creg\n", {}, "", false, 0,
                   "", MobileNeed::None, 0},
        MobileCase{"NoDomainAnswersAndTheDialGoesOn", "[Network]\nDomains=none\n", {}, "", false,
                   0, "", MobileNeed::None, 0},
        MobileCase{"RoamingWaitsForAYes", "[Network]\nRegistration=roaming\nOperator=Abroad\n",
                   {}, "", false, ERROR_INTERACTIVE_MODE, "roaming on Abroad",
                   MobileNeed::RoamingConsent, 0},
        MobileCase{"RoamingTheEntryAllows", "[Network]\nRegistration=roaming\n",
                   {{"AllowRoaming", "yes"}}, "", false, 0, "", MobileNeed::None, 0},
        MobileCase{"DataCallRefusedNamesTheApn", "[Network]\n[Numbers]\n99=nocarrier\n", {}, "",
                   false, ERROR_NO_CARRIER, "access point name (\"internet.telvane\")",
                   MobileNeed::None, 0, -2, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A dial for an ordinary entry never asks the SIM or the network anything.
TEST_F(MobileCall, AnOrdinaryEntrySendsNoneOfTheSteps) {
    ModemEmulator modem("[Sim]\nState=ready\n");
    PppStandin ppp;
    auto s = quickCall(modem.device(), ppp, locks_.path(), run_.path());
    const Dialled d = dial(s);
    EXPECT_TRUE(d.connected) << modem.record();
    EXPECT_FALSE(modem.has("cmd AT+C")) << modem.record();
    EXPECT_TRUE(modem.has("dial tone 5550100"));
    EXPECT_EQ(d.statusReports, 0);
}

// With a second AT port the signal and the operator are read again while the call stands.
TEST_F(MobileCall, ASecondPortReadsTheSignalAgainWhileTheCallStands) {
    ModemEmulator modem("[Network]\nCsq=8\nCsqLater=27\nCsqChangeMs=1000\n[Modem]\nStatusPort=yes\n");
    ASSERT_FALSE(modem.statusDevice().empty());
    PppStandin ppp;
    const Dialled d = dial(settings(modem, ppp, {{"StatusPort", modem.statusDevice()}}), "", 8000,
                           [](const Dialled& now) { return now.status.rssi == 27; });
    ASSERT_TRUE(d.connected) << modem.record();
    EXPECT_EQ(d.status.rssi, 27) << modem.record();
    EXPECT_TRUE(d.status.liveSignal);
    EXPECT_TRUE(modem.has("status cmd AT+CSQ"));
    EXPECT_TRUE(modem.has("status cmd AT+COPS?"));
    EXPECT_FALSE(modem.has("status cmd ATD")) << "the second port never dials";

    // A second port that is not there is said so; the call stands all the same.
    ModemEmulator other("[Network]\n");
    const Dialled without =
        dial(settings(other, ppp, {{"StatusPort", "/dev/ttyTelvaneNoSuchPort9"}}), "", 8000,
             [](const Dialled& now) { return now.status.statusPortFailed; });
    EXPECT_TRUE(without.connected) << other.record();
    EXPECT_TRUE(without.status.statusPortFailed);
    EXPECT_FALSE(without.status.liveSignal);
}

// A USB modem pulled out: every pty closed under the dialler and its node under /dev gone,
// while the network is waited for and while the call stands. No hang, and the words say so.
TEST_F(MobileCall, AModemPulledOutIsSaidToBeRemovedWhereverTheCallWas) {
    if (!ModemEmulator::canMakeDeviceNodes()) GTEST_SKIP() << "needs root for a node under /dev";
    struct Case {
        const char* rules;
        const char* says;
    } cases[] = {
        {"[Network]\nRegisterAfterMs=5000\n[Modem]\nVanishOn=registration\nVanishAfterMs=300\n",
         "the modem was removed: "},
        {"[Network]\n[Modem]\nVanishOn=connected\nVanishAfterMs=300\n",
         "the modem was removed while the call stood"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules);
        ModemEmulator modem(c.rules, true);
        PppStandin ppp;
        const auto started = modem::monotonicMs();
        CallLog log;
        ModemCall call(settings(modem, ppp), log.events());
        std::string password;
        call.start(password, modem::monotonicMs());
        ASSERT_TRUE(drive(call, [&] { return call.released(); }, 8000)) << modem.record();
        EXPECT_LT(modem::monotonicMs() - started, 4000);
        ASSERT_EQ(log.failures.size(), 1u) << modem.record();
        EXPECT_EQ(log.failures[0].code, ERROR_HARDWARE_FAILURE);
        EXPECT_NE(log.failures[0].detail.find(c.says), std::string::npos) << log.failures[0].detail;
        EXPECT_NE(log.failures[0].detail.find(modem.device() + " is gone"), std::string::npos);
        // The line's lock and record went with it.
        EXPECT_TRUE(modem::readLineRecords(run_.path()).empty());
        for (const auto& f : std::filesystem::directory_iterator(locks_.path()))
            EXPECT_NE(f.path().filename().string().rfind("LCK..", 0), 0u) << f.path();
    }
}

}  // namespace
