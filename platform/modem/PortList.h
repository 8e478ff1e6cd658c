// SPDX-License-Identifier: GPL-3.0-or-later
// The devices an entry can dial with, for the entry dialogs: the serial ports the machine has
// (each tty that udev knows with a device behind it), named after the modem where udev has a
// name for it, then the simulated modem last. The ports come through libudev; a test lays a
// source of its own over the enumeration (real pseudo-terminals as ports, say).
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace modem {

// Device= of the simulated modem and exchange.
inline constexpr const char* kSimulatedModemDevice = "modem";
inline constexpr const char* kSimulatedModemLabel = "Simulated modem (for trying Telvane out)";

// One tty as udev describes it.
struct TtyDevice {
    std::string devnode;  // /dev/ttyUSB0
    bool hasDevice = false;  // a device behind it (virtual terminals and ptys have none)
    std::string serialType;  // the sysfs attribute "type" of a UART; "0" is a placeholder
    // The udev properties that name it, as udev writes them (underscores for blanks).
    std::string vendor, model, serial, vendorFromDatabase, modelFromDatabase;
};

struct PortChoice {
    std::string device;  // "modem", or a path under /dev/
    std::string label;   // "U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)", "/dev/ttyS0"
    std::string name;    // the modem's name alone, "" when udev has none
};

// A serial port at `devnode` whose modem is called `name` (udev's model name), for a source of
// ports of one's own.
TtyDevice serialPortAt(std::string devnode, std::string name = {});

// Every tty udev knows, through libudev; none when udev cannot be asked.
std::vector<TtyDevice> udevTtys();

// The choices for these ttys: the serial ports in natural order (ttyS2 before ttyS10), then
// the simulated modem.
std::vector<PortChoice> portChoices(const std::vector<TtyDevice>& ttys);

// The choices of this machine (or of the source a test laid over it).
std::vector<PortChoice> listPorts();
// Replaces the enumeration; an empty function restores libudev's.
void setTtySource(std::function<std::vector<TtyDevice>()> source);

// The device a new entry takes: the first serial port present, else the simulated modem.
std::string defaultDevice(const std::vector<PortChoice>& choices);

// True for Device= values that name the simulated modem: none, or "modem" in any case.
bool isSimulatedModem(const std::string& device);
// True for Device= values that name a serial line: an absolute path (deviceKind's Line).
bool isSerialLine(const std::string& device);

// What a Device= names: the simulated modem, a serial line (an absolute path), or neither
// (a path without its leading slash, any other word), which `why` then explains.
enum class DeviceKind { Simulated, Line, Invalid };
DeviceKind deviceKind(const std::string& device, std::string& why);

}  // namespace modem
