// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of the RAS codes a dialer can meet, shared by the client functions
// (RasGetErrorStringA) and the connection manager, which writes them into the call history.
#pragma once

#include <cstdint>
#include <string_view>

namespace rasman {

// The text of `code`, or "" for a code without one.
std::string_view rasErrorText(std::uint32_t code);

}  // namespace rasman
