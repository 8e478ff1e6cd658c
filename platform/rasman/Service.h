// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-rasman: the per-user connection-manager service. One event loop (Server, epoll)
// serves the clients on a Unix socket in the runtime folder, refuses every peer of another
// user, and drives the calls, sleeping until the next thing that is due; it ends after a while
// with no connection and no client.
//
// No client can take it over: a line is dropped when it does not greet within a few seconds,
// stalls in the middle of a frame, sends a frame longer than any request, or leaves more
// unread answers than the cap; each line gets a bounded share of every turn of the loop, and
// one process only so many lines, with room kept for processes that have none yet. Dropping
// a line never ends a call. The service keeps no core file and wipes what held a password.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/rasman/Paths.h"

namespace rasman {

struct ServiceOptions {
    uid_t acceptUid = 0;        // the only user whose clients are served
    int idleExitMs = 60000;     // no connection and no client for this long: exit
    std::string runtimeDir;     // socket, pid file, lock, published table
    std::string exchangePath;   // exchange.ini
    std::string systemIniPath;  // system.ini: [PPP] for calls on serial lines
    std::string callLogPath;    // calls.log, the call history; "" keeps none (syslog still has it)
    std::string transcriptDir;  // transcripts/, the line transcripts of calls; "" keeps none
    // Where the starting client waits for word: the sentence of a failure to start, or the
    // end of the file once the socket listens. -1: none.
    int reportFd = -1;
    // > 0: the service also ends when this process ends. The tests set it, through the variable
    // TELVANE_RASMAN_END_WITH, to their own pid, so that no service outlives a killed test;
    // the programs never do, and a service outlives the programs that start it.
    pid_t endWithPid = 0;
};

// Runs until SIGTERM/SIGINT or the idle time; 0 also when another service already serves
// this runtime folder. A failure to start is said in one sentence on stderr and reportFd.
int runService(const ServiceOptions& options);

// Says why the service cannot start: on stderr ("telvane-rasman: ..."), in the system log and
// to the starting client; closes reportFd. Returns 1, the service's exit code for it.
int reportFailure(const ServiceOptions& options, const std::string& sentence);

}  // namespace rasman
