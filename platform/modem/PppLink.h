// SPDX-License-Identifier: GPL-3.0-or-later
// The PPP link over a connected modem line, run by pppd, the PPP engine Linux distributions
// ship: the line is its standard input, it stays in the foreground (nodetach) and logs to a
// pipe, the user name goes in `user` and the password through the passwordfd.so plugin on a
// second pipe, never in argv, the environment or a file. Its log lines tell how far the link
// got; its exit code tells why it ended.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/EventSet.h"

namespace modem {

struct PppSettings {
    std::string program = "/usr/sbin/pppd";  // [PPP] Program= of system.ini
    std::vector<std::string> options;        // [PPP] Options=, split by splitOptions
    // The entry's own: the route it takes and its time limits (EntrySettings.h).
    std::vector<std::string> entryOptions;
    bool hardwareFlow = true;                // crtscts or nocrtscts
    // pppd takes `plugin` only from a privileged source: a user who is not root names the
    // plugin in /etc/ppp/peers/<name> (reached by `call <name>` in the options), and the
    // command line then carries only `passwordfd`.
    bool pluginInOptions = false;
    std::int64_t termWaitMs = 3000;  // after SIGTERM, before SIGKILL
    // The kernel's PPP device, which pppd opens ([PPP] PppDevice= of system.ini).
    std::string kernelDevice = "/dev/ppp";
};

// The options file Telvane's package installs for pppd (a user who is not root calls it).
inline constexpr const char* kPeersName = "telvane";

// The [PPP] settings as system.ini gives them (nothing for a key that is missing): Program=,
// Options= as written (quotes kept: splitOptions reads them), PluginInOptions=yes|no and
// PppDevice=. Without Options= a user who is not root (`privileged` false) calls
// /etc/ppp/peers/telvane, which names the plugin; root gives the plugin on the command line.
PppSettings pppSettingsFrom(const std::optional<std::string>& program,
                            const std::optional<std::string>& options,
                            const std::optional<std::string>& pluginInOptions,
                            const std::optional<std::string>& kernelDevice, bool privileged);

// The [PPP] settings of system.ini at `systemIniPath` (pppSettingsFrom), read afresh; a file
// that is missing or cannot be read gives the defaults.
PppSettings readPppSettings(const std::string& systemIniPath);

// The words of an options line; "..." and '...' keep blanks inside one word.
std::vector<std::string> splitOptions(std::string_view text);

struct IpProjection {
    std::string interface;  // ppp0
    std::string local;
    std::string remote;
    std::string dns1;
    std::string dns2;
};

// Reads pppd's log, line by line, bounded: a line longer than it keeps is cut.
class PppLog {
public:
    enum class Stage { Started, LinkUp, Authenticated, Projected };
    void feed(std::string_view bytes);
    Stage stage() const { return stage_; }
    bool authFailed() const { return authFailed_; }
    bool hungUp() const { return hungUp_; }
    // The other side ended the link (an LCP terminate-request): pppd hangs up by itself after.
    bool endedByPeer() const { return endedByPeer_; }
    const IpProjection& projection() const { return ip_; }
    // Counts every change of the projection, so that the owner sees late DNS lines.
    unsigned projectionChanges() const { return changes_; }
    const std::string& lastLine() const { return last_; }
    // Called with every whole line as it is read (the line transcript takes them).
    void setSink(std::function<void(std::string_view line)> sink) { sink_ = std::move(sink); }

private:
    void line(std::string_view text);
    std::function<void(std::string_view)> sink_;
    Stage stage_ = Stage::Started;
    bool authFailed_ = false;
    bool hungUp_ = false;
    bool endedByPeer_ = false;
    IpProjection ip_;
    unsigned changes_ = 0;
    std::string partial_;
    std::string last_;
};

// The RAS code for the way pppd ended (`waitStatus` as waitpid gives it) with a text that
// says why; code 0 when it ended because we asked it to.
Failure pppEndFailure(int waitStatus, bool weStoppedIt, const PppLog& log);

class PppLink {
public:
    PppLink() = default;
    ~PppLink();
    PppLink(const PppLink&) = delete;
    PppLink& operator=(const PppLink&) = delete;

    // Starts pppd on `lineFd`. The password is wiped before this returns. 633 when pppd
    // cannot be run, with the reason (not installed, or not for this user's groups).
    Failure start(int lineFd, const std::string& userName, std::string& password,
                  const PppSettings& settings, std::int64_t nowMs);
    // The argument list start() gave pppd, for the record and the tests.
    static std::vector<std::string> arguments(const std::string& userName,
                                              const PppSettings& settings);

    bool running() const { return pid_ > 0 && !ended_; }
    bool ended() const { return ended_; }
    pid_t pid() const { return pid_; }
    int waitStatus() const { return status_; }
    const PppLog& log() const { return log_; }
    void setLogSink(std::function<void(std::string_view line)> sink) {
        log_.setSink(std::move(sink));
    }

    // Descriptors to wait on for reading: the log pipe and, where the kernel has them, the
    // process's pidfd.
    std::vector<int> descriptors() const;
    void readable(int fd, std::int64_t nowMs);
    // Notices the end of pppd (without a pidfd, by polling), and kills one that outlives the
    // wait after SIGTERM.
    void advance(std::int64_t nowMs);
    std::optional<std::int64_t> deadline() const;
    // SIGTERM now, SIGKILL after the settings' wait.
    void stop(std::int64_t nowMs);

private:
    void drainLog();
    void reap();

    pid_t pid_ = -1;
    int logFd_ = -1;
    int pidFd_ = -1;
    bool ended_ = false;
    bool termSent_ = false;
    bool killSent_ = false;
    int status_ = 0;
    std::int64_t killAt_ = 0;
    std::int64_t nextPoll_ = 0;
    std::int64_t termWaitMs_ = 3000;
    PppLog log_;
};

}  // namespace modem
