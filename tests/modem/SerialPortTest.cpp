// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on real pseudo-terminals: how it sets the line up, what it refuses, how it
// keeps the line from other programs, and DTR and carrier as the far end sees them.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "platform/modem/SerialPort.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/ModemFixtures.h"

using namespace testing_support;
using modem::SerialPort;

namespace {

// A bare pseudo-terminal: the test holds the master, the port opens the slave.
class Pty {
public:
    Pty() {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        ::grantpt(master_);
        ::unlockpt(master_);
        slave_ = ::ptsname(master_);
    }
    ~Pty() { closeMaster(); }
    const std::string& slave() const { return slave_; }
    termios slaveSettings() const {
        termios t{};
        ::tcgetattr(master_, &t);
        return t;
    }
    void closeMaster() {
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }

private:
    int master_ = -1;
    std::string slave_;
};

// A child process that waits until killed; `setup` runs in it first.
pid_t holder(const std::function<void()>& setup) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        setup();
        (void)!::write(ready[1], "x", 1);
        for (;;) ::pause();
    }
    char c;
    (void)!::read(ready[0], &c, 1);
    ::close(ready[0]);
    ::close(ready[1]);
    return pid;
}

void endChild(pid_t pid) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

TEST(SerialPortTest, SetsTheLineRawEightNoneOneAtTheSpeed) {
    struct Case {
        std::uint32_t speed;
        bool hardwareFlow;
        speed_t constant;
    } cases[] = {{115200, true, B115200}, {9600, false, B9600}, {57600, true, B57600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        Pty pty;
        SerialPort port;
        ASSERT_FALSE(port.open(pty.slave(), {c.speed, c.hardwareFlow, ""}));
        termios t = pty.slaveSettings();
        EXPECT_EQ(cfgetospeed(&t), c.constant);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_FALSE(t.c_cflag & (PARENB | CSTOPB));
        EXPECT_EQ(bool(t.c_cflag & CRTSCTS), c.hardwareFlow);
        EXPECT_TRUE(t.c_cflag & CLOCAL);
        EXPECT_TRUE(t.c_cflag & HUPCL);
        EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG));
        EXPECT_FALSE(t.c_oflag & OPOST);
        EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | ICRNL));
        // Non-blocking, and not our controlling terminal.
        EXPECT_TRUE(::fcntl(port.fd(), F_GETFL) & O_NONBLOCK);
        EXPECT_TRUE(::fcntl(port.fd(), F_GETFD) & FD_CLOEXEC);
        EXPECT_TRUE(port.setLocal(false));
        t = pty.slaveSettings();
        EXPECT_FALSE(t.c_cflag & CLOCAL);
    }
}

TEST(SerialPortTest, RefusesWhatIsNoSerialLine) {
    TempDir dir;
    writeFile(dir.file("plain"), "x");
    const std::pair<std::string, std::uint32_t> cases[] = {
        {"/dev/ttyTelvaneMissing0", ERROR_DEVICE_DOES_NOT_EXIST},
        {dir.file("plain"), ERROR_DEVICE_DOES_NOT_EXIST},  // outside /dev/
        {"ttyS0", ERROR_DEVICE_DOES_NOT_EXIST},            // not a path
        {"/dev/../" + dir.file("plain").substr(1), ERROR_DEVICE_DOES_NOT_EXIST},
        {"/dev/null", ERROR_DEVICE_DOES_NOT_EXIST},  // no terminal
        {"/dev/shm", ERROR_DEVICE_DOES_NOT_EXIST},   // a folder
    };
    for (const auto& [path, code] : cases) {
        SCOPED_TRACE(path);
        SerialPort port;
        const modem::Failure f = port.open(path, {115200, true, dir.path()});
        EXPECT_EQ(f.code, code) << f.detail;
        EXPECT_FALSE(port.isOpen());
    }
    Pty pty;
    SerialPort port;
    EXPECT_EQ(port.open(pty.slave(), {12345, true, ""}).code, ERROR_WRONG_INFO_SPECIFIED);
    // No lock file is left behind by a refusal.
    EXPECT_FALSE(readFile(dir.file(modem::lockFileName(pty.slave()))).size());
}

TEST(SerialPortTest, ALineHeldByAnotherProgramIs633) {
    TempDir locks;
    Pty pty;
    const std::string lockFile = locks.file(modem::lockFileName(pty.slave()));
    const modem::PortSettings settings{115200, true, locks.path()};
    {
        SCOPED_TRACE("another port of ours");
        SerialPort first, second;
        ASSERT_FALSE(first.open(pty.slave(), settings));
        EXPECT_EQ(second.open(pty.slave(), settings).code, ERROR_PORT_NOT_AVAILABLE);
        EXPECT_TRUE(first.isOpen());
    }
    {
        SCOPED_TRACE("a program that flocks the device and takes no lock file");
        const std::string slave = pty.slave();
        const pid_t pid = holder([&] {
            const int fd = ::open(slave.c_str(), O_RDWR | O_NOCTTY);
            ::flock(fd, LOCK_EX);
        });
        SerialPort port;
        EXPECT_EQ(port.open(pty.slave(), settings).code, ERROR_PORT_NOT_AVAILABLE);
        endChild(pid);
        EXPECT_FALSE(readFile(lockFile).size());  // our lock file went with the refusal
        EXPECT_FALSE(port.open(pty.slave(), settings));
    }
    {
        SCOPED_TRACE("a UUCP lock file of a live process");
        const pid_t pid = holder([] {});
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", pid);
        writeFile(lockFile, text);
        SerialPort port;
        const modem::Failure f = port.open(pty.slave(), settings);
        EXPECT_EQ(f.code, ERROR_PORT_NOT_AVAILABLE);
        EXPECT_NE(f.detail.find(std::to_string(pid)), std::string::npos) << f.detail;
        EXPECT_EQ(readFile(lockFile), text);  // someone else's lock stays
        endChild(pid);
        // Now stale: taken over, and it names us.
        ASSERT_FALSE(port.open(pty.slave(), settings));
        EXPECT_EQ(std::atoi(readFile(lockFile).c_str()), ::getpid());
        EXPECT_EQ(readFile(lockFile).size(), 11u);
        port.lockOwner(4242);
        EXPECT_EQ(readFile(lockFile), "      4242\n");
        port.lockOwner(0);
        port.close();
        EXPECT_FALSE(readFile(lockFile).size());
    }
}

TEST(SerialPortTest, DtrAndCarrierAsTheFarEndSeesThem) {
    Pty pty;
    SerialPort port;
    ASSERT_FALSE(port.open(pty.slave(), {115200, true, ""}));
    EXPECT_TRUE(port.carrier());  // a pty has no carrier detect: up while not hung up
    ASSERT_TRUE(port.setDtr(false));
    termios t = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B0));
    ASSERT_TRUE(port.setDtr(true));
    t = pty.slaveSettings();
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B115200));
    pty.closeMaster();  // the far end drops the line
    EXPECT_TRUE(port.hungUp());
    EXPECT_FALSE(port.carrier());
}

}  // namespace
