// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/win32/Wipe.h"

#include <string.h>

namespace win32 {

// Zeroes memory that held secrets; the container overloads go through the raw one before clear()
// drops the length they pass.
void wipe(void* bytes, std::size_t size) {
    if (size != 0) ::explicit_bzero(bytes, size);
}

void wipe(std::string& text) {
    wipe(text.data(), text.size());
    text.clear();
}

void wipe(std::vector<std::uint8_t>& bytes) {
    wipe(bytes.data(), bytes.size());
    bytes.clear();
}

}  // namespace win32
