// SPDX-License-Identifier: GPL-3.0-or-later
// What an idle Telvane costs, and how soon a change shows, in one run:
//   - wake-ups of the service with no call, alone and with the main window and Traylark
//     connected to it, beside a process that only sleeps;
//   - wake-ups of the main window and of Traylark, each beside an empty Qt main window, all
//     idle at once on the same service (each process's voluntary and involuntary context
//     switches over all its threads, from /proc, over the same window of time; see
//     bench_support::WakeCount);
//   - how long a change of the connections takes to reach the status line and Traylark's
//     icon in this process (from the service's answer to the dial or hang-up that made it).
// TELVANE_IDLE_SECONDS sets the window (default 60; CI may run it shorter, the ratios hold).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/traylark/ConnectionModel.h"
#include "app/traylark/TrayIcon.h"
#include "bench/support/Probe.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "ras/RasApi.h"
#include "tests/support/ProgramParts.h"
#include "ui/main/StatusLine.h"
#include "ui/main/frmMain.h"

namespace {

using testing_support::ChildProcess;
using Clock = std::chrono::steady_clock;

std::string binDir() { return TELVANE_BENCH_BIN_DIR; }

pid_t servicePid(const testing_support::TempSystemRoot& root) { return root.servicePid(); }

void writeSetup(const bench_support::ProgramSetup& s) {
    s.root.write("rasphone.pbk",
                 "[Northwind Online]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n");
    s.root.write("exchange.ini", "[Timing]\nStage=20\n");
    testing_support::writeFile(s.program.file("Telvane.ini"),
                               "[Structure]\nAuto=False\nDefault=Northwind Online\n"
                               "[Northwind Online]\n0=5550101\n");
}

// The processes idle side by side over one window; their wake-ups.
void BM_IdleWakeUps(benchmark::State& state) {
    const int seconds = bench_support::idleSeconds();
    for (auto _ : state) {
        bench_support::ProgramSetup setup;
        writeSetup(setup);
        const std::string probe = binDir() + "/telvane_idle_probe";
        // The service alone first: started as the programs start it, then left alone.
        testing_support::Command serviceCommand =
            bench_support::probeCommand(std::string(TELVANE_PROGRAM_DIR) + "/telvane-rasman",
                                        {"--idle-exit-ms=86400000"}, setup.root.path());
        ChildProcess service(serviceCommand);
        ChildProcess sleeper({.argv = {"sleep", std::to_string(seconds * 3 + 30)}});
        for (int i = 0; i < 200 && servicePid(setup.root) <= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        bench_support::WakeCount alone({service.pid(), sleeper.pid()});
        alone.watch(seconds);
        const long aloneService = alone.of(service.pid());
        const long aloneSleeper = alone.of(sleeper.pid());

        // Then the main window, Traylark and an empty window beside it.
        ChildProcess telvane(bench_support::probeCommand(probe, {"telvane", setup.program.path()},
                                                         setup.root.path()));
        ChildProcess tray(bench_support::probeCommand(probe, {"traylark"}, setup.root.path()));
        ChildProcess empty(bench_support::probeCommand(probe, {"--baseline"}, setup.root.path()));
        const bool ok = telvane.waitForOutput("IDLE", 30000) && tray.waitForOutput("IDLE", 30000) &&
                        empty.waitForOutput("IDLE", 30000);
        if (!ok) {
            state.SkipWithError("a probe did not come up");
            return;
        }
        // Let start-up settle (fonts, the first reads), then count.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        bench_support::WakeCount side({service.pid(), telvane.pid(), tray.pid(), empty.pid()});
        side.watch(seconds);
        const long withClients = side.of(service.pid());
        const long mainWindow = side.of(telvane.pid());
        const long traylark = side.of(tray.pid());
        const long emptyWindow = side.of(empty.pid());
        state.counters["seconds"] = seconds;
        state.counters["service_alone"] = static_cast<double>(aloneService);
        state.counters["sleeper_alone"] = static_cast<double>(aloneSleeper);
        state.counters["service_with_clients"] = static_cast<double>(withClients);
        state.counters["main_window"] = static_cast<double>(mainWindow);
        state.counters["traylark"] = static_cast<double>(traylark);
        state.counters["empty_window"] = static_cast<double>(emptyWindow);
        state.counters["main_window_over_empty"] = static_cast<double>(mainWindow - emptyWindow);
        state.counters["traylark_over_empty"] = static_cast<double>(traylark - emptyWindow);
        telvane.stop();
        tray.stop();
        empty.stop();
        service.stop();
        sleeper.stop();
    }
}
BENCHMARK(BM_IdleWakeUps)->Iterations(1)->Unit(benchmark::kSecond);

// The dial parameters of the setup's one entry.
std::vector<unsigned char> dialParams() {
    std::vector<unsigned char> p(win32::kRasDialParams95.size, 0);
    win32::writeDword(p.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
    win32::writeFieldText(p.data(), win32::kRasDialParams95.szEntryName, "Northwind Online");
    return p;
}

// Runs the event loop until `done` holds; the milliseconds from `from`, or -1 after 5 s.
template <class Done>
double msUntil(Clock::time_point from, Done&& done) {
    while (!done()) {
        if (Clock::now() - from > std::chrono::seconds(5)) return -1;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

void BM_ChangeReachesTheDisplays(benchmark::State& state) {
    bench_support::ProgramSetup setup;
    writeSetup(setup);
    // Every stage long enough that the first one is what the displays show.
    setup.root.write("exchange.ini", "[Timing]\nStage=2000\n");
    // The service is found where the programs find it: beside them, or on PATH.
    const char* path = std::getenv("PATH");
    ::setenv("PATH",
             (std::string(TELVANE_PROGRAM_DIR) + (path ? std::string(":") + path : "")).c_str(), 1);
    testing_support::composeProgram(setup.program.path());
    ui::FrmMain& window = ui::frmMain();
    if (!window.Form_Load()) {
        state.SkipWithError("the main window did not load");
        return;
    }
    window.show();
    traylark::ConnectionModel model;
    traylark::TrayIcon tray(model, [](const traylark::Notification&) {});
    tray.show();
    QCoreApplication::processEvents();
    std::vector<double> samples;
    const std::vector<unsigned char> params = dialParams();
    for (auto _ : state) {
        std::vector<unsigned char> p = params;
        HRASCONN h = 0;
        static int notifier = 0;
        if (rasApi().RasDialA(nullptr, nullptr, p.data(), RASNOTIFIER_HWND, &notifier, &h) != 0) {
            state.SkipWithError("dial failed");
            return;
        }
        const auto dialled = Clock::now();
        const double up = msUntil(dialled, [&] {
            return window.lblLineStatus->text().startsWith(QStringLiteral("Connecting")) &&
                   model.state() == traylark::LineState::Connecting;
        });
        rasApi().RasHangUpA(h);
        const auto hungUp = Clock::now();
        const double down = msUntil(hungUp, [&] {
            return window.lblLineStatus->text() == QStringLiteral("Not connected.") &&
                   model.state() == traylark::LineState::Down;
        });
        if (up < 0 || down < 0) {
            state.SkipWithError("a display did not follow");
            return;
        }
        samples.push_back(up);
        samples.push_back(down);
    }
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["max_ms"] = samples.back();
    state.counters["target_ms"] = 50;
}
BENCHMARK(BM_ChangeReachesTheDisplays)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
