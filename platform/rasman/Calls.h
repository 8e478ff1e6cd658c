// SPDX-License-Identifier: GPL-3.0-or-later
// The calls the service is placing or holding. Each call runs on a Line (Line.h): the
// simulated modem on the exchange's plan (SimulatedLine) or a modem on a serial port
// (ModemLine). Every line reports its states the same way, and its record in the connection
// table is rewritten from those reports, once for each turn the line is driven. A line on a
// device waits while an earlier call there is still going on-hook. Single-threaded; the
// service's event loop drives it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/LineReaper.h"
#include "platform/modem/TranscriptStore.h"
#include "platform/modem/PppLink.h"
#include "platform/rasman/CallLog.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Line.h"
#include "platform/rasman/Protocol.h"

namespace rasman {

// Where the calls on serial lines find what they need besides the Dial.
struct LineOptions {
    // system.ini, read afresh at every dial: [PPP] Program= (/usr/sbin/pppd), Options= (more
    // options for pppd), PluginInOptions=yes (the password plugin is named in those options).
    std::string systemIniPath;
    // The private runtime folder, where each held line has its record for the next service;
    // "" keeps none.
    std::string runtimeDir;
    // Where the line transcripts of calls are kept (transcripts/ in the system root); ""
    // keeps none.
    std::string transcriptDir;
};

class Calls {
public:
    // `exchangePath`: the exchange.ini read afresh at every dial. `log`, when given, gets one
    // line per attempt once its outcome is known: at the failure, or at the hang-up of a call
    // that stood (or was still being set up), or when the service ends with the call.
    Calls(ConnectionTable table, std::string exchangePath, std::uint32_t firstHandle,
          LineOptions lines = {}, CallLog* log = nullptr);
    ~Calls();
    Calls(const Calls&) = delete;
    Calls& operator=(const Calls&) = delete;

    // Puts on-hook what a killed service left off-hook (its pppd ended first); a dial on a
    // serial line waits until that is done. Called once, by the only live service.
    void reapLeftLines(std::int64_t nowMs);

    // Starts a call. The reply carries the new handle, and 623 (entry missing) or 633 (no
    // free port) when the call cannot start; a failed call keeps its handle until hung up.
    wire::DialReply dial(wire::Dial& request, std::int64_t nowMs);
    // 0, or 6 for a handle that is not in the table. The record is gone when it returns; a
    // serial line goes on-hook in the moments after (pppd ended, DTR dropped, maybe ATH).
    std::uint32_t hangUp(std::uint32_t handle, std::int64_t nowMs);
    // Moves every call whose stage has run out or whose line has something to say.
    void advance(std::int64_t nowMs);
    // The earliest moment advance() has something to do.
    std::optional<std::int64_t> nextDeadline() const;
    // The line transcript of the call `handle` is or was: the one being recorded, or the one
    // kept at its end (final).
    wire::TranscriptReply transcriptOf(std::uint32_t handle) const;
    // Readable while a line (or the reaper) has something to say: the owner polls it and then
    // calls advance().
    int fd() const { return events_.fd(); }

    // No call, no line going on-hook and none left to reap: the service may end.
    bool empty() const { return table_.writerCount() == 0 && lines_.empty() && !reaper_; }
    const ConnectionTable& table() const { return table_; }

private:
    class Held;
    // When an attempt began, and whether its line is in the history yet.
    struct Attempt {
        std::int64_t startedMs = 0;  // wall clock
        bool logged = false;
    };
    std::uint32_t nextHandle();
    // Writes the attempt's line once, ending on `code`.
    void logOutcome(const ConnectionRecord& r, std::uint32_t code);
    void writeLine(const ConnectionRecord& r, std::int64_t startedMs, std::uint32_t code);
    static CallLogLine historyLine(const ConnectionRecord& r, std::int64_t startedMs,
                                   std::uint32_t code);
    // The line of a call on a serial port; nullptr (with the record's error set) when it
    // cannot be placed. Takes the password out of the request.
    // `keepEveryTranscript` says whether the entry keeps the transcript of a call that stood.
    // `pinDigest` is the digest of the SIM PIN given to a mobile-broadband call (0 for none).
    std::unique_ptr<Line> serialLine(ConnectionRecord& r, wire::Dial& request,
                                     bool& keepEveryTranscript, std::uint64_t& pinDigest);
    // Runs `drive` (a line's start or dispatch) with the line's reports going to its record,
    // which is written back once afterwards when they changed it.
    template <class Drive>
    void drive(Held& held, Drive&& drive);
    // Starts the lines whose device is free now.
    void startWaitingLines(std::int64_t nowMs);
    bool mayStart(const Held& held) const;
    void dropReleasedLines();
    // The transcript id a history line names for the call `handle` ending on `code`; "" when
    // its transcript is not kept.
    std::string transcriptFor(std::uint32_t handle, std::uint32_t code);
    void keepTranscript(Held& held);

    ConnectionTable table_;
    std::string exchangePath_;
    std::uint32_t handleCounter_;
    std::uint64_t serial_ = 0;
    LineOptions lineOptions_;
    modem::EventSet events_;
    // Every line in use, in the order of the dials: a call's line, or (handle 0) one still
    // going on-hook after its hang-up.
    std::vector<std::unique_ptr<Held>> lines_;
    std::unique_ptr<modem::LineReaper> reaper_;
    CallLog* log_;
    std::unordered_map<std::uint32_t, Attempt> attempts_;
    AttemptRecords attemptRecords_;
    modem::TranscriptStore transcripts_;
    // The SIM PINs refused on each device, which are never given again on their own.
    modem::RefusedPins refusedPins_;
    // The transcripts kept lately, by the handle of their call (for RasGetTranscriptA).
    std::map<std::uint32_t, std::string> keptTranscripts_;
};

}  // namespace rasman
