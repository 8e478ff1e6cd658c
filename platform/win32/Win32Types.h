// SPDX-License-Identifier: GPL-3.0-or-later
// Win32-shaped scalar types shared by the stand-ins and the code written against them.
#pragma once

#include <cstdint>

using DWORD = std::uint32_t;
using LONG = std::int32_t;
using UINT = std::uint32_t;
using BOOL = std::int32_t;
using BYTE = std::uint8_t;

// Handles are opaque values; RAS connection handles are non-zero 32-bit numbers.
using HRASCONN = std::uint32_t;
using HWND = std::uintptr_t;
using HMODULE = std::uintptr_t;
using HKEY = std::uintptr_t;
using REGSAM = DWORD;

constexpr DWORD INVALID_DWORD = 0xFFFFFFFFu;
