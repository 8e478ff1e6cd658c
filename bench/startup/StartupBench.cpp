// Start-up of Telvane from process start to its main window shown with the event loop idle,
// beside an empty Qt main window with two lists started the same way, in one run: on the
// demonstration setup (three connections) and on 256 connections with ten numbers each.
// Reported: milliseconds and peak memory of each, and the ratios to the empty window. Also
// Telvane with its status line beside Telvane without it, with a connection up (the line then
// reads its figures too): the ratio is what the line adds.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct Sample {
    double ms = 0;
    double cpuMs = 0;  // user and system time of the process: what a busy machine disturbs least
    double maxRssKiB = 0;
    bool ok = false;
};

struct Setup {
    std::string root;     // system root
    std::string program;  // program folder
};

fs::path makeTemp(const char* stem) {
    std::string tmpl = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    return ::mkdtemp(tmpl.data());
}

void write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::trunc) << text;
}

Setup demoSetup() {
    const fs::path base = makeTemp("telvane-bench-demo");
    Setup s{(base / "system").string(), (base / "program").string()};
    const std::string cmd = std::string("'") + TELVANE_SOURCE_DIR + "/tools/demo-root' '" + s.root +
                            "' '" + s.program + "' >/dev/null";
    if (std::system(cmd.c_str()) != 0) std::abort();
    return s;
}

Setup bigSetup() {
    const fs::path base = makeTemp("telvane-bench-256");
    Setup s{(base / "system").string(), (base / "program").string()};
    std::string pbk, ini = "[Structure]\nAuto=True\nDefault=Connection 128\n";
    for (int i = 0; i < 256; ++i) {
        const std::string name = "Connection " + std::to_string(i);
        pbk += "[" + name + "]\nPhoneNumber=555-" + std::to_string(1000 + i) +
               "\nDevice=Modem\nProtocols=IP\n\n";
        ini += "\n[" + name + "]\nPrefix=9,\n";
        for (int n = 0; n < 10; ++n)
            ini += std::to_string(n) + "=555-" + std::to_string(1000 + i * 10 + n) + "\n";
    }
    write(fs::path(s.root) / "rasphone.pbk", pbk);
    write(fs::path(s.program) / "Telvane.ini", ini);
    fs::permissions(s.root, fs::perms::owner_all, fs::perm_options::replace);
    return s;
}

const Setup& demo() {
    static const Setup s = demoSetup();
    return s;
}
const Setup& big() {
    static const Setup s = bigSetup();
    return s;
}

std::string probe() { return std::string(TELVANE_BENCH_BIN_DIR) + "/telvane_startup_probe"; }

// Starts the probe and times it until it says it is idle; peak memory from its rusage.
Sample run(const std::vector<std::string>& args, const std::string& root, bool statusLine = true) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "TELVANE_SYSTEM_ROOT=", 20) != 0 &&
            std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 && std::strncmp(*e, "PATH=", 5) != 0)
            env.emplace_back(*e);
    }
    // The probe lives outside the program folder: the service is found there through PATH.
    const char* path = std::getenv("PATH");
    env.push_back(std::string("PATH=") + TELVANE_PROGRAM_DIR +
                  (path ? std::string(":") + path : ""));
    env.push_back("QT_QPA_PLATFORM=offscreen");
    if (!root.empty()) env.push_back("TELVANE_SYSTEM_ROOT=" + root);
    if (!statusLine) env.push_back("TELVANE_PROBE_NO_STATUS_LINE=1");
    std::vector<char*> envp, argv;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = probe();
    argv.push_back(program.data());
    std::vector<std::string> argsCopy = args;
    for (auto& a : argsCopy) argv.push_back(a.data());
    argv.push_back(nullptr);

    int out[2];
    if (::pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned =
        posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return {};
    }
    std::string text;
    char buffer[64];
    ssize_t n;
    while (text.find("IDLE") == std::string::npos &&
           (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    const auto end = std::chrono::steady_clock::now();
    ::close(out[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    Sample s;
    s.ok = text.find("IDLE") != std::string::npos;
    s.ms = std::chrono::duration<double, std::milli>(end - start).count();
    s.maxRssKiB = static_cast<double>(usage.ru_maxrss);
    const auto msOf = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    s.cpuMs = msOf(usage.ru_utime) + msOf(usage.ru_stime);
    return s;
}

Sample baseline() { return run({"--baseline"}, ""); }
Sample telvane(const Setup& s, bool statusLine = true) {
    return run({s.program}, s.root, statusLine);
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
// of medians, and their spread the quartiles of each round's own ratios; the ratios of CPU
// time beside them. Targets: 2x (three
// connections) and 3x (256) in time, 1.3x in peak memory.
void BM_Ratios(benchmark::State& state) {
    warm(demo());
    warm(big());
    std::vector<double> b, d, g, bm, dm, gm, dx, gx, bc, dc, gc;
    for (auto _ : state) {
        const Sample sb = baseline(), sd = telvane(demo()), sg = telvane(big());
        if (!sb.ok || !sd.ok || !sg.ok) {
            state.SkipWithError("a program did not reach an idle event loop");
            return;
        }
        b.push_back(sb.ms), d.push_back(sd.ms), g.push_back(sg.ms);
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
    const std::string cmd = std::string("TELVANE_SYSTEM_ROOT='") + demo().root + "' '" +
                            TELVANE_PROGRAM_DIR +
                            "/telvane-dial' 'Hillside Internet' >/dev/null 2>&1";
    if (std::system(cmd.c_str()) != 0) std::abort();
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
    // The services of the benchmark's roots end with it.
    for (const Setup* s : {&demo(), &big()}) {
        std::ifstream pidFile(s->root + "/run/rasman.pid");
        pid_t pid = 0;
        if (pidFile >> pid && pid > 0) ::kill(pid, SIGTERM);
        std::error_code ec;
        fs::remove_all(fs::path(s->root).parent_path(), ec);
    }
    benchmark::Shutdown();
    return 0;
}
