// SPDX-License-Identifier: GPL-3.0-or-later
// Wake-ups of the service while a call stands, on the simulated modem and on a serial line
// (the modem emulator and the PPP stand-in in place of pppd), each beside a process that only
// sleeps over the same window: a call that stands needs nothing of the service until its
// line has something to say. TELVANE_IDLE_SECONDS / 4 (at least 5) seconds a window.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Probe.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/ModemFixtures.h"

namespace {

using testing_support::ChildProcess;

std::vector<unsigned char> dialParams() {
    std::vector<unsigned char> p(win32::kRasDialParams95.size, 0);
    win32::writeDword(p.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
    return p;
}

// Dials `entry` and reads its status until it stands; false when it failed.
bool dialToConnected(const std::string& entry, HRASCONN& handle) {
    std::vector<unsigned char> dp = dialParams();
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szEntryName, entry);
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szUserName, "alice");
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szPassword, "s3cret");
    static int window = 0;
    if (RasDialA(nullptr, nullptr, dp.data(), RASNOTIFIER_HWND, &window, &handle) != 0)
        return false;
    std::vector<unsigned char> st(win32::kRasConnStatus95.size, 0);
    for (int i = 0; i < 1000; ++i) {
        win32::writeDword(st.data(), win32::kRasDwSize, win32::kRasConnStatus95.size);
        if (RasGetConnectStatusA(handle, st.data()) != 0 ||
            win32::readDword(st.data(), win32::kRasConnStatus95.dwError) != 0)
            return false;
        if (win32::readDword(st.data(), win32::kRasConnStatus95.rasconnstate) == RASCS_Connected)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void BM_StandingCallWakeUps(benchmark::State& state) {
    const int seconds = std::max(5, bench_support::idleSeconds() / 4);
    testing_support::ModemEmulator emulator("[Modem]\nEcho=no\nDtr=reset\nGuardMs=1\n");
    testing_support::PppStandin ppp;
    testing_support::TempSystemRoot root;
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    root.write("exchange.ini", "[Timing]\nStage=10\n");
    root.write("rasphone.pbk",
               "[Simulated]\nPhoneNumber=5550100\nDevice=modem\nProtocols=IP\n"
               "[Line]\nPhoneNumber=5550100\nDevice=" +
                   emulator.device() + "\nProtocols=IP\n");
    const char* path = std::getenv("PATH");
    ::setenv("PATH",
             (std::string(TELVANE_PROGRAM_DIR) + (path ? std::string(":") + path : "")).c_str(), 1);
    for (auto _ : state) {
        ChildProcess sleeper({.argv = {"sleep", std::to_string(2 * seconds + 30)}});
        const auto count = [&](const std::string& entry, const char* name) {
            HRASCONN h = 0;
            if (!dialToConnected(entry, h)) {
                state.SkipWithError(("the call on " + entry + " did not stand").c_str());
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            bench_support::WakeCount count({root.servicePid(), sleeper.pid()});
            count.watch(seconds);
            state.counters[name] = static_cast<double>(count.of(root.servicePid()));
            state.counters[std::string(name) + "_sleeper"] =
                static_cast<double>(count.of(sleeper.pid()));
            RasHangUpA(h);
            return true;
        };
        if (!count("Simulated", "simulated_call")) return;
        if (!count("Line", "serial_line_call")) return;
        state.counters["seconds"] = seconds;
    }
}
BENCHMARK(BM_StandingCallWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
