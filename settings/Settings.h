// SPDX-License-Identifier: GPL-3.0-or-later
// The settings module: the paths of the program folder and of Telvane.ini, the
// two procedures through which every part reads and writes the settings file, and the two
// registry procedures that find the user's Startup folder. No state besides the two paths.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/registry/Registry.h"
#include "platform/win32/Win32Types.h"

// The program folder with the platform separator '/' appended (unless it already ends in
// one), and that folder followed by "Telvane.ini". Set once by initPaths() at start-up.
extern std::string strAppPath;
extern std::string strIniFile;

// Sets both paths from the program folder (win32::programFolder(): the executable's folder,
// or the data folder of an installed copy; a test points it elsewhere with
// win32::overrideProgramFolder, the one seam of the program folder).
void initPaths();

// GetPrivateProfileStringA into a 255-character buffer of blanks; "" when nothing was copied,
// else the buffer without its trailing blanks and the terminator: at most 254 characters
// (characters, not bytes: a longer value gives its first 254, whatever the letters).
std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key);
// WritePrivateProfileStringA(section, key, value, file); the outcome is not examined.
void WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value);

// The outcome of a settings write, for a caller that must not confirm a change that was not
// stored: 0 or the Win32 error, the file the write went to (the settings file, or where an
// installed copy keeps it), and the stand-in's sentence on why it failed, when it gave one.
struct IniWriteOutcome {
    DWORD error = 0;
    std::string file;
    std::string detail;
    bool saved() const { return error == 0; }
};
// The same write as WriteIniValue, with its outcome.
IniWriteOutcome WriteIniValueChecked(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& value);
// Removes a section and every key in it (WritePrivateProfileStringA with a null key), with
// the outcome: what a connection that is deleted leaves behind.
IniWriteOutcome DeleteIniSection(const std::string& file, const std::string& section);

// A registry value as read: nothing, a string (REG_SZ, its terminating NUL still in it) or a
// 32-bit integer (REG_DWORD).
using RegValue = std::variant<std::monostate, std::string, std::int32_t>;

// Reads `valueName` of the open key into `value` with the two-call protocol; the result code
// of the registry call that decided (0 success), -1 for a type other than REG_SZ/REG_DWORD.
LONG QueryRegistryValue(HKEY key, const std::string& valueName, RegValue& value);
// The value `valueName` of HKEY_CURRENT_USER\`subKey` as text (one trailing NUL removed, a
// REG_DWORD as decimal digits); "" when nothing could be read.
std::string ReadRegistryString(const std::string& subKey, const std::string& valueName);
