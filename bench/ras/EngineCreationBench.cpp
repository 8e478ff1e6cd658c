// SPDX-License-Identifier: GPL-3.0-or-later
// Creating the engine fills the phonebook collection twice, each fill reading every entry's
// dial parameters, so its cost must grow linearly with the phonebook. Each benchmark creates
// engines on a phonebook of 16 entries (the baseline) and of 256 entries in the same
// iteration and reports the time per entry of the large one against the small one (target:
// within 1.5x), and the RAS calls per entry likewise. Once over the scripted table (the
// object model alone), once over the stand-in with its service.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/binding/RasStandIn.h"
#include "platform/kernel/Library.h"
#include "ras/RASEngine.h"
#include "ras/SharedState.h"
#include "tests/support/ScriptedRasApi.h"
#include "tests/support/TempSystemRoot.h"

namespace {

constexpr int kSmall = 16;
constexpr int kLarge = 256;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

std::string entryName(int i) { return "Provider " + std::to_string(1000 + i); }

// One engine created and ended, timed.
double createEngine() {
    ras::resetSharedState();
    const auto t0 = std::chrono::steady_clock::now();
    auto engine = std::make_unique<ras::RASEngine>();
    const double ms = msSince(t0);
    benchmark::DoNotOptimize(engine->PhoneEntries()->Count());
    engine->End();
    ras::resetSharedState();
    return ms;
}

void report(benchmark::State& state, double smallMs, double largeMs, std::int64_t rounds) {
    const double perSmall = smallMs / rounds / kSmall;
    const double perLarge = largeMs / rounds / kLarge;
    state.counters["ms_16"] = smallMs / rounds;
    state.counters["ms_256"] = largeMs / rounds;
    state.counters["per_entry_ratio"] = perLarge / perSmall;
}

void BM_CreateEngineScriptedTable(benchmark::State& state) {
    kernel::setServiceLookup([] { return std::string("telvane-rasman"); });
    testing_support::ScriptedRasApi small, large;
    for (auto* table : {&small, &large}) {
        table->recordBlocks = false;
        table->recordCalls = false;
    }
    for (int i = 0; i < kSmall; ++i) small.addEntry(entryName(i), "555-0100", "user", "pw");
    for (int i = 0; i < kLarge; ++i) large.addEntry(entryName(i), "555-0100", "user", "pw");

    // The calls of one creation, counted once.
    std::size_t smallCalls = 0, largeCalls = 0;
    for (auto [table, calls] : {std::pair{&small, &smallCalls}, std::pair{&large, &largeCalls}}) {
        installRasApi(table);
        ras::resetSharedState();
        table->recordCalls = true;
        auto engine = std::make_unique<ras::RASEngine>();
        *calls = table->calls.size();
        table->recordCalls = false;
        table->clearCalls();
        engine->End();
        ras::resetSharedState();
    }

    double smallMs = 0, largeMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        installRasApi(&small);
        smallMs += createEngine();
        installRasApi(&large);
        largeMs += createEngine();
        ++rounds;
    }
    installRasApi(nullptr);
    kernel::setServiceLookup({});
    report(state, smallMs, largeMs, rounds);
    state.counters["calls_16"] = static_cast<double>(smallCalls);
    state.counters["calls_256"] = static_cast<double>(largeCalls);
    state.counters["calls_per_entry_ratio"] =
        (static_cast<double>(largeCalls) / kLarge) / (static_cast<double>(smallCalls) / kSmall);
}
BENCHMARK(BM_CreateEngineScriptedTable)->Unit(benchmark::kMillisecond);

std::string phonebookOf(int entries) {
    std::string text;
    for (int i = 0; i < entries; ++i)
        text += "[" + entryName(i) + "]\nPhoneNumber=555" + std::to_string(1000 + i) +
                "\nDevice=Modem\nProtocols=IP\n";
    return text;
}

void BM_CreateEngineThroughTheService(benchmark::State& state) {
    app::bindStandInRas();
    installRasApi(nullptr);
    testing_support::TempSystemRoot root;
    const std::string small = phonebookOf(kSmall), large = phonebookOf(kLarge);
    // The first creation starts the service; it is not measured.
    root.write("rasphone.pbk", small);
    createEngine();

    double smallMs = 0, largeMs = 0;
    std::int64_t rounds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        root.write("rasphone.pbk", small);
        state.ResumeTiming();
        smallMs += createEngine();
        state.PauseTiming();
        root.write("rasphone.pbk", large);
        state.ResumeTiming();
        largeMs += createEngine();
        ++rounds;
    }
    report(state, smallMs, largeMs, rounds);
    root.stopService();
}
BENCHMARK(BM_CreateEngineThroughTheService)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
