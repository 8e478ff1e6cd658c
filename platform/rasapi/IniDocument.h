// SPDX-License-Identifier: GPL-3.0-or-later
// The RAS stand-in's names for the one INI document of platform/kernel (IniText.h), which the
// phonebook reads in its strict mode, and for the file layer's one case-folding rule.
#pragma once

#include <string>
#include <string_view>

#include "platform/kernel/CaseFold.h"
#include "platform/kernel/IniText.h"

namespace rasapi {

using kernel::IniDocument;
using kernel::trimBlanks;

// Names compared without regard to letter case (kernel::namesEqual).
inline bool equalsNoCase(std::string_view a, std::string_view b) {
    return kernel::namesEqual(a, b);
}
// Equal results for names equal without regard to case (kernel::foldName).
inline std::string foldCase(std::string_view s) { return kernel::foldName(s); }

}  // namespace rasapi
