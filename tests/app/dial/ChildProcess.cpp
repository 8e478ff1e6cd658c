/*
 * Starts a program by fork and exec, with three pipes or one pseudo-terminal between it and the
 * caller, and gathers its output in strings. Nothing is read in the background: output moves only
 * while waitForOutput() or finish() runs pump(), so a child that fills a pipe stands still between
 * those calls. waitForOutput() may be called several times before finish(), which reaps the child
 * and keeps its status. A descriptor of -1 counts as closed, and in terminal mode input and output
 * are the same descriptor.
 */
#include "tests/app/dial/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>

namespace testing_support {

namespace {

// The pointers borrow the strings' own storage, so path and args must outlive the vector. execv()
// needs the null pointer to find where the arguments stop.
std::vector<char*> argumentVector(const std::string& path, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(path.c_str()));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& path, const std::vector<std::string>& args,
                           bool terminal) {
    std::vector<char*> argv = argumentVector(path, args);
    if (terminal) {
        int master = -1;
        pid_ = ::forkpty(&master, nullptr, nullptr, nullptr);
        if (pid_ < 0) throw std::runtime_error("forkpty failed");
        if (pid_ == 0) {
            ::execv(path.c_str(), argv.data());
            ::_exit(127);
        }
        in_ = master;
        outFd_ = master;
        return;
    }
    int in[2], out[2], err[2];
    // Without close-on-exec the child would keep its own copy of the write end of its input and
    // never see the end of it after closeInput(). The copies dup2() makes do not carry the flag
    // and survive execv().
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], STDIN_FILENO);
        ::dup2(out[1], STDOUT_FILENO);
        ::dup2(err[1], STDERR_FILENO);
        ::execv(path.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_ = in[1];
    outFd_ = out[0];
    errFd_ = err[0];
}

ChildProcess::~ChildProcess() {
    if (!reaped_ && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    // A terminal's input and output share one descriptor, which must be closed once.
    if (in_ >= 0 && in_ != outFd_) ::close(in_);
    if (outFd_ >= 0) ::close(outFd_);
    if (errFd_ >= 0) ::close(errFd_);
}

void ChildProcess::write(const std::string& text) {
    if (in_ < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<std::size_t>(n);
    }
}

void ChildProcess::closeInput() {
    if (in_ >= 0 && in_ != outFd_) {
        ::close(in_);
        in_ = -1;
    }
}

bool ChildProcess::pump(int ms) {
    pollfd fds[2];
    nfds_t n = 0;
    if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
    if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
    if (n == 0) return false;
    // A timeout or an interrupted poll also returns true, since false tells the callers that no
    // output is left open.
    if (::poll(fds, n, ms) <= 0) return true;
    for (nfds_t i = 0; i < n; ++i) {
        if (fds[i].revents == 0) continue;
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
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    // All output so far is searched, so text that came before this call counts, and text split
    // over two reads is still found.
    while (out_.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        if (!pump(static_cast<int>(std::min<long long>(left.count(), 50)))) return false;
    }
    return true;
}

int ChildProcess::finish(int ms) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!reaped_) {
        int status = 0;
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) {
            reaped_ = true;
            // A child ended by SIGINT, signal 2, gives 130.
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= until) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            reaped_ = true;
            return -1;
        }
        // Reading while waiting keeps the child from blocking on a full pipe. The sleep prevents a
        // busy loop when the outputs are closed but the child still runs.
        if (!pump(20)) ::usleep(5000);
    }
    // What the child wrote before it ended.
    while (pump(0) && (outFd_ >= 0 || errFd_ >= 0)) {
        pollfd fds[2];
        nfds_t n = 0;
        if (outFd_ >= 0) fds[n++] = {outFd_, POLLIN, 0};
        if (errFd_ >= 0) fds[n++] = {errFd_, POLLIN, 0};
        if (::poll(fds, n, 0) <= 0) break;
    }
    return status_;
}

void ChildProcess::signal(int sig) {
    if (!reaped_ && pid_ > 0) ::kill(pid_, sig);
}

}  // namespace testing_support
