// SPDX-License-Identifier: GPL-3.0-or-later
// What telvane-dial does, on the object model bound to the stand-in: dial an entry and print
// each state of the call until it is connected, hang a connection up, or list those up. The
// numbers it dials and how it rolls over busy ones are the dialling core's (dialplan/), as in
// the main window.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "app/dial/CommandLine.h"

namespace dialcli {

// Set from a signal handler: the call being set up is hung up and the command ends.
void requestStop();

struct Outcome {
    // 0 on success, else the RAS or system code (ERROR_USER_DISCONNECTION when stopped).
    std::uint32_t code = 0;
};

// Runs one request (its problem already ruled out). `password` holds a password given on
// the command line, or is filled by asking; it is wiped before the return. Progress goes to
// `out`, failures (code and text) to `err`.
Outcome runRequest(const Request& request, std::string& password, std::ostream& out,
                   std::ostream& err);

}  // namespace dialcli
