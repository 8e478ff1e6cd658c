// SPDX-License-Identifier: GPL-3.0-or-later
// A second process for the RAS stand-in tests: runs one client function and prints what it
// got, so a test can show that connections belong to the service, not to their dialler.
//   ras-probe dial <entry> <number>   asynchronous dial; prints "<code> <handle>"
//   ras-probe enum                    prints "<code> <count>" then "<handle> <name>" lines
//   ras-probe status <handle>         prints "<code> <state> <error>"
//   ras-probe hangup <handle>         prints "<code>"
//   ras-probe folders                 prints the system root, the runtime folder and the
//                                     sentence of the first refusal, a line each
//   ras-probe keep <entry> <number> <user> <password>
//                                     RasSetEntryDialParamsA; prints "<code>"
//   ras-probe read <entry>            RasGetEntryDialParamsA; prints "<code> <saved>", then
//                                     the user name and the password, a line each
//   ras-probe watch <ms>              RasOpenConnectionWatch; prints "<code> ready", then
//                                     "woken" when its descriptor turns readable within <ms>,
//                                     else "quiet"
#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/SystemRoot.h"
#include "tests/support/RasFixture.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    const std::string cmd = argv[1];
    if (cmd == "dial" && argc == 4) {
        const testing_support::DialResult d = testing_support::dialAsync(argv[2], argv[3]);
        std::printf("%u %u\n", d.code, d.handle);
    } else if (cmd == "enum") {
        std::vector<testing_support::Conn> conns;
        const DWORD r = testing_support::enumConnections(conns);
        std::printf("%u %zu\n", r, conns.size());
        for (const auto& c : conns) std::printf("%u %s\n", c.handle, c.entryName.c_str());
    } else if (cmd == "watch" && argc == 3) {
        int fd = -1;
        const DWORD r = RasOpenConnectionWatch(&fd);
        std::printf("%u ready\n", r);
        std::fflush(stdout);
        pollfd p{fd, POLLIN, 0};
        const bool woken = r == 0 && ::poll(&p, 1, std::atoi(argv[2])) == 1;
        std::printf("%s\n", woken ? "woken" : "quiet");
        if (r == 0) RasCloseConnectionWatch(fd);
    } else if (cmd == "folders") {
        std::string root, run, rootProblem, runProblem;
        win32::checkedSystemRoot(root, rootProblem);
        win32::checkedRuntimeDir(run, runProblem);
        std::printf("%s\n%s\n%s\n", root.c_str(), run.c_str(),
                    (rootProblem.empty() ? runProblem : rootProblem).c_str());
    } else if (cmd == "status" && argc == 3) {
        const testing_support::Status s =
            testing_support::status(static_cast<HRASCONN>(std::strtoul(argv[2], nullptr, 10)));
        std::printf("%u %u %u\n", s.code, s.state, s.error);
    } else if (cmd == "keep" && argc == 6) {
        const auto& l = win32::kRasDialParams95;
        std::vector<unsigned char> dp(l.size, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, l.size);
        win32::writeFieldText(dp.data(), l.szEntryName, argv[2]);
        win32::writeFieldText(dp.data(), l.szPhoneNumber, argv[3]);
        win32::writeFieldText(dp.data(), l.szUserName, argv[4]);
        win32::writeFieldText(dp.data(), l.szPassword, argv[5]);
        std::printf("%u\n", RasSetEntryDialParamsA(nullptr, dp.data(), 0));
    } else if (cmd == "read" && argc == 3) {
        const auto& l = win32::kRasDialParams95;
        std::vector<unsigned char> dp(l.size, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, l.size);
        win32::writeFieldText(dp.data(), l.szEntryName, argv[2]);
        BOOL saved = 0;
        const DWORD r = RasGetEntryDialParamsA(nullptr, dp.data(), &saved);
        std::printf("%u %d\n%s\n%s\n", r, saved,
                    win32::readFieldText(dp.data(), l.szUserName).c_str(),
                    win32::readFieldText(dp.data(), l.szPassword).c_str());
    } else if (cmd == "hangup" && argc == 3) {
        std::printf("%u\n", RasHangUpA(static_cast<HRASCONN>(std::strtoul(argv[2], nullptr, 10))));
    } else {
        return 2;
    }
    return 0;
}
