// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/Settings.h"

#include <algorithm>
#include <new>
#include <string>

#include "platform/kernel/CaseFold.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/Programs.h"

// Keeps the two program paths and puts the profile and registry calls behind functions that work
// in strings. initPaths must run before either path is used; the ini functions take their file as
// an argument and never look at the globals. A plain read or write reports no error, while the
// checked write and the section removal gather theirs in an IniWriteOutcome. For the registry,
// ReadRegistryString opens the key, QueryRegistryValue fetches the value by its type, and the
// resulting variant is turned into text.
std::string strAppPath;
std::string strIniFile;

void initPaths() {
    strAppPath = win32::programFolder();
    // The empty test must come first, as back() needs a character; an empty folder becomes "/".
    if (strAppPath.empty() || strAppPath.back() != '/') strAppPath += '/';
    strIniFile = strAppPath + "Telvane.ini";
}

std::string ReadIniValue(const std::string& file, const std::string& section,
                         const std::string& key) {
    // A buffer of 255 characters of blanks: room for 254 characters and the terminator. A
    // character of UTF-8 takes up to four bytes, so the buffer is sized for four each and the
    // value is cut by characters after the copy. The blanks after the terminator go with it;
    // blanks of the value before it stay, as the terminator shields them from the trim.
    constexpr std::size_t kChars = 255;
    // 254 characters of four bytes each and the terminator make 1017 bytes.
    constexpr DWORD kSize = (kChars - 1) * 4 + 1;
    std::string buffer(kSize, ' ');
    const DWORD copied = GetPrivateProfileStringA(section.c_str(), key.c_str(), "", buffer.data(),
                                                  kSize, file.c_str());
    if (copied == 0) return {};
    buffer.resize(std::min<std::size_t>(copied, kSize - 1));
    // The byte limit alone would let a long ASCII value through: 300 letters fit the buffer and
    // are cut to 254 here.
    buffer.resize(kernel::prefixOfChars(buffer, kChars - 1));
    return buffer;
}

void WriteIniValue(const std::string& file, const std::string& section, const std::string& key,
                   const std::string& value) {
    (void)WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str());
}

IniWriteOutcome WriteIniValueChecked(const std::string& file, const std::string& section,
                                     const std::string& key, const std::string& value) {
    IniWriteOutcome outcome;
    outcome.file = kernel::profileWritePath(file.c_str());
    // Cleared before the write so that a sentence left by an earlier failure is not reported for
    // this one.
    win32::clearFailureDetail();
    if (WritePrivateProfileStringA(section.c_str(), key.c_str(), value.c_str(), file.c_str()) ==
        0) {
        outcome.error = GetLastError();
        // saved() tests for 0, so a failed write that set no error code needs a non-zero one or it
        // would count as stored.
        if (outcome.error == 0) outcome.error = ERROR_WRITE_FAULT;
        outcome.detail = win32::failureDetail();
    }
    return outcome;
}

IniWriteOutcome DeleteIniSection(const std::string& file, const std::string& section) {
    IniWriteOutcome outcome;
    outcome.file = kernel::profileWritePath(file.c_str());
    win32::clearFailureDetail();
    if (WritePrivateProfileStringA(section.c_str(), nullptr, nullptr, file.c_str()) == 0) {
        outcome.error = GetLastError();
        if (outcome.error == 0) outcome.error = ERROR_WRITE_FAULT;
        outcome.detail = win32::failureDetail();
    }
    return outcome;
}

// The first call passes no buffer and learns only type and size; the type then picks the second
// call. When the first call fails or the type is not handled, `value` keeps what the caller had in
// it, whereas a failed string fetch resets it to nothing.
LONG QueryRegistryValue(HKEY key, const std::string& valueName, RegValue& value) {
    LONG result = 0;
    try {
        DWORD type = 0;
        DWORD size = 0;
        result = RegQueryValueExA(key, valueName.c_str(), nullptr, &type, nullptr, &size);
        if (result != 0) return result;
        switch (type) {
            case REG_SZ: {
                std::string buffer(size, '\0');
                DWORD cb = size;
                result = RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(buffer.data()), &cb);
                if (result == 0) {
                    value = buffer.substr(0, size);
                } else {
                    value = std::monostate{};
                }
                return result;
            }
            case REG_DWORD: {
                std::int32_t number = 0;
                DWORD cb = sizeof number;
                result = RegQueryValueExA(key, valueName.c_str(), nullptr, &type,
                                          reinterpret_cast<BYTE*>(&number), &cb);
                if (result == 0) value = number;
                return result;
            }
            default:
                return -1;
        }
    } catch (...) {
        return result;
    }
}

std::string ReadRegistryString(const std::string& subKey, const std::string& valueName) {
    HKEY key = 0;
    (void)RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, 0x3F, &key);
    // Starts out as monostate, and a failed query leaves or makes it so; neither branch below then
    // applies and the text stays empty.
    RegValue value;
    (void)QueryRegistryValue(key, valueName, value);
    std::string text;
    if (const auto* s = std::get_if<std::string>(&value)) {
        text = *s;
    } else if (const auto* n = std::get_if<std::int32_t>(&value)) {
        text = std::to_string(*n);
    }
    // A REG_SZ "abc" stored with its NUL arrives as four characters and leaves as three; the
    // digits of a number never end in NUL.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    (void)RegCloseKey(key);
    return text;
}
