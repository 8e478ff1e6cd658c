// SPDX-License-Identifier: GPL-3.0-or-later
// Asking for a password: with echo off on the terminal (termios), or, when standard input is
// no terminal, one line read from it, so that a script can pipe the password in.
#pragma once

#include <string>

namespace dialcli {

// The longest password RAS takes (PWLEN).
inline constexpr std::size_t kMaxPassword = 256;

enum class PasswordRead { Read, TooLong, Interrupted, Failed };

// Shows `prompt` on standard error (on a terminal only) and reads one line into `password`,
// without its line end. The terminal's echo is restored however the read ends; a signal
// (Ctrl+C) ends it with Interrupted. The buffers the line passed through are wiped.
PasswordRead askPassword(const std::string& prompt, std::string& password);

// Overwrites a string's characters before it is cleared.
void wipe(std::string& secret);

}  // namespace dialcli
