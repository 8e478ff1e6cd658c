// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/Texts.h"

#include "translations/Translations.h"

namespace traylark {

std::string said(const char* source, std::initializer_list<std::string> arguments) {
    return i18n::translated("traylark", source, arguments);
}

}  // namespace traylark
