// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/vm/link/FarEnd.h"

#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace vmtest {

using testing_support::readFile;
using testing_support::writeFile;

FarEnd::FarEnd(Auth auth) {
    const std::string ppp = dir_.file("ppp");
    const std::string secret = std::string(kUser) + " farend \"" + kPassword + "\" *\n";
    writeFile(ppp + "/options", "");
    writeFile(ppp + "/pap-secrets", auth == Auth::Pap ? secret : "");
    writeFile(ppp + "/chap-secrets", auth == Auth::Chap ? secret : "");
    ::chmod((ppp + "/pap-secrets").c_str(), 0600);
    ::chmod((ppp + "/chap-secrets").c_str(), 0600);
    // The provider: asks us to authenticate, assigns both addresses, pushes two DNS servers,
    // and logs to a file (its standard output is the line).
    const std::string pppd = std::string("/usr/sbin/pppd notty nodetach local debug auth ") +
                             (auth == Auth::Pap ? "require-pap" : "require-chap") +
                             " name farend unit 9 noccp nodefaultroute " + kFarAddress + ":" +
                             kOurAddress + " ms-dns " + kDns1 + " ms-dns " + kDns2 + " logfile " +
                             dir_.file("log");
    writeFile(dir_.file("answer.sh"),
              "mount --bind " + ppp + " /etc/ppp || exit 1\nexec " + pppd + "\n");
}

std::string FarEnd::modemRules(const std::string& more) const {
    // DTR dropped puts the modem on-hook and keeps the line for the next call (a pty that
    // lost its carrier would be gone for good).
    return "[Modem]\nDtr=reset\nAnswer=/usr/bin/unshare --net --mount /bin/sh " +
           dir_.file("answer.sh") + "\n" + more;
}

std::string FarEnd::log() const { return readFile(dir_.file("log")); }

bool FarEnd::waitForLog(const std::string& text, int ms) const {
    for (int waited = 0;; waited += 20) {
        if (log().find(text) != std::string::npos) return true;
        if (waited >= ms) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace vmtest
