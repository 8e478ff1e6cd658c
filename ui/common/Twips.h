// SPDX-License-Identifier: GPL-3.0-or-later
// Form layouts are given in twips, as the forms were drawn; this places a control by them.
#pragma once

#include <QWidget>

#include "platform/desktop/Desktop.h"

namespace ui {

inline void placeInTwips(QWidget* w, int left, int top, int width, int height) {
    using desktop::twipsToPixels;
    w->setGeometry(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                   twipsToPixels(height));
}

}  // namespace ui
