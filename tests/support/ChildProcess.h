// SPDX-License-Identifier: GPL-3.0-or-later
// The one way a test or a benchmark runs a program: as a child process, the way a user, a
// script or the session starts it. Arguments are passed whole (no shell), the environment is
// this process's with the changes asked for, standard input is a pipe (or text given at once),
// standard output and error are collected while it runs (or go to a file, to /dev/null or to
// this process's own), every wait is bounded and kills the child when the time is up, and the
// child is always reaped, with its resource use kept. A child still running when its object
// goes is killed and reaped.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

// Where one output stream of a child goes.
struct Output {
    enum class To { Capture, Discard, Inherit, File };
    To to = To::Capture;
    std::string path;  // for File: created or emptied, mode 0600

    static Output capture() { return {}; }
    static Output discard() { return {To::Discard, {}}; }
    static Output inherit() { return {To::Inherit, {}}; }
    static Output file(std::string path) { return {To::File, std::move(path)}; }
};

// What to start and how.
struct Command {
    // The program (a path, or a name looked up on PATH) and its arguments.
    std::vector<std::string> argv;
    // Changes to this process's environment: "NAME=value" sets a variable, "NAME" removes it.
    std::vector<std::string> env = {};
    // Starts from an empty environment instead of this process's (the changes still apply).
    bool emptyEnvironment = false;
    // Written to standard input, which is then closed ("" closes it at once); without it the
    // input stays open for write() and closeInput().
    std::optional<std::string> input = std::nullopt;
    Output out = {};
    Output err = {};
    // Standard input, output and error are one pseudo-terminal, as for a prompt that reads
    // the terminal: what the child prints lands in out(), out and err are not used.
    bool terminal = false;
};

class ChildProcess {
public:
    // Starts the command. A program that cannot be started counts as one that ended at once
    // with status 127 and says why in err(); a pipe or terminal that cannot be had throws.
    explicit ChildProcess(const Command& command);
    // Starts `path` with `args`, output and errors collected, input open.
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 bool terminal = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the child's standard input (or types on its terminal), reading its output
    // meanwhile so that neither side can stall the other.
    void write(const std::string& text);
    // Closes the child's standard input (not for a terminal).
    void closeInput();
    // Reads output until standard output holds `text` (or `done` holds for it); false when
    // the outputs closed or `ms` passed first.
    bool waitForOutput(const std::string& text, int ms);
    bool waitForOutput(const std::function<bool(const std::string& out)>& done, int ms);
    // Waits for the child's end, reading its output; its exit status, 128 + signal when a
    // signal ended it, or -1 when it still ran after `ms` (it is then killed and reaped).
    int finish(int ms);
    // SIGTERM, then finish(ms).
    int stop(int ms = 5000);
    void signal(int sig);
    // False once the child has ended (it is then reaped).
    bool running();

    pid_t pid() const { return pid_; }
    // The signal that ended the child, 0 when it exited (or still runs).
    int endSignal() const { return signal_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    // The child's resource use (peak memory, CPU time), once it is reaped.
    const rusage& usage() const { return usage_; }

private:
    // Reads what is there, and writes pending input, waiting at most `ms`; false when there
    // is nothing left to read.
    bool pump(int ms);
    bool reap(int options);
    void flushInput();

    pid_t pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int status_ = -1;
    int signal_ = 0;
    bool reaped_ = false;
    bool closeAfterInput_ = false;
    std::string pending_;
    std::string out_;
    std::string err_;
    rusage usage_{};
};

struct Ran {
    int status;  // as ChildProcess::finish
    int signal;  // as ChildProcess::endSignal
    std::string out;
    std::string err;
};

// Runs the command to its end (its input closed once `input` is written), for at most `ms`.
Ran run(const Command& command, int ms = 60000);

// A program of the build's program folder (Telvane, telvane-rasman, telvane-dial...):
// TELVANE_BIN_DIR, which the test environment sets, else found as the program finds it.
std::string buildProgram(const std::string& name);
// A program of the tests' own folder (probes, stand-ins): beside the running test, or, for a
// benchmark in the program folder, in the tests' folder.
std::string testTool(const std::string& name);

// True while `pid` is a live process (not a zombie).
bool processAlive(pid_t pid);
// Sends `signal` and, unless it is SIGSTOP or SIGCONT, waits up to `ms` until the process is
// gone (a zombie counts as gone; a child of this process is reaped). False when it could not
// be signalled or outlived the wait.
bool killAndWait(pid_t pid, int signal, int ms = 5000);
// A pid that no process has: a child that has ended and been reaped.
pid_t endedPid();
// Makes this process the reaper of its orphaned descendants: a service detaches from the
// process that starts it, and comes back here to be reaped when it ends instead of lingering.
void becomeSubreaper();

}  // namespace testing_support
