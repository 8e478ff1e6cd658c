// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/LineRecord.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace modem {

namespace {

constexpr const char* kPrefix = "modem-line.";
// The limit for one read by readSmall(); anything beyond it is cut off without an error.
constexpr std::size_t kMaxRecord = 4096;

// "/dev/ttyUSB0" gives "modem-line._dev_ttyUSB0": one file per device, directly in the runtime
// folder.
std::string recordName(const std::string& device) {
    std::string name = kPrefix;
    for (char c : device) name += (c == '/' ? '_' : c);
    return name;
}

// A file that cannot be opened reads as empty text, which both parse() and processIdentity() turn
// down. O_NOFOLLOW refuses a symbolic link in the file's place.
std::string readSmall(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return {};
    std::string out(kMaxRecord, '\0');
    std::size_t got = 0;
    while (got < out.size()) {
        const ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    out.resize(got);
    return out;
}

std::uint64_t number(std::string_view text) {
    // 19 digits are at most 9999999999999999999, which fits 64 bits, so the sum below cannot
    // overflow. Text that is not a plain number gives 0, the value that stands for "no pppd" and
    // "no start time".
    if (text.empty() || text.size() > 19) return 0;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return 0;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

// Unknown keys and lines without '=' are passed over, and a key that is absent keeps the default
// of LineRecord. The value runs to the end of its line, so it may hold '=' itself.
bool parse(std::string_view text, LineRecord& r) {
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        const std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "device") r.device = std::string(value);
        if (key == "owner") r.owner = static_cast<pid_t>(number(value));
        if (key == "lockdir") r.lockDir = std::string(value);
        if (key == "speed") r.speed = static_cast<std::uint32_t>(number(value));
        if (key == "flow") r.hardwareFlow = value == "hardware";
        if (key == "pppd") r.ppp = static_cast<pid_t>(number(value));
        if (key == "pppdstart") r.pppStart = number(value);
        if (key == "pppdname") r.pppName = std::string(value);
    }
    // A record without a device path under /dev/ is refused, which also covers empty text.
    return r.device.rfind("/dev/", 0) == 0;
}

}  // namespace

bool writeLineRecord(const std::string& runtimeDir, const LineRecord& r) {
    const std::string path = runtimeDir + "/" + recordName(r.device);
    const std::string tmp = path + ".new";
    std::string text = "device=" + r.device + "\nowner=" + std::to_string(r.owner) +
                       "\nlockdir=" + r.lockDir + "\nspeed=" + std::to_string(r.speed) +
                       "\nflow=" + (r.hardwareFlow ? "hardware" : "none") + "\n";
    // The three pppd lines are written together or not at all; without them the record reads back
    // with ppp 0.
    if (r.ppp > 0) {
        text += "pppd=" + std::to_string(r.ppp) + "\npppdstart=" + std::to_string(r.pppStart) +
                "\npppdname=" + r.pppName + "\n";
    }
    ::unlink(tmp.c_str());
    // O_EXCL makes a new file or fails. The unlink before it clears a ".new" file left by a writer
    // that was killed, which would otherwise block each later write.
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // A short write counts as a failure: the old record stays in place rather than give way to
    // half of a new one.
    const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!ok || ::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

void removeLineRecord(const std::string& runtimeDir, const std::string& device) {
    ::unlink((runtimeDir + "/" + recordName(device)).c_str());
}

std::vector<LineRecord> readLineRecords(const std::string& runtimeDir) {
    std::vector<LineRecord> out;
    DIR* dir = ::opendir(runtimeDir.c_str());
    if (dir == nullptr) return out;
    while (const dirent* e = ::readdir(dir)) {
        const std::string name = e->d_name;
        if (name.rfind(kPrefix, 0) != 0 || name.ends_with(".new")) continue;
        LineRecord r;
        // The name must be the one its device gives, because removeLineRecord() builds the name
        // from the device and would not find a file called otherwise.
        if (parse(readSmall(runtimeDir + "/" + name), r) && recordName(r.device) == name) {
            out.push_back(std::move(r));
        }
    }
    ::closedir(dir);
    return out;
}

bool processIdentity(pid_t pid, std::uint64_t& startTime, std::string& name) {
    if (pid <= 0) return false;
    const std::string text = readSmall("/proc/" + std::to_string(pid) + "/stat");
    // The name stands in parentheses and may hold blanks and parentheses itself, hence the first
    // '(' and the last ')': "12 (a) b) S" gives "a) b".
    const std::size_t open = text.find('('), close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    name = text.substr(open + 1, close - open - 1);
    // After the name: state, then fields 4 to 21, then the start time (field 22).
    std::string_view rest = std::string_view(text).substr(close + 1);
    // The pid and the name are fields 1 and 2, so the first word after the name is counted as
    // field 3, the state.
    std::size_t field = 2;
    std::string_view state;
    while (!rest.empty()) {
        while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        const std::string_view word = rest.substr(0, end);
        rest.remove_prefix(end);
        ++field;
        if (field == 3) state = word;
        if (field == 22) {
            startTime = number(word);
            // A zombie (Z) or dead (X) process still has its entry but no longer runs, so it
            // counts as gone.
            return state != "Z" && state != "X" && startTime != 0;
        }
    }
    return false;
}

std::string commandNameOf(const std::string& program) {
    constexpr std::size_t kCommLength = 15;  // TASK_COMM_LEN less its terminating zero
    const std::size_t slash = program.rfind('/');
    // "/usr/sbin/pppd" gives "pppd"; a program without a slash is taken from its first byte.
    return program.substr(slash == std::string::npos ? 0 : slash + 1, kCommLength);
}

bool stillRuns(pid_t pid, std::uint64_t startTime, const std::string& name) {
    std::uint64_t start = 0;
    std::string comm;
    // The start time tells a reused pid apart: a later process with the same number and even the
    // same name started at another tick.
    return processIdentity(pid, start, comm) && start == startTime && comm == name;
}

}  // namespace modem
