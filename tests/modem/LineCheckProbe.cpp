// SPDX-License-Identifier: GPL-3.0-or-later
// modem_line_check_probe DEVICE PROGRAM KERNEL-DEVICE PEERS-DIR [plugin] [OPTION...]
// Runs the checks before a dial on a serial line as the user who runs it, with pppd at PROGRAM,
// the kernel's PPP device at KERNEL-DEVICE and pppd's peers files in PEERS-DIR; prints
// "ready", or the problem's kind (its number) and its sentence.
#include <cstdio>
#include <string>

#include "platform/modem/LineCheck.h"

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    modem::PppSettings ppp;
    ppp.program = argv[2];
    ppp.kernelDevice = argv[3];
    modem::LineCheckPaths paths;
    paths.peersDir = argv[4];
    int i = 5;
    if (i < argc && std::string(argv[i]) == "plugin") {
        ppp.pluginInOptions = true;
        ++i;
    }
    for (; i < argc; ++i) ppp.options.push_back(argv[i]);
    const auto problem = modem::checkLine(argv[1], ppp, paths);
    if (!problem) {
        std::printf("ready\n");
    } else {
        std::printf("%d %s\n", static_cast<int>(problem->kind), problem->message.c_str());
    }
    return 0;
}
