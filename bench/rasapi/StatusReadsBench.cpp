// SPDX-License-Identifier: GPL-3.0-or-later
// What the dial sequence's wait for free lines costs at the RAS level: 2000 rounds of
// RasEnumConnectionsA and, per connection up, RasGetConnectStatusA and four
// RasGetProjectionInfoA, beside 12,000 bare round trips over a Unix socket to another process
// measured in the same run (the ratio is the figure). Also one read by handle with 256
// connections up beside the same read with one up (a read must not grow with the table), and
// the service's resident memory with 256 connections up, beside the same service with none.
//
// On a shared machine the speed of a core changes from one second to the next, so the reads
// and their baseline run in alternating blocks, and the cost of one round trip is given
// beside the ratio: a round trip waits for another process to be scheduled, and under load it
// grows far more than a read does, so the ratio says as much about the load as the reads.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/support/EchoPeer.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/TempSystemRoot.h"

namespace {

constexpr int kRounds = 2000;
constexpr int kRoundTrips = 12000;

using bench_support::EchoPeer;

double msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// A fresh system root whose service holds `n` connected calls. The client follows the root
// named last; use() names this one again.
class ConnectionsUp {
public:
    explicit ConnectionsUp(int n) {
        root_.write("rasphone.pbk",
                    "[Provider]\nPhoneNumber=5550100\nDevice=Modem\nProtocols=IP\n");
        root_.write("exchange.ini", "[Timing]\nStage=0\n");
        std::vector<unsigned char> dp(1052, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, 1052);
        std::memcpy(dp.data() + 4, "Provider", 9);
        for (int i = 0; i < n; ++i) {
            HRASCONN h = 0;
            if (RasDialA(nullptr, nullptr, dp.data(), 0, nullptr, &h) != 0) {
                throw std::runtime_error("dial failed");
            }
            handles_.push_back(h);
        }
    }
    ~ConnectionsUp() {
        use();
        for (HRASCONN h : handles_) RasHangUpA(h);
    }
    void use() const { ::setenv("TELVANE_SYSTEM_ROOT", root_.path().c_str(), 1); }
    HRASCONN last() const { return handles_.back(); }
    pid_t servicePid() const { return root_.servicePid(); }

private:
    testing_support::TempSystemRoot root_;
    std::vector<HRASCONN> handles_;
};

// One read of the connection count as the object model does it; the number of connections.
DWORD readCount(std::vector<unsigned char>& conns) {
    win32::writeDword(conns.data(), win32::kRasDwSize, 412);
    DWORD cb = static_cast<DWORD>(conns.size()), n = 0;
    if (RasEnumConnectionsA(conns.data(), &cb, &n) != 0) throw std::runtime_error("enum");
    unsigned char status[160], proj[48];
    for (DWORD i = 0; i < n; ++i) {
        const HRASCONN h = win32::readDword(conns.data() + i * 412, win32::kRasConn95.hrasconn);
        win32::writeDword(status, win32::kRasDwSize, 160);
        RasGetConnectStatusA(h, status);
        const std::pair<DWORD, DWORD> projections[] = {
            {RASP_Amb, 28}, {RASP_PppNbf, 48}, {RASP_PppIpx, 32}, {RASP_PppIp, 40}};
        for (auto [code, size] : projections) {
            win32::writeDword(proj, win32::kRasDwSize, size);
            DWORD pcb = size;
            RasGetProjectionInfoA(h, code, proj, &pcb);
        }
    }
    return n;
}

void BM_StatusReadsBesideRoundTrips(benchmark::State& state) {
    constexpr int kBlocks = 10;
    const int n = static_cast<int>(state.range(0));
    ConnectionsUp up(n);
    EchoPeer peer;
    std::vector<unsigned char> conns(412 * 300, 0);
    double readsMs = 0, tripsMs = 0;
    int runs = 0;
    for (auto _ : state) {
        double reads = 0, trips = 0;
        DWORD seen = 0;
        for (int b = 0; b < kBlocks; ++b) {
            auto t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRounds / kBlocks; ++i) seen = readCount(conns);
            const double r = msSince(t0);
            t0 = std::chrono::steady_clock::now();
            for (int i = 0; i < kRoundTrips / kBlocks; ++i) peer.roundTrip();
            const double t = msSince(t0);
            reads += r;
            trips += t;
        }
        if (seen != DWORD(n)) state.SkipWithError("connections went missing");
        readsMs += reads;
        tripsMs += trips;
        ++runs;
        state.SetIterationTime(reads / 1000.0);
    }
    state.counters["reads_ms"] = readsMs / runs;
    state.counters["round_trips_ms"] = tripsMs / runs;
    state.counters["speedup"] = tripsMs / readsMs;
    state.counters["round_us"] = readsMs / runs * 1000 / kRounds;
    state.counters["round_trip_us"] = tripsMs / runs * 1000 / kRoundTrips;
    state.SetLabel(std::to_string(kRounds) + " rounds, " + std::to_string(n) +
                   " connections up, beside 12000 round trips, in " + std::to_string(kBlocks) +
                   " alternating blocks");
}

// Nanoseconds per status read and per projection read of the handle `h` (the last one
// dialled: with a table scanned in order it would be found last), the fastest of `blocks`.
struct ReadCost {
    double statusNs = 1e300;
    double projectionNs = 1e300;
};

void timeReads(const ConnectionsUp& up, ReadCost& best) {
    constexpr int kReads = 20000;
    up.use();
    const HRASCONN h = up.last();
    unsigned char status[160], proj[40];
    win32::writeDword(status, win32::kRasDwSize, 160);
    if (RasGetConnectStatusA(h, status) != 0) throw std::runtime_error("status");  // reconnects
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        win32::writeDword(status, win32::kRasDwSize, 160);
        if (RasGetConnectStatusA(h, status) != 0) throw std::runtime_error("status");
    }
    best.statusNs = std::min(best.statusNs, msSince(t0) * 1e6 / kReads);
    t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kReads; ++i) {
        win32::writeDword(proj, win32::kRasDwSize, 40);
        DWORD cb = 40;
        if (RasGetProjectionInfoA(h, RASP_PppIp, proj, &cb) != 0) throw std::runtime_error("ip");
    }
    best.projectionNs = std::min(best.projectionNs, msSince(t0) * 1e6 / kReads);
}

void BM_ReadByHandleBesideOneConnection(benchmark::State& state) {
    constexpr int kBlocks = 10;
    ReadCost one, many;
    for (auto _ : state) {
        // Both services stay up; the blocks alternate between them.
        const ConnectionsUp single(1);
        const ConnectionsUp full(256);
        for (int b = 0; b < kBlocks; ++b) {
            timeReads(single, one);
            timeReads(full, many);
        }
    }
    state.counters["status_ns_1"] = one.statusNs;
    state.counters["status_ns_256"] = many.statusNs;
    state.counters["status_ratio"] = many.statusNs / one.statusNs;
    state.counters["projection_ns_1"] = one.projectionNs;
    state.counters["projection_ns_256"] = many.projectionNs;
    state.counters["projection_ratio"] = many.projectionNs / one.projectionNs;
    state.SetLabel(
        "one read by handle, 256 connections up beside 1, fastest of 10 alternating blocks "
        "(target: ratio within 1.5)");
}

double residentMB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return 0;
}

void BM_ServiceResidentMemory(benchmark::State& state) {
    double idle = 0, loaded = 0;
    for (auto _ : state) {
        ConnectionsUp none(0);
        std::vector<unsigned char> conns(412 * 300, 0);
        readCount(conns);  // starts the service
        idle = residentMB(none.servicePid());
        ConnectionsUp many(256);
        loaded = residentMB(many.servicePid());
    }
    state.counters["rss_idle_MB"] = idle;
    state.counters["rss_256_MB"] = loaded;
    state.counters["growth"] = idle > 0 ? loaded / idle : 0;
    state.SetLabel("service resident memory, 256 connections up (target under 5 MB)");
}

}  // namespace

BENCHMARK(BM_StatusReadsBesideRoundTrips)
    ->Arg(1)
    ->Arg(8)
    ->Arg(256)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);
BENCHMARK(BM_ReadByHandleBesideOneConnection)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_ServiceResidentMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
