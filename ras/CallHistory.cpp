// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/CallHistory.h"

#include <algorithm>
#include <vector>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "ras/Layouts.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"

namespace ras {

// Reads and empties the call history, fetches line transcripts and turns outcome codes into text.
// The history and transcript readers share one pattern: call with a buffer, enlarge it to the size
// the call reports and try again, four calls at most. History failures are recorded and then
// raised, while the transcript readers answer a failure with nothing and do not record it. The
// TranscriptId of an entry read here is what ReadCallTranscript takes.
std::vector<CallHistoryEntry> ReadCallHistory() {
    using C = win32::RasCallLayout;
    Block array(C::size, 0);
    DWORD n = 0;
    DWORD r = 0;
    // The first call says how much room the history needs; it may grow between the two.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // Written on every pass, because the assign below zeroes the whole array, dwSize included.
        writeDword(array.data(), C::dwSize, C::size);
        DWORD cb = static_cast<DWORD>(array.size());
        r = rasApi().RasEnumCallsA(array.data(), &cb, &n);
        // A too-small answer that asks for no more room than it was given also ends the loop, and
        // its code is raised below.
        if (r != ERROR_BUFFER_TOO_SMALL || cb <= array.size()) break;
        array.assign(cb, 0);
    }
    if (r != 0) {
        recordError(static_cast<std::int32_t>(r));
        raiseRasFailure(static_cast<std::int32_t>(r), "CallHistory Read Failed");
    }
    // The reported count is capped by the entries the buffer can hold, so the loop never reads
    // past its end.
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
        h.TranscriptId = readText(e, C::szTranscriptId);
        entries.push_back(std::move(h));
    }
    return entries;
}

namespace {

// The callers pass either a handle with a null id, or handle 0 with an id. `final` is written only
// on success.
std::optional<std::string> readTranscript(HRASCONN handle, const char* id, bool& final) {
    std::vector<char> text(64 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD cb = static_cast<DWORD>(text.size()), done = 0;
        const DWORD r = rasApi().RasGetTranscriptA(handle, id, text.data(), &cb, &done);
        if (r == ERROR_BUFFER_TOO_SMALL && cb > text.size()) {
            text.assign(cb, 0);
            continue;
        }
        if (r != 0) return std::nullopt;
        final = done != 0;
        // cb counts the terminating zero, so 6 gives a text of 5 characters; 0 gives an empty
        // text, not a wrapped-around length.
        return std::string(text.data(), std::min<std::size_t>(cb ? cb - 1 : 0, text.size()));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadCallTranscript(const std::string& transcriptId) {
    bool final = false;
    if (transcriptId.empty()) return std::nullopt;
    return readTranscript(0, transcriptId.c_str(), final);
}

std::optional<std::string> ReadConnectionTranscript(std::uintptr_t handle, bool& final) {
    final = false;
    if (handle == 0) return std::nullopt;
    return readTranscript(static_cast<HRASCONN>(handle), nullptr, final);
}

std::string TranscriptForSharing(const std::string& transcript) {
    return "# Telvane line transcript: what the modem and pppd said on one call, with the time\n"
           "# of each line in seconds since the dial. \">\" was sent to the modem, \"<\" came from\n"
           "# it, \"pppd\" lines are pppd's log; passwords, PINs and PAP/CHAP secrets and names\n"
           "# are not in it. Replay: telvane-modem-emulator --replay THIS-FILE (tests/README.md).\n" +
           transcript;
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
    // The number stands in when the lookup fails or its text is empty, so code 700 then reads
    // "Error 700.".
    if (rasApi().RasGetErrorStringA(code, text, sizeof text) == 0 && text[0] != '\0') {
        return std::string(text);
    }
    return "Error " + std::to_string(code) + ".";
}

}  // namespace ras
