// SPDX-License-Identifier: GPL-3.0-or-later
// What a call on a serial line needs of the machine, checked before the modem dials: that
// this user may open the port, that pppd is there and this user may run it, that the kernel
// has PPP, that the options file a user who is not root needs is there, and that
// ModemManager does not hold the port. The first problem found comes back with one sentence
// that says what to do, naming the command to run; nothing when the line is ready.
//
// The checks read the real system: the port's and pppd's permissions with faccessat, the
// files with stat, ModemManager's descriptors under /proc. The paths are fields, so a test
// points them at files of its own.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "platform/modem/PppLink.h"

namespace modem {

struct LineProblem {
    enum class Kind { PortNotPermitted, PppdMissing, PppdNotPermitted, NoKernelPpp,
                      NoPeersFile, ModemManager };
    Kind kind;
    std::string message;
};

struct LineCheckPaths {
    std::string peersDir = "/etc/ppp/peers";
    std::string proc = "/proc";
    std::string lockDir = "/run/lock";  // the UUCP lock files (SerialPort's)
};

// The checks for a call on `device` (Device= of the entry) with pppd as `ppp` sets it up.
// A device that is not there is left to the call itself, which reports 608.
std::optional<LineProblem> checkLine(const std::string& device, const PppSettings& ppp,
                                     const LineCheckPaths& paths = {});

// The processes named ModemManager that hold `device` open (their pids); with `unsure` set
// when one runs whose descriptors this user may not read.
std::vector<pid_t> modemManagerHolders(const std::string& device, const std::string& proc,
                                       bool& unsure);

}  // namespace modem
