// SPDX-License-Identifier: GPL-3.0-or-later
// RasOpenConnectionWatch and RasCloseConnectionWatch: one thread of the process blocks on the
// published connection table (ServiceClient::waitForChange) and makes every open descriptor
// (an eventfd) readable when the table changed or its service ended. While nothing happens
// it sleeps, waking only at the wait's bound. It never connects or starts a service itself:
// the display's own reads do; while the line stands on no table, it asks the display to read
// again every few seconds.
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/ErrorCodes.h"

using rasapi::ServiceClient;

namespace {

// The bound of one wait: a thread that was never woken looks again after this long.
constexpr std::int64_t kWaitBoundMs = 120000;
// How soon a service that could not be reached is tried again.
constexpr std::int64_t kRetryMs = 5000;
// Just after a service ended, the display may read before its line learns of the end (its
// read then drops nothing): it is asked again this often, a bounded number of times, until a
// new service's table is there.
constexpr std::int64_t kAfterEndRetryMs = 250;
constexpr int kAfterEndRetries = 20;

class Watchers {
public:
    static Watchers& instance() {
        static Watchers* w = new Watchers();  // lives until exit: the thread may outlive main
        return *w;
    }

    int open() {
        const int fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (fd < 0) return -1;
        std::lock_guard lock(mutex_);
        fds_.push_back(fd);
        if (!thread_.joinable()) {
            stop_ = false;
            // The count the caller's first read will see, taken here: a change between that
            // read and the thread's first wait is not missed.
            std::uint32_t seen = 0;
            ServiceClient::instance().readChangeCount(seen);
            thread_ = std::thread([this, seen] { run(seen); });
        }
        return fd;
    }

    bool close(int fd) {
        std::thread ending;
        {
            std::lock_guard lock(mutex_);
            const auto it = std::find(fds_.begin(), fds_.end(), fd);
            if (it == fds_.end()) return false;
            fds_.erase(it);
            ::close(fd);
            if (fds_.empty() && thread_.joinable()) {
                stop_ = true;
                ending = std::move(thread_);
            }
        }
        if (ending.joinable()) {
            ServiceClient::instance().cancelWaits();
            ending.join();
        }
        return true;
    }

private:
    void signal() {
        std::lock_guard lock(mutex_);
        const std::uint64_t one = 1;
        for (int fd : fds_) (void)!::write(fd, &one, sizeof one);
    }
    bool stopping() {
        std::lock_guard lock(mutex_);
        return stop_;
    }
    void run(std::uint32_t seen) {
        using Wake = ServiceClient::Wake;
        ServiceClient& client = ServiceClient::instance();
        // After the service's end the display's next read finds the line dead and drops it;
        // the read after that connects anew, so it is asked for at once.
        bool afterEnd = false;
        int quickRetries = 0;
        // Taken before each look at the stop: a close after it cuts the wait short.
        std::uint32_t epoch = client.waitEpoch();
        for (;;) {
            if (stopping()) break;
            const Wake wake =
                client.waitForChange(seen, kWaitBoundMs,
                                     quickRetries > 0 ? kAfterEndRetryMs : kRetryMs, epoch, afterEnd);
            switch (wake) {
                case Wake::Changed:
                    afterEnd = false;
                    quickRetries = 0;
                    signal();
                    break;
                case Wake::Ended:
                    afterEnd = true;
                    quickRetries = kAfterEndRetries;
                    signal();
                    break;
                case Wake::LineChanged:
                    if (afterEnd && !client.hasLiveTable()) {
                        afterEnd = false;
                        signal();
                    }
                    break;
                case Wake::NoTable:
                    // No service to follow (it may have ended before this thread first
                    // looked): the display reads (and so connects) again, soon after an end;
                    // the drop its read makes is followed by the read that connects anew.
                    if (quickRetries > 0) --quickRetries;
                    afterEnd = true;
                    signal();
                    break;
                case Wake::TimedOut:
                    break;
            }
            // After an end the epoch stays as it was before it: the drop that the display's
            // read makes, even one made before this thread looks again, shows as a change of
            // the line.
            if (wake != Wake::Ended) epoch = client.waitEpoch();
        }
    }

    std::mutex mutex_;
    std::vector<int> fds_;
    std::thread thread_;
    bool stop_ = false;
};

}  // namespace

DWORD RasOpenConnectionWatch(int* fd) {
    if (fd == nullptr) return ERROR_INVALID_PARAMETER;
    const int opened = Watchers::instance().open();
    if (opened < 0) return ERROR_NOT_ENOUGH_MEMORY;
    *fd = opened;
    return ERROR_SUCCESS;
}

DWORD RasCloseConnectionWatch(int fd) {
    return Watchers::instance().close(fd) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
