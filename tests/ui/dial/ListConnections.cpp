// SPDX-License-Identifier: GPL-3.0-or-later
// A separate process that asks the connection manager which connections are up and prints
// one line per connection: its handle in hex and its entry name. Exit code 0, or the RAS code
// of a failed enumeration.
#include <cstdio>
#include <vector>

#include "app/binding/RasStandIn.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "ras/RasApi.h"

int main() {
    app::bindStandInRas();
    const auto& layout = win32::kRasConn95;
    std::vector<unsigned char> block(static_cast<std::size_t>(layout.size) * 256, 0);
    std::memcpy(block.data(), &layout.size, sizeof layout.size);
    DWORD cb = static_cast<DWORD>(block.size());
    DWORD count = 0;
    const DWORD r = rasApi().RasEnumConnectionsA(block.data(), &cb, &count);
    if (r != 0) return static_cast<int>(r);
    for (DWORD i = 0; i < count; ++i) {
        const unsigned char* c = block.data() + static_cast<std::size_t>(i) * layout.size;
        DWORD handle = 0;
        std::memcpy(&handle, c + layout.hrasconn.offset, sizeof handle);
        std::printf("%X %s\n", handle,
                    reinterpret_cast<const char*>(c + layout.szEntryName.offset));
    }
    return 0;
}
