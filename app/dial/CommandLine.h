// SPDX-License-Identifier: GPL-3.0-or-later
// The argument shapes of telvane-dial, read as the Windows command-line dialer reads them:
//   NAME [USER [PASSWORD|*]] [/PHONE:NUMBER]   dial and wait for Connected
//   NAME /DISCONNECT                           hang up
//   (nothing)                                  list the connections that are up
//   --status [NAME]                            the figures of the connections up
// Switches begin with '/' and are known by name in any letter case (/PHONE:, /DISCONNECT or
// /D); options begin with '-' and are Qt's (--help, --version), with one or two dashes alike:
// --status, --terse (-t) and --timeout SECONDS (or --timeout=SECONDS) are read here too. After
// "--" every argument is a plain one, so a password may begin with '-' or '/'.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace dialcli {

// The longest --timeout: a day.
inline constexpr int kMaxTimeoutSeconds = 86400;

struct Request {
    enum class Shape { List, Dial, Disconnect, Status };
    enum class Password { None, Given, Ask };

    Shape shape = Shape::List;
    // The connection; for Status, empty for every connection up.
    std::string name;
    std::optional<std::string> user;
    Password password = Password::None;
    // The index in the argument vector of a password given there (argv[0] is index 0).
    int passwordIndex = -1;
    std::optional<std::string> phone;
    // --terse: lines of fields for scripts, without decoration.
    bool terse = false;
    // --timeout: the seconds a dial (all its attempts) may take until Connected.
    std::optional<int> timeoutSeconds;
    // --transcript FILE (or --transcript=FILE): where the call's line transcript goes.
    std::optional<std::string> transcript;
    // What is wrong with the arguments, in English (marked for translation in the context
    // "telvane-dial"), with %1 standing for `problemArgument`; empty when they fit a shape.
    std::string problem;
    std::string problemArgument;
    // True when an argument beginning with '-' is present (Qt's parser reads those).
    bool hasOptions = false;
};

// Reads the arguments after argv[0].
Request readArguments(const std::vector<std::string>& args);

// The exit status for a RAS or system code: 0 for 0; a RAS code 601 to 854 exits with the
// code less 600 (676, the line is busy, exits 76); every other code exits 255. The code
// itself is always named on standard error.
int exitStatusFor(std::uint32_t code);

}  // namespace dialcli
