// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetTranscriptA: a call's line transcript, from the service while it knows the call, or
// from transcripts/ in the system root by the id the call history names.
#include <cstring>
#include <string>
#include <variant>

#include "platform/modem/TranscriptStore.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/Paths.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/SystemRoot.h"

using namespace win32;

// A nonzero handle takes precedence, and transcriptId is then not looked at; with handle 0 the id
// is read from the store on disk by the caller's own process. cb carries the buffer's size in and
// the needed size out, counting the terminating zero, so *cb of 0 with a null text asks for the
// size alone.
DWORD RasGetTranscriptA(HRASCONN handle, const char* transcriptId, char* text, DWORD* cb,
                        DWORD* final) {
    if (cb == nullptr || final == nullptr || (*cb > 0 && text == nullptr) ||
        (handle == 0 && transcriptId == nullptr))
        return ERROR_INVALID_PARAMETER;
    clearFailureDetail();
    std::string found;
    if (handle != 0) {
        rasman::wire::Reply reply;
        if (const DWORD r = rasapi::ServiceClient::instance().call(
                rasman::wire::Transcript{static_cast<std::uint32_t>(handle)}, reply))
            return r;
        // A reply of any other kind counts as a handle the service does not know.
        auto* t = std::get_if<rasman::wire::TranscriptReply>(&reply);
        if (t == nullptr) return ERROR_INVALID_HANDLE;
        if (t->code != 0) return t->code;
        *final = t->final;
        found = std::move(t->text);
    } else {
        std::string root, problem;
        if (!checkedSystemRoot(root, problem)) {
            setFailureDetail(problem);
            return ERROR_CANNOT_OPEN_PHONEBOOK;
        }
        auto kept = modem::TranscriptStore(rasman::transcriptFolder(root)).read(transcriptId);
        if (!kept) return ERROR_FILE_NOT_FOUND;
        *final = 1;
        found = std::move(*kept);
    }
    const std::uint64_t needed = found.size() + 1;
    // A transcript of 10 characters needs 11 bytes: with *cb at 10 the caller gets 11 back and
    // text stays untouched, though *final is already set by then.
    if (*cb < needed) {
        *cb = static_cast<DWORD>(needed);
        return ERROR_BUFFER_TOO_SMALL;
    }
    std::memcpy(text, found.c_str(), needed);
    *cb = static_cast<DWORD>(needed);
    return ERROR_SUCCESS;
}
