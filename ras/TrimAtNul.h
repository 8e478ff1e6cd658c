// SPDX-License-Identifier: GPL-3.0-or-later
// Cuts text converted from a whole fixed-width ANSI field at its first NUL.
#pragma once

#include <string>
#include <string_view>

namespace ras {

// The part before the first NUL; the empty string when the text holds no NUL at all.
std::string TrimAtNul(std::string_view text);

}  // namespace ras
