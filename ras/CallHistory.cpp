// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/CallHistory.h"

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

std::vector<CallHistoryEntry> ReadCallHistory() {
    using C = win32::RasCallLayout;
    Block array(C::size, 0);
    DWORD n = 0;
    DWORD r = 0;
    // The first call says how much room the history needs; it may grow between the two.
    for (int attempt = 0; attempt < 4; ++attempt) {
        writeDword(array.data(), C::dwSize, C::size);
        DWORD cb = static_cast<DWORD>(array.size());
        r = rasApi().RasEnumCallsA(array.data(), &cb, &n);
        if (r != ERROR_BUFFER_TOO_SMALL || cb <= array.size()) break;
        array.assign(cb, 0);
    }
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "CallHistory Read Failed");
    }
    n = std::min<DWORD>(n, static_cast<DWORD>(array.size() / C::size));
    std::vector<CallHistoryEntry> entries;
    entries.reserve(n);
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* e = array.data() + std::size_t(i) * C::size;
        CallHistoryEntry h;
        h.StartedAtMs = win32::unixMsFromFileTime(win32::readQword(e, C::ftStarted));
        h.EntryName = readText(e, C::szEntryName);
        h.PhoneNumber = readText(e, C::szPhoneNumber);
        h.DeviceName = readText(e, C::szDeviceName);
        h.ErrorCode = readDword(e, C::dwError);
        h.DurationSeconds = readDword(e, C::dwDuration);
        h.FailureDetail = readText(e, C::szFailureDetail);
        entries.push_back(std::move(h));
    }
    return entries;
}

void ClearCallHistory() {
    if (const DWORD r = rasApi().RasClearCallHistory()) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "CallHistory Clear Failed");
    }
}

std::string CallOutcomeText(std::uint32_t code) {
    if (code == 0) return "Connected";
    char text[256] = {};
    if (rasApi().RasGetErrorStringA(code, text, sizeof text) == 0 && text[0] != '\0') {
        return std::string(text);
    }
    return "Error " + std::to_string(code) + ".";
}

}  // namespace ras
