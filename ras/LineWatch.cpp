// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/LineWatch.h"

#include "platform/win32/ErrorCodes.h"
#include "ras/RasApi.h"

namespace ras {

namespace {
constexpr std::size_t kFirstSlots = 16;
}

bool LineWatch::poll() {
    DWORD count = 0;
    const bool counted = rasApi().RasGetConnectionChangeCount(&count) == 0;
    // Needs a counter read now, one kept from before, and equal values: 7 after 7 skips the read,
    // 8 after 7 does not. The counter is fetched before enumerating, so a change during read()
    // shows at the next poll.
    if (counted && counted_ && count == count_) return false;
    counted_ = counted;
    count_ = count;
    read();
    return true;
}

void LineWatch::read() {
    lines_.clear();
    const RasConnLayout& l = layout::rasConn();
    if (array_.size() < l.size * kFirstSlots) array_.assign(l.size * kFirstSlots, 0);
    DWORD n = 0;
    DWORD r = 0;
    // More connections than the array holds: it grows to what RAS says it needs, once or twice.
    for (int attempt = 0; attempt < 4; ++attempt) {
        writeDword(array_.data(), l.dwSize, static_cast<std::uint32_t>(l.size));
        DWORD cb = static_cast<DWORD>(array_.size());
        r = rasApi().RasEnumConnectionsA(array_.data(), &cb, &n);
        // Retrying helps only when RAS asks for more room than was offered; other results end the
        // loop.
        if (r != ERROR_BUFFER_TOO_SMALL || cb <= array_.size()) break;
        array_.assign(cb, 0);
    }
    lastError_ = r;
    if (r != 0) {
        // A counter read with a failed enumeration must not hide the next attempt.
        counted_ = false;
        return;
    }
    // Keeps the loop below within the buffer whatever count RAS returned.
    n = std::min<DWORD>(n, static_cast<DWORD>(array_.size() / l.size));
    const RasConnStatusLayout& s = layout::rasConnStatus();
    Block status(s.size, 0);
    lines_.reserve(n);
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* e = array_.data() + std::size_t(i) * l.size;
        ActiveLine line;
        line.handle = readDword(e, l.hrasconn);
        line.entryName = readText(e, l.szEntryName);
        std::fill(status.begin(), status.end(), 0);
        writeDword(status.data(), s.dwSize, static_cast<std::uint32_t>(s.size));
        // A connection whose status cannot be read is still listed, with statusRead false.
        if (rasApi().RasGetConnectStatusA(line.handle, status.data()) == 0) {
            line.state = readDword(status.data(), s.rasconnstate);
            line.error = readDword(status.data(), s.dwError);
            line.statusRead = true;
        }
        lines_.push_back(std::move(line));
    }
}

}  // namespace ras
