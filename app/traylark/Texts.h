// SPDX-License-Identifier: GPL-3.0-or-later
// Traylark's texts: all of them are our own and speak the user's language. The names in them
// (a connection's name, the system's text for a RAS code) are put in as they stand.
#pragma once

#include <QtGlobal>  // QT_TRANSLATE_NOOP, which marks the texts for lupdate
#include <string>

#include "translations/Translations.h"

namespace traylark {

// The translation of `source` (marked with QT_TRANSLATE_NOOP("traylark", ...)) with %1, %2 ...
// replaced by `arguments` in order (at most two).
inline constexpr i18n::Said<std::string> said{"traylark"};

}  // namespace traylark
