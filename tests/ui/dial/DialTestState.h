// SPDX-License-Identifier: GPL-3.0-or-later
// The object model's shared state as the dialing tests set and read it.
#pragma once

#include <cstdint>

#include "ras/SharedState.h"

namespace uitest {

inline void setPlatformId(std::int32_t id) { ras::lngPlatformId = id; }
inline std::int32_t lastError() { return ras::lngLastError; }

}  // namespace uitest
