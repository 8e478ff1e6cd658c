// SPDX-License-Identifier: GPL-3.0-or-later
// Follows the active connections for a display that is always up (the main window's status
// line): it asks RAS for the connections' change counter first and reads them again only when
// it moved, so that a poll while nothing changes costs one read of shared memory. It reads
// through the seam and leaves the object model's shared state alone (arrConnections, the last
// error), which a dial or a command in progress relies on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"
#include "ras/Layouts.h"

namespace ras {

struct ActiveLine {
    HRASCONN handle = 0;
    std::string entryName;
    std::uint32_t state = 0;  // rasconnstate, when statusRead
    std::uint32_t error = 0;  // dwError, when statusRead
    bool statusRead = false;
};

class LineWatch {
public:
    // True when the connections were read afresh (the counter moved, could not be read, or
    // invalidate() asked for it); lines() and lastError() then say what was found.
    bool poll();
    // The next poll reads the connections whatever the counter says.
    void invalidate() { counted_ = false; }

    // 0, or the RAS code of the enumeration that failed (lines() is then empty).
    DWORD lastError() const { return lastError_; }
    const std::vector<ActiveLine>& lines() const { return lines_; }

private:
    void read();

    bool counted_ = false;
    DWORD count_ = 0;
    DWORD lastError_ = 0;
    std::vector<ActiveLine> lines_;
    Block array_;
};

}  // namespace ras
