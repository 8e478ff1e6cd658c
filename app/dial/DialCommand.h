// SPDX-License-Identifier: GPL-3.0-or-later
// What telvane-dial does, on the object model bound to the stand-in: dial an entry and print
// each state of the call until it is connected, hang a connection up, list those up, or show
// their figures. The numbers it dials and how it rolls over busy ones are the dialling core's
// (dialplan/), as in the main window.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/dial/CommandLine.h"

namespace dialcli {

// Why a run is to stop, from a signal handler: an interrupt or a kill, or the output's reader
// gone (SIGPIPE). The call being set up is hung up and the command ends.
enum class StopCause { Signal, OutputClosed };
void requestStop(StopCause cause = StopCause::Signal);

struct Outcome {
    // 0 on success, else the RAS or system code (ERROR_USER_DISCONNECTION when stopped,
    // ERROR_REQUEST_TIMEOUT when --timeout ran out).
    std::uint32_t code = 0;
};

// Runs one request (its problem already ruled out). `password` holds a password given on
// the command line, or is filled by asking; it is wiped before the return. Progress goes to
// `out`, failures (code and text) to `err`. `outputFd`, when not -1, is the descriptor
// behind `out`: once nobody reads it any more, a dial stops as it does on an interrupt.
Outcome runRequest(const Request& request, std::string& password, std::ostream& out,
                   std::ostream& err, int outputFd = -1);

}  // namespace dialcli
