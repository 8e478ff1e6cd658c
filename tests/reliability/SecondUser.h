// SPDX-License-Identifier: GPL-3.0-or-later
// Another local user for the tests that play a hostile one: a throwaway account made with
// useradd and deleted again when the object goes (also when the test fails), and commands
// run as it (or as any bare user id) through setpriv. Both need root; where they cannot be
// had, whyNot() says so and the test skips.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace reliabilitytest {

inline const char* kUseradd = "/usr/sbin/useradd";
inline const char* kUserdel = "/usr/sbin/userdel";
inline const char* kSetpriv = "/usr/bin/setpriv";

// Runs an administration command quietly; its exit status (0 when it succeeded).
inline int runQuietly(std::vector<std::string> args) {
    using testing_support::Output;
    return testing_support::run(
               {.argv = std::move(args), .out = Output::discard(), .err = Output::discard()})
        .status;
}

// The arguments that run `args` as user `uid`, group `gid`, with no supplementary groups.
inline std::vector<std::string> asUser(uid_t uid, gid_t gid, std::vector<std::string> args) {
    std::vector<std::string> all = {kSetpriv, "--reuid=" + std::to_string(uid),
                                    "--regid=" + std::to_string(gid), "--clear-groups", "--"};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

// Why a bare user id cannot be taken here, or "" when it can.
inline std::string whySetprivMissing() {
    if (::geteuid() != 0) return "needs root to act as another user (CI runs as root)";
    if (::access(kSetpriv, X_OK) != 0) return "setpriv is missing";
    return {};
}

class SecondUser {
public:
    // `home`: the account's home folder in the password database (not made). `groups`: the
    // groups it is a member of besides its own (as dip and dialout for a dial-up user); its
    // commands then run with them.
    explicit SecondUser(const std::string& home = "/nonexistent",
                        const std::vector<std::string>& groups = {})
        : withGroups_(!groups.empty()) {
        why_ = whySetprivMissing();
        if (why_.empty() && (::access(kUseradd, X_OK) != 0 || ::access(kUserdel, X_OK) != 0))
            why_ = "useradd or userdel is missing";
        if (!why_.empty()) return;
        // A name of its own for each account, so that one a test could not delete yet never
        // stands in the way of the next.
        static std::atomic<unsigned> made{0};
        name_ = "tvatt" + std::to_string(::getpid() % 100000) + "n" + std::to_string(made++);
        runQuietly({kUserdel, name_});  // a leftover of a run that was killed
        std::vector<std::string> add = {kUseradd, "--system", "--no-create-home",  "--home-dir",
                                        home,     "--shell",  "/usr/sbin/nologin", "--user-group"};
        std::string list;
        for (const std::string& g : groups) list += (list.empty() ? "" : ",") + g;
        if (!list.empty()) add.insert(add.end(), {"--groups", list});
        add.push_back(name_);
        using testing_support::Output;
        const auto added = testing_support::run({.argv = add, .out = Output::discard()});
        if (added.status != 0) {
            why_ = "useradd failed: " + added.err;
            name_.clear();
            return;
        }
        uid_ = static_cast<uid_t>(idOf("-u"));
        gid_ = static_cast<gid_t>(idOf("-g"));
        if (uid_ == 0) why_ = "the new user has no id";
    }
    ~SecondUser() {
        if (name_.empty()) return;
        // userdel refuses an account with a process left (a service of the test still
        // ending): those are ended first, so the account and its id never outlive the test.
        if (runQuietly({kUserdel, name_}) == 0) return;
        endProcesses();
        runQuietly({kUserdel, "--force", name_});
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool available() const { return why_.empty(); }
    const std::string& whyNot() const { return why_; }
    uid_t uid() const { return uid_; }
    const std::string& name() const { return name_; }
    gid_t gid() const { return gid_; }
    // The arguments that run `args` as this user, with its groups.
    std::vector<std::string> command(std::vector<std::string> args) const {
        if (!withGroups_) return asUser(uid_, gid_, std::move(args));
        std::vector<std::string> all = {kSetpriv, "--reuid=" + std::to_string(uid_),
                                        "--regid=" + std::to_string(gid_), "--init-groups", "--"};
        all.insert(all.end(), args.begin(), args.end());
        return all;
    }
    // A shell command as this user; its exit code.
    int shell(const std::string& command) const {
        return runQuietly(this->command({"/bin/sh", "-c", command}));
    }

private:
    // Kills every process whose real user is this account's, and waits (boundedly) for them.
    void endProcesses() const {
        if (uid_ == 0) return;  // never root's processes
        for (int round = 0; round < 50; ++round) {
            bool left = false;
            std::error_code ec;
            for (const auto& e : std::filesystem::directory_iterator("/proc", ec)) {
                const std::string pid = e.path().filename().string();
                if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
                std::ifstream status(e.path() / "status");
                for (std::string line; std::getline(status, line);) {
                    if (line.rfind("Uid:", 0) != 0) continue;
                    if (std::stoul(line.substr(4)) == uid_) {
                        ::kill(static_cast<pid_t>(std::stol(pid)), SIGKILL);
                        left = true;
                    }
                    break;
                }
            }
            if (!left) return;
            ::usleep(20000);
        }
    }

    // The account's user id (-u) or group id (-g), 0 when id(1) gives none.
    unsigned long idOf(const char* which) const {
        using testing_support::Output;
        const std::string ids =
            testing_support::run({.argv = {"/usr/bin/id", which, name_}, .err = Output::discard()})
                .out;
        return std::stoul(ids.empty() ? "0" : ids);
    }

    bool withGroups_ = false;
    std::string name_;
    std::string why_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace reliabilitytest
