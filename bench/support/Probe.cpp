// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/Probe.h"

#include <dirent.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

namespace bench_support {

testing_support::Command probeCommand(const std::string& probe,
                                      const std::vector<std::string>& args,
                                      const std::string& root) {
    const char* path = std::getenv("PATH");
    // The colon is added only when PATH is set, since an empty PATH entry would mean the current
    // directory.
    testing_support::Command c{
        .argv = {probe},
        .env = {std::string("PATH=") + TELVANE_PROGRAM_DIR + (path ? std::string(":") + path : ""),
                "QT_QPA_PLATFORM=offscreen",
                root.empty() ? "TELVANE_SYSTEM_ROOT" : "TELVANE_SYSTEM_ROOT=" + root},
        .err = testing_support::Output::discard()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return c;
}

int idleSeconds() {
    const char* s = std::getenv("TELVANE_IDLE_SECONDS");
    const int n = s ? std::atoi(s) : 60;
    return n > 0 ? n : 60;
}

namespace {

// Each thread of `pid` with its context switches so far.
std::map<long, long> switchesByThread(pid_t pid) {
    std::map<long, long> out;
    const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = ::opendir(tasks.c_str());
    if (!d) return out;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(tasks + "/" + e->d_name + "/status");
        long n = 0;
        bool read = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("voluntary_ctxt_switches:", 0) == 0 ||
                line.rfind("nonvoluntary_ctxt_switches:", 0) == 0) {
                n += std::atol(line.substr(line.find(':') + 1).c_str());
                read = true;
            }
        }
        if (read) out[std::atol(e->d_name)] = n;
    }
    ::closedir(d);
    return out;
}

}  // namespace

WakeCount::WakeCount(std::vector<pid_t> pids) : pids_(std::move(pids)) {}

void WakeCount::sample(bool first) {
    for (pid_t pid : pids_) {
        auto& known = threads_[pid];
        for (const auto& [tid, n] : switchesByThread(pid)) {
            auto it = known.find(tid);
            if (it == known.end()) {
                // A thread born within the window counts from nothing.
                known[tid] = {first ? n : 0, n};
            } else {
                it->second.second = n;
            }
        }
    }
}

void WakeCount::watch(int seconds) {
    threads_.clear();
    sample(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        sample(false);
    }
}

long WakeCount::of(pid_t pid) const {
    const auto it = threads_.find(pid);
    if (it == threads_.end()) return -1;
    long total = 0;
    for (const auto& [tid, counts] : it->second) total += counts.second - counts.first;
    return total;
}

}  // namespace bench_support
