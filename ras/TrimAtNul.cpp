// SPDX-License-Identifier: GPL-3.0-or-later
#include "ras/TrimAtNul.h"

namespace ras {

// Copies out what precedes the first NUL: "ab\0cd" gives "ab", but an unterminated "ab" gives
// nothing.
std::string TrimAtNul(std::string_view text) {
    const std::size_t nul = text.find('\0');
    if (nul == std::string_view::npos) return std::string();
    return std::string(text.substr(0, nul));
}

}  // namespace ras
