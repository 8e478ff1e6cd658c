// What the service's side of a modem call costs: the whole AT dialogue to CONNECT (open and
// lock the line, set it up, ATZ, the init string, the dial, the line record) through
// modem::ModemCall against the emulator set to reply at once, beside three bare round trips
// (one for each command the dialogue sends) over a pseudo-terminal to a process that answers
// every line with OK, measured in the same iterations. The ratio, and the time above the bare
// round trips, are the figures: the modem's own replies are all the rest.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "platform/modem/ModemCall.h"
#include "platform/win32/RasConstants.h"
#include "tests/support/ModemFixtures.h"

namespace {

using namespace testing_support;

double msOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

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

}  // namespace

BENCHMARK(BM_ModemDialToConnect)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

BENCHMARK_MAIN();
