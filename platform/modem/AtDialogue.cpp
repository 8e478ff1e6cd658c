// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/AtDialogue.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace modem {

namespace {

// Drives a modem from its first init string to CONNECT by queueing commands, cutting the received
// bytes into lines and letting each classified line move one phase variable. The path runs from
// Idle through Init, then Mobile when the plan enables it, to Dial, and ends in Connected or
// Failed. After start queues the first command, feed and tick make the progress, and takeOutput
// hands the owner what has been queued. Replies are judged against the command sent last, so one
// command is outstanding at a time. Text that may hold a secret is wiped when dropped here, and
// its position travels beside the output as spans.
constexpr std::size_t kMaxLine = 256;
// Longer dial commands overrun the command buffer of many modems.
constexpr std::size_t kMaxDialString = 40;
// The number of a packet call, as most operators want it.
constexpr const char* kMobileNumberHint = "most take *99#";

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Unequal lengths fail first, which also keeps b[i] in range.
bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper(a[i]) != upper(b[i])) return false;
    }
    return true;
}

// The size test comes first, so a text shorter than the prefix is no match: "CONN" does not start
// with "CONNECT".
bool startsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && equalsNoCase(text.substr(0, prefix.size()), prefix);
}

// Strips spaces but not tabs, and returns a view into the caller's characters, which must outlive
// it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// What a reply looks like in a message: printable, and short.
std::string shown(std::string_view line) {
    std::string out(line.substr(0, 40));
    // A 41-character line shows its first 40 characters and three dots.
    if (line.size() > 40) out += "...";
    return "\"" + out + "\"";
}

// The characters of a dial string a modem takes: digits, tone keys, pause, wait for dial
// tone, wait for quiet answer, flash, and the tone/pulse switches. Separators are dropped.
std::string dialString(std::string_view number) {
    std::string out;
    // Letters come out in upper case: "9w555-0100" becomes "9W5550100".
    for (char c : number) {
        const char u = upper(c);
        if ((u >= '0' && u <= '9') || (u >= 'A' && u <= 'D') || u == '*' || u == '#' || u == ',' ||
            u == 'W' || u == '@' || u == '!' || u == 'P' || u == 'T') {
            out += u;
        }
    }
    return out;
}

// Needed beside an emptiness test, because a dial string such as "W," has characters but no
// number.
bool hasDigit(std::string_view s) {
    for (char c : s) {
        if (c >= '0' && c <= '9') return true;
    }
    return false;
}

std::uint32_t leadingNumber(std::string_view s) {
    std::uint64_t v = 0;
    std::size_t i = 0;
    // The bound on v stops the loop after nine significant digits, so the result is at most
    // 999999999 and fits 32 bits. Reading also ends at the first character that is no digit:
    // "115200/V42" gives 115200, and text without a leading digit gives 0.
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
    // A string of nothing but spaces counts as empty and gets the defaults.
    if (s.empty()) return defaultInitStrings();
    return {"ATZ", std::string(s)};
}

bool isUnsolicited(std::string_view line) {
    line = trim(line);
    if (line.empty()) return false;
    // A leading caret is enough, whatever the name after it, so these reports need no entry in the
    // list below.
    if (line.front() == '^') return true;  // ^RSSI:17, ^BOOT:..., ^MODE:5,4, ^DSFLOWRPT:...
    if (equalsNoCase(line, "RING")) return true;
    for (std::string_view report : {"+CREG:", "+CGREG:", "+CEREG:", "+CRING:", "+CLIP:", "+CMTI:",
                                    "+CDSI:", "+CBM:", "+CUSD:", "+CGEV:", "+CIEV:", "+CMT:",
                                    "+PACSP", "+STIN:", "+ZUSIMR:", "+ZEND"}) {
        if (startsNoCase(line, report)) return true;
    }
    return false;
}

namespace {

// The numeric results (V0) of the Hayes set and of the Rockwell and Conexant chipsets, which
// most modems use or copy: the CONNECTs with their speed, the failures, and the CARRIER,
// PROTOCOL and COMPRESSION reports that come before a CONNECT.
struct NumericResult {
    unsigned code;
    Reply reply;
    std::uint32_t speed;
};
// A speed of 0 means that the code names none, as with the plain CONNECT of code 1. Codes absent
// here fall to the ranges in numericReply or come out as Unknown.
constexpr NumericResult kNumeric[] = {
    {0, Reply::Ok, 0},           {1, Reply::Connect, 0},       {2, Reply::Ring, 0},
    {3, Reply::NoCarrier, 0},    {4, Reply::Error, 0},         {5, Reply::Connect, 1200},
    {6, Reply::NoDialTone, 0},   {7, Reply::Busy, 0},          {8, Reply::NoAnswer, 0},
    {9, Reply::Connect, 600},    {10, Reply::Connect, 2400},   {11, Reply::Connect, 4800},
    {12, Reply::Connect, 9600},  {13, Reply::Connect, 7200},   {14, Reply::Connect, 12000},
    {15, Reply::Connect, 14400}, {16, Reply::Connect, 19200},  {17, Reply::Connect, 38400},
    {18, Reply::Connect, 57600}, {19, Reply::Connect, 115200}, {20, Reply::Connect, 230400},
    {22, Reply::Connect, 1200},  {23, Reply::Connect, 75},     {24, Reply::Delayed, 0},
    {32, Reply::Blacklisted, 0}, {33, Reply::Info, 0},         {35, Reply::Info, 0},
    {59, Reply::Connect, 16800}, {61, Reply::Connect, 21600},  {62, Reply::Connect, 24000},
    {63, Reply::Connect, 26400}, {64, Reply::Connect, 28800},  {66, Reply::Info, 0},
    {67, Reply::Info, 0},        {69, Reply::Info, 0},         {70, Reply::Info, 0},
    {77, Reply::Info, 0},        {78, Reply::Info, 0},         {79, Reply::Info, 0},
    {80, Reply::Info, 0},        {81, Reply::Info, 0},         {84, Reply::Connect, 33600},
    {91, Reply::Connect, 31200},
};

Reply numericReply(unsigned code, std::uint32_t& speed) {
    // A linear search; a code without an entry leaves `speed` as the caller set it, which
    // classifyReply has made 0.
    for (const NumericResult& r : kNumeric) {
        if (r.code == code) {
            speed = r.speed;
            return r.reply;
        }
    }
    // CARRIER 300 to 28800 (40, 44 to 58), and of the 56k modems (150 to 164); the 56k
    // CONNECTs from 32000 up in steps of 2000 (165 to 179).
    if (code == 40 || (code >= 44 && code <= 58) || (code >= 150 && code <= 164))
        return Reply::Info;
    if (code >= 165 && code <= 179) {
        // Code 165 gives 32000 and code 179 gives 32000 + 2000 * 14 = 60000.
        speed = 32000 + 2000 * (code - 165);
        return Reply::Connect;
    }
    return Reply::Unknown;
}

}  // namespace

// The tests run from the particular to the general, and the first match wins. The echo goes first,
// the refusals that begin with "+" come before the unsolicited reports, and the bare "+" prefix
// goes last, or it would swallow both as Info.
Reply classifyReply(std::string_view line, std::string_view lastCommand, std::uint32_t& speed) {
    speed = 0;
    line = trim(line);
    if (!lastCommand.empty() && equalsNoCase(line, trim(lastCommand))) return Reply::Echo;
    // Up to three digits make a numeric result, so "3" is NO CARRIER while "1234" goes on to the
    // word tests and ends as Unknown.
    bool numeric = !line.empty() && line.size() <= 3;
    for (char c : line) numeric = numeric && c >= '0' && c <= '9';
    if (numeric) return numericReply(leadingNumber(line), speed);
    if (equalsNoCase(line, "OK")) return Reply::Ok;
    if (equalsNoCase(line, "CONNECT")) return Reply::Connect;
    // The space in the prefix keeps a word such as "CONNECTED" out. For "CONNECT 115200/V42" the
    // text from position 8 yields 115200.
    if (startsNoCase(line, "CONNECT ")) {
        speed = leadingNumber(trim(line.substr(8)));
        return Reply::Connect;
    }
    if (equalsNoCase(line, "RING")) return Reply::Ring;
    if (equalsNoCase(line, "NO CARRIER")) return Reply::NoCarrier;
    // A fax modem's result for a line that is no modem: as final as NO CARRIER.
    if (startsNoCase(line, "+FCERROR")) return Reply::NoCarrier;
    if (equalsNoCase(line, "ERROR")) return Reply::Error;
    // The final results of 3GPP modems for a command they refuse (+CME ERROR: 10, +CMS
    // ERROR: 500), and Huawei's for one they lack.
    if (startsNoCase(line, "+CME ERROR") || startsNoCase(line, "+CMS ERROR") ||
        equalsNoCase(line, "COMMAND NOT SUPPORT") || equalsNoCase(line, "TOO MANY PARAMETERS"))
        return Reply::Error;
    if (equalsNoCase(line, "NO DIALTONE") || equalsNoCase(line, "NO DIAL TONE")) {
        return Reply::NoDialTone;
    }
    if (equalsNoCase(line, "BUSY")) return Reply::Busy;
    if (equalsNoCase(line, "NO ANSWER")) return Reply::NoAnswer;
    if (equalsNoCase(line, "DELAYED") || startsNoCase(line, "DELAYED ")) return Reply::Delayed;
    if (equalsNoCase(line, "BLACKLISTED") || startsNoCase(line, "BLACKLISTED "))
        return Reply::Blacklisted;
    // Has to stand before the loop below: "+CREG: 1" would otherwise match its "+" and be reported
    // as Info.
    if (isUnsolicited(line)) return Reply::Unsolicited;
    for (std::string_view info :
         {"CARRIER ", "PROTOCOL:", "COMPRESSION:", "RRING", "RINGING", "DIALING", "+"}) {
        if (startsNoCase(line, info)) return Reply::Info;
    }
    return Reply::Unknown;
}

AtCommand AtCommand::withSecret(std::string_view before, std::string_view secret,
                                std::string_view after) {
    AtCommand c;
    // Room for the whole command is reserved before the secret goes in, so the appends do not
    // reallocate and leave a partial copy of it in freed memory.
    c.text.reserve(before.size() + secret.size() + after.size());
    c.text.append(before).append(secret).append(after);
    // The span counts from the start of the command: with AT+CPIN=" before it, the PIN 1234 has
    // from 9 and length 4.
    c.secret = SecretSpan{before.size(), secret.size()};
    return c;
}

std::string AtCommand::shown() const {
    if (!secret) return text;
    // The tail's start is clamped to the text's size because substr throws beyond it. The span's
    // own start has to lie within the text.
    return text.substr(0, secret->from) + "<secret>" +
           text.substr(std::min(text.size(), secret->from + secret->length));
}

// plan_ is declared before mobile_ and so is initialised first; mobile_ must read from plan_,
// since the parameter has been moved from by then.
AtDialogue::AtDialogue(DialPlan plan)
    : plan_(std::move(plan)), mobile_(plan_.mobile, plan_.replyTimeoutMs) {}

// Covers the three places where a secret can still stand: the plan's commands, the command sent
// last and output that nobody collected.
AtDialogue::~AtDialogue() {
    for (AtCommand& c : plan_.secretCommands) win32::wipe(c.text);
    win32::wipe(lastCommand_);
    win32::wipe(output_);
}

std::string AtDialogue::dialCommand() const {
    if (plan_.mobile.enabled) return "ATD" + dialString(plan_.number);
    return std::string(plan_.pulse ? "ATDP" : "ATDT") + dialString(plan_.number);
}

// With a mobile plan this runs twice. The first call, in Init, starts the mobile steps; the second
// comes from afterMobile in phase Mobile, passes the test and queues the dial command.
void AtDialogue::dial(std::int64_t nowMs) {
    if (plan_.mobile.enabled && phase_ == Phase::Init) {
        phase_ = Phase::Mobile;
        mobile_.start(nowMs);
        // Looks at the outcome at once, in case the steps are already finished or failed when
        // start returns.
        afterMobile(nowMs);
        return;
    }
    phase_ = Phase::Dial;
    send(dialCommand(), nowMs, plan_.dialTimeoutMs);
}

// Called after everything that can move the mobile steps on: their start, each byte and each tick.
// While they are neither failed nor ready it does nothing.
void AtDialogue::afterMobile(std::int64_t nowMs) {
    if (phase_ != Phase::Mobile) return;
    if (mobile_.failed()) {
        failWith(mobile_.failure().code, mobile_.failure().detail);
        return;
    }
    if (mobile_.ready()) dial(nowMs);
}

std::string AtDialogue::mobileHint() const {
    // Empty for an ordinary modem, so callers can append the result without a test of their own.
    if (!plan_.mobile.enabled) return {};
    return ": the network did not open the data call. Check the access point name" +
           (plan_.mobile.apn.empty() ? std::string(" (the entry has none)")
                                     : " (\"" + plan_.mobile.apn + "\")") +
           " and the number (" + std::string(kMobileNumberHint) + ")";
}

void AtDialogue::start(std::int64_t nowMs) {
    // A second call has no effect, because each path below leaves Idle.
    if (phase_ != Phase::Idle) return;
    const std::string digits = dialString(plan_.number);
    if (!hasDigit(digits)) {
        failWith(ERROR_NO_ANSWER, "there is no number to dial");
        return;
    }
    // The limit applies to the filtered number without the ATD prefix: "555-0100" counts as 7.
    if (digits.size() > kMaxDialString) {
        failWith(ERROR_PHONE_NUMBER_TOO_LONG, "the number has more than 40 dial characters");
        return;
    }
    // The phase must be Init before sendNext runs: with no commands in the plan it goes straight
    // to dial, which enters the mobile steps from Init alone.
    phase_ = Phase::Init;
    sendNext(nowMs);
}

void AtDialogue::sendNext(std::int64_t nowMs) {
    // One index runs over both lists. With two init strings and one secret command, next_ 0 and 1
    // pick the init strings, 2 picks secretCommands[0], and 3 leads to the dial.
    const std::size_t inits = plan_.initStrings.size();
    if (next_ < inits) {
        send(plan_.initStrings[next_++], nowMs, plan_.replyTimeoutMs);
    } else if (next_ < inits + plan_.secretCommands.size()) {
        send(plan_.secretCommands[next_++ - inits], nowMs, plan_.replyTimeoutMs);
    } else {
        dial(nowMs);
    }
}

void AtDialogue::send(std::string command, std::int64_t nowMs, std::int64_t timeoutMs) {
    send(AtCommand::plain(std::move(command)), nowMs, timeoutMs);
}

void AtDialogue::send(const AtCommand& command, std::int64_t nowMs, std::int64_t timeoutMs) {
    // The span is shifted by what is already queued, so this must precede the append. With "ATZ\r"
    // waiting, a secret at 9 in its command is recorded at 13.
    if (command.secret)
        outputSecrets_.push_back({output_.size() + command.secret->from, command.secret->length});
    output_ += command.text;
    output_ += '\r';
    // The previous command may have held a secret, so its characters are wiped before the
    // assignment replaces them.
    win32::wipe(lastCommand_);
    // Kept without the carriage return, so that it compares equal to an echoed line.
    lastCommand_ = command.text;
    lastShown_ = command.shown();
    timeoutMs_ = timeoutMs;
    deadline_ = nowMs + timeoutMs;
}

// Unsent output is discarded along with its spans, which would otherwise point into an empty
// buffer. In phase Failed, feed and tick do nothing further.
void AtDialogue::failWith(std::uint32_t code, std::string detail) {
    phase_ = Phase::Failed;
    failure_ = Failure{code, std::move(detail)};
    win32::wipe(output_);
    outputSecrets_.clear();
}

std::size_t AtDialogue::feed(std::string_view bytes, std::int64_t nowMs) {
    std::size_t used = 0;
    // The phase is tested again before each byte, which is what stops reading at CONNECT. For
    // "CONNECT\r\n" the carriage return completes the line, 8 bytes are reported as used, and the
    // line feed stays with the caller.
    while (used < bytes.size() &&
           (phase_ == Phase::Init || phase_ == Phase::Mobile || phase_ == Phase::Dial)) {
        if (phase_ == Phase::Mobile) {
            // One byte at a time: the steps end on a line, and what follows belongs to the
            // next phase.
            mobile_.feed(bytes.substr(used++, 1), nowMs);
            afterMobile(nowMs);
            continue;
        }
        const char c = bytes[used++];
        if (c == '\r' || c == '\n') {
            // An empty buffer is the second half of a CR LF pair or a blank line, and is passed
            // over.
            if (!lineBuf_.empty()) {
                const std::string text = std::move(lineBuf_);
                // A moved-from string has no specified content, so it is emptied explicitly before
                // the next line collects in it.
                lineBuf_.clear();
                line(text, nowMs);
            }
            // Reset after line() has run, since line() reads the flag to judge the text it was
            // given.
            lineNoise_ = false;
            continue;
        }
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u >= 0x7F) {  // line noise
            // The byte is dropped but the line stays marked: an "OK" with a stray byte inside
            // still reads "OK", yet line() will not accept it.
            lineNoise_ = true;
            continue;
        }
        // The 257th character of a line ends the dialogue, which bounds the buffer when no line
        // end comes.
        if (lineBuf_.size() >= kMaxLine) {
            failWith(ERROR_UNRECOGNIZED_RESPONSE,
                     "the modem sent a line longer than 256 characters");
            break;
        }
        lineBuf_ += c;
    }
    // Before start, input is thrown away and reported as used, so the caller does not offer it
    // again.
    if (phase_ == Phase::Idle) return bytes.size();
    return used;
}

void AtDialogue::line(std::string_view text, std::int64_t nowMs) {
    if (trim(text).empty()) return;
    std::uint32_t speed = 0;
    Reply r = classifyReply(text, lastCommand_, speed);
    // A line that came with noise is no reply the modem meant.
    if (lineNoise_ && r != Reply::Echo) r = Reply::Unknown;
    // These lines leave deadline_ alone, so a modem that keeps sending reports does not prolong
    // the wait for its answer.
    if (r == Reply::Echo || r == Reply::Ring || r == Reply::Info || r == Reply::Unsolicited) return;
    const std::string after = " after " + lastShown_;
    // Each case in this block returns, so the switch after it handles replies to the dial command
    // alone.
    if (phase_ == Phase::Init) {
        switch (r) {
            case Reply::Ok:
                sendNext(nowMs);
                return;
            case Reply::Error:
                failWith(ERROR_FROM_DEVICE, "the modem answered ERROR to " + lastShown_);
                return;
            case Reply::Unknown:
                // What a modem says of itself after a reset (its name, its settings) comes
                // before the OK: read past it. Noise is another matter.
                if (!lineNoise_) return;
                // A line with noise gets this far, so a garbled OK ends the dialogue rather than
                // releasing the next command.
                [[fallthrough]];
            default:
                failWith(ERROR_UNRECOGNIZED_RESPONSE,
                         "the modem answered " + shown(trim(text)) + " to " + lastShown_);
                return;
        }
    }
    switch (r) {
        case Reply::Connect:
            speed_ = speed;
            // Leaving Dial ends the loop in feed, so the bytes after this line remain unread.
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
            // Quotes the line itself because "3" and "+FCERROR" also arrive here as NoCarrier.
            failWith(ERROR_NO_CARRIER,
                     "the modem answered " + shown(trim(text)) + after + mobileHint());
            return;
        case Reply::Error:
            // Without a mobile plan the word ERROR stands in for the line, which may be a bare
            // "4"; with one, the line is quoted, as it can carry a code such as "+CME ERROR: 30".
            failWith(ERROR_FROM_DEVICE, "the modem answered " +
                                            (plan_.mobile.enabled ? shown(trim(text))
                                                                  : std::string("ERROR")) +
                                            after + mobileHint());
            return;
        case Reply::Delayed:
            failWith(ERROR_FROM_DEVICE,
                     "the modem will not dial this number again yet (DELAYED): modems made for "
                     "European lines wait a while after calls to a number that failed; try "
                     "again in a few minutes, or dial another number");
            return;
        case Reply::Blacklisted:
            failWith(ERROR_FROM_DEVICE,
                     "the modem will not dial this number (BLACKLISTED): it failed too often. "
                     "Switching the modem off and on clears the list");
            return;
        // Unlike in Init, an unknown line is not read past here. A plain OK lands here too, since
        // it does not tell how the call went.
        default:
            failWith(ERROR_UNRECOGNIZED_RESPONSE,
                     "the modem answered " + shown(trim(text)) + after);
            return;
    }
}

void AtDialogue::tick(std::int64_t nowMs) {
    // The mobile steps keep their own deadline, so deadline_ is not consulted in this phase.
    if (phase_ == Phase::Mobile) {
        mobile_.tick(nowMs);
        afterMobile(nowMs);
        return;
    }
    // The deadline itself counts as expired: a command sent at 1000 with a timeout of 5000 fails
    // on a tick at 6000.
    if ((phase_ != Phase::Init && phase_ != Phase::Dial) || nowMs < deadline_) return;
    if (phase_ == Phase::Dial) {
        failWith(ERROR_PORT_OR_DEVICE, "the modem did not answer " + lastShown_ + " within " +
                                           std::to_string(timeoutMs_) + " ms");
        return;
    }
    failWith(ERROR_PORT_OR_DEVICE,
             "the modem did not answer " + lastShown_ + " within " + std::to_string(timeoutMs_) +
                 " ms: is it on, at a speed it takes? One that answers only after AT&F needs "
                 "that as its Reset string, a slow one a longer Response timeout (Modem page)");
}

// Empty in Idle, Connected and Failed, where no answer is awaited.
std::optional<std::int64_t> AtDialogue::deadline() const {
    if (phase_ == Phase::Mobile) return mobile_.deadline();
    if (phase_ != Phase::Init && phase_ != Phase::Dial) return std::nullopt;
    return deadline_;
}

std::vector<SecretSpan> AtDialogue::secretsIn(std::string_view bytes) const {
    std::vector<SecretSpan> spans = mobile_.secretsIn(bytes);
    const std::size_t inits = plan_.initStrings.size();
    // Covers the secret commands already sent: with two init strings and next_ at 3, that is index
    // 0 alone.
    for (std::size_t i = 0; i + inits < next_ && i < plan_.secretCommands.size(); ++i) {
        const AtCommand& c = plan_.secretCommands[i];
        // An empty secret must be skipped: find would match it at the same position again and
        // again, and the search would not end.
        if (!c.secret || c.secret->length == 0) continue;
        const std::string_view secret =
            std::string_view(c.text).substr(c.secret->from, c.secret->length);
        // Each search resumes behind the last match, so "1111" in "11111111" is found at 0 and 4.
        for (std::size_t at = bytes.find(secret); at != std::string_view::npos;
             at = bytes.find(secret, at + secret.size()))
            spans.push_back({at, secret.size()});
    }
    // The spans come from the mobile steps and from several commands, each in its own order.
    // Sorting puts them in order of position but does not merge any that overlap.
    std::sort(spans.begin(), spans.end(),
              [](const SecretSpan& a, const SecretSpan& b) { return a.from < b.from; });
    return spans;
}

// For callers that do not need the spans; they are dropped, but the bytes still contain any
// secret.
std::string AtDialogue::takeOutput() {
    std::vector<SecretSpan> secrets;
    return takeOutput(secrets);
}

std::string AtDialogue::takeOutput(std::vector<SecretSpan>& secrets) {
    // The mobile steps' commands follow what the dialogue queued before them.
    std::vector<SecretSpan> spans;
    std::string more = mobile_.takeOutput(&spans);
    if (!more.empty()) {
        // Offsets from the mobile steps count from the start of their own output, so they are
        // shifted by the size of output_ before the append changes it.
        for (SecretSpan& span : spans) outputSecrets_.push_back({span.from + output_.size(), span.length});
        output_ += more;
        // The bytes now stand in output_, so this second copy is erased.
        win32::wipe(more);
    }
    // Bytes and spans are taken together and both members left empty, so the next call starts at
    // offset 0. What `secrets` held before is replaced.
    secrets = std::exchange(outputSecrets_, {});
    return std::exchange(output_, std::string());
}

}  // namespace modem
