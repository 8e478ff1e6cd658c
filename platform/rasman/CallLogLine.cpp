// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/CallLogLine.h"

#include <time.h>

#include <array>
#include <cstdio>
#include <vector>

namespace rasman {

namespace {

// Turns one call into a line of tab-separated text and back. formatCallLogLine escapes the
// free-text fields and adds the transcript id only if it passes transcriptId; parseCallLogLine
// splits at the tabs, gives the fields to strict parsers and returns a call only if they all
// succeed. Splitting before unescaping works because appendEscaped leaves no raw tab in a field.
// The two directions must change together, since AttemptRecords::logLeft parses what
// AttemptRecords::write formatted.
constexpr std::size_t kFields = 8;
// With the transcript id.
constexpr std::size_t kMostFields = 9;
constexpr std::size_t kMaxTranscriptId = 48;

// Both directions use this test. Digits and dashes need no escaping, so the id is written as it
// is.
bool transcriptId(std::string_view s) {
    if (s.empty() || s.size() > kMaxTranscriptId) return false;
    for (const char c : s) {
        if ((c < '0' || c > '9') && c != '-') return false;
    }
    return true;
}

// Bytes from 0x80 up pass unchanged, so UTF-8 names stay readable; a control byte without a short
// form becomes two hex digits, 0x1B giving \x1b.
void appendEscaped(std::string& out, std::string_view field) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : field) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
}

// Takes lower case only, the form kHex writes; an upper-case digit gives -1 and makes the escape a
// bad one.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c < 0x20 || c == 0x7F) return std::nullopt;  // written escaped, always
        if (c != '\\') {
            out += field[i];
            continue;
        }
        // Steps on to the character after the backslash; a field that ends in a lone backslash has
        // none and is damaged.
        if (++i == field.size()) return std::nullopt;
        switch (field[i]) {
            case '\\':
                out += '\\';
                break;
            case 't':
                out += '\t';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 'x': {
                // Both digits must lie within the field: in \x1b the x is at 1, and 1 + 2 is below
                // the size 4, while \x1 has size 3 and is refused.
                if (i + 2 >= field.size()) return std::nullopt;
                const int hi = hexDigit(field[i + 1]), lo = hexDigit(field[i + 2]);
                if (hi < 0 || lo < 0) return std::nullopt;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return std::nullopt;
        }
    }
    return out;
}

// Days from 1970-01-01 to the given date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // January and February count with the year before, so a leap day falls at the end of the
    // shifted year and needs no case of its own.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // The fraction counts the days before the month from 1 March: for May, (153 * 2 + 2) / 5 is
    // 61, the 31 of March and the 30 of April.
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // An era is 400 years or 146097 days, and the last number moves day 0 to 1970-01-01. That date
    // has era 4, yoe 369, doy 306 and doe 135080: 584388 + 135080 - 719468 is 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Digits at [at, at + n) as a number; false when any is not a digit.
bool digits(std::string_view s, std::size_t at, std::size_t n, int& out) {
    // Callers ask for at most six digits, so the number fits an int.
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

std::optional<std::int64_t> parseTime(std::string_view s) {
    // "YYYY-MM-DD HH:MM:SS +HHMM"
    if (s.size() != 25 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
        s[16] != ':' || s[19] != ' ' || (s[20] != '+' && s[20] != '-'))
        return std::nullopt;
    int y, mo, d, h, mi, se, oh, om;
    if (!digits(s, 0, 4, y) || !digits(s, 5, 2, mo) || !digits(s, 8, 2, d) ||
        !digits(s, 11, 2, h) || !digits(s, 14, 2, mi) || !digits(s, 17, 2, se) ||
        !digits(s, 21, 2, oh) || !digits(s, 23, 2, om))
        return std::nullopt;
    static constexpr std::array<int, 12> kMonthDays = {31, 28, 31, 30, 31, 30,
                                                       31, 31, 30, 31, 30, 31};
    if (mo < 1 || mo > 12 || d < 1) return std::nullopt;
    const int monthDays = kMonthDays[static_cast<std::size_t>(mo - 1)] + (mo == 2 && leapYear(y));
    if (d > monthDays || h > 23 || mi > 59 || se > 59 || oh > 14 || om > 59) return std::nullopt;
    // The offset is how far local time is ahead of UTC, so it is subtracted: 10:32:05 +0200 has
    // offset 7200 and means 08:32:05 UTC.
    const std::int64_t offset = (s[20] == '-' ? -1 : 1) * (oh * 3600 + om * 60);
    const std::int64_t local =
        daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
        mi * 60 + se;
    return local - offset;
}

std::optional<std::uint32_t> parseCode(std::string_view s) {
    // Ten digits are enough for 4294967295 and cannot overflow the 64-bit sum, so the range test
    // below sees the true value.
    if (s.empty() || s.size() > 10) return std::nullopt;
    std::uint64_t v = 0;
    for (const char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    if (v > 0xFFFFFFFFu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

std::optional<std::uint32_t> parseDuration(std::string_view s) {
    // H:MM:SS with 1 to 6 digits of hours.
    const auto colon = s.find(':');
    // The first colon fixes the length: 1:02:05 has it at 1, so the size must be 7 and the second
    // colon at 4. The size is tested before that second colon is read.
    if (colon == std::string_view::npos || colon == 0 || colon > 6 || s.size() != colon + 6 ||
        s[colon + 3] != ':')
        return std::nullopt;
    int h, m, sec;
    if (!digits(s, 0, colon, h) || !digits(s, colon + 1, 2, m) || !digits(s, colon + 4, 2, sec) ||
        m > 59 || sec > 59)
        return std::nullopt;
    // Multiplied as unsigned because 999999 hours are 3,599,996,400 seconds, too many for a 32-bit
    // int but not for the result.
    return static_cast<std::uint32_t>(h) * 3600u + static_cast<std::uint32_t>(m * 60 + sec);
}

std::string formatTime(std::int64_t when) {
    const auto t = static_cast<time_t>(when);
    tm local{};
    if (!::localtime_r(&t, &local)) ::gmtime_r(&t, &local);
    char text[96];
    // Minutes east of UTC, with the sign printed apart from the digits: -12600 seconds give -210,
    // then 210, written -0330.
    const int offset = static_cast<int>(local.tm_gmtoff / 60);
    const int absolute = (offset < 0 ? -offset : offset) % (100 * 60);
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d %c%02d%02d",
                  (local.tm_year + 1900) % 10000, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                  local.tm_min, local.tm_sec, offset < 0 ? '-' : '+', absolute / 60, absolute % 60);
    return text;
}

std::string formatDuration(std::uint32_t seconds) {
    char text[24];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", seconds / 3600, seconds / 60 % 60,
                  seconds % 60);
    return text;
}

}  // namespace

std::string formatCallLogLine(const CallLogLine& line) {
    std::string out = formatTime(line.startedAt);
    for (const std::string_view field :
         {std::string_view(line.entryName), std::string_view(line.phoneNumber),
          std::string_view(line.device)}) {
        out += '\t';
        appendEscaped(out, field);
    }
    out += '\t';
    out += std::to_string(line.code);
    out += '\t';
    appendEscaped(out, line.text);
    out += '\t';
    out += formatDuration(line.durationSeconds);
    out += '\t';
    appendEscaped(out, line.detail);
    // An id that does not qualify is left out together with its tab; written, it would make
    // parseCallLogLine refuse the whole line.
    if (transcriptId(line.transcript)) {
        out += '\t';
        out += line.transcript;
    }
    out += '\n';
    return out;
}

std::optional<CallLogLine> parseCallLogLine(std::string_view text) {
    // A raw CR can only belong to the line ending, as one inside a field is escaped; left on, it
    // would spoil the last field.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    std::vector<std::string_view> fields;
    std::size_t from = 0;
    for (;;) {
        const auto tab = text.find('\t', from);
        fields.push_back(text.substr(from, tab == std::string_view::npos ? tab : tab - from));
        // Stops at the tenth field, already one too many, so a line full of tabs does not grow the
        // list further.
        if (tab == std::string_view::npos || fields.size() > kMostFields) break;
        from = tab + 1;
    }
    if (fields.size() != kFields && fields.size() != kMostFields) return std::nullopt;
    if (fields.size() == kMostFields && !transcriptId(fields[8])) return std::nullopt;
    CallLogLine line;
    const auto started = parseTime(fields[0]);
    const auto code = parseCode(fields[4]);
    const auto duration = parseDuration(fields[6]);
    auto entry = unescape(fields[1]);
    auto number = unescape(fields[2]);
    auto device = unescape(fields[3]);
    auto codeText = unescape(fields[5]);
    auto detail = unescape(fields[7]);
    if (!started || !code || !duration || !entry || !number || !device || !codeText || !detail)
        return std::nullopt;
    line.startedAt = *started;
    line.entryName = std::move(*entry);
    line.phoneNumber = std::move(*number);
    line.device = std::move(*device);
    line.code = *code;
    line.text = std::move(*codeText);
    line.durationSeconds = *duration;
    line.detail = std::move(*detail);
    if (fields.size() == kMostFields) line.transcript = std::string(fields[8]);
    return line;
}

}  // namespace rasman
