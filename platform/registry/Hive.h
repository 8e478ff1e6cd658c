// SPDX-License-Identifier: GPL-3.0-or-later
// The REGEDIT4 hive text of the registry stand-in, parsed into keys and values and written
// back. Internal to platform/registry.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/Win32Types.h"

namespace registry {

struct HiveValue {
    std::string name;  // "" is the default value, written @
    DWORD type = 0;
    std::string data;  // the bytes as RegQueryValueExA gives them (REG_SZ with its NUL)
};

struct HiveKey {
    std::string path;  // full path with its root: "HKEY_CURRENT_USER\Software\..."
    std::vector<HiveValue> values;
};

struct Hive {
    std::vector<HiveKey> keys;
};

// nullopt when the text is not a hive (no REGEDIT4 header). Lines that cannot be read (a cut
// string, a bad number) are skipped, so their values read as missing.
std::optional<Hive> parseHive(std::string_view text);
std::string writeHive(const Hive& hive);

// Backslash-separated path with empty parts dropped ("a\\b\" is "a\b").
std::string normaliseKeyPath(std::string_view path);
bool keyPathsEqual(std::string_view a, std::string_view b);
// True when `key` or a key below it is in the hive.
bool hiveHasKey(const Hive& hive, std::string_view path);
// The first value of that name in the first key of that path that has it.
const HiveValue* findValue(const Hive& hive, std::string_view path, std::string_view name);

}  // namespace registry
