// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/Connections.h"

#include <algorithm>

#include "platform/win32/ErrorCodes.h"
#include "ras/Connection.h"
#include "ras/Layouts.h"
#include "ras/RaisedError.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

namespace {
// This limit also keeps the count and the indexes within the 16-bit members that hold them.
constexpr std::size_t kEnumSlots = 256;
}

// A failure here is only recorded, so construction goes on.
Connections::Connections() { RefreshConnections(); }

std::int16_t Connections::Count() {
    const std::int32_t r = RefreshConnections();
    if (r != 0) raiseRasFailure(r, "Connections.Count Failure");
    return count_;
}

std::int32_t Connections::RefreshConnections() {
    const RasConnLayout& l = layout::rasConn();
    Block array(l.size * kEnumSlots, 0);
    writeDword(array.data(), l.dwSize, static_cast<std::uint32_t>(l.size));
    DWORD cb = static_cast<DWORD>(array.size());
    DWORD n = 0;
    const DWORD r = rasApi().RasEnumConnectionsA(array.data(), &cb, &n);
    if (r != 0) {
        // More connections than the array holds: keep what the last refresh found.
        if (r == ERROR_BUFFER_TOO_SMALL) return 0;
        recordError(static_cast<std::int32_t>(r));
        return static_cast<std::int32_t>(r);
    }
    // A count beyond the array would read past it.
    n = std::min<DWORD>(n, kEnumSlots);
    if (n > 0) {
        arrConnections.assign(n, nullptr);
        for (DWORD i = 0; i < n; ++i) {
            const unsigned char* element = array.data() + i * l.size;
            auto connection = std::make_shared<Connection>();
            arrConnections[i] = connection;
            // The flag opens the setters for this element; the handle's setter runs the status and
            // projection queries while it is up.
            bInternalUpdate = true;
            connection->sethRasConn(readDword(element, l.hrasconn));
            connection->setEntryName(readText(element, l.szEntryName));
            connection->setIndex(static_cast<std::int16_t>(i));
            bInternalUpdate = false;
        }
    }
    count_ = static_cast<std::int16_t>(n);
    return 0;
}

void Connections::RemoveConnection(std::int32_t lngIndexToRem) {
    if (lngIndexToRem < 0 || static_cast<std::size_t>(lngIndexToRem) >= arrConnections.size())
        throw subscriptOutOfRange();
    // This refers into the array itself, so it must not be used after the refresh below, which can
    // replace the elements.
    const std::shared_ptr<Connection>& element = arrConnections[lngIndexToRem];
    if (!element) throw objectVariableNotSet();
    const DWORD r = rasApi().RasHangUpA(element->hRasConn());
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "Connections RemoveConnection Failed");
    }
    const std::int32_t refreshed = RefreshConnections();
    // Raised although the hang-up has already succeeded, so this error does not mean the call
    // still stands.
    if (refreshed != 0) raiseRasFailure(refreshed, "Connections RemoveConnection Failed");
}

}  // namespace ras
