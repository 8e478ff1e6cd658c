// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/rasman/CallLog.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "platform/rasman/ErrorText.h"
#include "platform/win32/ErrorCodes.h"

namespace rasman {

// Appends finished calls to the history file, mirrors each to the system log, and keeps a small
// record on disk for each attempt still running. CallLog::append hands the line to the sink, then
// opens, checks, if need be rotates and writes the file, opening it afresh for each line.
// AttemptRecords writes a record when an attempt begins, rewrites it on connection and removes it
// at the end. logLeft turns the records it finds on disk into history lines through
// CallLog::append; it takes up every one in the folder, so it must run before the first begin, or
// it would log and remove a running call's record.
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
    // Hours are not padded, minutes and seconds are: 3725 seconds read 1:02:05.
    const std::uint32_t d = line.durationSeconds;
    text += ", connected " + std::to_string(d / 3600) + ":" + (d / 60 % 60 < 10 ? "0" : "") +
            std::to_string(d / 60 % 60) + ":" + (d % 60 < 10 ? "0" : "") + std::to_string(d % 60);
    if (!line.detail.empty()) text += "; " + line.detail;
    // One line: whatever an entry is called, it cannot start a second one.
    for (char& c : text) {
        // The cast matters where char is signed: a UTF-8 byte such as 0xC3 would be negative
        // there, compare below 0x20 and be blanked.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    }
    return text;
}

// Returns a descriptor the caller must close, or -1. append passes O_EXCL after a rotation, so
// that with O_CREAT the open fails if the name is taken again.
int CallLog::openForAppend(int extraFlags) const {
    const int fd = ::open(
        path_.c_str(),
        O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | extraFlags, 0600);
    if (fd < 0) return -1;
    // The check is made on the open descriptor, not on the path, so the file examined is the one
    // written to.
    struct stat st {};
    // Only a file of our own: a FIFO (not waited for), a device or another user's file stays
    // untouched.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) {
        ::close(fd);
        return -1;
    }
    // The mode given to open counts only when the file is created; an existing one with wider
    // access, such as 0644, is narrowed here.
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
    // An empty file is not rotated, even for a line longer than the limit. The limit itself may be
    // reached: with 1,048,500 bytes in the file a line of 76 still fits, and one of 77 causes the
    // move.
    if (::fstat(fd, &st) == 0 && st.st_size > 0 &&
        st.st_size + static_cast<off_t>(text.size()) > kRotateBytes) {
        ::close(fd);
        // The older file goes; the new one is made afresh, never found in place. Something
        // that will not be replaced at the older file's name (a folder) is reported once,
        // and the lines go on into the file as it is.
        if (::rename(path_.c_str(), oldPath().c_str()) == 0) {
            fd = openForAppend(O_EXCL);
        } else {
            reportOnce("The call history " + path_ + " cannot be moved aside to " + oldPath() +
                       ": " + std::strerror(errno) +
                       ". Its lines go on into it past 1 MiB until that is mended.");
            fd = openForAppend(0);
        }
        if (fd < 0) return false;
    }
    std::size_t written = 0;
    // write may take only part of the text, so the loop resumes after the bytes already taken.
    while (written < text.size()) {
        const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return written == text.size();
}

// The flag is not reset by a later rotation that works, so one CallLog sends this warning at most
// once.
void CallLog::reportOnce(const std::string& sentence) {
    if (rotationReported_) return;
    rotationReported_ = true;
    if (systemLog_) systemLog_(LOG_WARNING, sentence);
}

namespace {

constexpr std::string_view kAttemptPrefix = "attempt.";
constexpr std::size_t kMaxAttemptRecord = 16 * 1024;

// Gives an empty string for a path that cannot be opened or is no regular file; logLeft then finds
// no line in it and passes on. A longer file is cut at 16,384 bytes.
std::string readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    std::string out;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        out.resize(kMaxAttemptRecord);
        std::size_t got = 0;
        while (got < out.size()) {
            const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
            if (n <= 0) break;
            got += static_cast<std::size_t>(n);
        }
        out.resize(got);
    }
    ::close(fd);
    return out;
}

}  // namespace

std::string AttemptRecords::pathOf(std::uint32_t handle) const {
    return dir_ + "/" + std::string(kAttemptPrefix) + std::to_string(handle);
}

// Writes under a second name and renames it into place, so the record is replaced whole:
// attempt.7.new becomes attempt.7. A failure is silent and leaves the earlier record standing.
void AttemptRecords::write(std::uint32_t handle, const Open& open) const {
    // Its history line as the file has it, then what the line cannot hold.
    const std::string text = formatCallLogLine(open.line) +
                             "connected=" + std::to_string(open.connectedAtMs) +
                             "\nrealline=" + (open.realLine ? "1" : "0") + "\n";
    const std::string path = pathOf(handle), tmp = path + ".new";
    ::unlink(tmp.c_str());
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

void AttemptRecords::begin(std::uint32_t handle, const CallLogLine& line, bool realLine) {
    if (dir_.empty()) return;
    Open& open = open_[handle];
    open = Open{line, realLine, 0};
    write(handle, open);
}

// A handle that begin did not enter is ignored, which covers the case where no folder is kept.
void AttemptRecords::connected(std::uint32_t handle, std::int64_t atWallMs) {
    const auto it = open_.find(handle);
    if (it == open_.end()) return;
    it->second.connectedAtMs = atWallMs;
    write(handle, it->second);
}

void AttemptRecords::end(std::uint32_t handle) {
    if (open_.erase(handle) != 0) ::unlink(pathOf(handle).c_str());
}

std::size_t AttemptRecords::logLeft(CallLog& log, std::int64_t nowWallMs) {
    if (dir_.empty()) return 0;
    // Names are gathered before a file is removed, since POSIX leaves open what readdir returns
    // for entries changed during the scan.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(dir_.c_str())) {
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.rfind(kAttemptPrefix, 0) == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::size_t logged = 0;
    for (const std::string& name : names) {
        const std::string path = dir_ + "/" + name;
        const std::string text = readSmallFile(path);
        ::unlink(path.c_str());
        if (name.ends_with(".new")) continue;  // killed while it was written: the older stands
        const std::size_t nl = text.find('\n');
        // Without a line feed the view is empty, and parseCallLogLine refuses it for having one
        // field.
        std::optional<CallLogLine> line =
            parseCallLogLine(std::string_view(text).substr(0, nl == std::string::npos ? 0 : nl));
        if (!line) continue;
        std::int64_t connectedAt = 0;
        bool realLine = false;
        const std::string_view rest =
            nl == std::string::npos ? std::string_view() : std::string_view(text).substr(nl + 1);
        // 10 is the length of the key; 20 characters hold a 64-bit number with its sign, and atoll
        // stops at the line feed.
        if (const auto c = rest.find("connected="); c != std::string_view::npos)
            connectedAt = std::atoll(std::string(rest.substr(c + 10, 20)).c_str());
        realLine = rest.find("realline=1") != std::string_view::npos;
        line->code = ERROR_DISCONNECTION;
        line->text = std::string(rasErrorText(ERROR_DISCONNECTION));
        // Connected at 10,000 ms and now at 75,500 ms gives 65 seconds. If the wall clock was set
        // back, the difference would be negative and wrap in the cast, so it counts as 0.
        line->durationSeconds = realLine && connectedAt > 0 && nowWallMs > connectedAt
                                    ? static_cast<std::uint32_t>((nowWallMs - connectedAt) / 1000)
                                    : 0;
        line->detail = kEndedWithServiceDetail;
        if (!realLine && connectedAt > 0) line->detail += " (the time connected is not known)";
        log.append(*line);
        ++logged;
    }
    return logged;
}

}  // namespace rasman
