// SPDX-License-Identifier: GPL-3.0-or-later
// A descriptor that becomes readable when the connections change (or their service ends),
// for a display that is always up: it waits on it (a QSocketNotifier) instead of asking RAS
// again and again. Opened through the seam (RasOpenConnectionWatch); where the table in use
// has none (a scripted table, another RAS), valid() is false and the display keeps its timer.
#pragma once

class RasApi;

namespace ras {

class ChangeNotice {
public:
    ChangeNotice();
    ~ChangeNotice();
    ChangeNotice(const ChangeNotice&) = delete;
    ChangeNotice& operator=(const ChangeNotice&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // Empties the descriptor once it has been readable: it turns readable again with the next
    // change only.
    void acknowledge();

private:
    RasApi* api_;  // the table that opened it closes it
    int fd_ = -1;
};

}  // namespace ras
