// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "platform/win32/Programs.h"
#include "tests/support/TempSystemRoot.h"

extern char** environ;

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Gives 0 once the deadline has passed, never a negative number, which poll would take as waiting
// forever; less than a whole millisecond also counts as 0.
int msLeft(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// This process's environment with the command's changes.
std::vector<std::string> environmentOf(const Command& c) {
    std::vector<std::string> env;
    if (!c.emptyEnvironment) {
        for (char** e = environ; *e; ++e) env.emplace_back(*e);
    }
    for (const std::string& change : c.env) {
        const std::string name = change.substr(0, change.find('='));
        // The length test and the '=' keep longer names apart: a change of HOME removes
        // "HOME=/root" but not "HOMEPAGE=1". Removing first leaves one entry for the name.
        std::erase_if(env, [&](const std::string& e) {
            return e.size() > name.size() && e.compare(0, name.size(), name) == 0 &&
                   e[name.size()] == '=';
        });
        if (change.find('=') != std::string::npos) env.push_back(change);
    }
    return env;
}

// The pointers lead into the strings given, which must stay alive and unchanged until the exec;
// the closing null ends the list.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (std::string& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
}

// The program as PATH finds it for a name without a '/' (the child's exec does not search).
std::string located(const std::string& program, const std::vector<std::string>& env) {
    if (program.find('/') != std::string::npos) return program;
    std::string path = "/usr/bin:/bin";
    // The child's PATH decides, after the command's changes, not this process's.
    for (const std::string& e : env) {
        if (e.rfind("PATH=", 0) == 0) path = e.substr(5);
    }
    std::size_t at = 0;
    // Runs once more when at equals the size, so that a trailing empty entry counts as the current
    // folder: "/a:" tries /a/name, then ./name.
    while (at <= path.size()) {
        std::size_t end = path.find(':', at);
        if (end == std::string::npos) end = path.size();
        const std::string dir = end > at ? path.substr(at, end - at) : ".";
        const std::string candidate = dir + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return program;
}

// A write that a reader gone away answers with EPIPE instead of killing this process.
ssize_t writeQuietly(int fd, const char* data, std::size_t size) {
    // A broken pipe raises SIGPIPE for the writing thread. Blocked here it stays pending, and it
    // must be taken off with sigtimedwait before the old mask returns, or it would strike then.
    sigset_t pipeSignal, old;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EPIPE) {
        const int saved = errno;
        const timespec none{};
        ::sigtimedwait(&pipeSignal, nullptr, &none);
        errno = saved;
    }
    ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
    return n;
}

void addOutput(posix_spawn_file_actions_t* actions, const Output& o, int fd, int pipeEnd) {
    switch (o.to) {
        case Output::To::Capture:
            ::posix_spawn_file_actions_adddup2(actions, pipeEnd, fd);
            break;
        case Output::To::Discard:
            ::posix_spawn_file_actions_addopen(actions, fd, "/dev/null", O_WRONLY, 0);
            break;
        case Output::To::File:
            ::posix_spawn_file_actions_addopen(actions, fd, o.path.c_str(),
                                               O_WRONLY | O_CREAT | O_TRUNC, 0600);
            break;
        case Output::To::Inherit:
            break;
    }
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           bool terminal)
    : ChildProcess([&] {
          Command c;
          c.argv.push_back(path);
          c.argv.insert(c.argv.end(), args.begin(), args.end());
          c.terminal = terminal;
          return c;
      }()) {}

ChildProcess::ChildProcess(const Command& command) {
    if (command.argv.empty()) throw std::invalid_argument("no program to start");
    std::vector<std::string> env = environmentOf(command);
    std::vector<std::string> args = command.argv;
    const std::string program = located(args[0], env);
    // Prepared before the fork, so that the child has nothing left to do but exec or exit.
    std::vector<char*> argv = pointers(args), envp = pointers(env);

    if (command.terminal) {
        int master = -1;
        pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) {
            ::execve(program.c_str(), argv.data(), envp.data());
            ::_exit(127);
        }
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        in_ = master;
        outFd_ = master;
    } else {
        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1};
        const bool captureOut = command.out.to == Output::To::Capture;
        const bool captureErr = command.err.to == Output::To::Capture;
        // Close-on-exec keeps these ends out of other children, where a stray write end would hold
        // back the end of the output; the dup2 copies on 0, 1 and 2 stay open.
        if (::pipe2(in, O_CLOEXEC) != 0 || (captureOut && ::pipe2(out, O_CLOEXEC) != 0) ||
            (captureErr && ::pipe2(err, O_CLOEXEC) != 0)) {
            for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
                if (fd >= 0) ::close(fd);
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        addOutput(&actions, command.out, STDOUT_FILENO, out[1]);
        addOutput(&actions, command.err, STDERR_FILENO, err[1]);
        const int spawned =
            ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        ::posix_spawn_file_actions_destroy(&actions);
        // The child's ends must go here too: a write end kept open would hide the end of the
        // output, and a kept read end would hide that the child stopped reading.
        for (int fd : {in[0], out[1], err[1]})
            if (fd >= 0) ::close(fd);
        in_ = in[1];
        outFd_ = out[0];
        errFd_ = err[0];
        if (spawned != 0) {
            // With reaped_ set, finish() returns 127 without waiting, and no signal goes to pid
            // -1, which kill takes as every process it may signal.
            pid_ = -1;
            reaped_ = true;
            status_ = 127;
            err_ = "cannot start " + program + ": " + std::strerror(spawned) + "\n";
            closeInput();
            return;
        }
        ::fcntl(in_, F_SETFL, ::fcntl(in_, F_GETFL) | O_NONBLOCK);
    }
    if (command.input) {
        // What does not fit into the pipe at once stays queued for pump(); a terminal is not
        // closed afterwards, since the same descriptor carries the output.
        pending_ = *command.input;
        closeAfterInput_ = !command.terminal;
        flushInput();
    }
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        reap(0);
    }
    if (in_ >= 0 && in_ != outFd_) ::close(in_);
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

void ChildProcess::flushInput() {
    while (in_ >= 0 && !pending_.empty()) {
        const ssize_t n = writeQuietly(in_, pending_.data(), pending_.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            pending_.clear();  // the child no longer reads
            break;
        }
        pending_.erase(0, static_cast<std::size_t>(n));
    }
    // Closes only after the last byte is gone, or at once for an empty input.
    if (pending_.empty() && closeAfterInput_) closeInput();
}

void ChildProcess::write(const std::string& text) {
    if (in_ < 0) return;
    pending_ += text;
    const auto until = Clock::now() + std::chrono::seconds(30);
    flushInput();
    while (in_ >= 0 && !pending_.empty() && msLeft(until) > 0) pump(50);
}

void ChildProcess::closeInput() {
    pending_.clear();
    closeAfterInput_ = false;
    if (in_ >= 0 && in_ != outFd_) {
        ::close(in_);
        in_ = -1;
    }
}

// True also when the wait passes with nothing to read, so callers need a deadline of their own.
bool ChildProcess::pump(int ms) {
    pollfd fds[3];
    nfds_t n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    const bool writing = in_ >= 0 && !pending_.empty();
    if (writing) {
        if (in_ == outFd_) {
            // Output was added first, so entry 0 is the terminal.
            fds[0].events |= POLLOUT;
        } else {
            fds[n++] = {in_, POLLOUT, 0};
        }
    }
    if (n == 0) return false;
    if (::poll(fds, n, ms) <= 0) return true;
    if (writing) flushInput();
    for (nfds_t i = 0; i < n; ++i) {
        // The input's own entry, or nothing to read.
        if (fds[i].fd != outFd_ && fds[i].fd != errFd_) continue;
        // A hangup without data is read as well, because only the read returning 0 or an error
        // closes the stream.
        if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        char buf[4096];
        const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
        std::string& into = fds[i].fd == outFd_ ? out_ : err_;
        if (got > 0) {
            into.append(buf, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            // The end of that output (a terminal reports EIO once the child is gone).
            if (fds[i].fd == outFd_) {
                if (in_ == outFd_) in_ = -1;
                ::close(outFd_);
                outFd_ = -1;
            } else {
                ::close(errFd_);
                errFd_ = -1;
            }
        }
    }
    return true;
}

bool ChildProcess::waitForOutput(const std::string& text, int ms) {
    return waitForOutput(
        [&](const std::string& out) { return out.find(text) != std::string::npos; }, ms);
}

bool ChildProcess::waitForOutput(const std::function<bool(const std::string&)>& done, int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Looks at everything read so far before waiting, so output that came earlier counts even with
    // ms at 0.
    while (!done(out_)) {
        const int left = msLeft(until);
        if (left <= 0) return false;
        if (!pump(std::min(left, 50))) return false;
    }
    return true;
}

bool ChildProcess::reap(int options) {
    if (reaped_) return true;
    int status = 0;
    pid_t r;
    do {
        r = ::wait4(pid_, &status, options, &usage_);
    } while (r < 0 && errno == EINTR);
    // status_ keeps its initial -1 here, so finish() returns -1.
    if (r < 0 && errno == ECHILD) {
        // Reaped elsewhere: its status is lost, and its pid may already be another's.
        reaped_ = true;
        return true;
    }
    if (r != pid_) return false;
    reaped_ = true;
    signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    // Exit 3 gives 3; SIGKILL, signal 9, gives 137.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return true;
}

bool ChildProcess::running() { return !reap(WNOHANG); }

int ChildProcess::finish(int ms) {
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    // Reading goes on while waiting, because a child stuck on a full output pipe would never end.
    while (!reap(WNOHANG)) {
        if (msLeft(until) <= 0) {
            ::kill(pid_, SIGKILL);
            reap(0);
            return -1;
        }
        // With both outputs closed pump() returns at once, so the sleep keeps the loop from
        // spinning.
        if (!pump(20)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // What the child wrote before it ended; a descendant that keeps the output open (a
    // detached service) is not waited for.
    while ((outFd_ >= 0 || errFd_ >= 0) && pump(0)) {
        // pump() does not say whether it read anything, so a second look decides: pending data or
        // an end of output gives another round, silence ends the loop.
        pollfd fds[2];
        nfds_t n = 0;
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        if (::poll(fds, n, 0) <= 0) break;
    }
    return status_;
}

int ChildProcess::stop(int ms) {
    signal(SIGTERM);
    return finish(ms);
}

void ChildProcess::signal(int sig) {
    if (!reaped_ && pid_ > 0) ::kill(pid_, sig);
}

Ran run(const Command& command, int ms) {
    Command closed = command;
    // An input left open would make a program that reads to its end wait until the time is up.
    if (!closed.input) closed.input = "";
    ChildProcess child(closed);
    const int status = child.finish(ms);
    return {status, child.endSignal(), child.out(), child.err()};
}

std::string buildProgram(const std::string& name) {
    if (const char* bin = std::getenv("TELVANE_BIN_DIR"); bin && *bin)
        return std::string(bin) + "/" + name;
    return win32::findExecutable(name);
}

std::string testTool(const std::string& name) {
    const std::string beside = win32::executableFolder() + "/" + name;
    if (::access(beside.c_str(), X_OK) == 0) return beside;
    return win32::executableFolder() + "/../tests/bin/" + name;
}

bool processAlive(pid_t pid) {
    if (pid <= 0 || ::kill(pid, 0) != 0) return false;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name in parentheses may itself hold ')' or blanks, so the last ')' counts: in
    // "12 (a) b) S 1" the state S is two characters after it.
    const auto close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) return false;
    const char state = stat[close + 2];
    return state != 'Z' && state != 'X';
}

bool killAndWait(pid_t pid, int signal, int ms) {
    if (pid <= 0 || ::kill(pid, signal) != 0) return false;
    if (signal == SIGSTOP || signal == SIGCONT) return true;
    const auto until = Clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // waitpid fails for a process that is not a child, and processAlive() then decides; the
        // second call reaps a child that ended between the two checks.
        if (::waitpid(pid, nullptr, WNOHANG) == pid || !processAlive(pid)) {
            ::waitpid(pid, nullptr, WNOHANG);
            return true;
        }
        if (msLeft(until) <= 0) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

pid_t endedPid() {
    // Waited for below, because a zombie would still hold the pid.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

void becomeSubreaper() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

}  // namespace testing_support
