// SPDX-License-Identifier: GPL-3.0-or-later
// Prints the entry dialogs' device list as libudev gives it, one "device<TAB>label" a line,
// for the port list's test to run inside a udev testbed of its own.
#include <cstdio>

#include "platform/modem/PortList.h"

int main() {
    for (const modem::PortChoice& c : modem::listPorts())
        std::printf("%s\t%s\n", c.device.c_str(), c.label.c_str());
    return 0;
}
