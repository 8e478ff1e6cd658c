// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/Transcript.h"

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace modem {

namespace {

// Writes a modem call down as lines of text and reads such text back. On the writing side begin()
// resets the object and builds the header, the event methods add timed lines to body_ by way of
// event(), and text() joins header, body and outcome. Nothing is stored before begin(), and the
// event methods share one clock floor, one size limit and one count of bytes left out. On the
// reading side parseTranscript() undoes the escaping and yields events, and matchesSent() compares
// one of them with real bytes, letting recorded secrets stand for any value.
constexpr std::string_view kHidden = "<hidden>";

// "12.345": seconds and milliseconds since the dial.
std::string formatTime(std::int64_t ms) {
    // A negative remainder would print as "-1.-500" for -1500 ms, which parseMs() refuses, so
    // times before the dial become 0.000.
    if (ms < 0) ms = 0;
    char text[32];
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(ms / 1000),
                  static_cast<long long>(ms % 1000));
    return text;
}

std::string utcTime(std::int64_t wallMs) {
    const auto t = static_cast<time_t>(wallMs / 1000);
    tm utc{};
    if (!::gmtime_r(&t, &utc)) return {};
    char text[40];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ",
                  (utc.tm_year + 1900) % 10000, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour,
                  utc.tm_min, utc.tm_sec);
    return text;
}

// Lets no raw control byte out, so that a payload with line feeds in it still fills a single line
// of the transcript.
void appendEscaped(std::string& out, std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (c < 0x20 || c >= 0x7F) {
                    out += "\\x";
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                } else {
                    out += ch;
                }
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The bytes of an escaped payload; secrets (kSecretMark) noted by where they stood.
bool unescape(std::string_view text, std::string& out, std::vector<std::size_t>* secrets) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x20 || c == 0x7F) return false;
        if (c != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size()) return false;
        switch (text[i]) {
            case '\\':
                out += '\\';
                break;
            case 'r':
                out += '\r';
                break;
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case '*':
                if (!secrets) return false;
                // The mark adds no byte to out, so its place is the length so far: "AT+CPIN=\*\r"
                // gives 8. Two marks in a row share one place and are noted once.
                if (secrets->empty() || secrets->back() != out.size())
                    secrets->push_back(out.size());
                break;
            case 'x': {
                if (i + 2 >= text.size()) return false;
                const int hi = hexDigit(text[i + 1]), lo = hexDigit(text[i + 2]);
                if (hi < 0 || lo < 0) return false;
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                break;
            }
            default:
                return false;
        }
    }
    return true;
}

// Replaces the value that follows `key` (quoted, or up to a blank, ',' or ']') in `line`.
void hideValues(std::string& line, std::string_view key) {
    std::size_t at = 0;
    while ((at = line.find(key, at)) != std::string::npos) {
        std::size_t from = at + key.size();
        while (from < line.size() && line[from] == ' ') ++from;
        std::size_t to = from;
        const auto stops = [](char c) {
            return c == ' ' || c == ']' || c == ',' || c == '\t' || c == '\r' || c == '\n';
        };
        // A value that is already the mark, followed by the end of the line or a stop, is stepped
        // over, so a second pass changes nothing. "<hidden>x" is not taken for the mark and is
        // replaced.
        const std::size_t past = from + kHidden.size();
        if (line.compare(from, kHidden.size(), kHidden) == 0 &&
            (past == line.size() || stops(line[past]))) {
            at = past;  // hidden already
            continue;
        }
        if (to < line.size() && line[to] == '"') {
            // Up to the closing quote on the line, and what clings to it.
            ++to;
            // A backslash takes the next character with it, so the \" inside "a\"b" does not end
            // the value. That step of two can pass the end of the line, which the min() below puts
            // right.
            while (to < line.size() && line[to] != '"' && line[to] != '\n')
                to += line[to] == '\\' ? 2 : 1;
            to = std::min(to + 1, line.size());
        }
        while (to < line.size() && !stops(line[to])) ++to;
        // With nothing after the key, to equals from and the mark is simply inserted. user="x y"
        // id=3 becomes user=<hidden> id=3.
        line.replace(from, to - from, kHidden);
        at = from + kHidden.size();
    }
}

// The <hex> values of CHAP's challenges and responses.
void hideAngled(std::string& line) {
    std::size_t at = 0;
    while ((at = line.find('<', at)) != std::string::npos) {
        const std::size_t end = line.find('>', at);
        if (end == std::string::npos) {
            line.replace(at, line.size() - at, kHidden);
            return;
        }
        if (line.compare(at, end - at + 1, kHidden) != 0) line.replace(at, end - at + 1, kHidden);
        at += kHidden.size();
    }
}

// Besides reading the time, this tells event lines from header lines. "12.345" has its dot at 2
// and 6 = 2 + 4 characters, giving 12 * 1000 + 345 = 12345. Twelve digits of seconds at most keep
// the result far inside 64 bits.
bool parseMs(std::string_view word, std::int64_t& ms) {
    const auto dot = word.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot > 12 || word.size() != dot + 4)
        return false;
    std::int64_t seconds = 0, milli = 0;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (i == dot) continue;
        if (word[i] < '0' || word[i] > '9') return false;
        (i < dot ? seconds : milli) = (i < dot ? seconds : milli) * 10 + (word[i] - '0');
    }
    ms = seconds * 1000 + milli;
    return true;
}

// Takes digits alone, no sign or blank. The limit of ten digits rules out overflow and still lets
// through 4294967295, the largest max asked for here. out may have been changed when the answer is
// false.
bool parseNumber(std::string_view word, std::int64_t& out, std::int64_t max) {
    if (word.empty() || word.size() > 10) return false;
    out = 0;
    for (char c : word) {
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    return out <= max;
}

}  // namespace

std::string escapeBytes(std::string_view bytes) {
    std::string out;
    appendEscaped(out, bytes);
    return out;
}

std::string redactPppLine(std::string_view text) {
    std::string line(text);
    if (line.find("PAP") != std::string::npos || line.find("user=") != std::string::npos ||
        line.find("password") != std::string::npos) {
        hideValues(line, "user=");
        hideValues(line, "password=");
    }
    if (line.find("CHAP") != std::string::npos || line.find("EAP") != std::string::npos ||
        line.find("name =") != std::string::npos) {
        hideValues(line, "name =");
        hideValues(line, "name=");
        // Angle brackets go on CHAP lines alone; elsewhere they hold options such as <mru 1500>,
        // which stay readable.
        if (line.find("CHAP") != std::string::npos) hideAngled(line);
    }
    return line;
}

// Assigning a fresh object drops the events, counters and outcome of an earlier call, so that one
// object can record call after call.
void Transcript::begin(std::string_view device, std::uint32_t speed, bool hardwareFlow,
                       std::int64_t nowMs, std::int64_t wallMs) {
    *this = Transcript();
    begun_ = true;
    startMs_ = nowMs;
    lastAtMs_ = nowMs;
    header_ = std::string(kTranscriptMagic) + " " + std::to_string(kTranscriptVersion) + "\n";
    header_ += "device ";
    appendEscaped(header_, device);
    header_ += "\nspeed " + std::to_string(speed) + "\nflow " +
               (hardwareFlow ? "hardware" : "none") + "\ndialled " + utcTime(wallMs) + "\n";
}

// Answers whether an event may still be added. The first call at the limit writes one "truncated"
// line and sets the flag, so the line is not repeated and later events are dropped. The size is
// looked at before an event is added, so the one that crosses the limit is kept whole.
bool Transcript::room(std::int64_t nowMs) {
    if (!begun_ || truncated_) return false;
    if (body_.size() < kTranscriptMaxBytes) return true;
    truncated_ = true;
    body_ += formatTime(nowMs - startMs_) + " truncated\n";
    lastKind_ = Kind::Other;
    return false;
}

void Transcript::flushSkipped() {
    if (skipped_ == 0) return;
    // skippedAtMs_ is the raw time of the read and may lie before the last event, while
    // parseTranscript() refuses times that go back.
    lastAtMs_ = std::max(skippedAtMs_, lastAtMs_);
    body_ += formatTime(lastAtMs_ - startMs_) + " skipped " + std::to_string(skipped_) + "\n";
    skipped_ = 0;
}

void Transcript::event(std::int64_t nowMs, Kind kind, std::string_view what,
                       std::string_view payload) {
    // The parts of a call read the clock at different moments of a turn (the loop's time, the
    // time of a read): an event is never written as earlier than the one before it.
    nowMs = std::max(nowMs, lastAtMs_);
    // Anything but received bytes ends the modem's reply: its count of left-out bytes has to be
    // written ahead of the new event, and the next reply gets the full allowance again.
    if (kind != Kind::Received) {
        flushSkipped();
        replyBytes_ = 0;
    }
    if (!room(nowMs)) return;
    body_ += formatTime(nowMs - startMs_);
    body_ += ' ';
    body_ += what;
    if (!payload.empty()) {
        body_ += ' ';
        body_ += payload;
    }
    body_ += '\n';
    lastKind_ = kind;
    lastAtMs_ = nowMs;
}

// Expects the spans in ascending order and without overlap, and copies the stretches between them.
// For "AT+CPIN=1234\r" with a span from 8 of length 4 the result is "AT+CPIN=\*\r", so neither the
// value nor its length is kept.
std::string Transcript::payloadOf(std::string_view bytes, const std::vector<SecretSpan>& secrets) {
    std::string payload;
    std::size_t at = 0;
    for (const SecretSpan& s : secrets) {
        if (s.from < at || s.from > bytes.size()) continue;
        appendEscaped(payload, bytes.substr(at, s.from - at));
        // Added past appendEscaped(), which would double the backslash and turn the mark into
        // plain text.
        payload += kSecretMark;
        // Kept within the bytes, since substr() throws for a start past the end.
        at = std::min(bytes.size(), s.from + s.length);
    }
    appendEscaped(payload, bytes.substr(at));
    return payload;
}

void Transcript::sent(std::int64_t nowMs, std::string_view bytes,
                      const std::vector<SecretSpan>& secrets) {
    if (bytes.empty() || !room(nowMs)) return;
    event(nowMs, Kind::Sent, ">", payloadOf(bytes, secrets));
}

void Transcript::received(std::int64_t nowMs, std::string_view bytes,
                          const std::vector<SecretSpan>& secrets) {
    if (bytes.empty() || !room(nowMs)) return;
    // The limit is tested before the new bytes are added, so the read that crosses it is kept
    // whole: after 8000 bytes a read of 500 is stored, and the next one is counted instead.
    if (replyBytes_ >= kTranscriptMaxReply) {
        if (skipped_ == 0) skippedAtMs_ = nowMs;
        skipped_ += bytes.size();
        return;
    }
    replyBytes_ += bytes.size();
    // A reply read a few bytes at a time stays one event while it comes at once; a new event
    // starts after a line end or a pause.
    if (lastKind_ == Kind::Received && nowMs - lastAtMs_ <= 2 && !lastEndsLine_) {
        body_.pop_back();  // the line feed of the event
        body_ += payloadOf(bytes, secrets);
        body_ += '\n';
        // The line keeps the time of its first bytes, while the pause is measured from the latest:
        // reads at 100, 102 and 104 ms make one event at 100.
        lastAtMs_ = std::max(nowMs, lastAtMs_);
    } else {
        event(nowMs, Kind::Received, "<", payloadOf(bytes, secrets));
    }
    lastEndsLine_ = bytes.back() == '\n';
}

void Transcript::dtr(std::int64_t nowMs, bool high) {
    event(nowMs, Kind::Other, high ? "dtr up" : "dtr down", {});
}

void Transcript::guard(std::int64_t nowMs, std::int64_t ms) {
    event(nowMs, Kind::Other, "guard", std::to_string(ms));
}

void Transcript::pppStarted(std::int64_t nowMs) { event(nowMs, Kind::Other, "ppp started", {}); }

void Transcript::pppLine(std::int64_t nowMs, std::string_view line) {
    // Redacting must come first: escaping doubles backslashes, and then the \" in "a\" b" would
    // look like a closing quote and leave the b in the transcript.
    event(nowMs, Kind::Other, "pppd", escapeBytes(redactPppLine(line)));
}

void Transcript::hungUp(std::int64_t nowMs) { event(nowMs, Kind::Other, "hung-up", {}); }

void Transcript::closed(std::int64_t nowMs) { event(nowMs, Kind::Other, "closed", {}); }

void Transcript::hangUpAsked(std::int64_t nowMs) { event(nowMs, Kind::Other, "hang-up", {}); }

void Transcript::setOutcome(std::uint32_t code, std::string_view detail,
                            std::optional<int> pppdExit) {
    outcome_ = code;
    outcomeDetail_ = std::string(detail);
    pppdExit_ = pppdExit;
}

std::string Transcript::text(bool final) const {
    std::string out = header_;
    out += body_;
    // A count still waiting is shown but not cleared, as text() is const and may be called while
    // the call goes on.
    if (skipped_ > 0)
        out += formatTime(skippedAtMs_ - startMs_) + " skipped " + std::to_string(skipped_) + "\n";
    // The text, detail and exit code depend on the code: without setOutcome() none of them is
    // written, even if setOutcomeText() was called.
    if (outcome_) {
        out += "outcome " + std::to_string(*outcome_) + "\n";
        if (!outcomeText_.empty()) {
            out += "text ";
            appendEscaped(out, outcomeText_);
            out += '\n';
        }
        if (!outcomeDetail_.empty()) {
            out += "detail ";
            appendEscaped(out, outcomeDetail_);
            out += '\n';
        }
        if (pppdExit_) out += "pppd-exit " + std::to_string(*pppdExit_) + "\n";
    }
    if (final) out += "end\n";
    return out;
}

std::optional<TranscriptFile> parseTranscript(std::string_view text, std::string& why) {
    if (text.size() > kTranscriptMaxRead) {
        why = "longer than " + std::to_string(kTranscriptMaxRead) + " bytes";
        return std::nullopt;
    }
    TranscriptFile f;
    bool versionSeen = false;
    std::size_t lineNo = 0;
    std::size_t from = 0;
    std::int64_t lastMs = 0;
    while (from < text.size()) {
        std::size_t end = text.find('\n', from);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(from, end - from);
        from = end + 1;
        ++lineNo;
        // Takes off the carriage return of a file saved with CRLF line ends. One that belongs to a
        // payload is stored as \r and is not touched.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto fail = [&](const std::string& what) {
            why = "line " + std::to_string(lineNo) + ": " + what;
            return std::nullopt;
        };
        if (line.empty() || line.front() == '#') continue;
        const auto space = line.find(' ');
        const std::string_view word = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        if (!versionSeen) {
            std::int64_t v = 0;
            if (word != kTranscriptMagic || !parseNumber(rest, v, 1000000))
                return fail("not a line transcript (it starts with \"telvane-transcript 1\")");
            if (v != kTranscriptVersion)
                return fail("version " + std::to_string(v) + ", this reader knows version " +
                            std::to_string(kTranscriptVersion));
            f.version = static_cast<int>(v);
            versionSeen = true;
            continue;
        }
        if (f.complete) return fail("text after the end line");
        std::int64_t at = 0;
        // The form of the first word decides: a time makes the line an event, anything else is
        // looked up as a header word below.
        if (parseMs(word, at)) {
            if (at < lastMs) return fail("an event earlier than the one before");
            lastMs = at;
            if (f.events.size() >= kTranscriptMaxEvents) return fail("too many events");
            TranscriptEvent e;
            e.atMs = at;
            const auto sp = rest.find(' ');
            const std::string_view kind = rest.substr(0, sp);
            const std::string_view arg =
                sp == std::string_view::npos ? std::string_view() : rest.substr(sp + 1);
            if (kind == ">" || kind == "<") {
                e.kind = kind == ">" ? TranscriptEvent::Kind::Sent : TranscriptEvent::Kind::Received;
                // Sent and received payloads are the ones that may hold the secret mark; the other
                // fields pass nullptr and refuse it.
                if (!unescape(arg, e.data, &e.secretAt))
                    return fail("a payload with a bad escape");
            } else if (kind == "dtr") {
                e.kind = TranscriptEvent::Kind::Dtr;
                if (arg != "up" && arg != "down") return fail("dtr is up or down");
                e.value = arg == "up";
            } else if (kind == "guard") {
                e.kind = TranscriptEvent::Kind::Guard;
                if (!parseNumber(arg, e.value, 600000)) return fail("a guard time in ms");
            } else if (rest == "ppp started") {
                e.kind = TranscriptEvent::Kind::PppStarted;
            } else if (kind == "pppd") {
                e.kind = TranscriptEvent::Kind::PppLine;
                if (!unescape(arg, e.data, nullptr)) return fail("a pppd line with a bad escape");
            } else if (kind == "hung-up") {
                e.kind = TranscriptEvent::Kind::HungUp;
            } else if (kind == "closed") {
                e.kind = TranscriptEvent::Kind::Closed;
            } else if (kind == "hang-up") {
                e.kind = TranscriptEvent::Kind::HangUpAsked;
            } else if (kind == "truncated") {
                e.kind = TranscriptEvent::Kind::Truncated;
            } else if (kind == "skipped") {
                e.kind = TranscriptEvent::Kind::Skipped;
                if (!parseNumber(arg, e.value, 0xFFFFFFFFll)) return fail("skipped bytes, a count");
            } else {
                // The time of an unknown event has still moved lastMs, so it takes part in the
                // order check.
                continue;  // an event of a later writer
            }
            f.events.push_back(std::move(e));
            continue;
        }
        std::string value;
        if (word == "end") {
            f.complete = true;
        } else if (word == "device") {
            if (!unescape(rest, f.device, nullptr)) return fail("a device with a bad escape");
        } else if (word == "speed") {
            std::int64_t s = 0;
            if (!parseNumber(rest, s, 4000000)) return fail("a speed in bit/s");
            f.speed = static_cast<std::uint32_t>(s);
        } else if (word == "flow") {
            if (rest != "hardware" && rest != "none") return fail("flow is hardware or none");
            f.hardwareFlow = rest == "hardware";
        } else if (word == "dialled") {
            if (!unescape(rest, f.dialled, nullptr)) return fail("a time with a bad escape");
        } else if (word == "outcome") {
            std::int64_t c = 0;
            if (!parseNumber(rest, c, 0xFFFFFFFFll)) return fail("an outcome that is a RAS code");
            f.code = static_cast<std::uint32_t>(c);
        } else if (word == "text") {
            if (!unescape(rest, f.text, nullptr)) return fail("a text with a bad escape");
        } else if (word == "detail") {
            if (!unescape(rest, f.detail, nullptr)) return fail("a detail with a bad escape");
        } else if (word == "pppd-exit") {
            std::int64_t c = 0;
            if (!parseNumber(rest, c, 255)) return fail("pppd's exit code, 0 to 255");
            f.pppdExit = static_cast<int>(c);
        }
        // Any other header word is a later writer's.
    }
    if (!versionSeen) {
        why = "empty";
        return std::nullopt;
    }
    return f;
}

bool matchesSent(const TranscriptEvent& expected, std::string_view actual) {
    const std::string_view bytes = expected.data;
    if (expected.secretAt.empty()) return actual == bytes;
    // The literal pieces around the secrets: the first starts the bytes, the last ends them,
    // those between come in order; each secret takes whatever lies between two pieces.
    std::vector<std::string_view> pieces;
    // One secret cuts the data into two pieces, two into three, and a piece may be empty.
    // "AT+CPIN=\r" with a secret at 8 gives "AT+CPIN=" and "\r", so "AT+CPIN=9876\r" matches. The
    // places must rise and lie within the data, as unescape() records them.
    std::size_t from = 0;
    for (const std::size_t at : expected.secretAt) {
        pieces.push_back(bytes.substr(from, at - from));
        from = at;
    }
    pieces.push_back(bytes.substr(from));
    const std::string_view head = pieces.front(), tail = pieces.back();
    // The size test comes first: it keeps the subtraction below from wrapping, and keeps head and
    // tail from sharing bytes, as "aba" would against "ab" and "ba".
    if (actual.size() < head.size() + tail.size() || actual.substr(0, head.size()) != head ||
        actual.substr(actual.size() - tail.size()) != tail)
        return false;
    std::size_t pos = head.size();
    const std::size_t limit = actual.size() - tail.size();
    for (std::size_t i = 1; i + 1 < pieces.size(); ++i) {
        // Taking the earliest place for each piece leaves the most room for those that follow, so
        // no other place need be tried. The search stops at limit to leave the tail alone.
        const std::size_t found = actual.substr(0, limit).find(pieces[i], pos);
        if (found == std::string_view::npos) return false;
        pos = found + pieces[i].size();
    }
    return true;
}

}  // namespace modem
