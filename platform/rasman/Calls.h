// SPDX-License-Identifier: GPL-3.0-or-later
// The calls the service is placing or holding. A call on the simulated modem walks the
// connection states on the service's own clock, as the simulated exchange decides; a call on a
// serial line is a modem::ModemCall (AT dialogue, pppd, hang-up) driven through one descriptor
// of its own. Either way its record in the connection table is rewritten at every step.
// Single-threaded; the service's event loop drives it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/modem/EventSet.h"
#include "platform/modem/LineReaper.h"
#include "platform/modem/ModemCall.h"
#include "platform/rasman/CallLog.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/Exchange.h"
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
};

// The [PPP] settings of system.ini; pppd's defaults for a file or key that is missing.
modem::PppSettings readPppSettings(const std::string& systemIniPath);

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
    // Readable while a serial line has something to say: the owner polls it and then calls
    // advance().
    int fd() const { return events_.fd(); }

    // No call, no line going on-hook and none left to reap: the service may end.
    bool empty() const { return table_.writerCount() == 0 && lines_.empty() && !reaper_; }
    const ConnectionTable& table() const { return table_; }

private:
    struct Plan {
        std::size_t stage = 0;  // index into the stage list; kStageCount once connected
        std::int64_t deadlineMs = 0;
        std::uint32_t failCode = 0;
        std::size_t failStage = kStageCount;  // the stage that ends with failCode
        bool hwFail = false;
        bool remoteDrop = false;  // the line set to fail goes with 629, not 630
        Timings timings;
    };
    // A call on a serial line. Its handle is 0 once hung up: the line is going on-hook.
    struct Line {
        std::uint32_t handle = 0;
        std::string device;  // the device file the path leads to, for lines that must wait
        std::unique_ptr<modem::ModemCall> call;
        std::string password;  // kept only until the call starts
        std::string simPin;    // the same, for a mobile-broadband call
        std::uint64_t pinDigest = 0;  // of the SIM PIN given, 0 for none
        bool started = false;
        bool released = false;
        ~Line();
    };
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
    // One step of a call; false when it has nothing more to do.
    bool step(ConnectionRecord& r, Plan& p, std::int64_t nowMs);
    void dialLine(ConnectionRecord& r, wire::Dial& request, std::int64_t nowMs);
    modem::ModemCallEvents eventsFor(Line* line);
    // Rewrites the record of a line's call, when it still has one.
    template <class Change>
    void changeRecord(const Line& line, Change change);
    // Starts the lines whose device is free now.
    void startWaitingLines(std::int64_t nowMs);
    bool mayStart(const Line& line) const;
    void dropReleasedLines();

    ConnectionTable table_;
    std::string exchangePath_;
    std::uint32_t handleCounter_;
    std::uint64_t serial_ = 0;
    std::unordered_map<std::uint32_t, Plan> plans_;
    LineOptions lineOptions_;
    modem::EventSet events_;
    std::vector<std::unique_ptr<Line>> lines_;
    std::unique_ptr<modem::LineReaper> reaper_;
    CallLog* log_;
    std::unordered_map<std::uint32_t, Attempt> attempts_;
    AttemptRecords attemptRecords_;
    modem::RefusedPins refusedPins_;
};

}  // namespace rasman
