// SPDX-License-Identifier: GPL-3.0-or-later
// How telvane-dial's output reads: the terse lines for scripts (fields separated by ':', as
// nmcli -t writes them), the time online as a clock shows it, and whether anyone still reads
// what it writes.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

namespace dialcli {

// One field of a terse line: a backslash as "\\", a colon as "\:", a line end as "\n", so
// that a field never splits a line or its neighbours.
std::string terseField(std::string_view text);
// The fields, each escaped, joined by ':'.
std::string terseLine(std::initializer_list<std::string_view> fields);

// Seconds as hours, minutes and seconds: "0:04:05", "27:00:00".
std::string clockDuration(std::uint64_t seconds);

// True when nobody can read what is written to `fd` any more: a pipe whose reading end is
// closed (the reader ended, as head -1 does), a socket shut by its peer, a terminal hung up.
// A file, /dev/null or a terminal in use is always read.
bool readerGone(int fd);

}  // namespace dialcli
