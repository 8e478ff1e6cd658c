// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dial/DialState.h"

#include "ras/RASError.h"
#include "ras/SharedState.h"

namespace ui::dial {

void setLastError(DWORD code) { ras::lngLastError = static_cast<std::int32_t>(code); }

QString rasErrorText() {
    // The error object exists from the engine's creation on; before that the text is the
    // same one that an error object would give.
    const std::string text = ras::objRASError ? ras::objRASError->fcnRASErrorString()
                                              : ras::RASError().fcnRASErrorString();
    return QString::fromStdString(text);
}

}  // namespace ui::dial
