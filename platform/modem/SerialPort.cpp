#include "platform/modem/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/win32/ErrorCodes.h"

namespace modem {

namespace {

constexpr std::pair<std::uint32_t, speed_t> kSpeeds[] = {
    {300, B300},         {1200, B1200},       {2400, B2400},       {4800, B4800},
    {9600, B9600},       {19200, B19200},     {38400, B38400},     {57600, B57600},
    {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000},
    {1500000, B1500000}, {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000},
    {3500000, B3500000}, {4000000, B4000000}};

Failure fail(std::uint32_t code, std::string detail) { return Failure{code, std::move(detail)}; }

std::string errnoText(int e) { return std::strerror(e); }

// The pid a lock file names (ASCII, as HDB UUCP writes it, or a binary int of old); 0 when
// it names none that can be read.
pid_t lockHolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[64] = {};
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n == static_cast<ssize_t>(sizeof(int))) {
        int binary = 0;
        std::memcpy(&binary, buf, sizeof binary);
        if (binary > 0) return binary;
    }
    if (n <= 0) return 0;
    char* end = nullptr;
    const long v = std::strtol(buf, &end, 10);
    return v > 0 && v < INT_MAX ? static_cast<pid_t>(v) : 0;
}

// A zombie holds no descriptor, so its lock is as stale as that of a process gone.
bool alive(pid_t pid) {
    if (pid <= 0 || (::kill(pid, 0) != 0 && errno != EPERM)) return false;
    char path[32];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return true;
    buf[n] = '\0';
    const char* close = std::strrchr(buf, ')');
    return !(close && close[1] == ' ' && (close[2] == 'Z' || close[2] == 'X'));
}

bool writeLockText(int fd, pid_t pid) {
    char text[16];
    const int len = std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(pid));
    return ::pwrite(fd, text, static_cast<std::size_t>(len), 0) == len && ::ftruncate(fd, len) == 0;
}

// Takes the UUCP lock: link(2) of a private file onto the lock name is atomic, and a lock
// whose process is gone is stale and taken over. "" in `taken` when the folder is unusable.
Failure takeLock(const std::string& dir, const std::string& device, std::string& taken) {
    taken.clear();
    if (dir.empty()) return {};
    const std::string path = dir + "/" + lockFileName(device);
    const std::string tmp = dir + "/LTMP." + std::to_string(::getpid());
    ::unlink(tmp.c_str());  // left by an earlier process of this number; another user's stays
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return {};  // a folder we may not write: flock and TIOCEXCL still hold
    const bool written = writeLockText(fd, ::getpid());
    ::close(fd);
    if (!written) {
        ::unlink(tmp.c_str());
        return {};
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (::link(tmp.c_str(), path.c_str()) == 0) {
            ::unlink(tmp.c_str());
            taken = path;
            return {};
        }
        if (errno != EEXIST) break;
        const pid_t holder = lockHolder(path);
        if (alive(holder)) {
            ::unlink(tmp.c_str());
            return fail(ERROR_PORT_NOT_AVAILABLE,
                        device + " is in use by process " + std::to_string(holder));
        }
        ::unlink(path.c_str());  // stale: its process is gone
    }
    ::unlink(tmp.c_str());
    return fail(ERROR_PORT_NOT_AVAILABLE, device + " could not be locked");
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
        if (c == '/') c = '_';
    }
    return "LCK.." + name;
}

void removeStaleLock(const std::string& lockDir, const std::string& device, pid_t holder) {
    if (lockDir.empty() || holder <= 0) return;
    const std::string path = lockDir + "/" + lockFileName(device);
    if (lockHolder(path) == holder && !alive(holder)) ::unlink(path.c_str());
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
    ::ioctl(fd_, TIOCEXCL);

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

bool SerialPort::setDtr(bool high) {
    termios t{};
    if (fd_ < 0 || ::tcgetattr(fd_, &t) != 0) return false;
    ::cfsetospeed(&t, high ? speed_ : B0);
    ::cfsetispeed(&t, high ? speed_ : B0);
    const bool ok = ::tcsetattr(fd_, TCSANOW, &t) == 0;
    int lines = TIOCM_DTR;
    ::ioctl(fd_, high ? TIOCMBIS : TIOCMBIC, &lines);
    return ok;
}

bool SerialPort::hungUp() const {
    if (fd_ < 0) return true;
    pollfd p{fd_, 0, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL));
}

bool SerialPort::carrier() const {
    if (hungUp()) return false;
    int bits = 0;
    if (::ioctl(fd_, TIOCMGET, &bits) != 0) return true;
    return (bits & TIOCM_CAR) != 0;
}

void SerialPort::lockOwner(pid_t pid) {
    if (lockPath_.empty()) return;
    const int fd = ::open(lockPath_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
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
        const pid_t holder = lockHolder(lockPath_);
        if (holder == ::getpid() || !alive(holder)) ::unlink(lockPath_.c_str());
        lockPath_.clear();
    }
    device_.clear();
    speed_ = B0;
}

}  // namespace modem
