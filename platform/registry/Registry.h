// SPDX-License-Identifier: GPL-3.0-or-later
// RegOpenKeyExA / RegQueryValueExA / RegCloseKey over the per-user hive file <root>/user.reg,
// a REGEDIT4-style text file:
//   REGEDIT4
//
//   [HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders]
//   "StartUp"="<root>/Start Menu/Programs/Startup"
//   "Count"=dword:0000000a
//   @="the default value"
// Strings escape \ and " with a backslash; hex:..., hex(N):... give other types. Key and value
// names match without regard to letter case (as INI names do). A missing hive is seeded on first
// use with "StartUp" naming <root>/Start Menu/Programs/Startup (created then). The hive is read at
// every query; a damaged file reads as missing values and is never rewritten by a read.
#pragma once

#include <string>

#include "platform/win32/Win32Types.h"

constexpr HKEY HKEY_CLASSES_ROOT = 0x80000000u;
constexpr HKEY HKEY_CURRENT_USER = 0x80000001u;
constexpr HKEY HKEY_LOCAL_MACHINE = 0x80000002u;
constexpr HKEY HKEY_USERS = 0x80000003u;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

// Opens `subKey` (separated by `\`; null or "" opens the key itself again) below an open key
// or HKEY_CURRENT_USER. 0 and a new handle in *result; ERROR_FILE_NOT_FOUND (2) when the key
// is not in the hive, 6 for a bad parent handle, 87 for a null result; *result is 0 on failure.
// Only HKEY_CURRENT_USER has a hive; the other roots hold no keys. Options and access are not
// checked.
LONG RegOpenKeyExA(HKEY key, const char* subKey, DWORD options, REGSAM access, HKEY* result);

// Reads one value (null or "" name: the default value "@"). `reserved` must be null (87).
// With `data` null: the type and the size in bytes (REG_SZ counts its terminating NUL) and 0.
// With a buffer of *cbData bytes too small: ERROR_MORE_DATA (234), the needed size in *cbData.
// Otherwise the bytes, their count in *cbData, and 0. ERROR_FILE_NOT_FOUND for a missing
// value (or a key deleted since the open), 6 for a bad handle, 87 for data without cbData.
LONG RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* cbData);

// Closes a handle from RegOpenKeyExA (0); 6 for 0, an unknown or an already closed handle.
// Closing a predefined root is a success that changes nothing.
LONG RegCloseKey(HKEY key);

namespace registry {
// The hive file, <root>/user.reg.
std::string hivePath();
// For tests and tools: sets a value below HKEY_CURRENT_USER (the key is created when
// missing), seeding a missing hive first. 0, or ERROR_BADDB (1009) when the hive is damaged
// (it is left as it is), 87 for a key or value name with a line break, or the error of
// writing the file. A string may hold any bytes; it reads back as it was set.
LONG setString(const std::string& subKey, const std::string& valueName, const std::string& value);
LONG setDword(const std::string& subKey, const std::string& valueName, DWORD value);
// Removes a value; 0 also when it was not there.
LONG deleteValue(const std::string& subKey, const std::string& valueName);
}  // namespace registry
