// SPDX-License-Identifier: GPL-3.0-or-later
// Dial to IP-up over a real PPP link, in the test machine (tests/vm): telvane-dial through
// telvane-rasman, the service's AT dialogue and the real pppd, beside the classic way, pppd
// with chat as its connect script doing the same AT dialogue, on the same emulated modem and
// the same far end (a real pppd behind it), round for round in the same run. Each round
// times from the start of the dialler to ppp0 carrying our address, and for Telvane also to
// telvane-dial's exit on Connected, and both from the modem's first ATZ to that address; the
// figures are medians of the rounds and their ratios.
// Run it with `cmake --build build --target bench_vm_link`.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <net/if.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/Figures.h"
#include "platform/modem/SerialPort.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/TempSystemRoot.h"
#include "tests/vm/link/FarEnd.h"

namespace {

using namespace testing_support;
using Clock = std::chrono::steady_clock;

using bench_support::median;
using bench_support::msOf;

// True once `interface` carries `address` (SIOCGIFADDR, as a look at ip addr would tell).
bool carries(const char* interface, const char* address) {
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq r{};
    std::strncpy(r.ifr_name, interface, IFNAMSIZ - 1);
    const bool got = ::ioctl(s, SIOCGIFADDR, &r) == 0;
    ::close(s);
    if (!got) return false;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(&r.ifr_addr);
    ::inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    return std::strcmp(text, address) == 0;
}

bool gone(const char* interface) {
    return !std::filesystem::exists(std::string("/sys/class/net/") + interface);
}

// Polls `done` every millisecond for up to `ms`; true once it holds.
template <typename F>
bool within(int ms, F done) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The classic dial: pppd on the device with chat as its connect script, the same options the
// service gives pppd, and the password through the same plugin on descriptor 3 (a bare child
// of the benchmark, so that no shell adds to its time).
pid_t startClassicPppd(const std::string& device) {
    int pass[2];
    if (::pipe(pass) != 0) return -1;
    (void)!::write(pass[1], vmtest::kPassword, std::strlen(vmtest::kPassword));
    ::close(pass[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pass[0], 3);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::execl("/usr/sbin/pppd", "pppd", device.c_str(), "115200", "nodetach", "modem", "crtscts",
                "noipdefault", "usepeerdns", "defaultroute", "noauth", "connect",
                "/usr/sbin/chat -s '' ATZ OK 'AT&F E0 V1 Q0 X4' OK ATDT5550100 CONNECT", "user",
                vmtest::kUser, "plugin", "passwordfd.so", "passwordfd", "3",
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pass[0]);
    return pid;
}

void BM_DialToIpUpBesidePppdWithChat(benchmark::State& state) {
    if (std::getenv("TELVANE_VM_OUT") == nullptr) {
        state.SkipWithError("runs in the test machine: cmake --build build --target bench_vm_link");
        return;
    }
    becomeSubreaper();
    vmtest::FarEnd far;
    // The modem answers at once and stays for the next call when DTR drops.
    ModemEmulator modem(far.modemRules("Echo=no\n"));
    TempSystemRoot root;
    TempDir folder;
    root.write("system.ini", "[PPP]\nOptions=noauth\n");
    root.write("rasphone.pbk",
               "[Line]\nPhoneNumber=5550100\nDevice=" + modem.device() + "\nProtocols=IP\n");
    writeFile(folder.file("Telvane.ini"), "[Line]\n0=5550100\n");
    const std::string dial = folder.file("telvane-dial");
    std::filesystem::copy_file(buildProgram("telvane-dial"), dial);
    const std::string lock = "/run/lock/" + modem::lockFileName(modem.device());

    // The moments of a round: the modem's first ATZ and ppp0 carrying our address.
    struct Marks {
        Clock::time_point start = Clock::now(), atz{}, up{};
        std::size_t atzBefore = 0;
    };
    auto atzCount = [&] { return linesWith(modem.record(), "cmd ATZ").size(); };
    auto watch = [&](Marks& m) {
        const auto now = Clock::now();
        if (m.atz == Clock::time_point{} && atzCount() > m.atzBefore) m.atz = now;
        if (m.up == Clock::time_point{} && carries("ppp0", vmtest::kOurAddress)) m.up = now;
        return m.up != Clock::time_point{};
    };
    std::vector<double> telvaneUp, telvaneConnected, telvaneAtzToUp, classicUp, classicAtzToUp;
    auto telvaneRound = [&](bool timed) {
        Marks m;
        m.atzBefore = atzCount();
        ChildProcess d(Command{.argv = {dial, "Line", vmtest::kUser, "*"},
                               .input = std::string(vmtest::kPassword) + "\n",
                               .out = Output::discard(),
                               .err = Output::inherit()});
        const bool ok = within(20000, [&] { return watch(m) && !d.running(); });
        const auto connected = Clock::now();
        if (!ok || d.finish(1000) != 0) return false;
        if (timed) {
            telvaneUp.push_back(msOf(m.up - m.start));
            telvaneConnected.push_back(msOf(connected - m.start));
            telvaneAtzToUp.push_back(msOf(m.up - m.atz));
        }
        // Back on-hook and the line let go, untimed.
        run({.argv = {dial, "Line", "/DISCONNECT"}, .out = Output::discard()});
        return within(10000, [&] { return gone("ppp0") && !std::filesystem::exists(lock); });
    };
    auto classicRound = [&](bool timed) {
        Marks m;
        m.atzBefore = atzCount();
        const pid_t pppd = startClassicPppd(modem.device());
        const bool ok = within(20000, [&] { return watch(m); });
        ::kill(pppd, SIGTERM);
        ::waitpid(pppd, nullptr, 0);
        if (!ok) return false;
        if (timed) {
            classicUp.push_back(msOf(m.up - m.start));
            classicAtzToUp.push_back(msOf(m.up - m.atz));
        }
        return within(10000, [&] { return gone("ppp0"); });
    };

    // One untimed round of each: the service starts, the files are read once.
    if (!telvaneRound(false) || !classicRound(false)) {
        state.SkipWithError("a warm-up dial did not come up");
        return;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!telvaneRound(true) || !classicRound(true)) {
            state.SkipWithError("a dial did not come up");
            return;
        }
        state.SetIterationTime(msOf(Clock::now() - t0) / 1000.0);
    }
    const double up = median(telvaneUp), connected = median(telvaneConnected),
                 classic = median(classicUp), atzToUp = median(telvaneAtzToUp),
                 classicAtz = median(classicAtzToUp);
    state.counters["telvane_ip_up_ms"] = up;
    state.counters["telvane_connected_ms"] = connected;
    state.counters["pppd_chat_ip_up_ms"] = classic;
    state.counters["ratio_ip_up"] = up / classic;
    state.counters["ratio_connected"] = connected / classic;
    // From the first command the modem sees: the dialogue and PPP alone, without what each
    // does before it talks to the modem (pppd holds DTR low for a second first).
    state.counters["telvane_atz_to_ip_up_ms"] = atzToUp;
    state.counters["pppd_chat_atz_to_ip_up_ms"] = classicAtz;
    state.counters["ratio_atz_to_ip_up"] = atzToUp / classicAtz;
    state.SetLabel("medians; ratios to pppd with chat, same modem and far end");
}

}  // namespace

BENCHMARK(BM_DialToIpUpBesidePppdWithChat)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);
BENCHMARK_MAIN();
