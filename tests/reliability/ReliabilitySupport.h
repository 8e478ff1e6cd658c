// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the reliability tests: a guard that turns a hang into a failure instead of
// a stuck suite. The service's pid, killing it and reaping it are testing_support's
// (TempSystemRoot::servicePid, killAndWait, becomeSubreaper).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace reliabilitytest {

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

}  // namespace reliabilitytest
