// SPDX-License-Identifier: GPL-3.0-or-later
// The modem keys of a phonebook entry, read into the settings of a call: Speed= (115200),
// FlowControl=hardware|none (hardware), InitString= (ATZ, then AT&F E0 V1 Q0 X4),
// DialMode=tone|pulse (tone). A value that is missing or not understood keeps the default.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/modem/ModemCall.h"

namespace modem {

struct EntryModemSettings {
    std::uint32_t speed = 115200;
    bool hardwareFlow = true;
    std::vector<std::string> initStrings = defaultInitStrings();
    bool pulse = false;
};

// `value(key)` gives the entry's value of a key, "" when it has none.
EntryModemSettings readEntryModemSettings(
    const std::function<std::string(std::string_view key)>& value);

// Puts them into a call's settings.
void applyEntrySettings(const EntryModemSettings& entry, ModemCallSettings& call);

}  // namespace modem
