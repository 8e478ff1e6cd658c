// SPDX-License-Identifier: GPL-3.0-or-later
// The connection manager's call history: one line per attempt appended to calls.log in the
// system root (O_APPEND, mode 0600, never through a link), which is moved to calls.log.1 when
// the next line would take it past 1 MiB, so that one older file is kept; and each line sent
// to the system log as well (syslog(3), program name telvane-rasman), where the journal
// collects it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>

#include "platform/rasman/CallLogLine.h"

namespace rasman {

// Where a line goes besides the file: syslog(3) in the service, a recorder in tests.
using SystemLogSink = void (*)(int priority, const std::string& text);
// openlog("telvane-rasman") on first use, then syslog(priority, "%s", text).
void sendToSystemLog(int priority, const std::string& text);

class CallLog {
public:
    static constexpr off_t kRotateBytes = 1 << 20;

    // An empty path keeps no file (the system log still gets every line).
    explicit CallLog(std::string path, SystemLogSink systemLog = &sendToSystemLog);

    // Writes the line; false when the file could not take it (a link or a file of another
    // user in its place, a full disk). The system log gets it either way.
    bool append(const CallLogLine& line);

    const std::string& path() const { return path_; }
    std::string oldPath() const { return path_ + ".1"; }
    // The form a line takes in the system log: its fields, readable without tabs.
    static std::string systemLogText(const CallLogLine& line);

private:
    int openForAppend(int extraFlags) const;
    void reportOnce(const std::string& sentence);

    std::string path_;
    SystemLogSink systemLog_;
    bool rotationReported_ = false;
};

// The detail of the history line of a call whose service was killed while it ran.
inline constexpr const char* kEndedWithServiceDetail = "ended when the connection manager stopped";

// The attempts not yet in the history, each kept as a small file in the private runtime folder
// (attempt.<handle>: its history line so far, and when it connected) while it runs: a killed
// service writes no line, so the next one writes it from what is left here.
class AttemptRecords {
public:
    // "" keeps none.
    explicit AttemptRecords(std::string runtimeDir) : dir_(std::move(runtimeDir)) {}

    void begin(std::uint32_t handle, const CallLogLine& line, bool realLine);
    void connected(std::uint32_t handle, std::int64_t atWallMs);
    void end(std::uint32_t handle);
    // For the only live service, at its start: a line in `log` for each attempt a killed
    // service left, ended on 628 with kEndedWithServiceDetail, and its record removed. A real
    // line's link stood until now, when the line reaper ends it; a simulated call's time
    // connected is not known. How many there were.
    std::size_t logLeft(CallLog& log, std::int64_t nowWallMs);

private:
    struct Open {
        CallLogLine line;
        bool realLine = false;
        std::int64_t connectedAtMs = 0;
    };
    void write(std::uint32_t handle, const Open& open) const;
    std::string pathOf(std::uint32_t handle) const;

    std::string dir_;
    std::map<std::uint32_t, Open> open_;
};

}  // namespace rasman
