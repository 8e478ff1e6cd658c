// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own pictures, drawn at run time so that no image file has to travel with it:
// the window icon and the picture that lies over the Dial button.
#pragma once

#include <QColor>
#include <QCursor>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QSize>

namespace ui {

QIcon programIcon();
// The picture of Picture1 at the given size (in device-independent pixels), in the colours of
// `palette`, with a focus frame along its edge when `focused` (the Dial button under it has
// the keyboard focus).
QPixmap dialPicture(QSize size, const QPalette& palette, bool focused);
// The mouse pointer over Picture1.
QCursor dialPointer();

// The contrast ratio of two colours (1 to 21), after their relative luminance.
double contrastRatio(const QColor& a, const QColor& b);
// `colour` made lighter on a dark background or darker on a light one until its contrast
// against `background` reaches `least` (or it is white or black).
QColor readableOn(const QColor& colour, const QColor& background, double least);

}  // namespace ui
