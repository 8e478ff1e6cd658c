// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ModemFixtures.h"

#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include "platform/modem/EventSet.h"
#include "platform/modem/SerialPort.h"

namespace testing_support {

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Looks before it sleeps, so 0 ms still means one look. The whole file is searched each time, so
// an event recorded before the call counts too.
bool waitInFile(const std::string& path, const std::string& prefix, int ms) {
    for (int waited = 0;; waited += 10) {
        if (hasLine(readFile(path), prefix)) return true;
        if (waited >= ms) return false;
        sleepMs(10);
    }
}

}  // namespace

bool hasLine(const std::string& text, const std::string& prefix) {
    return !linesWith(text, prefix).empty();
}

std::vector<std::string> linesWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t nl = text.find('\n', pos);
        // A last line without its newline counts as a line.
        if (nl == std::string::npos) nl = text.size();
        const std::string line = text.substr(pos, nl - pos);
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(prefix.size()));
        pos = nl + 1;
    }
    return out;
}

ModemEmulator::ModemEmulator(const std::string& rules, bool nodeUnderDev)
    : ModemEmulator(rules, "", 1.0, nodeUnderDev) {}

ModemEmulator::ModemEmulator(const std::string& rules, const std::string& transcriptPath,
                             double speed, bool nodeUnderDev) {
    writeFile(dir_.file("rules.ini"), rules);
    const std::string program = testTool("telvane-modem-emulator");
    const std::string rulesPath = dir_.file("rules.ini"), link = dir_.file("link"),
                      record = dir_.file("record");
    std::vector<std::string> argv = {program,  "--rules", rulesPath, "--link", link,
                                     "--record", record,  "--max-ms", "110000"};
    if (!transcriptPath.empty())
        argv.insert(argv.end(), {"--replay", transcriptPath, "--speed", std::to_string(speed)});
    if (nodeUnderDev) {
        static int made = 0;
        argv.insert(argv.end(), {"--node", "/dev/telvane-modem-" + std::to_string(::getpid()) +
                                               "-" + std::to_string(++made)});
    }
    process_ = std::make_unique<ChildProcess>(
        Command{.argv = argv, .input = "", .out = Output::inherit(), .err = Output::inherit()});
    for (int i = 0; i < 500 && device_.empty(); ++i) {
        const std::string text = readFile(link);
        if (!text.empty() && text.back() == '\n') {
            const std::size_t nl = text.find('\n');
            device_ = text.substr(0, nl);
            if (nl + 1 < text.size()) statusDevice_ = text.substr(nl + 1, text.size() - nl - 2);
        } else {
            sleepMs(10);
        }
    }
    if (device_.empty()) throw std::runtime_error("the modem emulator did not start");
}

bool ModemEmulator::canMakeDeviceNodes() { return ::geteuid() == 0 && ::access("/dev", W_OK) == 0; }

// Runs before the members are destroyed, so the emulator is stopped while dir_ still exists.
ModemEmulator::~ModemEmulator() { process_->stop(); }

std::string ModemEmulator::record() const { return readFile(dir_.file("record")); }

bool ModemEmulator::waitFor(const std::string& prefix, int ms) const {
    return waitInFile(dir_.file("record"), prefix, ms);
}

bool ModemEmulator::has(const std::string& prefix) const { return hasLine(record(), prefix); }

void ModemEmulator::lockAsAnotherProgram(const std::string& lockDir) const {
    writeFile(lockDir + "/" + modem::lockFileName(device_),
              "     " + std::to_string(pid()) + "\n");
}

PppStandin::PppStandin(const std::string& rules) {
    writeFile(dir_.file("rules.ini"), "[Link]\n" + rules);
    // The kernel's PPP device the set-up checks look for: the stand-in needs none, and this
    // machine's kernel may have none.
    writeFile(dir_.file("ppp"), "");
}

std::string PppStandin::kernelDevice() const { return dir_.file("ppp"); }

std::vector<std::string> PppStandin::options() const {
    std::vector<std::string> o = {"standin-rules", dir_.file("rules.ini"), "standin-record",
                                  dir_.file("record")};
    o.insert(o.end(), replay_.begin(), replay_.end());
    return o;
}

void PppStandin::replay(const std::string& transcriptPath, double speed) {
    replay_ = {"standin-replay", transcriptPath, "standin-replay-speed", std::to_string(speed)};
}

std::string PppStandin::record() const { return readFile(dir_.file("record")); }

bool PppStandin::waitFor(const std::string& prefix, int ms) const {
    return waitInFile(dir_.file("record"), prefix, ms);
}

bool PppStandin::has(const std::string& prefix) const { return hasLine(record(), prefix); }

pid_t PppStandin::pid() const {
    const auto pids = linesWith(record(), "pid ");
    return pids.empty() ? 0 : std::atoi(pids.front().c_str());
}

std::string pppSystemIni(const PppStandin& ppp, const std::string& moreOptions) {
    std::string options = moreOptions;
    for (const std::string& o : ppp.options())
        options += (options.empty() ? "\"" : " \"") + o + "\"";
    // A user who is not root names the password plugin in a peers file root owns, as pppd asks;
    // the stand-in takes it either way.
    const std::string plugin = ::geteuid() == 0 ? "" : "PluginInOptions=yes\n";
    return "[PPP]\nProgram=" + ppp.program() + "\nOptions=" + options +
           "\nPppDevice=" + ppp.kernelDevice() + "\n" + plugin;
}

std::optional<std::string> inChild(const std::function<std::string()>& work, int ms, uid_t uid,
                                   gid_t gid) {
    int out[2];
    if (::pipe(out) != 0) return std::nullopt;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
            ::_exit(3);
        const std::string text = work();
        (void)!::write(out[1], text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    bool ended = false;
    while (!ended && std::chrono::steady_clock::now() < end) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) continue;
        char buf[512];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) ended = true;
        if (n > 0) text.append(buf, static_cast<std::size_t>(n));
    }
    ::close(out[0]);
    if (!ended) ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    if (!ended) return std::nullopt;
    return text;
}

bool driveUntil(int fd, const std::function<std::optional<std::int64_t>()>& deadline,
                const std::function<void(std::int64_t)>& dispatch,
                const std::function<bool()>& done, int timeoutMs) {
    const std::int64_t end = modem::monotonicMs() + timeoutMs;
    // Asked before the clock, so a condition that already holds gives true even with a timeout of
    // 0.
    while (!done()) {
        const std::int64_t now = modem::monotonicMs();
        if (now >= end) return false;
        std::int64_t wait = end - now;
        // With 4000 ms left and a deadline in 250 ms the wait is 250; an overdue deadline makes it
        // 0, not negative, which poll() would take as no limit.
        if (const auto d = deadline()) wait = std::min(wait, std::max<std::int64_t>(*d - now, 0));
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(wait, 1000)));
        // Called after every poll, also when nothing was readable or due, since the wait is capped
        // at 1 s; dispatch has to put up with that.
        dispatch(modem::monotonicMs());
    }
    return true;
}

modem::ModemCallSettings quickCall(const std::string& device, const PppStandin& ppp,
                                   const std::string& lockDir, const std::string& runtimeDir) {
    modem::ModemCallSettings s;
    s.device = device;
    s.port.lockDir = lockDir;
    s.dial.number = "5550100";
    s.dial.replyTimeoutMs = 1000;
    s.dial.dialTimeoutMs = 4000;
    s.ppp.program = ppp.program();
    s.ppp.options = ppp.options();
    s.ppp.termWaitMs = 1000;
    s.hangUp = {200, 100, 500};
    s.userName = "alice";
    s.runtimeDir = runtimeDir;
    return s;
}

// The callbacks hold this, so the log must outlive the call and stay where it is. States, failures
// and projections pile up, while speed keeps only the last value.
modem::ModemCallEvents CallLog::events() {
    modem::ModemCallEvents e;
    e.state = [this](std::uint32_t s) { states.push_back(s); };
    e.connectSpeed = [this](std::uint32_t bps) { speed = bps; };
    e.projection = [this](const modem::IpProjection& p) { projections.push_back(p); };
    e.failed = [this](const modem::Failure& f) { failures.push_back(f); };
    e.released = [this] { ++released; };
    return e;
}

bool drive(modem::ModemCall& call, const std::function<bool()>& done, int timeoutMs) {
    return driveUntil(
        call.fd(), [&] { return call.nextDeadline(); },
        [&](std::int64_t now) { call.dispatch(now); }, done, timeoutMs);
}

}  // namespace testing_support
