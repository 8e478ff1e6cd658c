// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench/support/Probe.h"

#include <cstdlib>

namespace bench_support {

testing_support::Command probeCommand(const std::string& probe,
                                      const std::vector<std::string>& args,
                                      const std::string& root) {
    const char* path = std::getenv("PATH");
    testing_support::Command c{
        .argv = {probe},
        .env = {std::string("PATH=") + TELVANE_PROGRAM_DIR + (path ? std::string(":") + path : ""),
                "QT_QPA_PLATFORM=offscreen",
                root.empty() ? "TELVANE_SYSTEM_ROOT" : "TELVANE_SYSTEM_ROOT=" + root},
        .err = testing_support::Output::discard()};
    c.argv.insert(c.argv.end(), args.begin(), args.end());
    return c;
}

}  // namespace bench_support
