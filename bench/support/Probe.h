// SPDX-License-Identifier: GPL-3.0-or-later
// A probe of the benchmarks (a program that plays Telvane or its baseline and reports) started
// as the program starts, and the folders it runs on.
#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace bench_support {

// `probe` with `args` on the offscreen platform, the program folder of the build first on PATH
// (where the service is found), on the system root `root` (none when empty), its errors dropped.
testing_support::Command probeCommand(const std::string& probe,
                                      const std::vector<std::string>& args,
                                      const std::string& root);

// A system root and a program folder of their own; the root's service ends with them.
struct ProgramSetup {
    testing_support::TempSystemRoot root;
    testing_support::TempDir program;
};

}  // namespace bench_support
