// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/Service.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/rasman/CallLog.h"
#include "platform/rasman/ConnectionTable.h"
#include "platform/rasman/PublishedTable.h"
#include "platform/rasman/Server.h"
#include "platform/rasman/ServiceFiles.h"

namespace rasman {

namespace {

constexpr std::uint32_t kCapacity = 1024;

std::string errorText(int error) {
    if (error == ENOSPC || error == EDQUOT) return "the disk is full";
    return std::strerror(error);
}

std::uint32_t firstHandle() {
    // A fresh service starts its handles elsewhere, so a handle of a service that died does
    // not name a new call by chance.
    std::random_device rd;
    return (rd() & 0x3FFFFFFFu) | 0x1000u;
}

void closeReport(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

int reportFailure(const ServiceOptions& options, const std::string& sentence) {
    const std::string line = "telvane-rasman: " + sentence + "\n";
    (void)!::write(2, line.data(), line.size());
    // The starter's standard error is /dev/null once the service runs detached.
    sendToSystemLog(LOG_ERR, sentence);
    if (options.reportFd >= 0) {
        (void)!::write(options.reportFd, sentence.data(), sentence.size());
        ::close(options.reportFd);
    }
    return 1;
}

int runService(const ServiceOptions& given) {
    ServiceOptions options = given;
    // No core file and no ptrace by other processes of the user: a core of the service would
    // hold what a Dial carried.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    ::signal(SIGPIPE, SIG_IGN);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTERM);
    sigaddset(&mask, SIGINT);
    sigaddset(&mask, SIGHUP);
    ::sigprocmask(SIG_BLOCK, &mask, nullptr);
    const int signalFd = ::signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (signalFd < 0)
        return reportFailure(options, "No signal descriptor: " + errorText(errno) + ".");
    const std::string& dir = options.runtimeDir;

    bool otherServes = false;
    const int lockFd = takeServiceLock(dir, otherServes);
    if (lockFd < 0) {
        if (otherServes) {
            closeReport(options.reportFd);
            return 0;
        }
        const int error = errno;
        return reportFailure(
            options, error == EWOULDBLOCK
                         ? "Another telvane-rasman holds " + lockPath(dir) +
                               " but does not answer on " + socketPath(dir) +
                               ". End it (its pid is in " + pidPath(dir) + ") and try again."
                         : "The lock " + lockPath(dir) + " cannot be opened: " +
                               (error == ELOOP || error == EPERM
                                    ? std::string("it is not a file of your own. Remove it.")
                                    : errorText(error) + "."));
    }
    // Holding the lock, this service is the only one that lays out tables here.
    PublishedTable::removeLeftovers(tablePath(dir));
    PublishedTable published;
    if (!published.create(tablePath(dir), kCapacity)) {
        const int error = published.error();
        ::close(lockFd);
        return reportFailure(
            options, "The connection table cannot be laid out in " + dir + " (" +
                         std::to_string(ConnectionTable::bytesFor(kCapacity) / 1024) +
                         " KiB): " + errorText(error) + ". Free some space there and try again.");
    }
    if (const int error = writePidFile(pidPath(dir))) {
        published.retire();
        ::close(lockFd);
        return reportFailure(options, "The pid file " + pidPath(dir) +
                                          " cannot be written: " + errorText(error) +
                                          (error == EISDIR || error == ENOTEMPTY
                                               ? std::string(" (a folder stands there). Remove it.")
                                               : std::string(".")));
    }
    int code = 0;
    {
        Server server(options, published, firstHandle());
        if (server.start(signalFd)) {
            closeReport(options.reportFd);
            server.run();
        } else {
            code = reportFailure(options, "The socket " + socketPath(dir) +
                                              " cannot be bound: " + errorText(errno) + ".");
        }
    }
    published.retire();
    ::unlink(socketPath(dir).c_str());
    ::unlink(pidPath(dir).c_str());
    ::close(lockFd);
    return code;
}

}  // namespace rasman
