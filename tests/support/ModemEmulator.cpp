// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-modem-emulator --rules FILE --link FILE --record FILE [--max-ms N]
//                        [--replay TRANSCRIPT [--speed FACTOR]]
// A Hayes modem on the master side of a pseudo-terminal, for tests: it writes the slave's
// path to --link once it listens, answers AT commands by the rules file, and appends what it
// was sent and what it did to --record, one event a line.
//
// --replay answers as the modem of a line transcript (platform/modem/Transcript.h) did: each
// recorded reply after the command it followed, with the recorded delay (divided by
// --speed), whatever the dialler sent; where the dialler's bytes differ from the recorded
// ones (a secret matches anything), it says so on standard error and in the record
// ("differs: recorded ATZ\r, sent AT&F\r"). After a reply with CONNECT the line is online:
// an Answer= of the rules takes the call, as it would without a transcript; DTR dropped ends
// it, and the replay goes on after the recorded DTR drop (the hang-up's "+++" and ATH).
//
// Rules, as in exchange.ini:
//   [Modem]  Echo=yes|no  Verbose=yes|no  ReplyDelayMs=  DialDelayMs=  IgnoreInit=yes
//            Garbage=yes  Dtr=hangup|reset|ignore  GuardMs=  Speed=  DropAfterMs=
//            NoDialToneText=  Flood=init|dial (RING without end, from the first command
//            or from the dial, until DTR drops or the line closes)  AfterConnect= (bytes
//            the peer sends at once after CONNECT, in the same write; \xNN escapes)  Answer=COMMAND
//            Group=NAME
//            Habits of real modems:
//            AnswerSpeeds=9600,19200  only at these line speeds; at any other each command
//                                     line gets line noise back, as a modem at another speed
//            Quiet=yes      its stored profile says Q1: no result codes (and no echo) from the
//                           start and after every ATZ, until AT&F or Q0
//            Silent=yes     no answer at all, to anything
//            ResetDelayMs=  the wait before ATZ's answer (a slow reset)
//            AfterReset=    lines it prints after ATZ before its OK, | between them
//            Unsolicited=   lines it prints after the echo of every command, before the
//                           answer (^RSSI:17, RING, +CREG: 1), | between them
//            ConnectCode=   the numeric (V0) code of its CONNECT (1, or 18 for 57600...)
//            ErrorTo=       answers ERROR to every command that starts with this (AT+CPIN)
//   [Numbers] digits=answer|busy|noanswer|nocarrier|nodialtone|error|fcerror|delayed|
//            blacklisted (the longest rule whose digits end the dialled digits wins; any
//            other number is answered)
//   [Identity] command=answer: ATI=5601, ATI3=..., AT+GMI=...; an AT+G... command it has no
//            answer for gets ERROR
// A mobile-broadband modem (a 3G/4G stick) as soon as [Sim] or [Network] is there: it answers
// AT+CMEE, AT+CPIN?, AT+CPIN="...", the attempts queries, AT+CGDCONT, AT+CREG?/CGREG?/
// CEREG?, AT+CSQ and AT+COPS, and dials a packet call only once registered:
//   [Sim]     State=ready|pin|puk|missing|failure  Pin=1234  Attempts=3 (left; a wrong PIN
//             takes one, none left is PUK)  Retries=cpinr|huawei|quectel|intel|none (the form
//             that tells the attempts)  BusyMs= (AT+CPIN? answers "SIM busy" this long)
//   [Network] Registration=home|roaming|denied|searching|none|unknown (where it ends up)
//             RegisterAfterMs= (searching this long once the SIM is ready)
//             Domains=creg,cgreg,cereg (those it answers; ERROR to the others)  Csq=17
//             CsqLater= CsqChangeMs= (the signal from then on)  StatusCsq= (what the second
//             port says of it, where it differs)  Operator=  Act=7
//             ApnError=yes (AT+CGDCONT answered ERROR)
//   [Modem]   StatusPort=yes (a second pty that answers AT+CSQ and AT+COPS, named on the
//             second line of --link)  VanishOn=registration|connected and VanishAfterMs=:
//             the modem goes away that long after it: every pty closed under the dialler,
//             and the node of --node removed, as udev removes a USB modem's.
// --node PATH: a link to the slave at PATH (under /dev/, as udev makes /dev/serial/by-id/...),
// named on --link in the slave's place.
//
// A pty has no modem-control lines, so they are carried the way the kernel lets them be:
// DTR is the slave's speed (B0 is DTR low, as termios defines it), the slave closed is DTR
// dropped by HUPCL, and the carrier lost is the master closed, which hangs the slave up;
// after that the emulator only waits to be ended.
//
// Answer= is the far end: after CONNECT the emulator hands its side of the line to this shell
// command (its standard input and output), as a remote modem hands the call to the computer
// behind it, and relays the bytes both ways. Going on-hook ends the command (its line closes
// and it gets SIGHUP); when the command ends by itself, the remote side has hung up: the
// emulator says NO CARRIER and is back in command mode, ready for the next call (a pty cannot
// show the carrier lost without going away for good). Group= gives the slave to that group
// with mode 0660, as serial lines belong to dialout.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <optional>
#include <vector>

#include "platform/modem/Transcript.h"

namespace {

// Monotonic, so setting the wall clock moves no timer. 12 s and 345678901 ns give 12345.
std::int64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

std::string lower(std::string s) {
    // std::tolower is undefined for negative values, which a plain char above 0x7F can have; hence
    // the cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// Lets numbers match whatever their punctuation: "555-0100" and "5550100" both become 5550100.
// Rule keys and dialled text both pass through here.
std::string digitsOf(const std::string& s) {
    std::string d;
    for (char c : s) {
        if (c >= '0' && c <= '9') d += c;
    }
    return d;
}

struct Rules {
    bool echo = true;
    bool verbose = true;
    long replyDelayMs = 0;
    long dialDelayMs = 0;
    bool ignoreInit = false;
    bool garbage = false;
    std::string dtr = "hangup";
    long guardMs = 1000;
    long speed = 33600;
    long dropAfterMs = 0;
    std::string noDialToneText = "NO DIALTONE";
    std::string flood;
    std::string afterConnect;
    std::string answer;  // the far end's command, "" for none
    std::string group;   // the slave's group, "" to leave it as the pty came
    std::vector<long> answerSpeeds;
    bool quiet = false;
    bool silent = false;
    long resetDelayMs = -1;
    std::vector<std::string> afterReset;
    std::vector<std::string> unsolicited;
    long connectCode = 1;
    std::string errorTo;  // upper case
    bool mobile = false;  // [Sim] or [Network]: a 3G/4G modem
    std::string simState = "ready";
    std::string pin = "1234";
    int pinAttempts = 3;
    std::string retries = "cpinr";
    long simBusyMs = 0;
    std::string registration = "home";
    long registerAfterMs = 0;
    std::vector<std::string> domains = {"creg", "cgreg", "cereg"};
    int csq = 17;
    int csqLater = -1;
    long csqChangeMs = 0;
    int statusCsq = -1;
    std::string operatorName = "Telvane Mobile";
    int act = 7;
    bool apnError = false;
    bool statusPort = false;
    std::string vanishOn;
    long vanishAfterMs = 0;
    std::map<std::string, std::string> identity;                // command (upper case), answer
    std::vector<std::pair<std::string, std::string>> numbers;  // digits, outcome

    std::string outcomeFor(const std::string& dialled) const {
        const std::string d = digitsOf(dialled);
        std::string best = "answer";
        std::size_t bestLen = 0;
        for (const auto& [digits, outcome] : numbers) {
            // The strict comparison lets the first of two equally long matches win and keeps a
            // rule without digits from ever matching. With 100=busy and 0100=answer, dialling
            // 5550100 first takes busy (length 3), then answer (length 4).
            if (digits.size() > bestLen && d.size() >= digits.size() &&
                d.compare(d.size() - digits.size(), digits.size(), digits) == 0) {
                best = outcome;
                bestLen = digits.size();
            }
        }
        return best;
    }
};

std::vector<std::string> splitBars(const std::string& s) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos <= s.size()) {
        const std::size_t bar = std::min(s.find('|', pos), s.size());
        if (bar > pos) out.push_back(s.substr(pos, bar - pos));
        pos = bar + 1;
    }
    return out;
}

Rules loadRules(const std::string& path) {
    Rules r;
    std::ifstream in(path);
    std::string line, section;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == ';') continue;
        if (line.front() == '[' && line.back() == ']') {
            section = lower(trim(line.substr(1, line.size() - 2)));
            if (section == "sim" || section == "network") r.mobile = true;
            continue;
        }
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = lower(trim(line.substr(0, eq)));
        const std::string value = trim(line.substr(eq + 1));
        const bool yes = lower(value) == "yes" || value == "1" || lower(value) == "true";
        const long num = std::atol(value.c_str());
        if (section == "sim") {
            if (key == "state") r.simState = lower(value);
            if (key == "pin") r.pin = value;
            if (key == "attempts") r.pinAttempts = static_cast<int>(num);
            if (key == "retries") r.retries = lower(value);
            if (key == "busyms") r.simBusyMs = num;
            continue;
        }
        if (section == "network") {
            if (key == "registration") r.registration = lower(value);
            if (key == "registerafterms") r.registerAfterMs = num;
            if (key == "domains") {
                r.domains.clear();
                std::size_t pos = 0;
                const std::string v = lower(value);
                while (pos <= v.size()) {
                    const std::size_t comma = std::min(v.find(',', pos), v.size());
                    if (comma > pos) r.domains.push_back(trim(v.substr(pos, comma - pos)));
                    pos = comma + 1;
                }
            }
            if (key == "csq") r.csq = static_cast<int>(num);
            if (key == "csqlater") r.csqLater = static_cast<int>(num);
            if (key == "csqchangems") r.csqChangeMs = num;
            if (key == "statuscsq") r.statusCsq = static_cast<int>(num);
            if (key == "operator") r.operatorName = value;
            if (key == "act") r.act = static_cast<int>(num);
            if (key == "apnerror") r.apnError = yes;
            continue;
        }
        if (section == "numbers") {
            r.numbers.emplace_back(digitsOf(key), lower(value));
        } else if (section == "identity") {
            std::string command = trim(line.substr(0, eq));
            for (char& c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            r.identity[command] = value;
        } else if (key == "answerspeeds") {
            for (const std::string& s : splitBars(value + "|")) {
                std::size_t pos = 0;
                while (pos < s.size()) {
                    const std::size_t comma = std::min(s.find(',', pos), s.size());
                    r.answerSpeeds.push_back(std::atol(s.substr(pos, comma - pos).c_str()));
                    pos = comma + 1;
                }
            }
        } else if (key == "quiet") {
            r.quiet = yes;
        } else if (key == "silent") {
            r.silent = yes;
        } else if (key == "resetdelayms") {
            r.resetDelayMs = num;
        } else if (key == "afterreset") {
            r.afterReset = splitBars(value);
        } else if (key == "unsolicited") {
            r.unsolicited = splitBars(value);
        } else if (key == "connectcode") {
            r.connectCode = num;
        } else if (key == "errorto") {
            r.errorTo = value;
            for (char& c : r.errorTo) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        } else if (key == "echo") {
            r.echo = yes;
        } else if (key == "verbose") {
            r.verbose = yes;
        } else if (key == "replydelayms") {
            r.replyDelayMs = num;
        } else if (key == "dialdelayms") {
            r.dialDelayMs = num;
        } else if (key == "ignoreinit") {
            r.ignoreInit = yes;
        } else if (key == "garbage") {
            r.garbage = yes;
        } else if (key == "dtr") {
            r.dtr = lower(value);
        } else if (key == "guardms") {
            r.guardMs = num;
        } else if (key == "speed") {
            r.speed = num;
        } else if (key == "dropafterms") {
            r.dropAfterMs = num;
        } else if (key == "nodialtonetext") {
            r.noDialToneText = value;
        } else if (key == "afterconnect") {
            for (std::size_t i = 0; i < value.size(); ++i) {
                if (value.compare(i, 2, "\\x") == 0 && i + 3 < value.size()) {
                    r.afterConnect +=
                        static_cast<char>(std::stoi(value.substr(i + 2, 2), nullptr, 16));
                    i += 3;
                } else {
                    r.afterConnect += value[i];
                }
            }
        } else if (key == "flood") {
            r.flood = lower(value);
        } else if (key == "answer") {
            r.answer = value;
        } else if (key == "group") {
            r.group = value;
        } else if (key == "statusport") {
            r.statusPort = yes;
        } else if (key == "vanishon") {
            r.vanishOn = lower(value);
        } else if (key == "vanishafterms") {
            r.vanishAfterMs = num;
        }
    }
    return r;
}

// A volatile sig_atomic_t is what a signal handler may write; run() looks at it on each turn of
// its loops.
volatile sig_atomic_t gStop = 0;
void onSignal(int) { gStop = 1; }

class Modem {
public:
    Modem(Rules rules, std::string recordPath)
        : rules_(std::move(rules)), recordPath_(std::move(recordPath)) {
        echo_ = rules_.echo;
        verbose_ = rules_.verbose;
        quiet_ = rules_.quiet;
        sim_ = rules_.simState;
        attempts_ = rules_.pinAttempts;
        start_ = nowMs();
        if (sim_ == "ready") simReadyAt_ = start_ + rules_.simBusyMs;
    }

    void replay(modem::TranscriptFile transcript, double speed) {
        replay_ = std::move(transcript);
        speed_ = speed > 0 ? speed : 1.0;
    }

    bool open(const std::string& linkPath, const std::string& node) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return false;
        const char* slave = ::ptsname(master_);
        if (slave == nullptr) return false;
        slave_ = slave;
        if (!rules_.group.empty()) {
            const group* g = ::getgrnam(rules_.group.c_str());
            if (g == nullptr || ::chown(slave, static_cast<uid_t>(-1), g->gr_gid) != 0 ||
                ::chmod(slave, 0660) != 0)
                return false;
        }
        std::string named = slave_;
        if (!node.empty()) {
            ::unlink(node.c_str());
            if (::symlink(slave_.c_str(), node.c_str()) != 0) return false;
            node_ = node;
            named = node;
        }
        std::string second;
        if (rules_.statusPort) {
            statusMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
            if (statusMaster_ < 0 || ::grantpt(statusMaster_) != 0 ||
                ::unlockpt(statusMaster_) != 0 || ::ptsname(statusMaster_) == nullptr)
                return false;
            second = ::ptsname(statusMaster_);
            // Held open, so that the port reads no hang-up before a dialler opens it.
            statusHeld_ = ::open(second.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        }
        const std::string tmp = linkPath + ".tmp";
        {
            std::ofstream out(tmp);
            out << named << "\n";
            if (!second.empty()) out << second << "\n";
        }
        return ::rename(tmp.c_str(), linkPath.c_str()) == 0;
    }

    ~Modem() {
        if (!node_.empty()) ::unlink(node_.c_str());
    }

    int run(long maxMs) {
        const std::int64_t end = nowMs() + maxMs;
        while (!gStop && master_ >= 0 && nowMs() < end) {
            // Short waits: DTR shows only in the slave's termios, which nothing signals.
            pollfd all[2] = {
                {master_,
                 static_cast<short>(
                     POLLIN | (toLine_.empty() && !flooding_ && repeatLeft_ == 0 ? 0 : POLLOUT)),
                 0},
                {farOut_, POLLIN, 0}};
            const int n = ::poll(all, farOut_ >= 0 ? 2 : 1, flooding_ || repeatLeft_ ? 1 : 5);
            const pollfd& p = all[0];
            const std::int64_t now = nowMs();
            if (farOut_ >= 0 && (all[1].revents & (POLLIN | POLLHUP | POLLERR))) fromFarEnd(now);
            if (master_ >= 0 && (p.revents & POLLOUT)) flushToLine();
            if (farPid_ > 0) watchFarEnd(now);
            if (n > 0 && (p.revents & POLLHUP)) {
                if (!slaveClosed_) {
                    slaveClosed_ = true;
                    stopFlood("close");
                    flushData();
                    note("closed");
                    dtrLow(now, false);
                }
                if (master_ < 0) break;
            } else if (slaveClosed_) {
                slaveClosed_ = false;
            }
            if (master_ >= 0 && n > 0 && (p.revents & POLLIN)) readInput(now);
            if (master_ >= 0 && flooding_) floodLine();
            if (master_ >= 0 && repeatLeft_ > 0) repeatReply();
            if (farIn_ >= 0) flushToFarEnd();
            if (master_ >= 0) watchDtr(now);
            if (master_ >= 0) timers(now);
            if (statusMaster_ >= 0) readStatusPort(now);
            if (vanishAt_ && now >= vanishAt_) vanish();
        }
        endFarEnd("ended");
        while (!gStop && master_ < 0 && nowMs() < end) ::usleep(10000);
        if (master_ >= 0) ::close(master_);
        if (held_ >= 0) ::close(held_);
        if (statusMaster_ >= 0) ::close(statusMaster_);
        if (statusHeld_ >= 0) ::close(statusHeld_);
        return 0;
    }

private:
    enum class State { Command, Dialling, Online, OnlineCommand };

    void note(const std::string& text) {
        // Opened anew for each event and written with one call, so a test reading the file
        // meanwhile finds finished events there. An event is lost quietly if the file cannot be
        // opened.
        const int fd = ::open(recordPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0) return;
        const std::string line = text + "\n";
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
    }

    // More of the last recorded reply, as much as the line takes now.
    void repeatReply() {
        if (lastReply_.empty()) {
            repeatLeft_ = 0;
            return;
        }
        for (int i = 0; i < 64 && repeatLeft_ > 0; ++i) {
            const std::size_t from = repeated_ % lastReply_.size();
            const std::size_t n = std::min(repeatLeft_, lastReply_.size() - from);
            const ssize_t done = ::write(master_, lastReply_.data() + from, n);
            if (done <= 0) return;
            repeated_ += static_cast<std::size_t>(done);
            repeatLeft_ -= static_cast<std::size_t>(done);
        }
    }

    // As much RING as the line takes now.
    void floodLine() {
        static const std::string block = [] {
            std::string b;
            while (b.size() < 4096) b += "RING\r\n";
            return b;
        }();
        for (int i = 0; i < 64; ++i) {
            // From where the last write stopped, so that every line stays whole.
            const std::size_t from = flooded_ % 6;
            const ssize_t n = ::write(master_, block.data() + from, block.size() - from);
            if (n <= 0) return;
            flooded_ += static_cast<std::size_t>(n);
        }
    }

    void startFlood() {
        if (flooding_) return;
        flooding_ = true;
        note("flood");
    }

    void stopFlood(const char* why) {
        if (!flooding_) return;
        flooding_ = false;
        note("flood ended by " + std::string(why) + " after " + std::to_string(flooded_) +
             " bytes");
    }

    void send(const std::string& bytes) {
        if (master_ >= 0) (void)!::write(master_, bytes.data(), bytes.size());
    }

    void reply(std::int64_t dueMs, int code, const std::string& text) {
        if (quiet_) return;  // Q1: no result codes
        const std::string bytes = verbose_ ? "\r\n" + text + "\r\n" : std::to_string(code) + "\r";
        pending_.push_back({dueMs, bytes, text.rfind("CONNECT", 0) == 0});
    }
    // A line that is no result code (an answer to ATI, a line of its own): Q1 keeps those.
    void infoLine(std::int64_t dueMs, const std::string& text) {
        pending_.push_back({dueMs, "\r\n" + text + "\r\n", false});
    }

    long lineSpeed() {
        termios t{};
        if (::tcgetattr(master_, &t) != 0) return -1;
        static const std::map<speed_t, long> speeds = {
            {B300, 300},       {B1200, 1200},     {B2400, 2400},     {B4800, 4800},
            {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
            {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
        const auto it = speeds.find(cfgetospeed(&t));
        return it == speeds.end() ? -1 : it->second;
    }
    // False at a line speed the modem does not take: it hears noise, and answers noise.
    bool atAnswerSpeed() {
        if (rules_.answerSpeeds.empty()) return true;
        const long s = lineSpeed();
        for (long a : rules_.answerSpeeds) {
            if (a == s) return true;
        }
        return false;
    }

    // The line settings as the slave has them, for the tests to check.
    std::string lineSettings() {
        termios t{};
        if (::tcgetattr(master_, &t) != 0) return "line unknown";
        static const std::map<speed_t, long> speeds = {
            {B0, 0},           {B9600, 9600},     {B19200, 19200},
            {B38400, 38400},   {B57600, 57600},   {B115200, 115200},
            {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};
        const auto it = speeds.find(cfgetospeed(&t));
        // Raw: no byte changed, echoed or taken as a signal. Line reads (ICANON with no
        // special character but the line ends) only decide where a read ends.
        const bool raw = !(t.c_lflag & (ECHO | ISIG | IEXTEN)) && !(t.c_oflag & OPOST) &&
                         !(t.c_iflag & (ICRNL | INLCR | IGNCR | IXON)) &&
                         (!(t.c_lflag & ICANON) ||
                          (t.c_cc[VERASE] == 0 && t.c_cc[VKILL] == 0 && t.c_cc[VEOF] == 0));
        char text[256];
        std::snprintf(text, sizeof text,
                      "line speed=%ld cs8=%d parenb=%d cstopb=%d crtscts=%d clocal=%d hupcl=%d "
                      "raw=%d lines=%d",
                      it == speeds.end() ? -1L : it->second, (t.c_cflag & CSIZE) == CS8,
                      !!(t.c_cflag & PARENB), !!(t.c_cflag & CSTOPB), !!(t.c_cflag & CRTSCTS),
                      !!(t.c_cflag & CLOCAL), !!(t.c_cflag & HUPCL), raw, !!(t.c_lflag & ICANON));
        return text;
    }

    void watchDtr(std::int64_t now) {
        termios t{};
        if (::tcgetattr(master_, &t) != 0) return;
        const bool low = cfgetospeed(&t) == B0;
        if (low && !dtrLowSeen_) {
            dtrLowSeen_ = true;
            stopFlood("dtr");
            note("dtr low");
            dtrLow(now, true);
        } else if (!low && dtrLowSeen_) {
            dtrLowSeen_ = false;
            note("dtr high");
        }
    }

    // DTR dropped while in a call: Dtr=ignore stays in it (&D0), the others go on-hook
    // (&D2); hangup then drops the carrier, reset keeps the line for the next call.
    void dtrLow(std::int64_t now, bool lineOpen) {
        if (replay_) {
            replayDtrLow(now);
            return;
        }
        if (state_ == State::Command) return;
        if (rules_.dtr == "ignore") {
            note("dtr ignored");
            return;
        }
        const bool online = state_ == State::Online || state_ == State::OnlineCommand;
        note("onhook dtr");
        flushData();
        endFarEnd("onhook");
        state_ = State::Command;
        pending_.clear();
        if (online && rules_.dtr == "hangup") {
            dropCarrier();
            return;
        }
        if (lineOpen) reply(now, 3, "NO CARRIER");
    }

    // The master closed hangs the slave up. A slave kept open holds the pty's number until
    // this emulator ends, so that no other pty takes it while a dialer may still try the path.
    void dropCarrier() {
        endFarEnd("carrier lost");
        note("carrier lost");
        held_ = ::open(slave_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ::close(master_);
        master_ = -1;
    }

    void readInput(std::int64_t now) {
        char buf[512];
        for (;;) {
            const ssize_t n = ::read(master_, buf, sizeof buf);
            // Ends on an empty line (EAGAIN) as well as on a closed slave.
            if (n <= 0) return;
            // One byte at a time because the state can change inside a buffer: what follows
            // "ATO\r" in the same read is already data.
            for (ssize_t i = 0; i < n; ++i) byte(buf[i], now);
            if (master_ < 0) return;
        }
    }

    void byte(char c, std::int64_t now) {
        if (state_ == State::Online) {
            data(c, now);
            return;
        }
        if (replay_) {
            replayByte(c, now);
            return;
        }
        if (state_ == State::Dialling) {
            // Any character aborts a dial, as on a real modem.
            note("dial aborted");
            state_ = State::Command;
            reply(now, 3, "NO CARRIER");
            return;
        }
        if (rules_.silent) {
            if (c == '\r') note("cmd ignored");
            return;
        }
        if (!atAnswerSpeed()) {
            if (c == '\r') {
                note("cmd at a speed it does not take");
                pending_.push_back({now, "\x8f\xfe~\x03\r\n", false});
            }
            return;
        }
        if (echo_ && !quiet_) send(std::string(1, c));
        if (c == '\r') {
            const std::string line = command_;
            command_.clear();
            commandLine(line, now);
        } else if (c != '\n' && command_.size() < 256) {
            command_ += c;
        }
    }

    void data(char c, std::int64_t now) {
        if (farIn_ >= 0 || farPid_ > 0) {
            // The far end takes the data; only the escape is looked for on the way.
            toFarEnd_ += c;
            escapeWatch(c, now);
            return;
        }
        escapeWatch(c, now);
        dataSeen_ += c;
        if (dataSeen_.size() >= 64 || c == '\n') flushData();
    }

    // "+++" between two guard times of silence is the escape to command mode.
    void escapeWatch(char c, std::int64_t now) {
        if (c == '+' && (plus_ > 0 || now - lastData_ >= rules_.guardMs) && plus_ < 3) {
            ++plus_;
            if (plus_ == 3) escapeAt_ = now + rules_.guardMs;
        } else {
            plus_ = 0;
            escapeAt_ = 0;
        }
        lastData_ = now;
    }

    // The far end: the Answer= command on two pipes, started at CONNECT.
    void startFarEnd() {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::signal(SIGPIPE, SIG_DFL);
            const std::string command = "exec " + rules_.answer;
            ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        if (pid < 0) {
            ::close(in[1]);
            ::close(out[0]);
            return;
        }
        farPid_ = pid;
        farIn_ = in[1];
        farOut_ = out[0];
        ::fcntl(farIn_, F_SETFL, O_NONBLOCK);
        ::fcntl(farOut_, F_SETFL, O_NONBLOCK);
        note("answer pid " + std::to_string(pid));
    }

    void fromFarEnd(std::int64_t now) {
        char buf[4096];
        for (;;) {
            const ssize_t n = ::read(farOut_, buf, sizeof buf);
            if (n > 0) {
                if (state_ == State::Online && toLine_.size() < kMaxBuffered)
                    toLine_.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno == EAGAIN) break;
            ::close(farOut_);  // its output closed: it ended, or is about to
            farOut_ = -1;
            break;
        }
        flushToLine();
        (void)now;
    }

    void flushToLine() {
        while (!toLine_.empty() && master_ >= 0) {
            const ssize_t n = ::write(master_, toLine_.data(), toLine_.size());
            if (n <= 0) return;
            toLine_.erase(0, static_cast<std::size_t>(n));
        }
    }

    void flushToFarEnd() {
        if (toFarEnd_.size() > kMaxBuffered) toFarEnd_.clear();  // a far end that stopped reading
        while (!toFarEnd_.empty() && farIn_ >= 0) {
            const ssize_t n = ::write(farIn_, toFarEnd_.data(), toFarEnd_.size());
            if (n <= 0) return;
            toFarEnd_.erase(0, static_cast<std::size_t>(n));
        }
    }

    // The far end that ended by itself has hung up its side: NO CARRIER, back in command mode.
    void watchFarEnd(std::int64_t now) {
        flushToFarEnd();
        int status = 0;
        if (::waitpid(farPid_, &status, WNOHANG) != farPid_) return;
        farPid_ = 0;
        note("answer ended " + describe(status));
        // What it wrote last (its goodbye to our side) still goes out.
        if (farOut_ >= 0) fromFarEnd(now);
        closeFarEnd();
        if (state_ == State::Online || state_ == State::OnlineCommand) {
            note("remote hung up");
            state_ = State::Command;
            reply(now, 3, "NO CARRIER");
        }
    }

    void closeFarEnd() {
        if (farIn_ >= 0) ::close(farIn_);
        if (farOut_ >= 0) ::close(farOut_);
        farIn_ = farOut_ = -1;
        toFarEnd_.clear();
    }

    // Our side went on-hook: the far end's line closes and it is told so, then it is waited
    // for (killed after two seconds).
    void endFarEnd(const char* why) {
        if (farPid_ <= 0) return;
        closeFarEnd();
        toLine_.clear();
        ::kill(farPid_, SIGHUP);
        int status = 0;
        pid_t got = 0;
        for (int i = 0; i < 200 && (got = ::waitpid(farPid_, &status, WNOHANG)) == 0; ++i)
            ::usleep(10000);
        if (got != farPid_) {
            ::kill(farPid_, SIGKILL);
            ::waitpid(farPid_, &status, 0);
        }
        note(std::string("answer ended ") + why + " " + describe(status));
        farPid_ = 0;
    }

    static std::string describe(int status) {
        if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
        return "exit " + std::to_string(WEXITSTATUS(status));
    }

    // Escaping keeps each event on one line of the record: "hi\n" is noted as data hi\x0a.
    void flushData() {
        if (dataSeen_.empty()) return;
        std::string shown;
        for (char c : dataSeen_) {
            const auto u = static_cast<unsigned char>(c);
            if (u >= 0x20 && u < 0x7F) {
                shown += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", u);
                shown += hex;
            }
        }
        note("data " + shown);
        dataSeen_.clear();
    }

    void commandLine(const std::string& raw, std::int64_t now) {
        const std::string upper = [&] {
            std::string u = raw;
            for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            return u;
        }();
        const auto at = upper.find("AT");
        if (at == std::string::npos) return;
        const std::string cmd = upper.substr(at + 2);
        note("cmd " + trim(raw.substr(at)));
        std::int64_t due = now + rules_.replyDelayMs;
        for (const std::string& line : rules_.unsolicited) infoLine(now, line);
        const std::string whole = trim(upper.substr(at));
        if (rules_.mobile && mobileCommand(whole, trim(raw.substr(at)), now, due)) return;
        if (rules_.identity.count(whole)) {
            infoLine(due, rules_.identity.at(whole));
            reply(due, 0, "OK");
            return;
        }
        if (!rules_.errorTo.empty() && whole.rfind(rules_.errorTo, 0) == 0) {
            reply(due, 4, "ERROR");
            return;
        }
        if (whole.rfind("AT+G", 0) == 0) {
            reply(due, 4, "ERROR");
            return;
        }
        std::size_t i = 0;
        auto digits = [&] {
            std::string d;
            while (i < cmd.size() && std::isdigit(static_cast<unsigned char>(cmd[i])))
                d += cmd[i++];
            return d;
        };
        while (i < cmd.size()) {
            const char c = cmd[i++];
            if (c == ' ') continue;
            if (c == 'D') {
                std::string rest = trim(cmd.substr(i));
                std::string mode = "tone";
                if (!rest.empty() && (rest[0] == 'T' || rest[0] == 'P')) {
                    mode = rest[0] == 'P' ? "pulse" : "tone";
                    rest = rest.substr(1);
                }
                note("dial " + mode + " " + rest);
                note(lineSettings());
                if (rules_.ignoreInit) return;
                if (rules_.mobile && !registeredNow(now)) {
                    // No packet call before the SIM is unlocked and the network there.
                    note("dial refused: not registered");
                    reply(due, 3, "NO CARRIER");
                    return;
                }
                if (rules_.flood == "dial") {
                    startFlood();
                    return;
                }
                state_ = State::Dialling;
                dialResultAt_ = now + rules_.dialDelayMs;
                dialled_ = rest;
                return;
            }
            const std::string arg = digits();
            if (c == 'Z') {
                echo_ = rules_.echo;
                verbose_ = rules_.verbose;
                quiet_ = rules_.quiet;
                if (rules_.resetDelayMs >= 0) due = now + rules_.resetDelayMs;
                for (const std::string& line : rules_.afterReset) infoLine(due, line);
            } else if (c == '&') {
                // &F loads the factory profile: verbose, echo, results on.
                if (i < cmd.size() && cmd[i] == 'F') {
                    quiet_ = false;
                    echo_ = true;
                    verbose_ = true;
                    note("factory profile");
                }
                if (i < cmd.size()) ++i;
                digits();
            } else if (c == 'Q') {
                quiet_ = arg == "1";
            } else if (c == 'M' || c == 'L') {
                note(std::string("speaker ") + c + arg);
            } else if (c == 'E') {
                echo_ = arg != "0";
            } else if (c == 'V') {
                verbose_ = arg != "0";
            } else if (c == 'S') {
                if (i < cmd.size() && (cmd[i] == '=' || cmd[i] == '?')) ++i;
                digits();
            } else if (c == 'H') {
                if (state_ == State::OnlineCommand) note("onhook ath");
                state_ = State::Command;
            } else if (c == 'O' && state_ == State::OnlineCommand) {
                state_ = State::Online;
                reply(due, 1, "CONNECT");
                return;
            }
        }
        if (rules_.ignoreInit) return;
        if (rules_.flood == "init") {
            startFlood();
            return;
        }
        if (rules_.garbage) {
            pending_.push_back({due, "\r\nZ#q8 ~%\x01\xfe\r\n", false});
            return;
        }
        reply(due, 0, "OK");
    }

    // --- Replay of a line transcript ---

    using Event = modem::TranscriptEvent;

    // The dialler's bytes: they complete the recorded command awaited (at its line end, or at
    // its length when it has none, as "+++"), which then sets the clock of the replies after it.
    void replayByte(char c, std::int64_t now) {
        if (anchorRealMs_ < 0) anchorRealMs_ = now;  // replies before any command: from here
        // A drop awaited: bytes sent just after it may be read before it is seen.
        skipReplayNotes();
        if (awaitsDtrDrop()) watchDtr(now);
        got_ += c;
        if (got_.size() > 4096) got_.erase(0, got_.size() - 4096);
        skipReplayNotes();
        const bool lineEnd = c == '\r';
        if (replayIndex_ >= replay_->events.size() ||
            replay_->events[replayIndex_].kind != Event::Kind::Sent) {
            // Nothing is awaited now: a command the recording does not have.
            if (lineEnd) {
                differs("nothing", got_);
                got_.clear();
            }
            return;
        }
        const Event& expected = replay_->events[replayIndex_];
        const bool expectsLine = !expected.data.empty() && expected.data.back() == '\r';
        if (expectsLine ? !lineEnd : got_.size() < expected.data.size()) return;
        if (!modem::matchesSent(expected, got_)) {
            differs(modem::escapeBytes(expected.data), got_);
        } else {
            note("replay matched " + modem::escapeBytes(got_));
        }
        got_.clear();
        anchorRecordedMs_ = expected.atMs;
        anchorRealMs_ = now;
        ++replayIndex_;
    }

    void differs(const std::string& recorded, const std::string& sent) {
        const std::string text =
            "differs: recorded " + recorded + ", sent " + modem::escapeBytes(sent);
        note(text);
        std::fprintf(stderr, "telvane-modem-emulator: %s\n", text.c_str());
    }

    // Events the dialler did that the modem only hears of (DTR raised, guard times, pppd's
    // lines) are passed over; a line that hung up hangs up again. A DTR drop is awaited, as a
    // command is: what the recording has after it came after the dialler's drop, so it is
    // timed from the drop the dialler makes now, however long its pppd takes this time.
    void skipReplayNotes() {
        while (replayIndex_ < replay_->events.size()) {
            const Event& e = replay_->events[replayIndex_];
            if (e.kind == Event::Kind::Sent || e.kind == Event::Kind::Received ||
                e.kind == Event::Kind::HungUp || e.kind == Event::Kind::Skipped ||
                (e.kind == Event::Kind::Dtr && e.value == 0))
                return;
            ++replayIndex_;
        }
    }

    bool awaitsDtrDrop() const {
        if (replayIndex_ >= replay_->events.size()) return false;
        const Event& e = replay_->events[replayIndex_];
        return e.kind == Event::Kind::Dtr && e.value == 0;
    }

    std::int64_t dueOf(const Event& e) const {
        return anchorRealMs_ +
               static_cast<std::int64_t>(static_cast<double>(e.atMs - anchorRecordedMs_) / speed_);
    }

    void replayTimers(std::int64_t now) {
        if (anchorRealMs_ < 0) return;
        skipReplayNotes();
        while (replayIndex_ < replay_->events.size() && master_ >= 0) {
            const Event& e = replay_->events[replayIndex_];
            if (e.kind == Event::Kind::Sent || awaitsDtrDrop() || dueOf(e) > now) return;
            ++replayIndex_;
            if (e.kind == Event::Kind::HungUp) {
                note("replay hung up");
                dropCarrier();
                return;
            }
            if (e.kind == Event::Kind::Skipped) {
                // The modem went on as it had: more of the reply before, as fast as the line
                // takes it.
                repeatLeft_ = static_cast<std::size_t>(e.value);
                continue;
            }
            lastReply_ = e.data;
            repeatLeft_ = 0;
            send(e.data);
            if (e.data.find("CONNECT") != std::string::npos && state_ != State::Online) {
                // pppd takes the line: what follows is data, until DTR drops.
                state_ = State::Online;
                lastData_ = now;
                note("connected");
                if (!rules_.answer.empty()) startFarEnd();
            }
            skipReplayNotes();
        }
    }

    // The dialler dropped DTR: a call that stood ends, and the replay goes on after the
    // recorded DTR drop.
    void replayDtrLow(std::int64_t now) {
        got_.clear();
        repeatLeft_ = 0;
        if (state_ == State::Online) {
            flushData();
            endFarEnd("onhook");
            state_ = State::Command;
            note("onhook dtr");
        }
        // What the modem said before the recorded drop is past; none ahead: nothing to skip.
        for (std::size_t i = replayIndex_; i < replay_->events.size(); ++i) {
            const Event& e = replay_->events[i];
            if (e.kind == Event::Kind::Dtr && e.value == 0) {
                replayIndex_ = i + 1;
                anchorRecordedMs_ = e.atMs;
                anchorRealMs_ = now;
                return;
            }
        }
    }

    // The 3GPP commands of a mobile-broadband modem; false for a command that is none.
    bool mobileCommand(const std::string& whole, const std::string& raw, std::int64_t now,
                       std::int64_t due) {
        const auto ok = [&] { reply(due, 0, "OK"); };
        const auto cme = [&](int code, const char* text) {
            if (cmee_ == 0) {
                reply(due, 4, "ERROR");
            } else {
                pending_.push_back({due, "\r\n+CME ERROR: " +
                                             (cmee_ == 1 ? std::to_string(code) : text) + "\r\n",
                                    false});
            }
        };
        const auto answer = [&](const std::string& line) {
            infoLine(due, line);
            ok();
        };
        const auto supported = [&](const char* domain) {
            for (const std::string& d : rules_.domains) {
                if (d == domain) return true;
            }
            return false;
        };
        if (whole.rfind("AT+CMEE=", 0) == 0) {
            cmee_ = std::atoi(whole.c_str() + 8);
            ok();
            return true;
        }
        if (whole == "AT+CPIN?") {
            if (now < start_ + rules_.simBusyMs) {
                cme(14, "SIM busy");
            } else if (sim_ == "missing") {
                cme(10, "SIM not inserted");
            } else if (sim_ == "failure") {
                cme(13, "SIM failure");
            } else {
                answer(sim_ == "pin"   ? "+CPIN: SIM PIN"
                       : sim_ == "puk" ? "+CPIN: SIM PUK"
                                       : "+CPIN: READY");
            }
            return true;
        }
        if (whole.rfind("AT+CPIN=", 0) == 0) {
            std::string given = raw.substr(8);
            given.erase(std::remove(given.begin(), given.end(), '"'), given.end());
            if (sim_ != "pin") {
                cme(3, "operation not allowed");
            } else if (given == rules_.pin) {
                note("pin accepted");
                sim_ = "ready";
                attempts_ = 3;
                simReadyAt_ = now;
                ok();
            } else {
                --attempts_;
                note("pin refused, " + std::to_string(attempts_) + " left");
                if (attempts_ <= 0) sim_ = "puk";
                cme(16, "incorrect password");
            }
            return true;
        }
        const std::string n = std::to_string(std::max(attempts_, 0));
        if (whole == "AT+CPINR=\"SIM PIN\"" && rules_.retries == "cpinr") {
            answer("+CPINR: SIM PIN," + n + ",3");
            return true;
        }
        if (whole == "AT^CPIN?" && rules_.retries == "huawei") {
            answer("^CPIN: " + std::string(sim_ == "pin" ? "SIM PIN" : "READY") + "," + n + ",10," +
                   n + ",10,3");
            return true;
        }
        if (whole == "AT+QPINC=\"SC\"" && rules_.retries == "quectel") {
            answer("+QPINC: \"SC\"," + n + ",10");
            return true;
        }
        if (whole == "AT+XPINCNT" && rules_.retries == "intel") {
            answer("+XPINCNT: " + n + ",3,10,10");
            return true;
        }
        if (whole.rfind("AT+CGDCONT=", 0) == 0) {
            note("apn " + raw.substr(11));
            if (rules_.apnError) {
                cme(4, "operation not supported");
            } else {
                ok();
            }
            return true;
        }
        static const std::pair<const char*, const char*> kDomains[] = {
            {"AT+CREG?", "creg"}, {"AT+CGREG?", "cgreg"}, {"AT+CEREG?", "cereg"}};
        for (const auto& [command, domain] : kDomains) {
            if (whole != command) continue;
            if (!supported(domain)) {
                reply(due, 4, "ERROR");
            } else {
                answer("+" + upperOf(domain) + ": 0," + std::to_string(registrationStat(now)));
                if (rules_.vanishOn == "registration" && !vanishAt_)
                    vanishAt_ = now + rules_.vanishAfterMs;
            }
            return true;
        }
        if (whole == "AT+CSQ") {
            answer(csqLine(now));
            return true;
        }
        if (whole.rfind("AT+COPS=", 0) == 0) {
            ok();
            return true;
        }
        if (whole == "AT+COPS?") {
            answer(copsLine(now));
            return true;
        }
        if (whole.rfind("AT+", 0) == 0 || whole.rfind("AT^", 0) == 0) {
            reply(due, 4, "ERROR");
            return true;
        }
        return false;
    }

    static std::string upperOf(std::string s) {
        for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    // +CREG's <stat> now: not registered while the SIM is locked, searching until
    // RegisterAfterMs after it is ready, then as the rules say.
    int registrationStat(std::int64_t now) const {
        if (sim_ != "ready" || !simReadyAt_ || now < simReadyAt_) return 0;
        if (now < simReadyAt_ + rules_.registerAfterMs) return 2;
        const std::string& r = rules_.registration;
        return r == "home" ? 1 : r == "roaming" ? 5 : r == "denied" ? 3 : r == "searching" ? 2
             : r == "unknown" ? 4 : 0;
    }
    bool registeredNow(std::int64_t now) const {
        const int stat = registrationStat(now);
        return stat == 1 || stat == 5;
    }
    std::string csqLine(std::int64_t now) const {
        const bool later = rules_.csqLater >= 0 && now >= start_ + rules_.csqChangeMs;
        return "+CSQ: " + std::to_string(later ? rules_.csqLater : rules_.csq) + ",99";
    }
    std::string copsLine(std::int64_t now) const {
        if (!registeredNow(now)) return "+COPS: 0";
        return "+COPS: 0,0,\"" + rules_.operatorName + "\"," + std::to_string(rules_.act);
    }

    // The second port: each command line answered at once.
    void readStatusPort(std::int64_t now) {
        char buf[256];
        for (;;) {
            const ssize_t got = ::read(statusMaster_, buf, sizeof buf);
            if (got <= 0) return;
            for (ssize_t i = 0; i < got; ++i) {
                const char c = buf[i];
                if (c != '\r') {
                    if (c != '\n' && statusCommand_.size() < 256) statusCommand_ += c;
                    continue;
                }
                const std::string command = upperOf(trim(statusCommand_));
                statusCommand_.clear();
                if (command.empty()) continue;
                note("status cmd " + command);
                std::string out;
                if (command == "AT+CSQ")
                    out = "\r\n" +
                          (rules_.statusCsq >= 0 ? "+CSQ: " + std::to_string(rules_.statusCsq) + ",99"
                                                 : csqLine(now)) +
                          "\r\n";
                if (command == "AT+COPS?") out = "\r\n" + copsLine(now) + "\r\n";
                const bool known = command == "AT" || command == "AT+CSQ" ||
                                   command == "AT+COPS?" || command.rfind("AT+COPS=", 0) == 0;
                out += known ? "\r\nOK\r\n" : "\r\nERROR\r\n";
                (void)!::write(statusMaster_, out.data(), out.size());
            }
        }
    }

    // The modem pulled out: every pty closes under the dialler, its node goes.
    void vanish() {
        vanishAt_ = 0;
        note("vanished");
        endFarEnd("vanished");
        if (!node_.empty()) ::unlink(node_.c_str());
        if (statusMaster_ >= 0) ::close(statusMaster_);
        if (statusHeld_ >= 0) ::close(statusHeld_);
        statusMaster_ = statusHeld_ = -1;
        ::close(master_);
        master_ = -1;
    }

    void timers(std::int64_t now) {
        if (replay_) replayTimers(now);
        if (state_ == State::Dialling && now >= dialResultAt_) dialResult(now);
        while (!pending_.empty() && pending_.front().dueMs <= now) {
            send(pending_.front().bytes);
            pending_.pop_front();
        }
        if (state_ == State::Online && escapeAt_ && now >= escapeAt_) {
            flushData();
            escapeAt_ = 0;
            plus_ = 0;
            state_ = State::OnlineCommand;
            note("escape");
            reply(now, 0, "OK");
        }
        if (state_ == State::Online && !dataSeen_.empty() && now - lastData_ > 20) flushData();
        if (dropAt_ && now >= dropAt_ &&
            (state_ == State::Online || state_ == State::OnlineCommand)) {
            dropAt_ = 0;
            flushData();
            dropCarrier();
        }
    }

    void dialResult(std::int64_t now) {
        const std::string outcome = rules_.outcomeFor(dialled_);
        note("outcome " + outcome);
        state_ = State::Command;
        if (rules_.garbage) {
            pending_.push_back({now, "\r\nZ#q8 ~%\x01\xfe\r\n", false});
        } else if (outcome == "busy") {
            reply(now, 7, "BUSY");
        } else if (outcome == "noanswer") {
            reply(now, 8, "NO ANSWER");
        } else if (outcome == "nocarrier") {
            reply(now, 3, "NO CARRIER");
        } else if (outcome == "nodialtone") {
            reply(now, 6, rules_.noDialToneText);
        } else if (outcome == "error") {
            reply(now, 4, "ERROR");
        } else if (outcome == "fcerror") {
            infoLine(now, "+FCERROR");
        } else if (outcome == "delayed") {
            reply(now, 24, "DELAYED");
        } else if (outcome == "blacklisted") {
            reply(now, 32, "BLACKLISTED");
        } else {
            const std::size_t queued = pending_.size();
            reply(now, static_cast<int>(rules_.connectCode),
                  rules_.speed > 0 ? "CONNECT " + std::to_string(rules_.speed) : "CONNECT");
            // Online as soon as CONNECT is out: what follows is data.
            if (pending_.size() > queued) {
                send(pending_.back().bytes + rules_.afterConnect);
                pending_.pop_back();
            }
            state_ = State::Online;
            lastData_ = now;
            note("connected");
            if (rules_.vanishOn == "connected") vanishAt_ = now + rules_.vanishAfterMs;
            if (!rules_.answer.empty()) startFarEnd();
            if (rules_.dropAfterMs > 0) dropAt_ = now + rules_.dropAfterMs;
        }
    }

    struct Pending {
        std::int64_t dueMs;
        std::string bytes;
        bool connect;
    };

    static constexpr std::size_t kMaxBuffered = 1 << 16;

    Rules rules_;
    std::string recordPath_;
    std::optional<modem::TranscriptFile> replay_;
    double speed_ = 1.0;
    std::size_t replayIndex_ = 0;
    std::int64_t anchorRecordedMs_ = 0;
    std::int64_t anchorRealMs_ = -1;
    std::string got_;
    std::string lastReply_;
    std::size_t repeatLeft_ = 0;
    std::size_t repeated_ = 0;
    pid_t farPid_ = 0;
    int farIn_ = -1;
    int farOut_ = -1;
    std::string toFarEnd_;
    std::string toLine_;
    int master_ = -1;
    int held_ = -1;
    std::string slave_;
    State state_ = State::Command;
    bool echo_ = true;
    bool verbose_ = true;
    bool quiet_ = false;
    bool slaveClosed_ = false;
    bool dtrLowSeen_ = false;
    bool flooding_ = false;
    std::size_t flooded_ = 0;
    std::string command_;
    std::string dialled_;
    std::string dataSeen_;
    std::deque<Pending> pending_;
    std::int64_t dialResultAt_ = 0;
    std::int64_t lastData_ = 0;
    std::int64_t escapeAt_ = 0;
    std::int64_t dropAt_ = 0;
    int plus_ = 0;
    // A mobile-broadband modem's SIM, network and second port.
    std::string sim_;
    int attempts_ = 3;
    int cmee_ = 0;
    std::int64_t start_ = 0;
    std::int64_t simReadyAt_ = 0;
    std::int64_t vanishAt_ = 0;
    std::string node_;
    int statusMaster_ = -1;
    int statusHeld_ = -1;
    std::string statusCommand_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string rules, link, record, replay, node;
    double speed = 1.0;
    long maxMs = 120000;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--rules") rules = value;
        if (key == "--link") link = value;
        if (key == "--record") record = value;
        if (key == "--max-ms") maxMs = std::atol(value.c_str());
        if (key == "--replay") replay = value;
        if (key == "--speed") speed = std::atof(value.c_str());
        if (key == "--node") node = value;
    }
    if (link.empty() || record.empty()) {
        std::fprintf(stderr, "usage: telvane-modem-emulator --rules F --link F --record F\n");
        return 2;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
    Modem modem(rules.empty() ? Rules{} : loadRules(rules), record);
    if (!replay.empty()) {
        std::ifstream in(replay, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string why;
        auto transcript = modem::parseTranscript(text, why);
        if (!transcript) {
            std::fprintf(stderr, "telvane-modem-emulator: %s: %s\n", replay.c_str(), why.c_str());
            return 2;
        }
        modem.replay(std::move(*transcript), speed);
    }
    if (!modem.open(link, node)) return 1;
    return modem.run(maxMs);
}
