// SPDX-License-Identifier: GPL-3.0-or-later
// pppd's log as it arrives on the pipe: lines cut anywhere between reads, lines too long,
// and values that are no addresses.
#include <gtest/gtest.h>

#include "platform/modem/PppLink.h"

namespace {

// Feeds pppd's log text to modem::PppLog piece by piece and checks the stage, addresses and flags
// it derives. A log object keeps its state between feed calls, so the checks in the second test
// build on the lines fed before them.
const std::string kLog =
    "Serial connection established.\n"
    "Using interface ppp0\n"
    "Connect: ppp0 <--> /dev/ttyUSB0\n"
    "CHAP authentication succeeded\n"
    "local  IP address 10.64.64.64\n"
    "remote IP address 10.112.112.112\n"
    "primary   DNS address 192.0.2.53\n"
    "secondary DNS address 192.0.2.54\n";

TEST(PppLogTest, FollowsTheLinkWhereverTheReadsCutTheLines) {
    // Pieces of 1, 3 and 17 bytes cut through words and addresses, while kLog.size() hands over
    // the whole log in one feed. The results must be the same, so an unfinished line has to be
    // held until its newline arrives.
    for (std::size_t chunk : {std::size_t(1), std::size_t(3), std::size_t(17), kLog.size()}) {
        SCOPED_TRACE(chunk);
        modem::PppLog log;
        for (std::size_t i = 0; i < kLog.size(); i += chunk) log.feed(kLog.substr(i, chunk));
        EXPECT_EQ(log.stage(), modem::PppLog::Stage::Projected);
        EXPECT_EQ(log.projection().interface, "ppp0");
        EXPECT_EQ(log.projection().local, "10.64.64.64");
        EXPECT_EQ(log.projection().remote, "10.112.112.112");
        EXPECT_EQ(log.projection().dns1, "192.0.2.53");
        EXPECT_EQ(log.projection().dns2, "192.0.2.54");
        EXPECT_FALSE(log.authFailed());
    }
}

TEST(PppLogTest, TakesOnlyWhatItRecognises) {
    modem::PppLog log;
    log.feed("Connect: ppp0 <--> /dev/ttyS0\n");
    EXPECT_EQ(log.stage(), modem::PppLog::Stage::LinkUp);
    // 999 does not fit an address byte, so the local address stays empty, and the valid remote
    // address after it is not enough to leave LinkUp.
    log.feed("local  IP address 999.1.1.1\nremote IP address 10.0.0.1\n");
    EXPECT_TRUE(log.projection().local.empty());
    EXPECT_EQ(log.stage(), modem::PppLog::Stage::LinkUp);          // no local address yet
    log.feed(std::string(10000, 'x') + " IP address 10.0.0.9\n");  // cut to a line it ignores
    EXPECT_TRUE(log.projection().local.empty());
    log.feed("PAP authentication failed\nModem hangup\n");
    EXPECT_TRUE(log.authFailed());
    EXPECT_TRUE(log.hungUp());
    EXPECT_EQ(log.lastLine(), "Modem hangup");
}

// The end of a link that the other side terminated, as the real pppd logs it (it then hangs
// the line up itself and exits 16), beside a modem that lost its carrier.
TEST(PppLogTest, ALinkTheRemoteEndedIsNotALostCarrier) {
    struct Case {
        const char* log;
        const char* says;
    } cases[] = {
        {"LCP terminated by peer (User request)\nConnect time 0.1 minutes.\n"
         "Sent 168 bytes, received 168 bytes.\nConnection terminated.\nModem hangup\n",
         "the remote computer ended the link"},
        {"Modem hangup\nConnection terminated.\n", "the modem hung up (carrier lost)"},
    };
    for (const Case& c : cases) {
        modem::PppLog log;
        log.feed(kLog);
        log.feed(c.log);
        const modem::Failure f = modem::pppEndFailure(16 << 8, false, log);  // exit status 16
        EXPECT_EQ(f.code, 629u) << c.log;
        EXPECT_EQ(f.detail, c.says);
    }
}

}  // namespace
