// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ActiveConnections.h"

#include "platform/win32/RasLayouts.h"
#include "ras/RasApi.h"

namespace testing_support {

std::vector<ActiveConnection> activeConnections() {
    const auto& l = win32::kRasConn95;
    constexpr std::size_t kCapacity = 256;
    std::vector<unsigned char> block(static_cast<std::size_t>(l.size) * kCapacity, 0);
    // Only the first record's size field is set; the call reads the record layout from it.
    win32::writeDword(block.data(), l.dwSize, l.size);
    DWORD cb = static_cast<DWORD>(block.size()), n = 0;
    std::vector<ActiveConnection> up;
    if (rasApi().RasEnumConnectionsA(block.data(), &cb, &n) != 0) return up;
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* c = block.data() + static_cast<std::size_t>(i) * l.size;
        up.push_back({win32::readDword(c, l.hrasconn), win32::readFieldText(c, l.szEntryName)});
    }
    return up;
}

std::vector<std::string> activeConnectionNames() {
    std::vector<std::string> names;
    for (const ActiveConnection& c : activeConnections()) names.push_back(c.entryName);
    return names;
}

}  // namespace testing_support
