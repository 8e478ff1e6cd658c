// A program of the build run as a child process, as a user or a script runs it: arguments
// passed whole, standard input from a pipe (or a pseudo-terminal), standard output and error
// collected while it runs, and a bounded wait for its end.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace testing_support {

class ChildProcess {
public:
    // Starts `path` with `args`. With `terminal` the child's standard input, output and
    // error are one pseudo-terminal (output and error then both land in out()).
    ChildProcess(const std::string& path, const std::vector<std::string>& args,
                 bool terminal = false);
    // Ends a child still running (SIGKILL) and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Writes to the child's standard input (or types on its terminal).
    void write(const std::string& text);
    // Closes the child's standard input (not for a terminal).
    void closeInput();
    // Reads output until standard output holds `text`; false when the child ended or `ms`
    // passed first.
    bool waitForOutput(const std::string& text, int ms);
    // Reads output until the child ends; its exit status, 128 + signal when a signal ended
    // it, or -1 when it still ran after `ms` (it is then killed).
    int finish(int ms);
    void signal(int sig);

    pid_t pid() const { return pid_; }
    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }

private:
    // Reads what is there, waiting at most `ms`; false when every output is closed.
    bool pump(int ms);

    pid_t pid_ = -1;
    int in_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    int status_ = -1;
    bool reaped_ = false;
    std::string out_;
    std::string err_;
};

}  // namespace testing_support
