// SPDX-License-Identifier: GPL-3.0-or-later
// A probe of the benchmarks (a program that plays Telvane or its baseline and reports) started
// as the program starts, and the folders it runs on.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace bench_support {

// `probe` with `args` on the offscreen platform, the program folder of the build first on PATH
// (where the service is found), on the system root `root` (none when empty), its errors dropped.
testing_support::Command probeCommand(const std::string& probe,
                                      const std::vector<std::string>& args,
                                      const std::string& root);

// The wake-ups of some processes over one window: every thread's context switches (voluntary
// and not: each is one time it went to sleep or was put aside), read from
// /proc every 100 ms (which wakes none of them), so that a thread that ends within the window
// still counts with what it did before.
class WakeCount {
public:
    explicit WakeCount(std::vector<pid_t> pids);
    // Watches for `seconds`; then of() gives each process's count.
    void watch(int seconds);
    long of(pid_t pid) const;

private:
    void sample(bool first);
    std::vector<pid_t> pids_;
    // Per process and thread: the count at the window's start and the last one seen.
    std::map<pid_t, std::map<long, std::pair<long, long>>> threads_;
};
// The seconds a benchmark of idle time watches: TELVANE_IDLE_SECONDS, else 60.
int idleSeconds();

// A system root and a program folder of their own; the root's service ends with them.
struct ProgramSetup {
    testing_support::TempSystemRoot root;
    testing_support::TempDir program;
};

}  // namespace bench_support
