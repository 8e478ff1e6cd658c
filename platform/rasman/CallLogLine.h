// SPDX-License-Identifier: GPL-3.0-or-later
// One line of the call history (calls.log in the system root): the connection manager writes
// one per attempt, the RAS client functions read them back. Tab-separated fields, each with
// its tabs, line breaks, backslashes and other control bytes escaped, so that a line is one
// line whatever an entry is called:
//   started  entry  number  device  code  text  duration  detail  [transcript]
// `started` is the local time with its offset ("2024-05-01 10:32:05 +0200"), `duration` the
// time the call stood connected as H:MM:SS, `detail` the sentence a real line gave for a
// failure (often empty), `transcript` the id of the call's line transcript (digits and
// dashes), a field only a line with one has. No password or user name is ever part of a line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rasman {

struct CallLogLine {
    std::int64_t startedAt = 0;  // Unix time in seconds
    std::string entryName;
    std::string phoneNumber;  // as dialled, prefix and all
    std::string device;
    std::uint32_t code = 0;  // 0: connected and hung up; else the RAS code the attempt ended on
    std::string text;        // the code's text
    std::uint32_t durationSeconds = 0;  // connected time; 0 for a call that never connected
    std::string detail;
    std::string transcript;  // the line transcript's id; "" for none

    bool operator==(const CallLogLine&) const = default;
};

// The text written for the code of a call that connected and was hung up.
inline constexpr std::string_view kConnectedText = "Connected";

// The line with its line feed, the time in the local time zone.
std::string formatCallLogLine(const CallLogLine& line);
// One line without its line feed (a CR before it is allowed); nullopt for a damaged line: the
// wrong number of fields, a time, code, duration or transcript id that is not one, a bad
// escape or a raw control byte.
std::optional<CallLogLine> parseCallLogLine(std::string_view line);

}  // namespace rasman
