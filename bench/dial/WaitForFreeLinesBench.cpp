// SPDX-License-Identifier: GPL-3.0-or-later
// The dial sequence reads the active-connection count up to 2000 times in a row, with no
// window events between the reads. With one connection up each read is an enumeration, a
// status query and four projection queries: 12,000 calls. This measures those 2000 reads
// through the real connection-manager service beside 12,000 bare round trips over a Unix
// socket to another process, in the same run, and reports the ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "app/binding/RasStandIn.h"
#include "bench/support/EchoPeer.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "tests/support/TempSystemRoot.h"

namespace {

constexpr int kReads = 2000;
constexpr int kRoundTrips = 12000;

using bench_support::EchoPeer;

// A system root with one connection up through the service, and an engine over it.
struct OneConnectionUp {
    testing_support::TempSystemRoot root;
    std::shared_ptr<ras::RASEngine> engine;

    OneConnectionUp() {
        root.write("rasphone.pbk", "[Provider]\nPhoneNumber=5550100\nDevice=Modem\nProtocols=IP\n");
        root.write("exchange.ini", "[Numbers]\n5550100=answer\n[Timing]\nStage=1\n");
        ras::resetSharedState();
        engine = std::make_shared<ras::RASEngine>();
        engine->Connections()->AddConnection("Provider", "5550100", "", "", "", "", false);
        if (engine->Connections()->Count() != 1) throw std::runtime_error("no connection up");
    }
};

std::unique_ptr<OneConnectionUp> theSetting;

OneConnectionUp& setting() {
    if (!theSetting) theSetting = std::make_unique<OneConnectionUp>();
    return *theSetting;
}

void BM_BareUnixSocketRoundTrips(benchmark::State& state) {
    EchoPeer peer;
    for (auto _ : state) {
        peer.roundTrips(kRoundTrips);
    }
    state.SetLabel("12000 round trips");
}

double msOf(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void BM_WaitForFreeLinesOneConnectionUp(benchmark::State& state) {
    auto& s = setting();
    EchoPeer peer;
    double waitMs = 0, baselineMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int counter = 0;
        for (;;) {
            ++counter;
            if (counter > kReads) break;
            if (s.engine->Connections()->Count() <= 0) break;
        }
        auto t1 = std::chrono::steady_clock::now();
        peer.roundTrips(kRoundTrips);
        auto t2 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(counter);
        waitMs += msOf(t1 - t0);
        baselineMs += msOf(t2 - t1);
        ++rounds;
        state.SetIterationTime(msOf(t1 - t0) / 1000.0);
    }
    state.counters["wait_ms"] = waitMs / static_cast<double>(rounds);
    state.counters["round_trips_ms"] = baselineMs / static_cast<double>(rounds);
    state.counters["ratio"] = waitMs / baselineMs;
    state.SetLabel("2000 reads of Count, one connection up");
}

}  // namespace

BENCHMARK(BM_BareUnixSocketRoundTrips)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_WaitForFreeLinesOneConnectionUp)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

int main(int argc, char** argv) {
    app::bindStandInRas();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (theSetting) theSetting->engine->Connections()->RemoveConnection(0);
    theSetting.reset();
    benchmark::Shutdown();
    return 0;
}
