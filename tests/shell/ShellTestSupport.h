// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers of the shell tests: scripts that record how they were started, and waiting for a
// file that a detached program writes. (A private home is testing_support::PrivateHome.)
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include "tests/support/TempSystemRoot.h"

namespace shelltest {

// Writes an executable shell script.
inline void writeScript(const std::string& path, const std::string& body) {
    testing_support::writeFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

// A script that writes its pid, its standard input and its arguments (one a line) to `out`
// once it has run; the file appears complete (renamed into place).
inline void writeRecorder(const std::string& path, const std::string& out) {
    writeScript(path,
                "{ echo \"$$\"; readlink /proc/self/fd/0; for a in \"$@\"; do echo \"$a\"; "
                "done; } > '" +
                    out + ".part' && mv '" + out + ".part' '" + out + "'\n");
}

// Waits (up to ten seconds) until a detached program has written `path`; its content.
inline std::string waitForFile(const std::string& path) {
    for (int i = 0; i < 1000; ++i) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0) return testing_support::readFile(path);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

}  // namespace shelltest
