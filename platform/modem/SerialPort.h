// SPDX-License-Identifier: GPL-3.0-or-later
// A serial line to a modem, taken for this program alone: a device under /dev/ that is a
// terminal, opened without becoming the controlling terminal and without waiting for carrier,
// held by a UUCP lock file (honoured by pppd, minicom, cu and their kind), flock (honoured by
// newer tools) and TIOCEXCL (refuses other opens; not on a pseudo-terminal, which keeps the
// mark after a killed holder), and set raw 8N1 at the entry's speed. Nothing at the lock's
// name is waited on or followed: only a regular file is a lock.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/modem/EventSet.h"

namespace modem {

struct PortSettings {
    std::uint32_t speed = 115200;
    bool hardwareFlow = true;  // RTS/CTS
    // Where UUCP lock files live; "" takes none. A folder this user may not write is skipped,
    // since flock and TIOCEXCL still keep the line for us; any other lock that cannot be
    // taken refuses the line.
    std::string lockDir = "/run/lock";
    // Refuses a line another program marked for its own use (TIOCEXCL), which root could
    // open all the same. (A pseudo-terminal keeps the mark of an owner killed while its
    // master stays open; a line left by a killed owner is opened without this.)
    bool refuseExclusive = false;
};

// The termios constant of a line speed; nothing for a speed the kernel does not offer.
std::optional<speed_t> speedConstant(std::uint32_t speed);

// The UUCP lock file's name for a device: "/dev/ttyS0" gives "LCK..ttyS0", "/dev/pts/3"
// "LCK..pts_3".
std::string lockFileName(std::string_view device);

// The pid a lock file's bytes name: HDB UUCP's ASCII form of any length ("      4242\n",
// "101\n"), or the old binary int when the file is exactly its 4 bytes and not ASCII digits
// with a newline; 0 when they name none.
pid_t parseLockText(std::string_view text);

// Removes the UUCP lock file of `device` when it names `holder` and that process is gone:
// what a killed owner (or its pppd) left behind.
void removeStaleLock(const std::string& lockDir, const std::string& device, pid_t holder);

class SerialPort {
public:
    SerialPort() = default;
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // 608 for a path that is missing, outside /dev/, not a terminal or a multiplexer
    // (/dev/ptmx, /dev/tty); 633 for a line that cannot be opened, is taken by another
    // program or cannot be locked; 604 for a speed the kernel lacks.
    Failure open(const std::string& path, const PortSettings& settings);
    bool isOpen() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // The device the path led to (a link under /dev/serial/ resolved).
    const std::string& device() const { return device_; }

    // Changes the line's speed (DTR stays up) and drops what either direction still holds;
    // false for a speed the kernel lacks.
    bool setSpeed(std::uint32_t speed);
    // CLOCAL: on while talking to the modem, off once connected so that a lost carrier hangs
    // the line up.
    bool setLocal(bool on);
    // Line reads on (the kernel hands over one reply line a read, ended by CR or LF, and
    // keeps what follows for the next reader) or off (raw bytes, as set at the open). With
    // them on, a dialogue reads in blocks and never takes the peer's first PPP bytes away
    // from pppd; no byte is special but the two line ends.
    bool setLineReads(bool on);
    // DTR low by speed B0 (the portable way, and the one a pseudo-terminal's master sees) and
    // by the modem-control ioctl; high again restores the speed.
    bool setDtr(bool high);
    // False once the line is hung up, or the modem drops carrier detect; a line whose driver
    // has no modem-control signals (a pseudo-terminal) counts as carrying while not hung up.
    bool carrier() const;
    // True once the line is hung up for good (the device gone, or carrier lost without
    // CLOCAL): nothing more can be said on it.
    bool hungUp() const;
    // Names `pid` in the lock file, so that the lock outlives this process while pppd holds
    // the line; 0 names this process again.
    void lockOwner(pid_t pid);
    // Lets the line go: exclusive use ended, lock file removed, descriptor closed.
    void close();

private:
    int fd_ = -1;
    std::string device_;
    std::string lockPath_;
    speed_t speed_ = B0;
};

}  // namespace modem
