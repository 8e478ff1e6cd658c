// Another local user for the tests that play a hostile one: a throwaway account made with
// useradd and deleted again when the object goes (also when the test fails), and commands
// run as it (or as any bare user id) through setpriv. Both need root; where they cannot be
// had, whyNot() says so and the test skips.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace reliability {

inline const char* kUseradd = "/usr/sbin/useradd";
inline const char* kUserdel = "/usr/sbin/userdel";
inline const char* kSetpriv = "/usr/bin/setpriv";

// Runs a program (no shell) with `env` (nullptr: this process's); its exit code, or -1.
inline int runWith(std::vector<std::string> args, char** env = nullptr,
                   std::string* output = nullptr) {
    int out[2] = {-1, -1};
    if (output && ::pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (output) {
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
    } else {
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc =
        ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), env ? env : environ);
    posix_spawn_file_actions_destroy(&actions);
    if (output) {
        ::close(out[1]);
        char buf[4096];
        ssize_t n;
        while (rc == 0 && (n = ::read(out[0], buf, sizeof buf)) > 0) {
            output->append(buf, std::size_t(n));
        }
        ::close(out[0]);
    }
    if (rc != 0) return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    // `home`: the account's home folder in the password database (not made).
    explicit SecondUser(const std::string& home = "/nonexistent") {
        why_ = whySetprivMissing();
        if (why_.empty() && (::access(kUseradd, X_OK) != 0 || ::access(kUserdel, X_OK) != 0))
            why_ = "useradd or userdel is missing";
        if (!why_.empty()) return;
        name_ = "tvatt" + std::to_string(::getpid() % 100000);
        runWith({kUserdel, name_});  // a leftover of a run that was killed
        if (runWith({kUseradd, "--system", "--no-create-home", "--home-dir", home, "--shell",
                     "/usr/sbin/nologin", "--user-group", name_}) != 0) {
            why_ = "useradd failed";
            name_.clear();
            return;
        }
        std::string ids;
        runWith({"/usr/bin/id", "-u", name_}, nullptr, &ids);
        uid_ = static_cast<uid_t>(std::stoul(ids.empty() ? "0" : ids));
        ids.clear();
        runWith({"/usr/bin/id", "-g", name_}, nullptr, &ids);
        gid_ = static_cast<gid_t>(std::stoul(ids.empty() ? "0" : ids));
        if (uid_ == 0) why_ = "the new user has no id";
    }
    ~SecondUser() {
        if (!name_.empty()) runWith({kUserdel, name_});
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    bool available() const { return why_.empty(); }
    const std::string& whyNot() const { return why_; }
    uid_t uid() const { return uid_; }
    gid_t gid() const { return gid_; }
    // A shell command as this user; its exit code.
    int shell(const std::string& command) const {
        return runWith(asUser(uid_, gid_, {"/bin/sh", "-c", command}));
    }

private:
    std::string name_;
    std::string why_;
    uid_t uid_ = 0;
    gid_t gid_ = 0;
};

}  // namespace reliability
