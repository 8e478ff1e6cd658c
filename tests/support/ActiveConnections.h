// SPDX-License-Identifier: GPL-3.0-or-later
// The connections up as any program of the user sees them: an enumeration through the RAS
// table in use (rasApi()), in the order the service lists them.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"

namespace testing_support {

struct ActiveConnection {
    HRASCONN handle;
    std::string entryName;  // its bytes, as the structure holds them
};

// None when the enumeration fails.
std::vector<ActiveConnection> activeConnections();
// Their entry names.
std::vector<std::string> activeConnectionNames();

}  // namespace testing_support
