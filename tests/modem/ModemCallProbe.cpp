// SPDX-License-Identifier: GPL-3.0-or-later
// modem_call_probe DEVICE RUNTIME_DIR LOCK_DIR STANDIN_RULES_TEXT
// Owns one call as the service would, with the PPP stand-in, and holds it until killed: the
// reaper tests kill it as a service is killed mid-call. Prints "connected" once it is.
#include <unistd.h>

#include <cstdio>

#include "platform/win32/RasConstants.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    PppStandin ppp(argv[4]);
    // The stand-in's files outlive this process, which is killed: a test finds them through
    // the line record's pppd and the path printed here.
    std::printf("standin %s\n", ppp.options()[3].c_str());
    std::fflush(stdout);
    CallLog log;
    modem::ModemCallEvents events = log.events();
    events.state = [](std::uint32_t state) {
        if (state == RASCS_Connected) {
            std::printf("connected\n");
            std::fflush(stdout);
        }
    };
    modem::ModemCall call(quickCall(argv[1], ppp, argv[3], argv[2]), events);
    std::string password = "s3cret";
    call.start(password, modem::monotonicMs());
    drive(
        call, [] { return false; }, 100000);
    return 0;
}
