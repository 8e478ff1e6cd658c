// SPDX-License-Identifier: GPL-3.0-or-later
// The far end of a real line in the test machine: the modem emulator answers and hands the
// call to a real pppd that plays the provider. It runs in a network namespace of its own, so
// that a ping to its address crosses the link instead of the machine's loopback, and with an
// /etc/ppp of its own, so that the dialling pppd finds none of its secrets in the shared one:
// our password can reach the provider only through the plugin's descriptor.
#pragma once

#include <string>

#include "tests/support/TempSystemRoot.h"

namespace vmtest {

// Addresses of the documentation range; the link lives inside the test machine, which has
// no network card.
inline constexpr const char* kFarAddress = "192.0.2.1";
inline constexpr const char* kOurAddress = "192.0.2.2";
inline constexpr const char* kDns1 = "192.0.2.53";
inline constexpr const char* kDns2 = "192.0.2.54";
inline constexpr const char* kUser = "alice";
inline constexpr const char* kPassword = "s3cret";

enum class Auth { Pap, Chap };

class FarEnd {
public:
    explicit FarEnd(Auth auth = Auth::Pap);

    // The emulator's rules that answer every number and hand the call to this far end, with
    // `more` lines of [Modem].
    std::string modemRules(const std::string& more = "") const;
    // What the far end's pppd logged, of every call so far.
    std::string log() const;
    bool waitForLog(const std::string& text, int ms) const;

private:
    testing_support::TempDir dir_;
};

}  // namespace vmtest
