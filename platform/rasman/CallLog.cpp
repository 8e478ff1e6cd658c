// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/CallLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>

namespace rasman {

void sendToSystemLog(int priority, const std::string& text) {
    static const bool opened = [] {
        ::openlog("telvane-rasman", LOG_PID | LOG_NDELAY, LOG_USER);
        return true;
    }();
    (void)opened;
    ::syslog(priority, "%s", text.c_str());
}

CallLog::CallLog(std::string path, SystemLogSink systemLog)
    : path_(std::move(path)), systemLog_(systemLog) {}

std::string CallLog::systemLogText(const CallLogLine& line) {
    // The journal stamps its own time; the rest reads as a sentence.
    std::string text = "call to " + line.entryName + " (number " + line.phoneNumber + ", device " +
                       line.device + "): " + std::to_string(line.code) + " " + line.text;
    const std::uint32_t d = line.durationSeconds;
    text += ", connected " + std::to_string(d / 3600) + ":" + (d / 60 % 60 < 10 ? "0" : "") +
            std::to_string(d / 60 % 60) + ":" + (d % 60 < 10 ? "0" : "") + std::to_string(d % 60);
    if (!line.detail.empty()) text += "; " + line.detail;
    // One line: whatever an entry is called, it cannot start a second one.
    for (char& c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

int CallLog::openForAppend(int extraFlags) const {
    const int fd = ::open(
        path_.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0) return -1;
    struct stat st {};
    // Only a file of our own: a FIFO (not waited for), a device or another user's file stays
    // untouched.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    if ((st.st_mode & 077) != 0) ::fchmod(fd, 0600);
    return fd;
}

bool CallLog::append(const CallLogLine& line) {
    if (systemLog_) systemLog_(line.code == 0 ? LOG_INFO : LOG_NOTICE, systemLogText(line));
    if (path_.empty()) return false;
    const std::string text = formatCallLogLine(line);
    int fd = openForAppend(0);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
        st.st_size + static_cast<off_t>(text.size()) > kRotateBytes) {
        ::close(fd);
        // The older file goes; the new one is made afresh, never found in place.
        if (::rename(path_.c_str(), oldPath().c_str()) != 0) return false;
        fd = openForAppend(O_EXCL);
        if (fd < 0) return false;
    }
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return written == text.size();
}

}  // namespace rasman
