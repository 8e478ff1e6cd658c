// SPDX-License-Identifier: GPL-3.0-or-later
// A modem that talks without end (RING after RING, while initialising or while dialling)
// through the real service: the service goes on answering its other clients at once, a
// hang-up asked in the middle of the flood ends the call, and a call left alone ends at its
// timeout with 692.
#include <algorithm>
#include <chrono>
#include <iostream>
#include <vector>

#include "platform/modem/SerialPort.h"
#include "platform/rasapi/ServiceClient.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

namespace {

using namespace std::chrono_literals;
using reliabilitytest::withinLimit;
using testing_support::ModemEmulator;
using testing_support::PppStandin;

// Round trips of a request over the service's socket (an enumeration, answered by the
// service's loop; the RAS calls that only read read the shared table), in milliseconds; a
// stalled service fails the guard of withinLimit instead of the suite.
std::vector<double> roundTrips(int count) {
    std::vector<double> ms;
    for (int i = 0; i < count; ++i) {
        const auto before = std::chrono::steady_clock::now();
        const auto code = withinLimit(10s, [] {
            rasman::wire::Reply reply;
            return rasapi::ServiceClient::instance().call(rasman::wire::Enum{}, reply);
        });
        if (!code) break;
        EXPECT_EQ(*code, 0u);
        ms.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - before)
                .count());
        std::this_thread::sleep_for(5ms);
    }
    return ms;
}

class HostileModem : public testing_support::RasFixture {
protected:
    HostileModem() { testing_support::becomeSubreaper(); }
    void setUp(const std::string& modemRules) {
        modem_ = std::make_unique<ModemEmulator>(modemRules);
        root.write("system.ini", testing_support::pppSystemIni(ppp_));
        root.write("rasphone.pbk",
                   "[Line]\nPhoneNumber=5550100\nDevice=" + modem_->device() + "\nProtocols=IP\n");
    }
    std::unique_ptr<ModemEmulator> modem_;
    PppStandin ppp_;
};

TEST_F(HostileModem, AFloodingModemLeavesTheServiceAnsweringAndTheCallEndsWhenAsked) {
    struct Case {
        const char* flood;
        bool hangUpDuringFlood;  // else the call is left to its timeout (5 s for ATZ's answer)
    };
    for (const Case c : {Case{"init", false}, Case{"dial", true}}) {
        SCOPED_TRACE(c.flood);
        setUp(std::string("[Modem]\nFlood=") + c.flood + "\n");
        const auto quiet = roundTrips(20);
        const auto d = testing_support::dial({"Line", "", "alice", "s3cret", true});
        ASSERT_EQ(d.code, 0u);
        ASSERT_TRUE(modem_->waitFor("flood", 10000)) << modem_->record();
        const auto during = roundTrips(50);
        ASSERT_EQ(during.size(), 50u) << "the service stopped answering during the flood";
        auto sorted = during;
        std::sort(sorted.begin(), sorted.end());
        auto quietSorted = quiet;
        std::sort(quietSorted.begin(), quietSorted.end());
        std::cout << "[ flood " << c.flood << " ] round trip without a flood: median "
                  << quietSorted[quietSorted.size() / 2] << " ms; during it: median "
                  << sorted[sorted.size() / 2] << " ms, longest " << sorted.back() << " ms\n";
        // A guard against a stalled loop only; the target is in the modem benchmark.
        EXPECT_LT(sorted.back(), 2000.0);

        if (c.hangUpDuringFlood) {
            EXPECT_EQ(withinLimit(10s, [&] { return RasHangUpA(d.handle); }),
                      std::optional<DWORD>(0u));
        } else {
            const auto s =
                withinLimit(30s, [&] { return testing_support::waitSettled(d.handle, 20000); });
            ASSERT_TRUE(s);
            EXPECT_EQ(s->error, ERROR_PORT_OR_DEVICE);
            rasman::ConnectionRecord r;
            EXPECT_EQ(rasapi::ServiceClient::instance().readRecord(d.handle, r), 0u);
            EXPECT_NE(std::string(r.failureDetail).find("bytes meanwhile"), std::string::npos)
                << r.failureDetail;
            EXPECT_EQ(RasHangUpA(d.handle), 0u);
        }
        EXPECT_TRUE(modem_->waitFor("flood ended by dtr", 10000)) << modem_->record();
        bool lockGone = false;
        for (int i = 0; i < 500 && !lockGone; ++i) {
            lockGone =
                testing_support::readFile("/run/lock/" + modem::lockFileName(modem_->device()))
                    .empty();
            if (!lockGone) std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(lockGone);
        modem_.reset();
    }
}

}  // namespace
