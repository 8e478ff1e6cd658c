// SPDX-License-Identifier: GPL-3.0-or-later
// The devices an entry can dial with, for the entry dialogs: the simulated modem first, then
// the serial ports the kernel knows (each tty in sysfs with a device behind it), named by the
// modem model when udev's database has one. The roots are parameters so that a test gives a
// tree of its own.
#pragma once

#include <string>
#include <vector>

namespace modem {

// Device= of the simulated modem and exchange.
inline constexpr const char* kSimulatedModemDevice = "modem";

struct PortChoice {
    std::string device;  // "modem", or a path under /dev/
    std::string label;   // "Simulated modem", "U.S. Robotics 56K (/dev/ttyUSB0)", "/dev/ttyS0"
};

std::vector<PortChoice> listPorts(const std::string& sysfsRoot = "/sys",
                                  const std::string& udevRoot = "/run/udev/data");

// True for Device= values that name the simulated modem: none, or "modem" in any case.
bool isSimulatedModem(const std::string& device);

// What a Device= names: the simulated modem, a serial line (an absolute path), or neither
// (a path without its leading slash, any other word), which `why` then explains.
enum class DeviceKind { Simulated, Line, Invalid };
DeviceKind deviceKind(const std::string& device, std::string& why);

}  // namespace modem
