// SPDX-License-Identifier: GPL-3.0-or-later
// The stand-in's own client table with its first call requests answered busy (676) at once,
// before any call is set up, for as many requests as a test says: the real stand-in does not
// answer so, and a test of the busy rule of a call request must choose that answer. Every
// other function, and the requests after those, go to the real stand-in and its service.
// Install it with installRasApi(&table) (or testing_support::ScopedRasApi).
#pragma once

#include <string>
#include <vector>

#include "app/binding/RasClientTable.h"

namespace testing_support {

class BusyAtOnceRas : public app::StandInClientRasApi {
public:
    explicit BusyAtOnceRas(int busyRequests) : busyLeft_(busyRequests) {}

    DWORD RasDialA(void* dialExtensions, const char* phonebook, void* dialParams,
                   DWORD notifierType, void* notifier, HRASCONN* handle) override;

    // The phone number of every call request, in order, those answered busy included.
    const std::vector<std::string>& numbers() const { return numbers_; }

private:
    int busyLeft_;
    std::vector<std::string> numbers_;
};

}  // namespace testing_support
