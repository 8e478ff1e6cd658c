// SPDX-License-Identifier: GPL-3.0-or-later
// What the service's side of a modem call costs. First the whole AT dialogue to CONNECT (open
// and lock the line, set it up, ATZ, the init string, the dial, the line record) through
// modem::ModemCall against the emulator set to reply at once, beside three bare round trips
// (one for each command the dialogue sends) over a pseudo-terminal to a process that answers
// every line with OK, measured in the same iterations. The ratio, and the time above the bare
// round trips, are the figures: the modem's own replies are all the rest.
//
// Then a whole dial to Connected through telvane-rasman (RasDialA, status reads) on the
// emulated modem and the PPP stand-in, beside a dial on the simulated modem with zero stage
// times and beside the same modem call driven directly, without the service: the ratio to the
// simulated dial, and the milliseconds the service adds to the modem call, are the figures
// (medians of the rounds).
//
// Then what keeping the line transcript costs: a dial from the start to Connected (the AT
// dialogue, pppd's stand-in and its log lines) through modem::ModemCall with its transcript
// kept, beside the same dial with none, alternating in the same rounds: the ratio of the
// medians is the figure (at most 1.02).
//
// Last, a client's round trip to the service while a modem floods it with RING, beside the
// same round trip with no call: the ratio of the medians is the figure (near 1: the flood
// costs the other clients nothing they notice).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "bench/support/Figures.h"
#include "platform/modem/ModemCall.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/ModemFixtures.h"

namespace {

using namespace testing_support;

using bench_support::median;
using bench_support::msOf;

// The bare baseline: a child on a pty master that answers each CR-ended line with OK.
class PtyAnswerer {
public:
    PtyAnswerer() {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        const std::string slave = ::ptsname(master);
        pid_ = ::fork();
        if (pid_ == 0) {
            char buf[256];
            for (;;) {
                const ssize_t n = ::read(master, buf, sizeof buf);
                if (n <= 0) ::_exit(0);
                for (ssize_t i = 0; i < n; ++i) {
                    if (buf[i] == '\r') (void)!::write(master, "\r\nOK\r\n", 6);
                }
            }
        }
        ::close(master);
        fd_ = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios t{};
        ::tcgetattr(fd_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd_, TCSANOW, &t);
    }
    ~PtyAnswerer() {
        ::close(fd_);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // One command there and its OK back.
    void roundTrip() {
        if (::write(fd_, "AT&F E0 V1 Q0 X4\r", 17) != 17) throw std::runtime_error("write");
        std::size_t got = 0;
        char buf[16];
        while (got < 6) {
            const ssize_t n = ::read(fd_, buf, sizeof buf);
            if (n <= 0) throw std::runtime_error("read");
            got += static_cast<std::size_t>(n);
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
};

void BM_ModemDialToConnect(benchmark::State& state) {
    ModemEmulator emulator("[Modem]\nEcho=no\nDtr=reset\nGuardMs=1\n");
    PppStandin ppp;
    TempDir run, locks;
    PtyAnswerer answerer;
    double dialMs = 0, openMs = 0, bareMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        auto settings = quickCall(emulator.device(), ppp, locks.path(), run.path());
        settings.hangUp = {20, 5, 500};
        // The clock stops where the service learns of CONNECT, before pppd is started.
        std::chrono::steady_clock::time_point opened{}, connected{};
        modem::ModemCallEvents events;
        events.state = [&](std::uint32_t s) {
            if (s == RASCS_PortOpened) opened = std::chrono::steady_clock::now();
            if (s == RASCS_DeviceConnected) connected = std::chrono::steady_clock::now();
        };
        modem::ModemCall call(settings, events);
        std::string password = "s3cret";
        const auto t0 = std::chrono::steady_clock::now();
        call.start(password, modem::monotonicMs());
        drive(call, [&] { return call.state() >= RASCS_DeviceConnected || call.released(); });
        if (call.state() < RASCS_DeviceConnected || call.failure()) {
            state.SkipWithError("the dial did not connect");
            break;
        }
        const auto b0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 3; ++i) answerer.roundTrip();
        const auto b1 = std::chrono::steady_clock::now();
        // Back on-hook for the next round, untimed.
        call.hangUp(modem::monotonicMs());
        drive(call, [&] { return call.released(); });
        dialMs += msOf(connected - t0);
        openMs += msOf(opened - t0);
        bareMs += msOf(b1 - b0);
        ++rounds;
        state.SetIterationTime(msOf(connected - t0) / 1000.0);
    }
    if (rounds == 0) return;
    const double n = static_cast<double>(rounds);
    state.counters["dial_ms"] = dialMs / n;
    state.counters["open_ms"] = openMs / n;
    state.counters["bare_3_round_trips_ms"] = bareMs / n;
    state.counters["above_bare_ms"] = (dialMs - bareMs) / n;
    state.counters["ratio"] = dialMs / bareMs;
    state.SetLabel("open, ATZ, init string, ATDT to CONNECT; beside 3 bare pty round trips");
}

// An asynchronous dial of `entry`, its status read until it stands; false when it failed.
bool dialToConnected(const std::string& entry, HRASCONN& handle) {
    std::vector<unsigned char> dp(win32::kRasDialParams95.size, 0);
    win32::writeDword(dp.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szEntryName, entry);
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szUserName, "alice");
    win32::writeFieldText(dp.data(), win32::kRasDialParams95.szPassword, "s3cret");
    static int window = 0;
    handle = 0;
    if (RasDialA(nullptr, nullptr, dp.data(), RASNOTIFIER_HWND, &window, &handle) != 0)
        return false;
    std::vector<unsigned char> st(win32::kRasConnStatus95.size, 0);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        win32::writeDword(st.data(), win32::kRasDwSize, win32::kRasConnStatus95.size);
        if (RasGetConnectStatusA(handle, st.data()) != 0) return false;
        if (win32::readDword(st.data(), win32::kRasConnStatus95.dwError) != 0) return false;
        if (win32::readDword(st.data(), win32::kRasConnStatus95.rasconnstate) == RASCS_Connected)
            return true;
    }
    return false;
}

void BM_ServiceDialOnTheModemBesideTheSimulatedOne(benchmark::State& state) {
    // Dtr=reset: the emulated modem hangs up on DTR and stays for the next call.
    ModemEmulator emulator("[Modem]\nEcho=no\nDtr=reset\nGuardMs=1\n");
    PppStandin ppp;
    TempSystemRoot root;
    TempDir run, locks;
    root.write("system.ini", pppSystemIni(ppp));
    root.write("exchange.ini", "[Timing]\nStage=0\n");
    root.write("rasphone.pbk",
               "[Simulated]\nPhoneNumber=5550100\nDevice=modem\nProtocols=IP\n"
               "[Line]\nPhoneNumber=5550100\nDevice=" +
                   emulator.device() + "\nProtocols=IP\n");
    // Medians: the machine's other work shows in single rounds as spikes of tens of ms.
    std::vector<double> simulatedMs, serviceMs, directMs;
    {
        HRASCONN h = 0;  // the service started, untimed
        dialToConnected("Simulated", h);
        RasHangUpA(h);
    }
    const auto onHooks = [&] { return linesWith(emulator.record(), "onhook dtr").size(); };
    const std::string lock = "/run/lock/" + modem::lockFileName(emulator.device());
    for (auto _ : state) {
        HRASCONN h = 0;
        const auto s0 = std::chrono::steady_clock::now();
        const bool simulated = dialToConnected("Simulated", h);
        const auto s1 = std::chrono::steady_clock::now();
        RasHangUpA(h);

        const std::size_t hooks = onHooks();
        const auto m0 = std::chrono::steady_clock::now();
        const bool line = dialToConnected("Line", h);
        const auto m1 = std::chrono::steady_clock::now();
        RasHangUpA(h);
        // The line back on-hook (about a second of DTR low) and let go, untimed.
        for (int i = 0; i < 500 && onHooks() == hooks; ++i) ::usleep(10000);
        for (int i = 0; i < 500 && ::access(lock.c_str(), F_OK) == 0; ++i) ::usleep(10000);

        // The same call without the service, to Connected.
        auto settings = quickCall(emulator.device(), ppp, locks.path(), run.path());
        settings.hangUp = {20, 5, 500};
        settings.port.lockDir = "/run/lock";
        modem::ModemCall call(settings, {});
        std::string password = "s3cret";
        const auto d0 = std::chrono::steady_clock::now();
        call.start(password, modem::monotonicMs());
        drive(call, [&] { return call.state() == RASCS_Connected || call.released(); });
        const auto d1 = std::chrono::steady_clock::now();
        const bool direct = call.state() == RASCS_Connected;
        call.hangUp(modem::monotonicMs());
        drive(call, [&] { return call.released(); });
        if (!simulated || !line || !direct) {
            state.SkipWithError(!simulated ? "the simulated dial did not connect"
                                : !line    ? "the dial on the modem did not connect"
                                           : "the modem call did not connect");
            break;
        }
        simulatedMs.push_back(msOf(s1 - s0));
        serviceMs.push_back(msOf(m1 - m0));
        directMs.push_back(msOf(d1 - d0));
        state.SetIterationTime(msOf(m1 - m0) / 1000.0);
    }
    if (serviceMs.empty()) return;
    const double service = median(serviceMs), simulated = median(simulatedMs),
                 direct = median(directMs);
    state.counters["modem_dial_ms"] = service;
    state.counters["simulated_dial_ms"] = simulated;
    state.counters["direct_modem_call_ms"] = direct;
    state.counters["ratio_to_simulated"] = service / simulated;
    state.counters["ratio_to_direct"] = service / direct;
    state.counters["service_adds_ms"] = service - direct;
    state.SetLabel(
        "RasDialA to Connected on the emulated modem and the PPP stand-in; beside the "
        "simulated modem at zero stage times and the modem call without the service");
}

// Round trips of `count` requests over the service's socket (an enumeration, which the
// service's loop answers), in microseconds.
std::vector<double> serviceRoundTrips(int count) {
    std::vector<double> us;
    for (int i = 0; i < count; ++i) {
        rasman::wire::Reply reply;
        const auto t0 = std::chrono::steady_clock::now();
        if (rasapi::ServiceClient::instance().call(rasman::wire::Enum{}, reply) != 0) break;
        us.push_back(msOf(std::chrono::steady_clock::now() - t0) * 1000.0);
    }
    return us;
}

void BM_ClientRoundTripWhileAModemFloods(benchmark::State& state) {
    // RING without end from the moment the number is dialled.
    ModemEmulator emulator("[Modem]\nFlood=dial\nDtr=reset\nGuardMs=1\n");
    PppStandin ppp;
    TempSystemRoot root;
    root.write("system.ini", pppSystemIni(ppp));
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + emulator.device() + "\nProtocols=IP\n");
    serviceRoundTrips(10);  // the service started, untimed
    std::vector<double> quiet, flooded;
    for (auto _ : state) {
        const auto q = serviceRoundTrips(200);
        std::vector<unsigned char> dp(win32::kRasDialParams95.size, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
        win32::writeFieldText(dp.data(), win32::kRasDialParams95.szEntryName, "Line");
        static int window = 0;
        HRASCONN h = 0;
        const std::size_t floods = linesWith(emulator.record(), "flood").size();
        if (RasDialA(nullptr, nullptr, dp.data(), RASNOTIFIER_HWND, &window, &h) != 0) {
            state.SkipWithError("the dial did not start");
            break;
        }
        for (int i = 0; i < 500 && linesWith(emulator.record(), "flood").size() == floods; ++i)
            ::usleep(10000);
        const auto f = serviceRoundTrips(200);
        RasHangUpA(h);
        // Back on-hook for the next round, untimed.
        for (int i = 0;
             i < 500 &&
             !hasLine(emulator.record().substr(emulator.record().rfind("flood")), "flood ended");
             ++i)
            ::usleep(10000);
        if (q.size() != 200 || f.size() != 200) {
            state.SkipWithError("the service stopped answering");
            break;
        }
        quiet.insert(quiet.end(), q.begin(), q.end());
        flooded.insert(flooded.end(), f.begin(), f.end());
        state.SetIterationTime(median(f) / 1e6);
    }
    if (flooded.empty()) return;
    std::sort(flooded.begin(), flooded.end());
    state.counters["quiet_round_trip_us"] = median(quiet);
    state.counters["flood_round_trip_us"] = median(flooded);
    state.counters["flood_longest_us"] = flooded.back();
    state.counters["ratio"] = median(flooded) / median(quiet);
    state.SetLabel("an enumeration over the socket while a modem floods RING, beside one without");
}

void BM_DialToConnectedWithTranscriptBesideWithout(benchmark::State& state) {
    ModemEmulator emulator("[Modem]\nEcho=yes\nDtr=reset\nGuardMs=1\n");
    PppStandin ppp("Dns1=10.64.0.53\nDns2=10.64.0.54\n");
    TempDir run, locks;
    std::vector<double> withMs, withoutMs;
    std::size_t transcriptBytes = 0;
    const auto dialOnce = [&](bool transcript) -> double {
        auto settings = quickCall(emulator.device(), ppp, locks.path(), run.path());
        settings.hangUp = {20, 5, 500};
        settings.transcript = transcript;
        modem::ModemCall call(settings, {});
        std::string password = "s3cret";
        const auto t0 = std::chrono::steady_clock::now();
        call.start(password, modem::monotonicMs());
        drive(call, [&] { return call.state() == RASCS_Connected || call.released(); });
        const auto t1 = std::chrono::steady_clock::now();
        if (call.state() != RASCS_Connected) return -1;
        if (transcript) transcriptBytes = call.transcript().size();
        call.hangUp(modem::monotonicMs());
        drive(call, [&] { return call.released(); });
        return msOf(t1 - t0);
    };
    bool first = true;
    for (auto _ : state) {
        // Which goes first alternates, so that neither always follows the other's hang-up.
        const double a = dialOnce(first), b = dialOnce(!first);
        if (a < 0 || b < 0) {
            state.SkipWithError("the dial did not connect");
            break;
        }
        (first ? withMs : withoutMs).push_back(a);
        (first ? withoutMs : withMs).push_back(b);
        first = !first;
        state.SetIterationTime((a + b) / 1000.0);
    }
    if (withMs.empty()) return;
    state.counters["with_transcript_ms"] = median(withMs);
    state.counters["without_ms"] = median(withoutMs);
    state.counters["ratio"] = median(withMs) / median(withoutMs);
    state.counters["transcript_bytes"] = static_cast<double>(transcriptBytes);
    state.SetLabel("dial to Connected with the line transcript kept, beside without (medians)");
}

}  // namespace

BENCHMARK(BM_DialToConnectedWithTranscriptBesideWithout)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(60);
BENCHMARK(BM_ClientRoundTripWhileAModemFloods)
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ServiceDialOnTheModemBesideTheSimulatedOne)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(25);
BENCHMARK(BM_ModemDialToConnect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

BENCHMARK_MAIN();
