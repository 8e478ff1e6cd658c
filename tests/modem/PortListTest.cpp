// SPDX-License-Identifier: GPL-3.0-or-later
// The entry dialogs' device list: which ttys are serial ports and what they are called, in a
// table of udev's descriptions; and the enumeration itself through libudev, on a udev and
// sysfs tree of the test's own (umockdev, at libudev's own interface).
#include <gtest/gtest.h>

#include <vector>

#include "platform/modem/PortList.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

using modem::PortChoice;
using modem::TtyDevice;

namespace {

std::vector<std::pair<std::string, std::string>> labels(const std::vector<PortChoice>& choices) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PortChoice& c : choices) out.emplace_back(c.device, c.label);
    return out;
}

TtyDevice port(const char* node, const char* type = "") {
    TtyDevice t;
    t.devnode = node;
    t.hasDevice = true;
    t.serialType = type;
    return t;
}

TEST(PortListTest, SerialPortsInNaturalOrderWithTheirModemsNamesThenTheSimulatedModem) {
    TtyDevice usb = port("/dev/ttyUSB0");
    usb.vendor = "U.S._Robotics";
    usb.model = "USB_Modem";
    usb.modelFromDatabase = "56K Faxmodem";
    TtyDevice acm = port("/dev/ttyACM0");
    acm.vendor = "Conexant";
    acm.model = "Conexant_USB_Modem";
    TtyDevice serialOnly = port("/dev/ttyUSB1");
    serialOnly.serial = "Prolific_Technology_Inc._USB-Serial_Controller";
    TtyDevice vt = port("/dev/tty1");
    vt.hasDevice = false;  // a virtual terminal: no device behind it
    const std::vector<TtyDevice> ttys = {usb,
                                         port("/dev/ttyS10", "4"),
                                         port("/dev/ttyS1", "0"),  // a placeholder, no UART
                                         port("/dev/ttyS0", "4"),
                                         acm,
                                         serialOnly,
                                         vt,
                                         port("/dev/ttyS2", "4")};
    EXPECT_EQ(labels(modem::portChoices(ttys)),
              (std::vector<std::pair<std::string, std::string>>{
                  {"/dev/ttyACM0", "Conexant USB Modem (/dev/ttyACM0)"},
                  {"/dev/ttyS0", "/dev/ttyS0"},
                  {"/dev/ttyS2", "/dev/ttyS2"},
                  {"/dev/ttyS10", "/dev/ttyS10"},
                  {"/dev/ttyUSB0", "U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)"},
                  {"/dev/ttyUSB1",
                   "Prolific Technology Inc. USB-Serial Controller (/dev/ttyUSB1)"},
                  {"modem", "Simulated modem (for trying Telvane out)"}}));
    EXPECT_EQ(modem::defaultDevice(modem::portChoices(ttys)), "/dev/ttyACM0");

    // A machine without a serial port offers the simulated modem alone, and a new entry
    // takes it.
    const auto none = modem::portChoices({vt, port("/dev/ttyS1", "0")});
    EXPECT_EQ(labels(none), (std::vector<std::pair<std::string, std::string>>{
                                {"modem", "Simulated modem (for trying Telvane out)"}}));
    EXPECT_EQ(modem::defaultDevice(none), "modem");
}

TEST(PortListTest, WhatNamesTheSimulatedModem) {
    for (const char* d : {"", "modem", "Modem", "MODEM"}) {
        EXPECT_TRUE(modem::isSimulatedModem(d)) << d;
        EXPECT_FALSE(modem::isSerialLine(d)) << d;
    }
    for (const char* d : {"/dev/ttyS0", "modem0", "/dev/modem"}) {
        EXPECT_FALSE(modem::isSimulatedModem(d)) << d;
    }
    EXPECT_TRUE(modem::isSerialLine("/dev/ttyS0"));
    EXPECT_FALSE(modem::isSerialLine("modem0"));  // an old name: the simulated modem
}

// A USB modem udev knows by name, an 8250 port with a UART, an 8250 placeholder and a
// virtual terminal, in a testbed udev and sysfs of the test's own.
constexpr const char* kTestbed = R"(P: /devices/pci0000:00/usb1/1-1
E: SUBSYSTEM=usb
E: DEVTYPE=usb_device

P: /devices/pci0000:00/usb1/1-1/1-1:1.0/ttyUSB0/tty/ttyUSB0
N: ttyUSB0
E: DEVNAME=/dev/ttyUSB0
E: SUBSYSTEM=tty
E: ID_VENDOR=U.S._Robotics
E: ID_MODEL=56K_USB_Faxmodem
E: ID_SERIAL=U.S._Robotics_56K_USB_Faxmodem_0001
A: dev=188:0

P: /devices/pnp0/00:01
E: SUBSYSTEM=pnp

P: /devices/pnp0/00:01/tty/ttyS0
N: ttyS0
E: DEVNAME=/dev/ttyS0
E: SUBSYSTEM=tty
A: type=4
A: dev=4:64

P: /devices/platform/serial8250
E: SUBSYSTEM=platform

P: /devices/platform/serial8250/tty/ttyS3
N: ttyS3
E: DEVNAME=/dev/ttyS3
E: SUBSYSTEM=tty
A: type=0
A: dev=4:67

P: /devices/virtual/tty/tty1
N: tty1
E: DEVNAME=/dev/tty1
E: SUBSYSTEM=tty
A: dev=4:1
)";

TEST(PortListTest, LibudevListsTheTtysOfTheMachine) {
    testing_support::TempDir dir;
    testing_support::writeFile(dir.file("modem.umockdev"), kTestbed);
    const auto r = testing_support::run(
        {.argv = {"umockdev-run", "--device", dir.file("modem.umockdev"), "--",
                  testing_support::testTool("modem_port_list_probe")},
         // The testbed library comes before any other, the sanitizers' runtime included.
         .env = {"ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"}});
    // 127: umockdev-run is missing (tools/install-deps installs it).
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "/dev/ttyS0\t/dev/ttyS0\n"
              "/dev/ttyUSB0\tU.S. Robotics 56K USB Faxmodem (/dev/ttyUSB0)\n"
              "modem\tSimulated modem (for trying Telvane out)\n");
}

}  // namespace
