// SPDX-License-Identifier: GPL-3.0-or-later
// The connection manager's call history: one line per attempt appended to calls.log in the
// system root (O_APPEND, mode 0600, never through a link), which is moved to calls.log.1 when
// the next line would take it past 1 MiB, so that one older file is kept; and each line sent
// to the system log as well (syslog(3), program name telvane-rasman), where the journal
// collects it.
#pragma once

#include <sys/types.h>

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

    std::string path_;
    SystemLogSink systemLog_;
};

}  // namespace rasman
