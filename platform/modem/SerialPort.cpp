// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/ErrorCodes.h"

namespace modem {

namespace {

// The encoding of a speed_t constant is left to the platform, so a number must be looked up here,
// not cast. Only exact values match: 9600 gives B9600, 14400 gives nothing.
constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
    {300, B300},         {1200, B1200},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

Failure fail(std::uint32_t code, std::string detail) { return Failure{code, std::move(detail)}; }

std::string errnoText(int e) { return std::strerror(e); }

// What stands at a lock file's name, read without waiting: a FIFO or a device planted there
// is never opened for reading (O_NONBLOCK), a link never followed.
struct LockFile {
    enum class Kind { Missing, Lock, NotAFile } kind = Kind::Missing;
    pid_t holder = 0;  // for a lock: the pid it names, 0 when it names none
    uid_t owner = 0;   // for a lock: the user the file belongs to
};

LockFile readLock(const std::string& path) {
    LockFile out;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return out;
        struct stat st {};
        if (errno == EACCES && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // Another user's lock this one may not read: whether it is stale cannot be told.
            out.kind = LockFile::Kind::Lock;
            out.holder = -1;
            out.owner = st.st_uid;
            return out;
        }
        out.kind = LockFile::Kind::NotAFile;  // a link, or something else that will not open
        return out;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        out.kind = LockFile::Kind::NotAFile;
        return out;
    }
    char buf[64];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    out.kind = LockFile::Kind::Lock;
    out.owner = st.st_uid;
    // A file longer than any pid is not one of the lock forms.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof buf && st.st_size == n)
        out.holder = parseLockText(std::string_view(buf, static_cast<std::size_t>(n)));
    return out;
}

// The name of a user, or "user N" when the password database has none.
std::string userName(uid_t uid) {
    char buf[1024];
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(uid, &pw, buf, sizeof buf, &found) == 0 && found) return pw.pw_name;
    return "user " + std::to_string(uid);
}

// /dev/tty, /dev/console and /dev/ptmx; the masters of the old BSD pseudo-terminals.
constexpr unsigned kAuxTtyMajor = 5;
constexpr unsigned kBsdPtyMasterMajor = 2;
constexpr unsigned kBsdPtySlaveMajor = 3;
// The slaves of /dev/ptmx, /dev/pts/N.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// Devices that are no line of their own: each open makes a new one, or reaches whatever
// terminal the opener happens to have.
bool isMultiplexer(dev_t rdev) {
    return major(rdev) == kAuxTtyMajor || major(rdev) == kBsdPtyMasterMajor;
}

bool markOutlivesHolders(dev_t rdev) {
    const unsigned m = major(rdev);
    return m == kBsdPtySlaveMajor || (m >= kPtySlaveMajorFirst && m <= kPtySlaveMajorLast);
}

// A zombie holds no descriptor, so its lock is as stale as that of a process gone.
bool alive(pid_t pid) {
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it exists but
    // belongs to another user.
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    // When /proc gives no answer, the process counts as alive, so its lock is respected.
    if (fd < 0) return true;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return true;
    buf[n] = '\0';
    // The command name stands in parentheses and may itself hold blanks or a ')', so the state
    // letter is found after the last one: in "812 (a) b) Z 1" that is Z.
    const char* close = std::strrchr(buf, ')');
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

bool writeLockText(int fd, pid_t pid) {
    char text[16];
    // A pid is padded to ten columns, so 4242 becomes six blanks, the digits and a newline: eleven
    // bytes, whatever the pid.
    const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    // Overwriting from offset 0 and then cutting to length also removes the tail of a longer
    // earlier content.
    return ::pwrite(fd, text, static_cast<std::size_t>(len), 0) == len && ::ftruncate(fd, len) == 0;
}

// A name no one can guess before it is made: LTMP.<pid>.<16 random hex digits>.
std::string temporaryName(const std::string& dir) {
    std::uint64_t r = 0;
    if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
        timespec ts{};
        ::clock_gettime(CLOCK_MONOTONIC, &ts);
        r = static_cast<std::uint64_t>(ts.tv_nsec) * 0x9E3779B97F4A7C15ull ^ ts.tv_sec;
    }
    char text[40];
    std::snprintf(text, sizeof text, "/LTMP.%d.%016llx", static_cast<int>(::getpid()),
                  static_cast<unsigned long long>(r));
    return dir + text;
}

// Makes a private temporary holding our pid: O_EXCL and O_NOFOLLOW, so that nothing planted
// is written through, and a name taken by someone else is simply tried anew. "" with
// `unusable` set when the folder cannot be written by this user at all.
std::string makeLockTemporary(const std::string& dir, bool& unusable, std::string& why) {
    unusable = false;
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string tmp = temporaryName(dir);
        const int fd = ::open(
            tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST || errno == EINTR) continue;
            unusable = errno == EACCES || errno == EPERM || errno == EROFS || errno == ENOENT ||
                       errno == ENOTDIR;
            why = errnoText(errno);
            return {};
        }
        const bool written = writeLockText(fd, ::getpid());
        const int e = errno;
        ::close(fd);
        if (written) return tmp;
        ::unlink(tmp.c_str());
        why = errnoText(e);
        return {};
    }
    why = "every temporary name was taken";
    return {};
}

// Takes the UUCP lock: link(2) of a private file onto the lock name is atomic, and a lock
// whose process is gone is stale and taken over. "" in `taken` when the folder is one this
// user may not write (flock and TIOCEXCL still hold the line); any other lock that cannot be
// taken refuses the line.
Failure takeLock(const std::string& dir, const std::string& device, std::string& taken) {
    taken.clear();
    if (dir.empty()) return {};
    const std::string path = dir + "/" + lockFileName(device);
    bool unusable = false;
    std::string why;
    const std::string tmp = makeLockTemporary(dir, unusable, why);
    if (tmp.empty()) {
        if (unusable) return {};
        return fail(ERROR_PORT_NOT_AVAILABLE,
                    device + " could not be locked in " + dir + ": " + why);
    }
    const auto refuse = [&](std::string detail) {
        ::unlink(tmp.c_str());
        return fail(ERROR_PORT_NOT_AVAILABLE, std::move(detail));
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (::link(tmp.c_str(), path.c_str()) == 0) {
            ::unlink(tmp.c_str());
            taken = path;
            return {};
        }
        if (errno != EEXIST) return refuse(device + " could not be locked: " + errnoText(errno));
        const LockFile lock = readLock(path);
        if (lock.kind == LockFile::Kind::Missing) continue;  // its owner let go meanwhile
        if (lock.kind == LockFile::Kind::NotAFile) {
            return refuse(device + " is locked by something that is not a lock file: " + path);
        }
        if (lock.holder < 0) {
            return refuse(device + " is locked by " + path + " of " + userName(lock.owner) +
                          ", which you may not read");
        }
        if (alive(lock.holder)) {
            return refuse(device + " is in use by process " + std::to_string(lock.holder) +
                          " (lock file " + path + ")");
        }
        // Stale: its process is gone.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
            const int e = errno;
            if (e == EPERM || e == EACCES) {
                return refuse(device + " has a stale lock file " + path + " of " +
                              userName(lock.owner) + " (its process " +
                              std::to_string(lock.holder) +
                              " is gone) that you may not remove: ask that user or root to "
                              "remove it");
            }
            return refuse(device + " could not be locked: " + path + ": " + errnoText(e));
        }
    }
    return refuse(device + " could not be locked: " + path + " keeps changing");
}

}  // namespace

std::optional<speed_t> speedConstant(std::uint32_t speed) {
    for (const auto& [value, constant] : kSpeeds) {
        if (value == speed) return constant;
    }
    return std::nullopt;
}

std::string lockFileName(std::string_view device) {
    std::string name(device.substr(device.rfind("/dev/", 0) == 0 ? 5 : 0));
    for (char& c : name) {
        // A slash left in the name would point into a subfolder of the lock folder.
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

pid_t parseLockText(std::string_view text) {
    // HDB UUCP's form: the pid in ASCII, blank-padded, ending in a newline; of any length.
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t digits = i;
    std::uint64_t v = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= INT_MAX) {
        v = v * 10 + static_cast<std::uint64_t>(text[i] - '0');
        ++i;
    }
    const bool ascii = i > digits && i < text.size() && text[i] == '\n' && i + 1 == text.size();
    if (ascii) return v > 0 && v < INT_MAX ? static_cast<pid_t>(v) : 0;
    // The old binary form: exactly the bytes of one int.
    if (text.size() == sizeof(int)) {
        int binary = 0;
        std::memcpy(&binary, text.data(), sizeof binary);
        return binary > 0 ? binary : 0;
    }
    // Digits without the newline, as some programs write them.
    if (i > digits && i == text.size()) return v > 0 && v < INT_MAX ? static_cast<pid_t>(v) : 0;
    return 0;
}

void removeStaleLock(const std::string& lockDir, const std::string& device, pid_t holder) {
    if (lockDir.empty() || holder <= 0) return;
    const std::string path = lockDir + "/" + lockFileName(device);
    const LockFile lock = readLock(path);
    if (lock.kind == LockFile::Kind::Lock && lock.holder == holder && !alive(holder))
        ::unlink(path.c_str());
}

SerialPort::~SerialPort() { close(); }

Failure SerialPort::open(const std::string& path, const PortSettings& settings) {
    close();
    const auto speed = speedConstant(settings.speed);
    if (!speed) {
        return fail(ERROR_WRONG_INFO_SPECIFIED,
                    "the line speed " + std::to_string(settings.speed) + " is not offered");
    }
    if (path.rfind("/dev/", 0) != 0)
        return fail(ERROR_DEVICE_DOES_NOT_EXIST, path + " is not a device under /dev/");
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return fail(ERROR_DEVICE_DOES_NOT_EXIST, path + ": " + errnoText(errno));
    }
    const std::string device = resolved;
    struct stat st {};
    if (device.rfind("/dev/", 0) != 0 || ::stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode)) {
        return fail(ERROR_DEVICE_DOES_NOT_EXIST, path + " is not a serial device");
    }
    if (isMultiplexer(st.st_rdev)) {
        return fail(ERROR_DEVICE_DOES_NOT_EXIST,
                    path + " is not a line but " +
                        (major(st.st_rdev) == kAuxTtyMajor && minor(st.st_rdev) == 2
                             ? std::string("the pseudo-terminal multiplexer, which opens a new "
                                           "terminal each time")
                             : std::string("a stand-in for another terminal")));
    }

    // The lock comes before the open: opening a modem raises DTR, which would disturb a call
    // another program holds on it.
    std::string lockPath;
    if (Failure f = takeLock(settings.lockDir, device, lockPath)) return f;
    auto giveUp = [&](Failure f) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        if (!lockPath.empty()) ::unlink(lockPath.c_str());
        return f;
    };

    fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int e = errno;
        if (e == ENOENT || e == ENODEV || e == ENXIO) {
            return giveUp(fail(ERROR_DEVICE_DOES_NOT_EXIST, device + ": " + errnoText(e)));
        }
        if (e == EACCES || e == EPERM) {
            return giveUp(fail(ERROR_PORT_NOT_AVAILABLE,
                               device + " may not be opened by you (serial lines belong to the "
                                        "group dialout)"));
        }
        if (e == EBUSY) return giveUp(fail(ERROR_PORT_NOT_AVAILABLE, device + " is in use"));
        return giveUp(fail(ERROR_PORT_NOT_AVAILABLE, device + ": " + errnoText(e)));
    }
    if (!::isatty(fd_)) {
        return giveUp(fail(ERROR_DEVICE_DOES_NOT_EXIST, device + " is not a terminal"));
    }
    // Root opens a line another program marked for its own use (TIOCEXCL) all the same;
    // the mark still says that the line is taken.
    if (int exclusive = 0; settings.refuseExclusive && ::ioctl(fd_, TIOCGEXCL, &exclusive) == 0 &&
                           exclusive != 0) {
        return giveUp(fail(ERROR_PORT_NOT_AVAILABLE, device + " is in use by another program"));
    }
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        return giveUp(fail(ERROR_PORT_NOT_AVAILABLE, device + " is in use by another program"));
    }
    // A pseudo-terminal keeps the exclusive mark while its master is open, past the death of
    // every process that held it: a killed service would leave the line to root alone. There
    // flock and the lock file keep it for us; elsewhere the mark goes with the last close.
    if (!markOutlivesHolders(st.st_rdev)) ::ioctl(fd_, TIOCEXCL);

    termios t{};
    if (::tcgetattr(fd_, &t) != 0) {
        return giveUp(fail(ERROR_PORT_OR_DEVICE, device + ": " + errnoText(errno)));
    }
    ::cfmakeraw(&t);
    t.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY);
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    t.c_cflag |= CS8 | CREAD | CLOCAL | HUPCL;
    if (settings.hardwareFlow) t.c_cflag |= CRTSCTS;
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    ::cfsetispeed(&t, *speed);
    ::cfsetospeed(&t, *speed);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) {
        return giveUp(fail(ERROR_PORT_OR_DEVICE, device + ": " + errnoText(errno)));
    }
    int lines = TIOCM_DTR | TIOCM_RTS;
    ::ioctl(fd_, TIOCMBIS, &lines);  // a pseudo-terminal has none; its speed stands for DTR
    ::tcflush(fd_, TCIOFLUSH);
    device_ = device;
    lockPath_ = lockPath;
    speed_ = *speed;
    return {};
}

bool SerialPort::setSpeed(std::uint32_t speed) {
    const auto constant = speedConstant(speed);
    termios t{};
    if (fd_ < 0 || !constant || ::tcgetattr(fd_, &t) != 0) return false;
    ::cfsetispeed(&t, *constant);
    ::cfsetospeed(&t, *constant);
    if (::tcsetattr(fd_, TCSANOW, &t) != 0) return false;
    speed_ = *constant;
    ::tcflush(fd_, TCIOFLUSH);
    return true;
}

bool SerialPort::setLocal(bool on) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    if (on) {
        t.c_cflag |= CLOCAL;
    } else {
        t.c_cflag &= ~static_cast<tcflag_t>(CLOCAL);
    }
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SerialPort::setLineReads(bool on) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    if (on) {
        t.c_lflag |= ICANON;
        t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ISIG | IEXTEN);
        t.c_iflag &= ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
        for (const int c : {VERASE, VKILL, VEOF, VEOL2, VWERASE, VREPRINT, VLNEXT, VINTR, VQUIT,
                            VSUSP, VSTART, VSTOP})
            t.c_cc[c] = _POSIX_VDISABLE;
        t.c_cc[VEOL] = '\r';
    } else {
        t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
        t.c_cc[VEOL] = _POSIX_VDISABLE;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = 0;
    }
    return ::tcsetattr(fd_, TCSANOW, &t) == 0;
}

bool SerialPort::setDtr(bool high) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    ::cfsetospeed(&t, high ? speed_ : B0);
    ::cfsetispeed(&t, high ? speed_ : B0);
    // Only this result is reported; the ioctl after it may fail on a line without modem signals.
    const bool ok = ::tcsetattr(fd_, TCSANOW, &t) == 0;
    int lines = TIOCM_DTR;
    ::ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &lines);
    return ok;
}

bool SerialPort::hungUp() const {
    if (fd_ < 0) return true;
    // No events are requested: poll reports hang-up and error conditions regardless, and waiting
    // input does not count. The zero timeout makes it return at once.
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool SerialPort::carrier() const {
    // Also covers a closed port, so the ioctl below has a descriptor to work on.
    if (hungUp()) return false;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) != 0;
}

void SerialPort::lockOwner(pid_t pid) {
    if (lockPath_.empty()) return;
    // Only our own lock file is rewritten: whatever else now stands at its name is left.
    const int fd = ::open(lockPath_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid())
        writeLockText(fd, pid > 0 ? pid : ::getpid());
    ::close(fd);
}

void SerialPort::close() {
    if (fd_ >= 0) {
        // A pseudo-terminal keeps its exclusive mark past our close while its master is open.
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
        fd_ = -1;
    }
    if (!lockPath_.empty()) {
        const LockFile lock = readLock(lockPath_);
        if (lock.kind == LockFile::Kind::Lock && (lock.holder == ::getpid() || !alive(lock.holder)))
            ::unlink(lockPath_.c_str());
        lockPath_.clear();
    }
    device_.clear();
    speed_ = B0;
}

}  // namespace modem
