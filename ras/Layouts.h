// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS structures as the object model reads and writes them: the tables of
// platform/win32/RasLayouts.h under the object model's names, and the form of each that the
// object model passes on this platform. A text field is read whole and cut at its first NUL
// (TrimAtNul), and written with a copy bounded by its width.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/RasLayouts.h"

namespace ras {

using Field = win32::Field;
using RasEntryNameLayout = win32::RasEntryNameLayout;
using RasConnLayout = win32::RasConnLayout;
using RasConnStatusLayout = win32::RasConnStatusLayout;
using RasDialParamsLayout = win32::RasDialParamsLayout;

namespace layout {

using win32::kRasConn95;
using win32::kRasConnNT;
using win32::kRasConnStatus95;
using win32::kRasConnStatusNT;
using win32::kRasDialParams95;
using win32::kRasDialParamsNT;
using win32::kRasEntryName95;
using win32::kRasEntryNameNT;

// Projection structures: one layout each, on every platform.
using RasAmb = win32::RasAmbLayout;
using RasPppNbf = win32::RasPppNbfLayout;
using RasPppIpx = win32::RasPppIpxLayout;
using RasPppIp = win32::RasPppIpLayout;

// The platform rule: Windows NT when lngPlatformId is 2; any other value, 0 included (the
// value before the engine has read the version), is the Windows 95 family.
bool useNtLayout();

// Entry names travel in 257-byte fields on every platform. The NT 3.x forms of the three
// structures that carry a name hold 20 bytes of it, so a longer name (or 20 letters that are
// not all ASCII) would come back cut and name no entry; NT 4.0 takes the Windows 95 forms.
constexpr const RasEntryNameLayout& rasEntryName() { return kRasEntryName95; }
constexpr const RasConnLayout& rasConn() { return kRasConn95; }
constexpr const RasDialParamsLayout& rasDialParams() { return kRasDialParams95; }
// A phonebook entry's own dial parameters: 1052 bytes.
constexpr const RasDialParamsLayout& entryDialParams() { return kRasDialParams95; }
// The one structure without a name keeps the rule: 64 bytes on NT, 160 otherwise.
const RasConnStatusLayout& rasConnStatus();

}  // namespace layout

// A zero-filled structure (or array of structures) handed to the API.
using Block = std::vector<unsigned char>;

std::uint32_t readDword(const unsigned char* block, Field field);
void writeDword(unsigned char* block, Field field, std::uint32_t value);
std::uint8_t readByte(const unsigned char* block, Field field);
// All bytes of the field, cut with TrimAtNul.
std::string readText(const unsigned char* block, Field field);
// Bounded copy: at most width-1 bytes, cut on a character boundary, then a NUL.
void writeText(unsigned char* block, Field field, std::string_view text);

}  // namespace ras
