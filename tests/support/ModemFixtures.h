// SPDX-License-Identifier: GPL-3.0-or-later
// For tests of real modem lines: the modem emulator on a pseudo-terminal and the PPP stand-in,
// both run as programs of their own, and a poll loop that drives the line's parts as the
// service's event loop would.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/modem/ModemCall.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace testing_support {

// telvane-modem-emulator with the given rules file text; the pty's slave is device().
class ModemEmulator {
public:
    // `nodeUnderDev`: device() is a link under /dev/ to the slave, which the emulator removes
    // when the modem vanishes, as udev removes a USB modem's node (root only: see
    // canMakeDeviceNodes()).
    explicit ModemEmulator(const std::string& rules, bool nodeUnderDev = false);
    // Answers as the line transcript at `transcriptPath` did (--replay), `speed` times faster.
    ModemEmulator(const std::string& rules, const std::string& transcriptPath, double speed,
                  bool nodeUnderDev = false);
    ~ModemEmulator();
    ModemEmulator(const ModemEmulator&) = delete;
    ModemEmulator& operator=(const ModemEmulator&) = delete;

    const std::string& device() const { return device_; }
    // The second AT port of StatusPort=yes, "" without one.
    const std::string& statusDevice() const { return statusDevice_; }
    static bool canMakeDeviceNodes();
    // What it recorded, one event a line ("cmd ATZ", "dial tone 5550100", "onhook dtr").
    std::string record() const;
    // Waits up to `ms` for a recorded line that starts with `prefix`.
    bool waitFor(const std::string& prefix, int ms = 5000) const;
    bool has(const std::string& prefix) const;
    pid_t pid() const { return process_->pid(); }
    // Takes the line's UUCP lock in `lockDir` as minicom would, in the name of a live process
    // (the emulator's own).
    void lockAsAnotherProgram(const std::string& lockDir) const;

private:
    TempDir dir_;
    std::unique_ptr<ChildProcess> process_;
    std::string device_;
    std::string statusDevice_;
};

// The options that make telvane-ppp-standin behave by `rules` and record into a file.
class PppStandin {
public:
    explicit PppStandin(const std::string& rules = "");
    // Says the pppd lines of a line transcript and ends as it did (standin-replay); before
    // pppSystemIni.
    void replay(const std::string& transcriptPath, double speed);
    std::string program() const { return testTool("telvane-ppp-standin"); }
    std::vector<std::string> options() const;
    // A file that stands for /dev/ppp in pppSystemIni().
    std::string kernelDevice() const;
    std::string record() const;
    bool waitFor(const std::string& prefix, int ms = 5000) const;
    bool has(const std::string& prefix) const;
    // The pid it recorded, 0 before it started.
    pid_t pid() const;

private:
    TempDir dir_;
    std::vector<std::string> replay_;
};

// The system.ini of a system root whose service runs `ppp` in place of pppd.
std::string pppSystemIni(const PppStandin& ppp, const std::string& moreOptions = "");

// True when some line of `text` starts with `prefix`.
bool hasLine(const std::string& text, const std::string& prefix);
// The lines of `text` that start with `prefix`, the prefix removed.
std::vector<std::string> linesWith(const std::string& text, const std::string& prefix);

// Polls `fd` and calls `dispatch` when it is readable or `deadline` has come, until `done`
// or `timeoutMs`; true when done.
bool driveUntil(int fd, const std::function<std::optional<std::int64_t>()>& deadline,
                const std::function<void(std::int64_t)>& dispatch,
                const std::function<bool()>& done, int timeoutMs);

// Settings for a call on `device` with short timings: the reply and dial waits, the DTR drop
// (200 ms, long enough for the emulator, which looks at DTR every 5 ms, on a loaded machine),
// the guard time (100 ms, twice the emulator's GuardMs=50 that tests set), pppd's wait.
modem::ModemCallSettings quickCall(const std::string& device, const PppStandin& ppp,
                                   const std::string& lockDir, const std::string& runtimeDir);

// What a call reported, in order.
struct CallLog {
    std::vector<std::uint32_t> states;
    std::vector<modem::Failure> failures;
    std::vector<modem::IpProjection> projections;
    std::optional<std::uint32_t> speed;
    int released = 0;
    modem::ModemCallEvents events();
};

// `work` in a forked child process, as user `uid` and group `gid` when `uid` is not 0 (root
// makes the switch, with no supplementary groups), waited for at most `ms`: what it
// returned, or nothing when it hung (the child is then killed). For steps that could block.
std::optional<std::string> inChild(const std::function<std::string()>& work, int ms = 5000,
                                   uid_t uid = 0, gid_t gid = 0);

// Drives `call` until `done` or `timeoutMs`.
bool drive(modem::ModemCall& call, const std::function<bool()>& done, int timeoutMs = 10000);

}  // namespace testing_support
