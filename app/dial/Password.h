// SPDX-License-Identifier: GPL-3.0-or-later
// Asking for a password: with echo off on the terminal (termios), or, when standard input is
// no terminal, one line read from it, so that a script can pipe the password in.
#pragma once

#include <optional>
#include <string>

namespace dialcli {

// The longest password RAS takes (PWLEN).
inline constexpr std::size_t kMaxPassword = 256;

// NoInput: standard input was at its end before a character or a line end (Ctrl+D on a
// terminal, /dev/null, an empty pipe): no password was given, not an empty one.
enum class PasswordRead { Read, TooLong, Interrupted, Failed, NoInput };

// Shows `prompt` on standard error (on a terminal only) and reads one line into `password`,
// without its line end. The terminal's echo is restored however the read ends; a signal
// (Ctrl+C) ends it with Interrupted. The buffers the line passed through are wiped.
PasswordRead askPassword(const std::string& prompt, std::string& password);

// True when the password a dial with the entry's kept account would use (`user` none, or the
// kept user) is in the desktop's keyring and the keyring did not answer: the entry's account
// is read again through the RAS seam to find out.
bool keptPasswordUnanswered(const std::string& entryName, const std::optional<std::string>& user);
// True when standard input is a terminal to ask on.
bool terminalToAsk();
// Shows `prompt` on standard error and reads one line of the terminal: true for y or yes
// (in any case, or the word `yes` gives), false for anything else or an end of input.
bool askYesNo(const std::string& prompt, const std::string& yes = "yes");

}  // namespace dialcli
