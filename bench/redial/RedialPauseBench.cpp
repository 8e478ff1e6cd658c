// SPDX-License-Identifier: GPL-3.0-or-later
// The CPU time Telvane uses while its progress window waits out a 20 s pause after a busy
// line (the real program, the real service and its simulated exchange, the window's own
// one-second tick), beside an idle empty Qt window over the same time and the same window
// with a label changed once a second (a bare tick), the three child processes run side by
// side. Reported: the milliseconds of CPU of each, the service's during the pause (at the
// 10 ms grain of /proc), and the ratios of Telvane to the empty and to the ticking window.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Probe.h"

namespace {

using testing_support::ChildProcess;

struct Sample {
    double cpuMs = 0;
    double serviceMs = 0;
    bool ok = false;
};

// A system root whose exchange finds the number busy, and a program folder whose Telvane.ini
// pauses 20 s between attempts.
struct Setup : bench_support::ProgramSetup {
    Setup() {
        root.write("rasphone.pbk", "[Provider]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Numbers]\n5550101=busy\n[Timing]\nStage=20\n");
        testing_support::writeFile(program.file("Telvane.ini"),
                                   "[Structure]\nAuto=False\nDefault=Provider\n\n[Provider]\n"
                                   "0=555-0101\n\n[Redial]\nPause=20\n");
    }
};

// The probe with `args`, on the system root `root` (none when empty).
std::unique_ptr<ChildProcess> start(const std::vector<std::string>& args, const std::string& root) {
    return std::make_unique<ChildProcess>(bench_support::probeCommand(
        std::string(TELVANE_BENCH_BIN_DIR) + "/telvane_pause_probe", args, root));
}

// What the probe reported once it ended.
Sample finish(ChildProcess& c) {
    Sample s;
    c.finish(120000);
    s.ok = std::sscanf(c.out().c_str(), "CPU_MS %lf SERVICE_MS %lf", &s.cpuMs, &s.serviceMs) == 2;
    return s;
}

void BM_PauseBesideAnEmptyWindow(benchmark::State& state) {
    double telvane = 0, empty = 0, tick = 0, service = 0;
    int rounds = 0;
    for (auto _ : state) {
        Setup setup;
        const auto t = start({setup.program.path()}, setup.root.path());
        const auto e = start({"--baseline"}, "");
        const auto k = start({"--ticking"}, "");
        const Sample st = finish(*t);
        const Sample se = finish(*e);
        const Sample sk = finish(*k);
        if (!st.ok || !se.ok || !sk.ok) {
            state.SkipWithError("a probe did not report its CPU time");
            return;
        }
        telvane += st.cpuMs;
        service += st.serviceMs;
        empty += se.cpuMs;
        tick += sk.cpuMs;
        ++rounds;
        state.SetIterationTime(19.5);
    }
    state.counters["telvane_cpu_ms"] = telvane / rounds;
    state.counters["service_cpu_ms"] = service / rounds;
    state.counters["empty_window_cpu_ms"] = empty / rounds;
    state.counters["ticking_window_cpu_ms"] = tick / rounds;
    state.counters["ratio"] = telvane / empty;
    state.counters["ratio_with_service"] = (telvane + service) / empty;
    state.counters["ratio_to_ticking"] = telvane / tick;
    state.SetLabel("CPU over 19.5 s of a 20 s pause");
}

BENCHMARK(BM_PauseBesideAnEmptyWindow)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
