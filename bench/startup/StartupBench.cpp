// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up of Telvane from process start to its main window shown with the event loop idle,
// and on to its first frame painted, beside an empty Qt main window with two lists started
// the same way, in one run: on the demonstration setup (three connections) and on 256
// connections with ten numbers each. Reported: milliseconds and peak memory of each, and the
// ratios to the empty window.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/Probe.h"

namespace {

using Setup = bench_support::ProgramSetup;
using testing_support::ChildProcess;
using testing_support::Output;

struct Sample {
    double ms = 0;         // to the event loop's first wait
    double paintedMs = 0;  // to the first frame painted

    double maxRssKiB = 0;
    double cpuMs = 0;
    bool ok = false;
};

// The demonstration setup of ./run.
void demoSetup(const Setup& s) {
    if (testing_support::run({.argv = {std::string(TELVANE_SOURCE_DIR) + "/tools/demo-root",
                                       s.root.path(), s.program.path()},
                              .out = Output::discard()})
            .status != 0)
        std::abort();
}

void bigSetup(const Setup& s) {
    std::string pbk, ini = "[Structure]\nAuto=True\nDefault=Connection 128\n";
    for (int i = 0; i < 256; ++i) {
        const std::string name = "Connection " + std::to_string(i);
        pbk += "[" + name + "]\nPhoneNumber=555-" + std::to_string(1000 + i) +
               "\nDevice=Modem\nProtocols=IP\n\n";
        ini += "\n[" + name + "]\nPrefix=9,\n";
        for (int n = 0; n < 10; ++n)
            ini += std::to_string(n) + "=555-" + std::to_string(1000 + i * 10 + n) + "\n";
    }
    s.root.write("rasphone.pbk", pbk);
    testing_support::writeFile(s.program.file("Telvane.ini"), ini);
}

// Each made once, on first use; their services end with the benchmark.
const Setup& demo() {
    static const Setup s;
    static const bool made = (demoSetup(s), true);
    (void)made;
    return s;
}
const Setup& big() {
    static const Setup s;
    static const bool made = (bigSetup(s), true);
    (void)made;
    return s;
}

std::string probe() { return std::string(TELVANE_BENCH_BIN_DIR) + "/telvane_startup_probe"; }

// Starts the probe and times it until it says it is idle and until it has painted; peak memory
// and CPU time (to the first frame) from its rusage. `statusLine` false starts Telvane without its
// status line.
Sample run(const std::vector<std::string>& args, const std::string& root, bool statusLine = true) {
    testing_support::Command command = bench_support::probeCommand(probe(), args, root);
    if (!statusLine) command.env.push_back("TELVANE_PROBE_NO_STATUS_LINE=1");
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child(command);
    Sample s;
    s.ok = child.waitForOutput("IDLE", 60000);
    const auto idle = std::chrono::steady_clock::now();
    s.ok = s.ok && child.waitForOutput("PAINTED", 60000);
    const auto painted = std::chrono::steady_clock::now();
    child.finish(60000);
    s.ms = std::chrono::duration<double, std::milli>(idle - start).count();
    s.paintedMs = std::chrono::duration<double, std::milli>(painted - start).count();
    const rusage& usage = child.usage();
    s.maxRssKiB = static_cast<double>(usage.ru_maxrss);
    const auto msOf = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    s.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
    return s;
}

Sample baseline() { return run({"--baseline"}, ""); }
Sample telvane(const Setup& s, bool statusLine = true) {
    return run({s.program.path()}, s.root.path(), statusLine);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The value a quarter of the way up (q = 1) or down (q = 3) the sorted values.
double quartile(std::vector<double> v, int q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, v.size() * q / 4)];
}

// The connection-manager service of a root is started by the first program that needs it and
// then stays, as it does for a user; the first start of a root warms it.
void warm(const Setup& s) { telvane(s); }

void report(benchmark::State& state, const std::vector<Sample>& samples) {
    std::vector<double> ms, rss;
    for (const Sample& s : samples) {
        if (!s.ok) {
            state.SkipWithError("the program did not reach an idle event loop");
            return;
        }
        ms.push_back(s.ms);
        rss.push_back(s.maxRssKiB);
    }
    state.counters["ms"] = median(ms);
    state.counters["maxRSS_MiB"] = median(rss) / 1024.0;
}

void BM_EmptyWindow(benchmark::State& state) {
    std::vector<Sample> samples;
    for (auto _ : state) {
        samples.push_back(baseline());
        state.SetIterationTime(samples.back().ms / 1000.0);
    }
    report(state, samples);
}

template <const Setup& (*S)()>
void BM_Telvane(benchmark::State& state) {
    warm(S());
    std::vector<Sample> samples;
    for (auto _ : state) {
        samples.push_back(telvane(S()));
        state.SetIterationTime(samples.back().ms / 1000.0);
    }
    report(state, samples);
}

// The three side by side, interleaved so that the machine's mood is shared; the ratios are
// of medians, and their spread the quartiles of each round's own ratios; the ratios to the
// first frame painted and of CPU time (to that frame) beside them. Targets: 1.25x (three
// connections) and 1.5x (256) in time, 1.3x in peak memory.
void BM_Ratios(benchmark::State& state) {
    warm(demo());
    warm(big());
    std::vector<double> b, d, g, bm, dm, gm, dx, gx, bc, dc, gc, bp, dp, gp;
    for (auto _ : state) {
        const Sample sb = baseline(), sd = telvane(demo()), sg = telvane(big());
        if (!sb.ok || !sd.ok || !sg.ok) {
            state.SkipWithError("a program did not reach an idle event loop");
            return;
        }
        b.push_back(sb.ms), d.push_back(sd.ms), g.push_back(sg.ms);
        bp.push_back(sb.paintedMs), dp.push_back(sd.paintedMs), gp.push_back(sg.paintedMs);
        dx.push_back(sd.ms / sb.ms), gx.push_back(sg.ms / sb.ms);
        bc.push_back(sb.cpuMs), dc.push_back(sd.cpuMs), gc.push_back(sg.cpuMs);
        bm.push_back(sb.maxRssKiB), dm.push_back(sd.maxRssKiB), gm.push_back(sg.maxRssKiB);
        state.SetIterationTime((sb.ms + sd.ms + sg.ms) / 1000.0);
    }
    state.counters["empty_ms"] = median(b);
    state.counters["demo_ms"] = median(d);
    state.counters["n256_ms"] = median(g);
    state.counters["demo_x"] = median(d) / median(b);
    state.counters["n256_x"] = median(g) / median(b);
    state.counters["demo_x_q1"] = quartile(dx, 1);
    state.counters["demo_x_q3"] = quartile(dx, 3);
    state.counters["n256_x_q1"] = quartile(gx, 1);
    state.counters["n256_x_q3"] = quartile(gx, 3);
    // To the first frame painted.
    state.counters["empty_painted_ms"] = median(bp);
    state.counters["demo_painted_x"] = median(dp) / median(bp);
    state.counters["n256_painted_x"] = median(gp) / median(bp);
    // The same of CPU time, for comparing builds on a machine that other work keeps busy.
    state.counters["empty_cpu_ms"] = median(bc);
    state.counters["demo_cpu_x"] = median(dc) / median(bc);
    state.counters["n256_cpu_x"] = median(gc) / median(bc);
    state.counters["empty_MiB"] = median(bm) / 1024.0;
    state.counters["demo_mem_x"] = median(dm) / median(bm);
    state.counters["n256_mem_x"] = median(gm) / median(bm);
}

// A connection up in the demonstration's root, placed by another program: the case in which
// the status line does the most at start (the connections, their states and one's figures).
void dialInDemo() {
    testing_support::Command dial = bench_support::probeCommand(
        testing_support::buildProgram("telvane-dial"), {"Hillside Internet"}, demo().root.path());
    dial.out = Output::discard();
    if (testing_support::run(dial, 60000).status != 0) std::abort();
}

// With and without the status line, interleaved. Target: at most 1.05x.
void BM_StatusLine(benchmark::State& state) {
    warm(demo());
    dialInDemo();
    std::vector<double> with, without;
    for (auto _ : state) {
        const Sample sw = telvane(demo(), true), so = telvane(demo(), false);
        if (!sw.ok || !so.ok) {
            state.SkipWithError("a program did not reach an idle event loop");
            return;
        }
        with.push_back(sw.ms), without.push_back(so.ms);
        state.SetIterationTime((sw.ms + so.ms) / 1000.0);
    }
    state.counters["with_ms"] = median(with);
    state.counters["without_ms"] = median(without);
    state.counters["status_line_x"] = median(with) / median(without);
}

BENCHMARK(BM_EmptyWindow)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telvane<demo>)
    ->Name("BM_Telvane/demo")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Telvane<big>)
    ->Name("BM_Telvane/256x10")
    ->UseManualTime()
    ->Iterations(15)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Ratios)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StatusLine)->UseManualTime()->Iterations(31)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
