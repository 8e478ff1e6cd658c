// SPDX-License-Identifier: GPL-3.0-or-later
// What Detect's probing of every port at once costs beside probing them one by one: eight
// modem emulators of different habits (answering at once, only at 9600, only at 57600, quiet
// until AT&F, silent, slow to answer), each probed alone, then all eight in one run. The
// figure is the ratio of the run over all eight to the slowest single port's probe, measured
// in the same iteration: 1.0 is perfectly parallel, 8 would be one port after another.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "platform/modem/ModemProbe.h"
#include "tests/support/ModemFixtures.h"

namespace {

using namespace testing_support;

double msOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_DetectEightPortsAtOnceBesideTheSlowestAlone(benchmark::State& state) {
    const char* const kinds[] = {
        "",
        "[Modem]\nAnswerSpeeds=9600\n",
        "[Modem]\nAnswerSpeeds=57600\n",
        "[Modem]\nQuiet=yes\n",
        "[Modem]\nSilent=yes\n",
        "[Modem]\nReplyDelayMs=120\n",
        "[Modem]\nAnswerSpeeds=19200\nEcho=no\n",
        "[Modem]\nSilent=yes\n",
    };
    std::vector<std::unique_ptr<ModemEmulator>> modems;
    std::vector<std::string> devices;
    for (const char* rules : kinds) {
        modems.push_back(std::make_unique<ModemEmulator>(rules));
        devices.push_back(modems.back()->device());
    }
    TempDir locks;
    modem::DetectTiming timing;
    timing.answerMs = 200;
    std::vector<double> ratios, slowestMs, allMs;
    for (auto _ : state) {
        double slowest = 0;
        for (const std::string& d : devices) {
            const auto t0 = std::chrono::steady_clock::now();
            modem::detectModems({d}, "", locks.path(), timing);
            slowest = std::max(slowest, msOf(std::chrono::steady_clock::now() - t0));
        }
        const auto t0 = std::chrono::steady_clock::now();
        const auto results = modem::detectModems(devices, "", locks.path(), timing);
        const double all = msOf(std::chrono::steady_clock::now() - t0);
        if (std::count_if(results.begin(), results.end(), [](auto& r) { return r.found; }) != 6) {
            state.SkipWithError("Detect did not find the six modems that answer");
            break;
        }
        slowestMs.push_back(slowest);
        allMs.push_back(all);
        ratios.push_back(all / slowest);
        state.SetIterationTime(all / 1000.0);
    }
    if (ratios.empty()) return;
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["all_eight_ms"] = median(allMs);
    state.counters["slowest_alone_ms"] = median(slowestMs);
    state.counters["ratio"] = median(ratios);
    state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
    state.SetLabel("Detect over 8 emulated ports at once; beside the slowest port probed alone");
}

}  // namespace

BENCHMARK(BM_DetectEightPortsAtOnceBesideTheSlowestAlone)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

BENCHMARK_MAIN();
