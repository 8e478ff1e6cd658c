// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/AtDialogue.h"

#include <cctype>
#include <utility>

#include "platform/win32/ErrorCodes.h"

namespace modem {

namespace {

constexpr std::size_t kMaxLine = 256;
// Longer dial commands overrun the command buffer of many modems.
constexpr std::size_t kMaxDialString = 40;

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// What a reply looks like in a message: printable, and short.
std::string shown(std::string_view line) {
    std::string out(line.substr(0, 40));
    if (line.size() > 40) out += "...";
    return "\"" + out + "\"";
}

// The characters of a dial string a modem takes: digits, tone keys, pause, wait for dial
// tone, wait for quiet answer, flash, and the tone/pulse switches. Separators are dropped.
std::string dialString(std::string_view number) {
    std::string out;
    for (char c : number) {
        const char u = upper(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'D') || u == '*' || u == '#' || u == ',' ||
            u == 'W' || u == '@' || u == '!' || u == 'P' || u == 'T') {
            out += u;
        }
    }
    return out;
}

bool hasDigit(std::string_view s) {
    for (char c : s) {
        if (c >= '0' && c <= '9') return true;
    }
    return false;
}

std::uint32_t leadingNumber(std::string_view s) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && v < 100000000) {
        v = v * 10 + static_cast<std::uint64_t>(s[i] - '0');
        ++i;
    }
    return static_cast<std::uint32_t>(v);
}

}  // namespace

std::vector<std::string> defaultInitStrings() { return {"ATZ", "AT&F E0 V1 Q0 X4"}; }

std::vector<std::string> initStringsFor(std::string_view initString) {
    const std::string_view s = trim(initString);
    if (s.empty()) return defaultInitStrings();
    return {"ATZ", std::string(s)};
}

Reply classifyReply(std::string_view line, std::string_view lastCommand, std::uint32_t& speed) {
    speed = 0;
    line = trim(line);
    if (!lastCommand.empty() && equalsNoCase(line, trim(lastCommand))) return Reply::Echo;
    bool numeric = !line.empty() && line.size() <= 3;
    for (char c : line) numeric = numeric && c >= '0' && c <= '9';
    if (numeric) {
        switch (leadingNumber(line)) {
            case 0:
                return Reply::Ok;
            case 1:
                return Reply::Connect;
            case 2:
                return Reply::Ring;
            case 3:
                return Reply::NoCarrier;
            case 4:
                return Reply::Error;
            case 5:
                speed = 1200;
                return Reply::Connect;
            case 6:
                return Reply::NoDialTone;
            case 7:
                return Reply::Busy;
            case 8:
                return Reply::NoAnswer;
            case 10:
                speed = 2400;
                return Reply::Connect;
            case 11:
                speed = 4800;
                return Reply::Connect;
            case 12:
                speed = 9600;
                return Reply::Connect;
            default:
                return Reply::Unknown;
        }
    }
    if (equalsNoCase(line, "OK")) return Reply::Ok;
    if (equalsNoCase(line, "CONNECT")) return Reply::Connect;
    if (startsNoCase(line, "CONNECT ")) {
        speed = leadingNumber(trim(line.substr(8)));
        return Reply::Connect;
    }
    if (equalsNoCase(line, "RING")) return Reply::Ring;
    if (equalsNoCase(line, "NO CARRIER")) return Reply::NoCarrier;
    if (equalsNoCase(line, "ERROR")) return Reply::Error;
    if (equalsNoCase(line, "NO DIALTONE") || equalsNoCase(line, "NO DIAL TONE")) {
        return Reply::NoDialTone;
    }
    if (equalsNoCase(line, "BUSY")) return Reply::Busy;
    if (equalsNoCase(line, "NO ANSWER")) return Reply::NoAnswer;
    for (std::string_view info :
         {"CARRIER ", "PROTOCOL:", "COMPRESSION:", "RRING", "RINGING", "DIALING", "+"}) {
        if (startsNoCase(line, info)) return Reply::Info;
    }
    return Reply::Unknown;
}

AtDialogue::AtDialogue(DialPlan plan) : plan_(std::move(plan)) {}

std::string AtDialogue::dialCommand() const {
    return std::string(plan_.pulse ? "ATDP" : "ATDT") + dialString(plan_.number);
}

void AtDialogue::start(std::int64_t nowMs) {
    if (phase_ != Phase::Idle) return;
    const std::string dial = dialString(plan_.number);
    if (!hasDigit(dial)) {
        failWith(ERROR_NO_ANSWER, "there is no number to dial");
        return;
    }
    if (dial.size() > kMaxDialString) {
        failWith(ERROR_PHONE_NUMBER_TOO_LONG, "the number has more than 40 dial characters");
        return;
    }
    phase_ = Phase::Init;
    if (plan_.initStrings.empty()) {
        phase_ = Phase::Dial;
        send(dialCommand(), nowMs, plan_.dialTimeoutMs);
        return;
    }
    send(plan_.initStrings[next_++], nowMs, plan_.replyTimeoutMs);
}

void AtDialogue::send(std::string command, std::int64_t nowMs, std::int64_t timeoutMs) {
    output_ += command;
    output_ += '\r';
    lastCommand_ = std::move(command);
    timeoutMs_ = timeoutMs;
    deadline_ = nowMs + timeoutMs;
}

void AtDialogue::failWith(std::uint32_t code, std::string detail) {
    phase_ = Phase::Failed;
    failure_ = Failure{code, std::move(detail)};
    output_.clear();
}

std::size_t AtDialogue::feed(std::string_view bytes, std::int64_t nowMs) {
    std::size_t used = 0;
    while (used < bytes.size() && (phase_ == Phase::Init || phase_ == Phase::Dial)) {
        const char c = bytes[used++];
        if (c == '\r' || c == '\n') {
            if (!lineBuf_.empty()) {
                const std::string text = std::move(lineBuf_);
                lineBuf_.clear();
                line(text, nowMs);
            }
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) continue;  // line noise
        if (lineBuf_.size() >= kMaxLine) {
            failWith(ERROR_UNRECOGNIZED_RESPONSE,
                     "the modem sent a line longer than 256 characters");
            break;
        }
        lineBuf_ += c;
    }
    if (phase_ == Phase::Idle) return bytes.size();
    return used;
}

void AtDialogue::line(std::string_view text, std::int64_t nowMs) {
    if (trim(text).empty()) return;
    std::uint32_t speed = 0;
    const Reply r = classifyReply(text, lastCommand_, speed);
    if (r == Reply::Echo || r == Reply::Ring || r == Reply::Info) return;
    const std::string after = " after " + lastCommand_;
    if (phase_ == Phase::Init) {
        switch (r) {
            case Reply::Ok:
                if (next_ < plan_.initStrings.size()) {
                    send(plan_.initStrings[next_++], nowMs, plan_.replyTimeoutMs);
                } else {
                    phase_ = Phase::Dial;
                    send(dialCommand(), nowMs, plan_.dialTimeoutMs);
                }
                return;
            case Reply::Error:
                failWith(ERROR_FROM_DEVICE, "the modem answered ERROR to " + lastCommand_);
                return;
            default:
                failWith(ERROR_UNRECOGNIZED_RESPONSE,
                         "the modem answered " + shown(trim(text)) + " to " + lastCommand_);
                return;
        }
    }
    switch (r) {
        case Reply::Connect:
            speed_ = speed;
            phase_ = Phase::Connected;
            return;
        case Reply::Busy:
            failWith(ERROR_LINE_BUSY, "the modem answered BUSY" + after);
            return;
        case Reply::NoDialTone:
            failWith(ERROR_NO_DIALTONE, "the modem answered NO DIALTONE" + after);
            return;
        case Reply::NoAnswer:
            failWith(ERROR_NO_ANSWER, "the modem answered NO ANSWER" + after);
            return;
        case Reply::NoCarrier:
            failWith(ERROR_NO_CARRIER, "the modem answered NO CARRIER" + after);
            return;
        case Reply::Error:
            failWith(ERROR_FROM_DEVICE, "the modem answered ERROR" + after);
            return;
        default:
            failWith(ERROR_UNRECOGNIZED_RESPONSE,
                     "the modem answered " + shown(trim(text)) + after);
            return;
    }
}

void AtDialogue::tick(std::int64_t nowMs) {
    if ((phase_ != Phase::Init && phase_ != Phase::Dial) || nowMs < deadline_) return;
    failWith(ERROR_PORT_OR_DEVICE, "the modem did not answer " + lastCommand_ + " within " +
                                       std::to_string(timeoutMs_) + " ms");
}

std::optional<std::int64_t> AtDialogue::deadline() const {
    if (phase_ != Phase::Init && phase_ != Phase::Dial) return std::nullopt;
    return deadline_;
}

std::string AtDialogue::takeOutput() { return std::exchange(output_, std::string()); }

}  // namespace modem
