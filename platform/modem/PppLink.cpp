// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/PppLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/IniText.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/Wipe.h"

namespace modem {

namespace {

constexpr std::size_t kMaxLogLine = 512;
constexpr std::size_t kMaxPassword = 255;  // pppd keeps secrets of up to 256 bytes
// The number pppd sees, not one of ours: start() places the pipe there and arguments() names it on
// the command line, so both must use this constant.
constexpr int kPasswordFd = 3;
constexpr std::int64_t kPollMs = 50;
const char kGroupHint[] =
    "pppd runs setuid root for the members of the group dip: add yourself to it "
    "(adduser <you> dip) and log in again";

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool isIpv4(std::string_view s) {
    if (s.size() > 15) return false;
    const std::string text(s);
    in_addr a{};
    return ::inet_pton(AF_INET, text.c_str(), &a) == 1;
}


int highCopy(int fd) { return ::fcntl(fd, F_DUPFD_CLOEXEC, 10); }

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::vector<std::string> splitOptions(std::string_view text) {
    // inWord is kept apart from word so that an empty pair of quotes still counts as a word: name
    // "my isp" "" gives three words, the last one empty. A quote left open takes the rest of the
    // text, blanks included. There is no escape character.
    std::vector<std::string> out;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            if (c == quote) {
                quote = 0;
            } else {
                word += c;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            if (inWord) out.push_back(std::move(word));
            // A moved-from string has no promised content, so it is cleared before the next word.
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) out.push_back(std::move(word));
    return out;
}

PppSettings pppSettingsFrom(const std::optional<std::string>& program,
                            const std::optional<std::string>& options,
                            const std::optional<std::string>& pluginInOptions,
                            const std::optional<std::string>& kernelDevice, bool privileged) {
    PppSettings s;
    if (program && !program->empty()) s.program = *program;
    if (kernelDevice && !kernelDevice->empty()) s.kernelDevice = *kernelDevice;
    if (!options && !privileged) {
        s.options = {"call", kPeersName};
        s.pluginInOptions = true;
    } else {
        s.options = splitOptions(options.value_or(""));
    }
    if (pluginInOptions) {
        std::string v = *pluginInOptions;
        for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        s.pluginInOptions = v == "yes" || v == "1" || v == "true";
    }
    return s;
}

PppSettings readPppSettings(const std::string& systemIniPath) {
    std::string text;
    kernel::IniDocument doc;
    if (!systemIniPath.empty() &&
        kernel::readWholeFile(systemIniPath, text) == kernel::ReadResult::Ok)
        doc = kernel::IniDocument::parse(text);
    // Quotes belong to the words of the Options= line, not to the value as a whole.
    return pppSettingsFrom(doc.value("PPP", "Program"), doc.rawValue("PPP", "Options"),
                           doc.value("PPP", "PluginInOptions"), doc.value("PPP", "PppDevice"),
                           ::geteuid() == 0);
}

void PppLog::feed(std::string_view bytes) {
    for (char c : bytes) {
        if (c == '\n' || c == '\r') {
            // Empty lines are skipped, so "\r\n" ends one line and not two. A line split over
            // several reads waits in partial_ until its end arrives.
            if (!partial_.empty()) line(partial_);
            partial_.clear();
        } else if (partial_.size() < kMaxLogLine) {
            partial_ += c;
        }
    }
}

void PppLog::line(std::string_view text) {
    if (sink_) sink_(text);
    last_ = std::string(text);
    const auto w = words(text);
    if (w.empty()) return;
    auto raise = [this](Stage s) {
        if (s > stage_) stage_ = s;
    };
    auto set = [this](std::string& field, std::string_view value) {
        if (field == value) return;
        field = std::string(value);
        ++changes_;
    };
    if (w.size() >= 3 && w[0] == "Using" && w[1] == "interface") {
        set(ip_.interface, w[2]);
    } else if (w.size() >= 4 && w[0] == "Connect:" && w[2] == "<-->") {
        set(ip_.interface, w[1]);
        raise(Stage::LinkUp);
    } else if (text.find("authentication succeeded") != std::string_view::npos) {
        raise(Stage::Authenticated);
    } else if (text.find("authentication failed") != std::string_view::npos) {
        authFailed_ = true;
    } else if (w.size() == 4 && w[1] == "IP" && w[2] == "address" && isIpv4(w[3])) {
        if (w[0] == "local") set(ip_.local, w[3]);
        if (w[0] == "remote") set(ip_.remote, w[3]);
        if (!ip_.local.empty() && !ip_.remote.empty()) raise(Stage::Projected);
    } else if (w.size() == 4 && w[1] == "DNS" && w[2] == "address" && isIpv4(w[3])) {
        if (w[0] == "primary") set(ip_.dns1, w[3]);
        if (w[0] == "secondary") set(ip_.dns2, w[3]);
    } else if (w.size() == 2 && w[0] == "Modem" && w[1] == "hangup") {
        hungUp_ = true;
    } else if (w.size() >= 4 && w[0] == "LCP" && w[1] == "terminated" && w[2] == "by" &&
               w[3] == "peer") {
        endedByPeer_ = true;
    }
}

Failure pppEndFailure(int waitStatus, bool weStoppedIt, const PppLog& log) {
    if (weStoppedIt) return {};
    const std::string last = log.lastLine().empty() ? "" : " (pppd: " + log.lastLine() + ")";
    if (WIFSIGNALED(waitStatus)) {
        return {ERROR_DISCONNECTION,
                "pppd was ended by signal " + std::to_string(WTERMSIG(waitStatus))};
    }
    const int code = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    if (log.authFailed() || code == 19) {
        return {ERROR_AUTHENTICATION_FAILURE,
                "the remote computer did not accept the user name or password"};
    }
    // pppd hangs the line up itself once the peer has ended the link: no carrier was lost.
    if (log.endedByPeer() && (code == 0 || code == 16)) {
        return {ERROR_REMOTE_DISCONNECTION, "the remote computer ended the link"};
    }
    switch (code) {
        case 0:
            return {ERROR_DISCONNECTION, "pppd ended the link"};
        case 1:
            return {ERROR_PORT_OR_DEVICE, "pppd met a fatal error" + last};
        case 2:
            return {ERROR_WRONG_INFO_SPECIFIED,
                    "pppd refused its options ([PPP] Options= of system.ini)" + last};
        case 3:
            return {ERROR_PORT_NOT_AVAILABLE,
                    std::string("pppd may not run: it is neither setuid root nor run by root; ") +
                        kGroupHint};
        case 4:
            return {
                ERROR_PORT_NOT_AVAILABLE,
                "the kernel has no PPP support (/dev/ppp is missing; load the module ppp_async)"};
        case 5:
            return {ERROR_DISCONNECTION, "pppd was stopped by a signal from another program"};
        case 6:
            return {ERROR_PORT_NOT_AVAILABLE, "pppd could not lock the serial line"};
        case 7:
            return {ERROR_PORT_NOT_AVAILABLE, "pppd could not open the serial line"};
        case 8:
            return {ERROR_PORT_OR_DEVICE, "pppd's connect script failed"};
        case 9:
            return {ERROR_PORT_OR_DEVICE, "pppd's pty command failed"};
        case 10:
            return {ERROR_PPP_NOT_CONVERGING, "the PPP negotiation failed" + last};
        case 11:
            return {ERROR_INTERNAL_AUTH,
                    "the remote computer did not authenticate itself, and pppd asks it to (the "
                    "option auth of /etc/ppp/options); an entry in /etc/ppp/peers with noauth "
                    "lifts that for this connection"};
        case 12:
            return {ERROR_DISCONNECTION, "pppd ended the idle link"};
        case 13:
            return {ERROR_DISCONNECTION, "pppd ended the link at its connect time limit"};
        case 14:
            return {ERROR_DISCONNECTION, "the remote computer asked to call back"};
        case 15:
            return {ERROR_REMOTE_DISCONNECTION, "the remote computer stopped answering"};
        case 16:
            return {ERROR_REMOTE_DISCONNECTION, "the modem hung up (carrier lost)"};
        case 17:
            return {ERROR_PPP_LOOPBACK_DETECTED, "the line loops back to this computer"};
        case 18:
            return {ERROR_PORT_OR_DEVICE, "pppd's init script failed"};
        default:
            return {ERROR_PORT_OR_DEVICE, "pppd ended with code " + std::to_string(code) + last};
    }
}

PppLink::~PppLink() {
    if (running()) {
        // An owner going away ends its link: SIGTERM lets pppd say goodbye to the peer.
        ::kill(pid_, SIGTERM);
        // With the default wait of 3000 ms this makes up to 150 tries, 20 ms apart, and blocks the
        // owner's thread meanwhile. The wait starts afresh even if stop() has already sent a
        // SIGTERM.
        for (int i = 0; i * 20 < termWaitMs_; ++i) {
            if (::waitpid(pid_, &status_, WNOHANG) == pid_) {
                ended_ = true;
                break;
            }
            ::usleep(20000);
        }
        // The last waitpid blocks on purpose: after SIGKILL it collects the child, which would
        // otherwise stay a zombie.
        if (!ended_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status_, 0);
        }
    }
    closeFd(logFd_);
    closeFd(pidFd_);
}

std::vector<std::string> PppLink::arguments(const std::string& userName,
                                            const PppSettings& settings) {
    std::vector<std::string> a = {settings.program, "nodetach",
                                  "logfd",          "1",
                                  "modem",          settings.hardwareFlow ? "crtscts" : "nocrtscts",
                                  "noipdefault",    "usepeerdns",
                                  "defaultroute"};
    a.insert(a.end(), settings.options.begin(), settings.options.end());
    // After the options, so that they override a peers file's; a user who is not root may not
    // give replacedefaultroute (Telvane's peers file gives it), but may take it back.
    for (const std::string& o : settings.entryOptions) {
        if (o == "replacedefaultroute" && settings.pluginInOptions) continue;
        a.push_back(o);
    }
    a.insert(a.end(), {"user", userName});
    if (!settings.pluginInOptions) a.insert(a.end(), {"plugin", "passwordfd.so"});
    a.insert(a.end(), {"passwordfd", std::to_string(kPasswordFd)});
    return a;
}

Failure PppLink::start(int lineFd, const std::string& userName, std::string& password,
                       const PppSettings& settings, std::int64_t nowMs) {
    termWaitMs_ = settings.termWaitMs;
    if (settings.program.empty() || settings.program.front() != '/') {
        win32::wipe(password);
        return {ERROR_PORT_NOT_AVAILABLE,
                "[PPP] Program= must name pppd by its full path, not \"" + settings.program + "\""};
    }
    if (password.size() > kMaxPassword) {
        win32::wipe(password);
        return {ERROR_WRONG_INFO_SPECIFIED, "the password is longer than pppd takes (255 bytes)"};
    }
    // The password waits in a pipe that only pppd's plugin reads, to its end.
    int pass[2] = {-1, -1};
    int logPipe[2] = {-1, -1};
    if (::pipe2(pass, O_CLOEXEC) != 0) {
        win32::wipe(password);
        return {ERROR_PORT_NOT_AVAILABLE, std::string("no pipe: ") + std::strerror(errno)};
    }
    const bool written = password.empty() || ::write(pass[1], password.data(), password.size()) ==
                                                 static_cast<ssize_t>(password.size());
    win32::wipe(password);
    closeFd(pass[1]);
    if (!written || ::pipe2(logPipe, O_CLOEXEC) != 0) {
        closeFd(pass[0]);
        return {ERROR_PORT_NOT_AVAILABLE, std::string("no pipe: ") + std::strerror(errno)};
    }
    ::fcntl(logPipe[0], F_SETFL, O_NONBLOCK);

    // Copies above the low numbers, so that no dup2 below overwrites a source before use.
    int line = highCopy(lineFd), logW = highCopy(logPipe[1]), passR = highCopy(pass[0]);
    closeFd(pass[0]);
    closeFd(logPipe[1]);
    logFd_ = logPipe[0];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, line, 0);
    posix_spawn_file_actions_adddup2(&actions, logW, 1);
    posix_spawn_file_actions_adddup2(&actions, logW, 2);
    posix_spawn_file_actions_adddup2(&actions, passR, kPasswordFd);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2}) {
        sigaddset(&defaults, s);
    }
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    // A session of its own: a terminal's signals to the service do not reach pppd.
    posix_spawnattr_setflags(&attr,
                             POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

    const std::vector<std::string> args = arguments(userName, settings);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
    char* envp[] = {path, nullptr};

    pid_t pid = -1;
    const int rc =
        ::posix_spawn(&pid, settings.program.c_str(), &actions, &attr, argv.data(), envp);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    closeFd(line);
    closeFd(logW);
    closeFd(passR);
    if (rc != 0) {
        closeFd(logFd_);
        if (rc == ENOENT) {
            return {ERROR_PORT_NOT_AVAILABLE, "pppd is not installed at " + settings.program +
                                                  " (Debian's package ppp installs it)"};
        }
        if (rc == EACCES || rc == EPERM) {
            return {ERROR_PORT_NOT_AVAILABLE,
                    "you may not run " + settings.program + ": " + kGroupHint};
        }
        return {ERROR_PORT_NOT_AVAILABLE,
                "pppd could not be started: " + std::string(std::strerror(rc))};
    }
    pid_ = pid;
    pidFd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidFd_ >= 0) ::fcntl(pidFd_, F_SETFD, FD_CLOEXEC);
    nextPoll_ = nowMs + kPollMs;
    return {};
}

std::vector<int> PppLink::descriptors() const {
    // The set shrinks as the log ends and pppd exits, so the owner has to ask again after each
    // readable() or advance().
    std::vector<int> out;
    if (logFd_ >= 0) out.push_back(logFd_);
    if (pidFd_ >= 0 && !ended_) out.push_back(pidFd_);
    return out;
}

void PppLink::drainLog() {
    char buf[4096];
    // The read end is non-blocking, so reading on until EAGAIN empties the pipe without hanging. A
    // read error other than EINTR closes the log just as its end does.
    while (logFd_ >= 0) {
        const ssize_t n = ::read(logFd_, buf, sizeof buf);
        if (n > 0) {
            log_.feed(std::string_view(buf, static_cast<std::size_t>(n)));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
        closeFd(logFd_);  // end of the log: every writer is gone
    }
}

void PppLink::reap() {
    // Once the status is collected, the kernel may give the pid to another process, so it must not
    // be waited for again.
    if (ended_ || pid_ <= 0) return;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return;
    ended_ = true;
    status_ = status;
    // What it logged before it ended is in the pipe already; a script it left behind may
    // still hold the pipe, so the log is not waited for past that.
    drainLog();
    // Ends a last line that came without a newline, so that it is parsed and lastLine() can quote
    // it in the failure text.
    log_.feed("\n");
    closeFd(logFd_);
    closeFd(pidFd_);
}

void PppLink::readable(int fd, std::int64_t nowMs) {
    (void)nowMs;
    if (fd == logFd_) drainLog();
    if (fd == pidFd_) reap();
}

void PppLink::advance(std::int64_t nowMs) {
    if (ended_ || pid_ <= 0) return;
    // Polling comes before the kill, so a pppd that has just ended is not signalled. Until reap()
    // collects it the pid stays reserved, and the SIGKILL cannot hit a stranger.
    if (pidFd_ < 0 && nowMs >= nextPoll_) {
        reap();
        nextPoll_ = nowMs + kPollMs;
    }
    if (!ended_ && termSent_ && !killSent_ && nowMs >= killAt_) {
        ::kill(pid_, SIGKILL);
        killSent_ = true;
    }
}

std::optional<std::int64_t> PppLink::deadline() const {
    if (ended_ || pid_ <= 0) return std::nullopt;
    // With a pidfd and no stop under way this stays empty: only the descriptors can bring news.
    // After the SIGKILL just the polling time remains, if there is no pidfd.
    std::optional<std::int64_t> d;
    if (pidFd_ < 0) d = nextPoll_;
    if (termSent_ && !killSent_) d = earliest(d, killAt_);
    return d;
}

void PppLink::stop(std::int64_t nowMs) {
    // A second call must not push killAt_ back. Stopped at 10000 with a wait of 3000, pppd is
    // killed by the first advance() at 13000 or later, however often stop() is repeated.
    if (!running() || termSent_) return;
    ::kill(pid_, SIGTERM);
    termSent_ = true;
    killAt_ = nowMs + termWaitMs_;
}

}  // namespace modem
