// Shared pieces of the reliability tests: the service of a temporary system root as a
// process the test can find, stop and kill by its pid, and a guard that turns a hang into a
// failure instead of a stuck suite.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>

#include "tests/support/TempSystemRoot.h"

namespace reliability {

// The service detaches from the process that starts it; as subreaper this test process gets
// it back when it dies, so a killed service is reaped here instead of lingering as a zombie.
inline void becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

inline pid_t servicePid(const testing_support::TempSystemRoot& root) {
    return static_cast<pid_t>(std::atoi(root.read("run/rasman.pid").c_str()));
}

// Gone, or only waiting to be reaped.
inline bool processGone(pid_t pid) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string pidText, name, state;
    if (!(stat >> pidText >> name >> state)) return true;
    return state == "Z" || state == "X";
}

// Sends `signal` to the process and, for a fatal one, waits until it is gone.
inline bool killAndWait(pid_t pid, int signal) {
    if (pid <= 0 || ::kill(pid, signal) != 0) return false;
    if (signal == SIGSTOP || signal == SIGCONT) return true;
    for (int i = 0; i < 500; ++i) {
        if (processGone(pid)) {
            ::waitpid(pid, nullptr, WNOHANG);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Runs `work` on a thread of its own and waits at most `limit` for it: a hang fails the test
// (the thread is then left behind, so the suite ends instead of stalling).
template <class F>
auto withinLimit(std::chrono::seconds limit, F work) -> std::optional<decltype(work())> {
    auto task = std::make_shared<std::packaged_task<decltype(work())()>>(std::move(work));
    auto result = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (result.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "did not return within " << limit.count() << " s";
        return std::nullopt;
    }
    return result.get();
}

}  // namespace reliability
