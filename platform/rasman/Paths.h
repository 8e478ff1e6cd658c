// SPDX-License-Identifier: GPL-3.0-or-later
// Where a service keeps its files in its runtime folder (mode 0700): socket, pid file, the
// lock that makes it the only one, and the published connection table; and the folder of
// the line transcripts in the system root.
#pragma once

#include <string>

namespace rasman {

inline std::string socketPath(const std::string& runtimeDir) { return runtimeDir + "/rasman.sock"; }
inline std::string pidPath(const std::string& runtimeDir) { return runtimeDir + "/rasman.pid"; }
inline std::string lockPath(const std::string& runtimeDir) { return runtimeDir + "/rasman.lock"; }
inline std::string tablePath(const std::string& runtimeDir) { return runtimeDir + "/rasman.table"; }
inline std::string transcriptFolder(const std::string& systemRoot) {
    return systemRoot + "/transcripts";
}

}  // namespace rasman
