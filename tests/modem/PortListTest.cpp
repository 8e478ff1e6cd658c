// SPDX-License-Identifier: GPL-3.0-or-later
// The entry dialogs' device list from a sysfs and udev tree of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/modem/PortList.h"
#include "tests/support/TempSystemRoot.h"

using testing_support::TempDir;
using testing_support::writeFile;

namespace {

TEST(PortListTest, SimulatedModemThenTheSerialPortsWithTheirModelNames) {
    TempDir root;
    const std::string sys = root.file("sys/class/tty/"), udev = root.file("udev");
    auto port = [&](const std::string& name, const std::string& dev, const char* type) {
        std::filesystem::create_directories(sys + name + "/device");
        writeFile(sys + name + "/dev", dev + "\n");
        if (type) writeFile(sys + name + "/type", std::string(type) + "\n");
    };
    port("ttyS0", "4:64", "4");
    port("ttyS1", "4:65", "0");  // a placeholder with no UART
    port("ttyS10", "4:74", "4");
    port("ttyUSB0", "188:0", nullptr);
    port("ttyACM0", "166:0", nullptr);
    writeFile(sys + "tty1/dev", "4:1\n");  // a virtual terminal: no device behind it
    writeFile(udev + "/c188:0",
              "S:serial/by-id/usb-x\nE:ID_MODEL=USB_Modem\n"
              "E:ID_MODEL_FROM_DATABASE=U.S. Robotics 56K Faxmodem\n");
    writeFile(udev + "/c166:0", "E:ID_VENDOR=Conexant\nE:ID_MODEL=Conexant_USB_Modem\n");

    const auto ports = modem::listPorts(root.file("sys"), udev);
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& p : ports) got.emplace_back(p.device, p.label);
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                       {"modem", "Simulated modem"},
                       {"/dev/ttyACM0", "Conexant USB Modem (/dev/ttyACM0)"},
                       {"/dev/ttyS0", "/dev/ttyS0"},
                       {"/dev/ttyS10", "/dev/ttyS10"},
                       {"/dev/ttyUSB0", "U.S. Robotics 56K Faxmodem (/dev/ttyUSB0)"}}));

    // A machine with no sysfs tree at all still offers the simulated modem.
    const auto none = modem::listPorts(root.file("nothing"), root.file("nothing"));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].device, "modem");
}

TEST(PortListTest, WhatNamesTheSimulatedModem) {
    for (const char* d : {"", "modem", "Modem", "MODEM"})
        EXPECT_TRUE(modem::isSimulatedModem(d)) << d;
    for (const char* d : {"/dev/ttyS0", "modem0", "/dev/modem"}) {
        EXPECT_FALSE(modem::isSimulatedModem(d)) << d;
    }
}

}  // namespace
