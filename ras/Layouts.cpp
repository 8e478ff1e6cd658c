// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/Layouts.h"

#include "platform/win32/Ansi.h"
#include "ras/SharedState.h"
#include "ras/TrimAtNul.h"

namespace ras {

namespace layout {

bool useNtLayout() { return lngPlatformId == 2; }
const RasConnStatusLayout& rasConnStatus() {
    return useNtLayout() ? kRasConnStatusNT : kRasConnStatus95;
}

}  // namespace layout

std::uint32_t readDword(const unsigned char* block, Field field) {
    return win32::readDword(block, field);
}

void writeDword(unsigned char* block, Field field, std::uint32_t value) {
    win32::writeDword(block, field, value);
}

std::uint8_t readByte(const unsigned char* block, Field field) {
    return win32::readByte(block, field);
}

std::string readText(const unsigned char* block, Field field) {
    // The whole field as it lies in the block, cut where TrimAtNul cuts, with no copy between.
    return TrimAtNul(
        std::string_view(reinterpret_cast<const char*>(block + field.offset), field.width));
}

void writeText(unsigned char* block, Field field, std::string_view text) {
    win32::writeFieldText(block, field, text);
}

}  // namespace ras
