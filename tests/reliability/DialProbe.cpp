// SPDX-License-Identifier: GPL-3.0-or-later
// reliability_dial_probe ENTRY USER PASSWORD: a whole dial as a dialer makes it, in a
// process of its own so that a test can read everything it prints. Keeps the user name and
// password in the entry's dial parameters, dials once with a wrong password (the exchange
// refuses it) and once with the kept one, reports each state and error text as it goes,
// and hangs up. Exit 0 when the second call stood.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"

namespace {

const auto& kParams = win32::kRasDialParams95;
const auto& kStatus = win32::kRasConnStatus95;

std::vector<unsigned char> params(const std::string& entry) {
    std::vector<unsigned char> b(kParams.size, 0);
    win32::writeDword(b.data(), win32::kRasDwSize, kParams.size);
    win32::writeFieldText(b.data(), kParams.szEntryName, entry);
    return b;
}

void put(std::vector<unsigned char>& b, win32::Field f, const std::string& text) {
    win32::writeFieldText(b.data(), f, text);
}

std::string errorText(DWORD code) {
    char text[256] = {};
    RasGetErrorStringA(code, text, sizeof text);
    return text;
}

// Dials and follows the call to its end; the error it ended with, 0 when it stood.
DWORD dialAndFollow(std::vector<unsigned char>& p) {
    static int window = 0;
    HRASCONN h = 0;
    DWORD r = RasDialA(nullptr, nullptr, p.data(), RASNOTIFIER_HWND, &window, &h);
    std::printf("RasDialA: %lu handle %lu\n", static_cast<unsigned long>(r),
                static_cast<unsigned long>(h));
    DWORD last = 0xFFFFFFFFu, error = r;
    for (int i = 0; r == 0 && i < 2000; ++i) {
        std::vector<unsigned char> s(kStatus.size, 0);
        win32::writeDword(s.data(), win32::kRasDwSize, kStatus.size);
        const DWORD code = RasGetConnectStatusA(h, s.data());
        const DWORD state = win32::readDword(s.data(), kStatus.rasconnstate);
        error = code ? code : win32::readDword(s.data(), kStatus.dwError);
        if (state != last) {
            std::printf("state %lu error %lu\n", static_cast<unsigned long>(state),
                        static_cast<unsigned long>(error));
            last = state;
        }
        if (error != 0 || state == RASCS_Connected) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (error)
        std::printf("error %lu: %s\n", static_cast<unsigned long>(error), errorText(error).c_str());
    if (h) std::printf("RasHangUpA: %lu\n", static_cast<unsigned long>(RasHangUpA(h)));
    return error;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return 2;
    const std::string entry = argv[1], user = argv[2], password = argv[3];

    // As a dialer does: read the entry's parameters, change the user name and password, write
    // them all back.
    auto keep = params(entry);
    BOOL saved = 0;
    const DWORD got = RasGetEntryDialParamsA(nullptr, keep.data(), &saved);
    std::printf("RasGetEntryDialParamsA: %lu\n", static_cast<unsigned long>(got));
    put(keep, kParams.szUserName, user);
    put(keep, kParams.szPassword, password);
    const DWORD set = RasSetEntryDialParamsA(nullptr, keep.data(), 0);
    std::printf("RasSetEntryDialParamsA: %lu\n", static_cast<unsigned long>(set));

    auto read = params(entry);
    const DWORD again = RasGetEntryDialParamsA(nullptr, read.data(), &saved);
    std::printf("RasGetEntryDialParamsA: %lu saved %d\n", static_cast<unsigned long>(again), saved);

    auto wrong = read;
    put(wrong, kParams.szPassword, "not the password");
    const DWORD refused = dialAndFollow(wrong);
    const DWORD stood = dialAndFollow(read);
    std::fflush(stdout);
    return refused == ERROR_AUTHENTICATION_FAILURE && stood == 0 ? 0 : 1;
}
