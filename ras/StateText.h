// SPDX-License-Identifier: GPL-3.0-or-later
// The words in which a call's state (RASCONNSTATE) is shown while it is set up: the dial
// progress window's status line and the command-line dialer's lines share them.
#pragma once

#include <cstdint>

namespace ras {

// The text for `state`; "Unknown State" for a state without one.
const char* connectStateText(std::uint32_t state);

}  // namespace ras
