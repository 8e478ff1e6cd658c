// SPDX-License-Identifier: GPL-3.0-or-later
// The call history the connection manager keeps (one entry per attempt: when, which
// connection and number, on which device, how it ended and how long it stood), read and
// emptied through the seam. Errors are raised as the object model's members raise them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace ras {

struct CallHistoryEntry {
    std::uint64_t StartedAtMs = 0;  // Unix time in milliseconds
    std::string EntryName;
    std::string PhoneNumber;
    std::string DeviceName;
    std::uint32_t ErrorCode = 0;        // 0: it connected and was hung up
    std::uint32_t DurationSeconds = 0;  // connected time
    std::string FailureDetail;
    std::string TranscriptId;  // the call's line transcript, "" for none
};

// Every entry, oldest first. A failure is recorded and raised as 0x80040000 + code with the
// source "CallHistory Read Failed".
std::vector<CallHistoryEntry> ReadCallHistory();
// Empties the history; source "CallHistory Clear Failed".
void ClearCallHistory();

// The line transcript of a call (platform/modem/Transcript.h): the one the history names by
// its TranscriptId, or the one of the call `handle` is or was (`final` false while its line
// is still held). Nothing when there is none.
std::optional<std::string> ReadCallTranscript(const std::string& transcriptId);
std::optional<std::string> ReadConnectionTranscript(std::uintptr_t handle, bool& final);
// A transcript as a file to share (a bug report's attachment): a few comment lines that say
// what it is and how to replay it, then the transcript as it is; readers skip the comments.
std::string TranscriptForSharing(const std::string& transcript);

// The outcome in words: "Connected" for 0, else the system's text for the code.
std::string CallOutcomeText(std::uint32_t code);

}  // namespace ras
