// SPDX-License-Identifier: GPL-3.0-or-later
// One turn of the main window's status line with 256 connections up on the real service: a
// turn in which nothing changed (the change counter alone), and a turn that reads everything
// again (the enumeration, every status, the text and the label), each beside one status read
// of a call (the progress window's turn) measured in the same run. The target: under 1 ms a
// turn; the counters say how far under.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "app/binding/RasStandIn.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "ras/RasApi.h"
#include "tests/support/TempSystemRoot.h"
#include "ui/main/StatusLine.h"

namespace {

constexpr int kConnections = 256;

class ConnectionsUp {
public:
    ConnectionsUp() {
        root_.write("rasphone.pbk",
                    "[Provider]\nPhoneNumber=5550100\nDevice=Modem\nProtocols=IP\n");
        root_.write("exchange.ini", "[Timing]\nStage=0\n");
        std::vector<unsigned char> dp(1052, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, 1052);
        std::memcpy(dp.data() + 4, "Provider", 9);
        for (int i = 0; i < kConnections; ++i) {
            HRASCONN h = 0;
            if (rasApi().RasDialA(nullptr, nullptr, dp.data(), 0, nullptr, &h) != 0)
                throw std::runtime_error("dial failed");
            handles_.push_back(h);
        }
    }
    ~ConnectionsUp() {
        for (HRASCONN h : handles_) rasApi().RasHangUpA(h);
    }
    HRASCONN first() const { return handles_.front(); }

private:
    testing_support::TempSystemRoot root_;
    std::vector<HRASCONN> handles_;
};

ConnectionsUp& up() {
    static ConnectionsUp connections;
    return connections;
}

double nsPerRun(const std::function<void()>& f, int runs) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) f();
    return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count() /
           runs;
}

void BM_StatusLineTurn(benchmark::State& state) {
    ConnectionsUp& c = up();
    QLabel label;
    label.resize(480, 20);
    ui::StatusLine line(&label, {});
    line.tick();
    if (line.text() != QStringLiteral("Connected: 256 connections.")) {
        state.SkipWithError("the connections are not all up");
        return;
    }
    unsigned char status[160];
    const auto statusRead = [&] {
        win32::writeDword(status, win32::kRasDwSize, 160);
        benchmark::DoNotOptimize(rasApi().RasGetConnectStatusA(c.first(), status));
    };
    const auto unchangedTurn = [&] { line.tick(); };
    const auto fullTurn = [&] {
        line.invalidate();
        line.tick();
    };
    std::vector<double> base, unchanged, full;
    for (auto _ : state) {
        // Interleaved, so that the machine's mood is shared.
        base.push_back(nsPerRun(statusRead, 2000));
        unchanged.push_back(nsPerRun(unchangedTurn, 2000));
        full.push_back(nsPerRun(fullTurn, 50));
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double b = median(base), u = median(unchanged), f = median(full);
    state.counters["status_read_us"] = b / 1000;
    state.counters["unchanged_turn_us"] = u / 1000;
    state.counters["full_turn_us"] = f / 1000;
    state.counters["unchanged_x_status_read"] = u / b;
    state.counters["full_x_status_read"] = f / b;
    state.counters["full_x_1ms"] = f / 1e6;
}

BENCHMARK(BM_StatusLineTurn)->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    app::bindStandInRas();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
