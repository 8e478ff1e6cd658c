// telvane-rasman: the per-user connection-manager service. One event loop (epoll) serves the
// clients on a Unix socket in the runtime folder, refuses every peer of another user, and
// drives the calls on its own timers; it ends after a while with no connection and no client.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/rasman/Paths.h"

namespace rasman {

struct ServiceOptions {
    uid_t acceptUid = 0;       // the only user whose clients are served
    int idleExitMs = 60000;    // no connection and no client for this long: exit
    std::string runtimeDir;    // socket, pid file, lock, published table
    std::string exchangePath;  // exchange.ini
};

// Runs until SIGTERM/SIGINT or the idle time; 0 also when another service already serves
// this runtime folder.
int runService(const ServiceOptions& options);

}  // namespace rasman
