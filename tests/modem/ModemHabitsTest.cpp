// SPDX-License-Identifier: GPL-3.0-or-later
// Real modems' habits, on the modem emulator over a real pseudo-terminal with the PPP stand-in,
// through the whole call as the service drives it: lines a modem sends of its own accord,
// results beyond the Hayes set, modems that answer only after AT&F or slowly, a USB modem
// pulled out while PPP runs, the limits of a call and the route it takes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <optional>

#include "platform/modem/EntrySettings.h"
#include "platform/modem/ModemCall.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::ModemCall;

namespace {

class ModemHabits : public ::testing::Test {
protected:
    modem::ModemCallSettings settings(const ModemEmulator& modem, const PppStandin& ppp,
                                      const std::map<std::string, std::string>& keys = {}) {
        auto s = quickCall(modem.device(), ppp, locks_.path(), run_.path());
        // The entry's keys as the service reads them, on top of the quick timings.
        const auto entry = modem::readEntryModemSettings([&](std::string_view k) {
            const auto it = keys.find(std::string(k));
            return it == keys.end() ? std::string() : it->second;
        });
        const auto timeout = s.dial.replyTimeoutMs;
        modem::applyEntrySettings(entry, s);
        if (!keys.count(modem::keys::ResponseTimeout)) s.dial.replyTimeoutMs = timeout;
        return s;
    }
    static bool dial(ModemCall& call, CallLog& log, int ms = 10000) {
        std::string password = "s3cret";
        call.start(password, modem::monotonicMs());
        return drive(
            call, [&] { return call.state() == RASCS_Connected || log.released > 0; }, ms);
    }

    TempDir run_;
    TempDir locks_;
};

struct Habit {
    const char* name;
    const char* rules;                         // the emulator's
    std::map<std::string, std::string> keys;  // the entry's
    std::uint32_t code;                        // 0: connected
    const char* detailSays;                    // a word of the failure's sentence
    std::uint32_t speed = 0;                   // of the CONNECT, when connected
};
void PrintTo(const Habit& h, std::ostream* os) { *os << h.name; }

class Habits : public ModemHabits, public ::testing::WithParamInterface<Habit> {};

TEST_P(Habits, EndAsTheModemMeantThem) {
    const Habit& h = GetParam();
    ModemEmulator modem(h.rules);
    PppStandin ppp;
    CallLog log;
    ModemCall call(settings(modem, ppp, h.keys), log.events());
    const auto started = modem::monotonicMs();
    ASSERT_TRUE(dial(call, log)) << modem.record();
    if (h.code == 0) {
        EXPECT_EQ(call.state(), RASCS_Connected) << modem.record();
        EXPECT_TRUE(log.failures.empty()) << log.failures[0].detail;
        if (h.speed) {
            EXPECT_EQ(log.speed, h.speed);
        }
        call.hangUp(modem::monotonicMs());
        drive(call, [&] { return call.released(); });
        return;
    }
    ASSERT_EQ(log.failures.size(), 1u) << modem.record();
    EXPECT_EQ(log.failures[0].code, h.code) << log.failures[0].detail;
    EXPECT_NE(log.failures[0].detail.find(h.detailSays), std::string::npos)
        << log.failures[0].detail;
    // A final result ends the call at once, never by the dial's wait (4 s here).
    if (h.code != ERROR_PORT_OR_DEVICE) {
        EXPECT_LT(modem::monotonicMs() - started, 3000);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Emulator, Habits,
    ::testing::Values(
        Habit{"StickStatusLinesAfterEveryCommand",
              "[Modem]\nUnsolicited=^RSSI:17|^BOOT:12345,0,0,0,20|^MODE:5,4\n", {}, 0, ""},
        Habit{"RingAndNetworkReports", "[Modem]\nUnsolicited=RING|+CREG: 1|+CGREG: 1,\"00C3\"\n",
              {}, 0, ""},
        Habit{"InfoLinesAfterTheReset",
              "[Modem]\nAfterReset=U.S. Robotics 56K Message|Copyright 1998|^RSSI:17\n", {}, 0,
              ""},
        Habit{"NumericConnectOfTheRockwellTable",
              "[Modem]\nVerbose=no\nConnectCode=18\nSpeed=57600\n",
              {{"InitString", "AT&F E0 V0 Q0 X4"}},
              0,
              "",
              57600},
        Habit{"FaxModemOnAVoiceLine", "[Numbers]\n5550100=fcerror\n", {}, ERROR_NO_CARRIER,
              "+FCERROR"},
        Habit{"DelayedNumber", "[Numbers]\n5550100=delayed\n", {}, ERROR_FROM_DEVICE, "DELAYED"},
        Habit{"BlacklistedNumber", "[Numbers]\n5550100=blacklisted\n", {}, ERROR_FROM_DEVICE,
              "BLACKLISTED"},
        Habit{"NumericDelayed", "[Modem]\nVerbose=no\n[Numbers]\n5550100=delayed\n",
              {{"InitString", "AT&F E0 V0 Q0 X4"}}, ERROR_FROM_DEVICE, "DELAYED"},
        // A stored profile that is quiet: nothing until AT&F. 692 names the way out...
        Habit{"QuietUntilFactoryReset", "[Modem]\nQuiet=yes\n", {}, ERROR_PORT_OR_DEVICE,
              "Reset string"},
        // ...which works.
        Habit{"QuietModemWithAFactoryReset", "[Modem]\nQuiet=yes\n", {{"ResetString", "AT&F"}},
              0, ""},
        // A slow reset outlasts the default wait, and the longer wait takes it.
        Habit{"SlowResetTimesOut", "[Modem]\nResetDelayMs=1500\n", {{"ResponseTimeout", "1"}},
              ERROR_PORT_OR_DEVICE, "Response timeout"},
        Habit{"SlowResetWithALongerWait", "[Modem]\nResetDelayMs=1500\n",
              {{"ResponseTimeout", "3"}}, 0, ""},
        // A 3GPP modem's refusal of an init command is final, as ERROR is (no wait for an
        // answer that will not come).
        Habit{"RefusedInitCommandOfA3gppModem", "[Network]\nApnError=yes\n",
              {{"ResetString", "AT+CMEE=1"}, {"InitString", "AT+CGDCONT=1,\"IP\",\"x\""}},
              ERROR_FROM_DEVICE, "answered ERROR to AT+CGDCONT"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModemHabits, TheSpeakerIsSetAsTheEntryAsks) {
    const std::pair<std::map<std::string, std::string>, const char*> cases[] = {
        {{{"Speaker", "on"}, {"SpeakerVolume", "low"}}, "cmd ATM1 L1"},
        {{{"Speaker", "off"}}, "cmd ATM0"},
    };
    for (const auto& [keys, command] : cases) {
        SCOPED_TRACE(command);
        ModemEmulator modem("");
        PppStandin ppp;
        CallLog log;
        ModemCall call(settings(modem, ppp, keys), log.events());
        ASSERT_TRUE(dial(call, log));
        EXPECT_TRUE(modem.has(command)) << modem.record();
        call.hangUp(modem::monotonicMs());
        drive(call, [&] { return call.released(); });
    }
    // Left out, the modem keeps its own setting: no M command at all.
    ModemEmulator modem("");
    PppStandin ppp;
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    ASSERT_TRUE(dial(call, log));
    EXPECT_FALSE(modem.has("speaker")) << modem.record();
}

// A USB modem pulled out while PPP runs: its device goes with its carrier. The device is a
// link under /dev that the test removes, as udev removes /dev/serial/by-id/... and the kernel
// /dev/ttyUSB0.
TEST_F(ModemHabits, AModemPulledOutWhilePppRunsIsAHardwareFailure) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root for a device link under /dev";
    ModemEmulator modem("[Modem]\nDropAfterMs=600\n");
    PppStandin ppp;
    const std::string link = "/dev/telvane-test-modem-" + std::to_string(::getpid());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(modem.device().c_str(), link.c_str()), 0);
    CallLog log;
    auto s = settings(modem, ppp);
    s.device = link;
    ModemCall call(s, log.events());
    ASSERT_TRUE(dial(call, log));
    ASSERT_EQ(call.state(), RASCS_Connected);
    ::unlink(link.c_str());
    ASSERT_TRUE(drive(call, [&] { return call.released(); }, 5000));
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0].code, ERROR_HARDWARE_FAILURE) << log.failures[0].detail;
    EXPECT_EQ(log.states.back(), RASCS_Disconnected);
}

// pppd ends a call at the entry's idle or call-time limit: no failure, said in its own words.
// Without a limit set, the same exit is pppd's own end (628), as before.
TEST_F(ModemHabits, ALimitTheEntrySetEndsTheCallWithoutAFailure) {
    struct Case {
        int exit;
        std::map<std::string, std::string> keys;
        const char* says;
    } cases[] = {{12, {{"IdleDisconnect", "10"}}, "no traffic for 10 minutes"},
                 {13, {{"MaxConnectTime", "90"}}, "maximum call time of 90 minutes"},
                 {12, {{"IdleDisconnect", "1"}}, "no traffic for 1 minute,"},
                 {13, {{"MaxConnectTime", "1"}}, "maximum call time of 1 minute was"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        ModemEmulator modem("");
        PppStandin ppp("ExitCode=" + std::to_string(c.exit) + "\nExitAt=ip\n");
        CallLog log;
        std::vector<std::string> ended;
        auto events = log.events();
        events.ended = [&](const std::string& why) { ended.push_back(why); };
        // The reason comes before the state, so that no reader finds the call disconnected
        // without it.
        std::optional<std::size_t> endedAtDisconnected;
        events.state = [&, record = events.state](std::uint32_t s) {
            record(s);
            if (s == RASCS_Disconnected) endedAtDisconnected = ended.size();
        };
        ModemCall call(settings(modem, ppp, c.keys), events);
        std::string password = "pw";
        call.start(password, modem::monotonicMs());
        ASSERT_TRUE(drive(call, [&] { return call.released(); }, 8000));
        EXPECT_TRUE(log.failures.empty()) << log.failures[0].detail;
        ASSERT_EQ(ended.size(), 1u);
        EXPECT_NE(ended[0].find(c.says), std::string::npos) << ended[0];
        EXPECT_EQ(log.states.back(), RASCS_Disconnected);
        EXPECT_EQ(endedAtDisconnected, 1u);
        EXPECT_TRUE(modem.has("onhook dtr")) << modem.record();
    }
    ModemEmulator modem("");
    PppStandin ppp("ExitCode=12\nExitAt=ip\n");
    CallLog log;
    ModemCall call(settings(modem, ppp), log.events());
    std::string password = "pw";
    call.start(password, modem::monotonicMs());
    ASSERT_TRUE(drive(call, [&] { return call.released(); }, 8000));
    ASSERT_EQ(log.failures.size(), 1u);
    EXPECT_EQ(log.failures[0].code, ERROR_DISCONNECTION);
}

// "Use this connection for all traffic": pppd takes the default route from any other
// (replacedefaultroute), or keeps the other one. A user who is not root calls Telvane's peers
// file, which gives replacedefaultroute, and may only take it back on the command line.
TEST(PppOptions, TheRouteAndTheLimitsOfAnEntryReachPppd) {
    struct Case {
        std::map<std::string, std::string> keys;
        bool pluginInOptions;
        std::vector<std::string> present, absent;
    } cases[] = {
        {{}, false, {"defaultroute", "replacedefaultroute"}, {"noreplacedefaultroute", "idle"}},
        {{{"AllTraffic", "no"}}, false, {"defaultroute", "noreplacedefaultroute"},
         {"replacedefaultroute"}},
        {{}, true, {"defaultroute"}, {"replacedefaultroute", "noreplacedefaultroute"}},
        {{{"AllTraffic", "no"}}, true, {"noreplacedefaultroute"}, {"replacedefaultroute"}},
        {{{"IdleDisconnect", "5"}, {"MaxConnectTime", "120"}}, false, {"idle", "300", "maxconnect", "7200"},
         {}},
    };
    for (const Case& c : cases) {
        modem::ModemCallSettings call;
        call.ppp.options = c.pluginInOptions ? std::vector<std::string>{"call", "telvane"}
                                             : std::vector<std::string>{};
        call.ppp.pluginInOptions = c.pluginInOptions;
        modem::applyEntrySettings(modem::readEntryModemSettings([&](std::string_view k) {
                                      const auto it = c.keys.find(std::string(k));
                                      return it == c.keys.end() ? std::string() : it->second;
                                  }),
                                  call);
        const auto args = modem::PppLink::arguments("alice", call.ppp);
        const auto has = [&](const std::string& word) {
            return std::find(args.begin(), args.end(), word) != args.end();
        };
        for (const auto& w : c.present) EXPECT_TRUE(has(w)) << w;
        for (const auto& w : c.absent) EXPECT_FALSE(has(w)) << w;
        // The entry's options come after the peers file, so that they can take it back.
        if (c.pluginInOptions && has("noreplacedefaultroute")) {
            EXPECT_GT(std::find(args.begin(), args.end(), "noreplacedefaultroute"),
                      std::find(args.begin(), args.end(), "telvane"));
        }
    }
}

TEST(PppOptions, WithoutOptionsAUserWhoIsNotRootCallsTelvanesPeersFile) {
    const auto user = modem::pppSettingsFrom(std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, false);
    EXPECT_EQ(user.options, (std::vector<std::string>{"call", "telvane"}));
    EXPECT_TRUE(user.pluginInOptions);
    const auto root = modem::pppSettingsFrom(std::nullopt, std::nullopt, std::nullopt,
                                             std::nullopt, true);
    EXPECT_TRUE(root.options.empty());
    EXPECT_FALSE(root.pluginInOptions);
    // Options of one's own replace the default, quotes and all.
    const auto own = modem::pppSettingsFrom(std::string("/opt/pppd"), std::string("mtu \"576\""),
                                            std::string("Yes"), std::string("/tmp/ppp"), false);
    EXPECT_EQ(own.program, "/opt/pppd");
    EXPECT_EQ(own.options, (std::vector<std::string>{"mtu", "576"}));
    EXPECT_TRUE(own.pluginInOptions);
    EXPECT_EQ(own.kernelDevice, "/tmp/ppp");
}

}  // namespace
