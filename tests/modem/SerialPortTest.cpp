// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port on real pseudo-terminals: how it sets the line up, what it refuses, how it
// keeps the line from other programs, and DTR and carrier as the far end sees them.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/modem/SerialPort.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/reliability/SecondUser.h"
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
        // Multiplexers and stand-ins for another terminal: each open is some other line.
        {"/dev/ptmx", ERROR_DEVICE_DOES_NOT_EXIST},
        {"/dev/pts/ptmx", ERROR_DEVICE_DOES_NOT_EXIST},
        {"/dev/tty", ERROR_DEVICE_DOES_NOT_EXIST},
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

// The code and detail of an open, as one text: "633 /dev/pts/3 is in use by ...".
std::string openResult(const std::string& device, const std::string& lockDir) {
    SerialPort port;
    const modem::Failure f = port.open(device, {115200, true, lockDir});
    return std::to_string(f.code) + " " + f.detail;
}

std::vector<std::string> temporariesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        const std::string name = e.path().filename();
        if (name.rfind("LTMP.", 0) == 0) out.push_back(name);
    }
    return out;
}

TEST(SerialPortTest, LockFilesOfEveryFormAreRead) {
    struct Case {
        std::string text;
        pid_t pid;
    };
    int binary = 4242;
    const Case cases[] = {
        {"      4242\n", 4242},  // HDB UUCP, padded to ten
        {"101\n", 101},          // four bytes, but ASCII: not an int
        {"  1\n", 1},
        {"9\n", 9},
        {"123456789\n", 123456789},
        {"42424", 42424},  // digits without the newline, of a length no int has
        {std::string(reinterpret_cast<const char*>(&binary), sizeof binary), 4242},
        {"", 0},
        {"ab\n", 0},
        {"99999999999999999999\n", 0},  // no pid this large
        {"-5\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(modem::parseLockText(c.text), c.pid);
    }
}

// A live process whose lock is four ASCII bytes keeps its line: read as a binary int it would
// name a process that cannot exist, be judged stale and broken.
TEST(SerialPortTest, AShortAsciiLockOfALiveProcessIsHonoured) {
    TempDir locks;
    Pty pty;
    const std::string lockFile = locks.file(modem::lockFileName(pty.slave()));
    writeFile(lockFile, "  1\n");  // init, which is always there
    SerialPort port;
    const modem::Failure f = port.open(pty.slave(), {115200, true, locks.path()});
    EXPECT_EQ(f.code, ERROR_PORT_NOT_AVAILABLE) << f.detail;
    EXPECT_NE(f.detail.find("process 1 "), std::string::npos) << f.detail;
    EXPECT_EQ(readFile(lockFile), "  1\n");
    EXPECT_TRUE(temporariesIn(locks.path()).empty());
}

// What another local user can plant at the lock's name in a shared lock folder: nothing of it
// is waited on or followed, the line is refused with the name of what stands there, and no
// temporary is left.
TEST(SerialPortTest, SomethingThatIsNoLockFileAtTheLocksNameIsRefusedAtOnce) {
    TempDir locks, elsewhere;
    Pty pty;
    const std::string lockFile = locks.file(modem::lockFileName(pty.slave()));
    const std::string target = elsewhere.file("target");
    struct Case {
        const char* name;
        std::function<void()> plant;
    };
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(lockFile.c_str(), 0666), 0); }},
        {"a link to a lock of a dead process",
         [&] {
             writeFile(target, "    999999\n");
             ASSERT_EQ(::symlink(target.c_str(), lockFile.c_str()), 0);
         }},
        {"a folder", [&] { ASSERT_EQ(::mkdir(lockFile.c_str(), 0755), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.plant();
        const auto said = inChild([&] { return openResult(pty.slave(), locks.path()); });
        ASSERT_TRUE(said) << "the open waited on what was planted";
        EXPECT_EQ(said->rfind("633 ", 0), 0u) << *said;
        EXPECT_NE(said->find("not a lock file"), std::string::npos) << *said;
        EXPECT_NE(said->find(lockFile), std::string::npos) << *said;
        // The reaper's clean-up passes it by without waiting either.
        EXPECT_TRUE(inChild([&] {
            modem::removeStaleLock(locks.path(), pty.slave(), 999999);
            return std::string("done");
        }));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(lockFile)));
        EXPECT_TRUE(temporariesIn(locks.path()).empty());
        std::filesystem::remove_all(lockFile);
    }
    // Planted at the name of a lock already ours: the close lets the line go, not waiting.
    const auto closed = inChild([&] {
        SerialPort port;
        if (port.open(pty.slave(), {115200, true, locks.path()})) return std::string("not open");
        ::unlink(lockFile.c_str());
        ::mkfifo(lockFile.c_str(), 0666);
        port.lockOwner(4242);
        port.close();
        return std::string("closed");
    });
    ASSERT_TRUE(closed) << "the close waited on a FIFO";
    EXPECT_EQ(*closed, "closed");
    struct stat st {};
    EXPECT_EQ(::lstat(lockFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The temporary that becomes the lock has a name no one can plant beforehand: a planted
// LTMP.<pid> (a folder, which not even root can unlink) no longer makes the lock step skip,
// and a live lock is honoured.
TEST(SerialPortTest, APlantedTemporaryNeverSkipsTheLock) {
    TempDir locks;
    Pty pty;
    const pid_t live = holder([] {});
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", live);
    writeFile(locks.file(modem::lockFileName(pty.slave())), text);
    const auto said = inChild([&] {
        const std::string planted = locks.file("LTMP." + std::to_string(::getpid()));
        ::mkdir(planted.c_str(), 0755);
        ::mkdir((planted + "/x").c_str(), 0755);
        return openResult(pty.slave(), locks.path());
    });
    endChild(live);
    ASSERT_TRUE(said);
    EXPECT_EQ(said->rfind("633 ", 0), 0u) << *said;
    EXPECT_NE(said->find("process " + std::to_string(live)), std::string::npos) << *said;
    for (const std::string& name : temporariesIn(locks.path()))
        EXPECT_TRUE(std::filesystem::is_directory(locks.file(name))) << name << " was left";
}

// In a shared lock folder (sticky, as /run/lock is) a stale lock of another user cannot be
// removed by this one: the refusal names the file and its owner.
TEST(SerialPortTest, AStaleLockOfAnotherUserNamesItsOwnerAndFile) {
    reliabilitytest::SecondUser user;
    if (!user.available()) GTEST_SKIP() << "no second user: " << user.whyNot();
    TempDir locks;
    ASSERT_EQ(::chmod(locks.path().c_str(), 01777), 0);
    Pty pty;
    ASSERT_EQ(::chown(pty.slave().c_str(), user.uid(), user.gid()), 0);
    const std::string lockFile = locks.file(modem::lockFileName(pty.slave()));
    writeFile(lockFile, "    999999\n");  // root's, of a process long gone
    ASSERT_EQ(::chmod(lockFile.c_str(), 0644), 0);
    const auto said = inChild([&] { return openResult(pty.slave(), locks.path()); }, 5000,
                              user.uid(), user.gid());
    ASSERT_TRUE(said);
    EXPECT_EQ(said->rfind("633 ", 0), 0u) << *said;
    EXPECT_NE(said->find(lockFile), std::string::npos) << *said;
    EXPECT_NE(said->find("root"), std::string::npos) << *said;
    EXPECT_NE(said->find("999999"), std::string::npos) << *said;
    EXPECT_EQ(readFile(lockFile), "    999999\n");
    EXPECT_TRUE(temporariesIn(locks.path()).empty());
    // One this user may not even read is a lock all the same, and never taken for stale.
    ASSERT_EQ(::chmod(lockFile.c_str(), 0600), 0);
    const auto unreadable =
        inChild([&] { return openResult(pty.slave(), locks.path()); }, 5000, user.uid(), user.gid());
    ASSERT_TRUE(unreadable);
    EXPECT_EQ(unreadable->rfind("633 ", 0), 0u) << *unreadable;
    EXPECT_NE(unreadable->find("may not read"), std::string::npos) << *unreadable;
    EXPECT_EQ(readFile(lockFile), "    999999\n");
}

// A pseudo-terminal keeps an exclusive mark after its holder is killed, for as long as its
// master is open: the line would then open for root alone. The port leaves it unmarked, so
// that the next owner, as an ordinary user, opens it again.
TEST(SerialPortTest, APseudoTerminalOpensAgainAfterItsHolderWasKilled) {
    // As root, the holder and the next owner are a throwaway user; as anyone else, this one.
    std::optional<reliabilitytest::SecondUser> user;
    uid_t uid = 0;
    gid_t gid = 0;
    Pty pty;
    if (::geteuid() == 0) {
        user.emplace();
        if (!user->available()) GTEST_SKIP() << "no second user: " << user->whyNot();
        uid = user->uid();
        gid = user->gid();
        ASSERT_EQ(::chown(pty.slave().c_str(), uid, gid), 0);
    }
    const std::string slave = pty.slave();
    const pid_t killed = holder([&] {
        if (uid != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0))
            ::_exit(3);
        static SerialPort port;
        if (port.open(slave, {115200, true, ""})) ::_exit(4);
    });
    endChild(killed);
    const auto said = inChild([&] { return openResult(slave, ""); }, 5000, uid, gid);
    ASSERT_TRUE(said);
    EXPECT_EQ(*said, "0 ");
}

// The lock file's name and text as every other UUCP-locking program (pppd, minicom, cu) reads
// them: the device's path below /dev/ with '/' as '_', after "LCK.."; the holder's pid in ASCII,
// ten characters right-aligned and a newline (HDB UUCP). Named here literally, so that a lock
// in another name, which another program would not see, fails.
TEST(SerialPortTest, TheLockFileHasTheUucpNameAndText) {
    const std::pair<const char*, const char*> names[] = {
        {"/dev/ttyS0", "LCK..ttyS0"},
        {"/dev/ttyUSB1", "LCK..ttyUSB1"},
        {"/dev/pts/3", "LCK..pts_3"},
        {"/dev/serial/by-id/usb-Modem", "LCK..serial_by-id_usb-Modem"},
    };
    for (const auto& [device, name] : names) EXPECT_EQ(modem::lockFileName(device), name);

    TempDir locks;
    Pty pty;
    ASSERT_EQ(pty.slave().rfind("/dev/pts/", 0), 0u) << pty.slave();
    const std::string name = "LCK..pts_" + pty.slave().substr(9);
    const modem::PortSettings settings{115200, true, locks.path()};
    {
        SerialPort port;
        ASSERT_FALSE(port.open(pty.slave(), settings));
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(locks.path()))
            files.push_back(entry.path().filename().string());
        EXPECT_EQ(files, std::vector<std::string>{name});
        const std::string text = readFile(locks.file(name));
        const std::string pid = std::to_string(::getpid());
        EXPECT_EQ(text, std::string(10 - pid.size(), ' ') + pid + "\n");
    }
    EXPECT_FALSE(std::filesystem::exists(locks.file(name))) << "left behind by close";

    // A lock that another program wrote, in either form, for a process that lives.
    const pid_t other = holder([] {});
    const std::string otherPid = std::to_string(other);
    const int binaryPid = other;
    const std::pair<const char*, std::string> forms[] = {
        {"ASCII", std::string(10 - otherPid.size(), ' ') + otherPid + "\n"},
        {"binary", std::string(reinterpret_cast<const char*>(&binaryPid), sizeof binaryPid)},
    };
    for (const auto& [form, text] : forms) {
        SCOPED_TRACE(form);
        writeFile(locks.file(name), text);
        SerialPort port;
        const modem::Failure f = port.open(pty.slave(), settings);
        EXPECT_EQ(f.code, ERROR_PORT_NOT_AVAILABLE);
        EXPECT_NE(f.detail.find("in use by process " + otherPid), std::string::npos) << f.detail;
        EXPECT_FALSE(port.isOpen());
        EXPECT_EQ(readFile(locks.file(name)), text) << "another program's lock stays";
    }
    endChild(other);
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
