// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-ppp-standin: stands in for pppd in tests, where the kernel has no PPP. It takes
// pppd's command line, uses its standard input as the line, reads the password from the
// descriptor of `passwordfd N` to its end, and prints pppd's log lines to its log descriptor
// (`logfd N`, else standard output); it ends with pppd's exit codes. Two options of its own,
// which tests put in [PPP] Options=, say how to behave and where to record what it was given:
//   standin-rules FILE   [Link] Auth=pap|chap|none|fail  ExitCode=N  ExitAt=start|connect|
//                        auth|ip  Local= Remote= Dns1= Dns2=  IgnoreTerm=yes  LineDelayMs=
//                        Interface= (the interface it says it uses, ppp0)
//                        StartDelayMs= (a pppd slow to start, as on a loaded machine)
//   standin-record FILE  argv, environment, the line, the password and how it came, events
//   standin-replay FILE  instead of the rules' link: the pppd lines of a line transcript
//                        (platform/modem/Transcript.h) with their recorded delays, divided by
//                        standin-replay-speed F, then the recorded exit code
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/modem/Transcript.h"

extern char** environ;

namespace {

volatile sig_atomic_t gSignal = 0;
void onSignal(int s) { gSignal = s; }

std::string recordPath;
int logFd = 1;

void note(const std::string& text) {
    if (recordPath.empty()) return;
    const int fd = ::open(recordPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const std::string line = text + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

long lineDelayMs = 0;

void log(const std::string& text) {
    const std::string line = text + "\n";
    (void)!::write(logFd, line.data(), line.size());
    if (lineDelayMs > 0) ::usleep(static_cast<useconds_t>(lineDelayMs * 1000));
}

// The line's name, or `otherwise` (ttyname fails on a line already hung up).
std::string lineName(const char* otherwise) {
    const char* name = ::isatty(0) ? ::ttyname(0) : nullptr;
    return name ? name : otherwise;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

struct Rules {
    std::string auth = "pap";
    int exitCode = -1;  // -1: stay up until a signal or a hang-up
    std::string exitAt = "start";
    std::string local = "10.64.0.2", remote = "10.64.0.1", dns1 = "10.64.0.53", dns2;
    std::string interface = "ppp0";
    bool ignoreTerm = false;
    bool debug = false;  // pppd's debug lines of the authentication, secrets and all
    long startDelayMs = 0;
};

Rules loadRules(const std::string& path) {
    Rules r;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        const auto eq = line.find('=');
        if (line.empty() || line[0] == '[' || eq == std::string::npos) continue;
        std::string key = trim(line.substr(0, eq));
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const std::string value = trim(line.substr(eq + 1));
        if (key == "auth") r.auth = value;
        if (key == "exitcode") r.exitCode = std::atoi(value.c_str());
        if (key == "exitat") r.exitAt = value;
        if (key == "local") r.local = value;
        if (key == "remote") r.remote = value;
        if (key == "dns1") r.dns1 = value;
        if (key == "dns2") r.dns2 = value;
        if (key == "interface") r.interface = value;
        if (key == "ignoreterm") r.ignoreTerm = value == "yes";
        if (key == "debug") r.debug = value == "yes";
        if (key == "linedelayms") lineDelayMs = std::atol(value.c_str());
        if (key == "startdelayms") r.startDelayMs = std::atol(value.c_str());
    }
    return r;
}

[[noreturn]] void end(int code) {
    note("exit " + std::to_string(code));
    std::_Exit(code);
}

// Waits on the line until a signal or the line hangs up, as pppd does once the link is up.
[[noreturn]] void holdLine(const Rules& rules);

// Says the transcript's pppd lines as they came after pppd started, and ends as it ended.
[[noreturn]] void replayLog(const std::string& path, double speed, const Rules& rules) {
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string why;
    const auto transcript = modem::parseTranscript(text, why);
    if (!transcript) {
        note("replay refused: " + why);
        end(2);
    }
    std::int64_t startedAt = -1, previous = 0;
    for (const auto& e : transcript->events) {
        using Kind = modem::TranscriptEvent::Kind;
        if (e.kind == Kind::PppStarted && startedAt < 0) startedAt = previous = e.atMs;
        // pppd has left the line once the dialler drops DTR: what follows is the hang-up's.
        if (e.kind == Kind::Dtr && e.value == 0 && startedAt >= 0) break;
        if (e.kind == Kind::HangUpAsked && startedAt >= 0) {
            // The link stood until the dialler ended it: so it does now, until it is ended.
            while (gSignal == 0) ::usleep(10000);
            note("signal " + std::to_string(gSignal));
            previous = e.atMs;
            speed = 1e9;  // what it said then, it says at once
            continue;
        }
        if (e.kind != Kind::PppLine || startedAt < 0) continue;
        const auto waitMs = static_cast<long>(static_cast<double>(e.atMs - previous) / speed);
        if (waitMs > 0) ::usleep(static_cast<useconds_t>(waitMs * 1000));
        previous = e.atMs;
        log(e.data);
    }
    if (transcript->pppdExit) end(*transcript->pppdExit);
    holdLine(rules);
}

[[noreturn]] void holdLine(const Rules& rules) {
    for (;;) {
        if (gSignal == SIGTERM || gSignal == SIGINT || gSignal == SIGHUP) {
            const int s = gSignal;
            gSignal = 0;
            note("signal " + std::to_string(s));
            if (!(rules.ignoreTerm && s == SIGTERM)) {
                log("Terminating on signal " + std::to_string(s));
                log("Connection terminated.");
                end(5);
            }
        }
        pollfd p{0, POLLIN, 0};
        const int n = ::poll(&p, 1, 100);
        if (n > 0) {
            char buf[256];
            const ssize_t got = ::read(0, buf, sizeof buf);
            if (got <= 0 && errno != EAGAIN && errno != EINTR) {
                note("line hung up");
                log("Modem hangup");
                log("Connection terminated.");
                end(16);
            }
            if (got > 0) note("line data " + std::to_string(got));
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string rulesPath, replayPath;
    double replaySpeed = 1.0;
    int passwordFd = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasNext = i + 1 < argc;
        if (a == "standin-rules" && hasNext) rulesPath = argv[i + 1];
        if (a == "standin-record" && hasNext) recordPath = argv[i + 1];
        if (a == "standin-replay" && hasNext) replayPath = argv[i + 1];
        if (a == "standin-replay-speed" && hasNext) replaySpeed = std::atof(argv[i + 1]);
        if (a == "passwordfd" && hasNext) passwordFd = std::atoi(argv[i + 1]);
        if (a == "logfd" && hasNext) logFd = std::atoi(argv[i + 1]);
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    for (int s : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(s, &sa, nullptr);
    // As pppd does: a log reader that went away (a killed dialer) does not end the link.
    ::signal(SIGPIPE, SIG_IGN);
    const Rules rules = loadRules(rulesPath);
    if (rules.startDelayMs > 0) ::usleep(static_cast<useconds_t>(rules.startDelayMs * 1000));

    note("pid " + std::to_string(::getpid()));
    // pppd makes its line blocking, and the flag is shared with the dialer's descriptor.
    const int flags = ::fcntl(0, F_GETFL);
    if (flags >= 0) ::fcntl(0, F_SETFL, flags & ~O_NONBLOCK);
    for (int i = 0; i < argc; ++i) note(std::string("argv ") + argv[i]);
    for (char** e = environ; *e; ++e) note(std::string("env ") + *e);
    struct stat st {};
    const int fl = ::fcntl(0, F_GETFL);
    note("stdin tty=" + lineName("none") +
         " rdwr=" + ((fl & O_ACCMODE) == O_RDWR ? "1" : "0"));
    termios t{};
    if (::tcgetattr(0, &t) == 0) {
        note(std::string("stdin clocal=") + ((t.c_cflag & CLOCAL) ? "1" : "0"));
        note(std::string("stdin lines=") + ((t.c_lflag & ICANON) ? "1" : "0"));
    }
    std::string user, password;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::string(argv[i]) == "user") user = argv[i + 1];
    }
    if (passwordFd >= 0) {
        const bool fifo = ::fstat(passwordFd, &st) == 0 && S_ISFIFO(st.st_mode);
        char buf[64];
        ssize_t n;
        while ((n = ::read(passwordFd, buf, sizeof buf)) > 0) password.append(buf, n);
        note("password fd=" + std::to_string(passwordFd) + " fifo=" + (fifo ? "1" : "0") +
             " eof=" + (n == 0 ? "1" : "0") + " value=" + password);
    }
    // Something on the line, so that the modem's other end sees the link's traffic.
    (void)!::write(0, "~standin~", 9);
    if (!replayPath.empty()) replayLog(replayPath, replaySpeed > 0 ? replaySpeed : 1.0, rules);

    if (rules.exitCode >= 0 && rules.exitAt == "start") end(rules.exitCode);
    log("Using interface " + rules.interface);
    log("Connect: " + rules.interface + " <--> " + lineName("stdin"));
    if (rules.exitCode >= 0 && rules.exitAt == "connect") end(rules.exitCode);
    const std::string proto = rules.auth == "chap" ? "CHAP" : "PAP";
    if (rules.debug) {
        // What pppd's debug (with show-password) prints of the authentication.
        log("sent [PAP AuthReq id=0x1 user=\"" + user + "\" password=\"" + password + "\"]");
        log("rcvd [CHAP Challenge id=0x1 <5f3e9a0c1d2b4e6f>, name = \"isp-gw\"]");
        log("sent [CHAP Response id=0x1 <d41d8cd98f00b204e9800998ecf8427e>, name = \"" + user +
            "\"]");
    }
    if (rules.auth == "fail") {
        log("PAP authentication failed");
        end(19);
    }
    if (rules.auth != "none") log(proto + " authentication succeeded");
    if (rules.exitCode >= 0 && rules.exitAt == "auth") end(rules.exitCode);
    log("local  IP address " + rules.local);
    log("remote IP address " + rules.remote);
    if (!rules.dns1.empty()) log("primary   DNS address " + rules.dns1);
    if (!rules.dns2.empty()) log("secondary DNS address " + rules.dns2);
    if (rules.exitCode >= 0) end(rules.exitCode);
    holdLine(rules);
}
