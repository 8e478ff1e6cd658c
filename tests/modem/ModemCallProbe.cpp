// modem_call_probe DEVICE RUNTIME_DIR LOCK_DIR STANDIN_RULES_TEXT
// Owns one call as the service would, with the PPP stand-in, and holds it until killed: the
// reaper tests kill it as a service is killed mid-call.
#include <unistd.h>

#include <cstdio>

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
    modem::ModemCall call(quickCall(argv[1], ppp, argv[3], argv[2]), log.events());
    std::string password = "s3cret";
    call.start(password, modem::monotonicMs());
    drive(
        call, [] { return false; }, 100000);
    return 0;
}
