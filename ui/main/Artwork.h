// The program's own pictures, drawn at run time so that no image file has to travel with it:
// the window icon and the picture that lies over the Dial button.
#pragma once

#include <QCursor>
#include <QIcon>
#include <QPixmap>
#include <QSize>

namespace ui {

QIcon programIcon();
// The picture of Picture1 at the given size (in device-independent pixels).
QPixmap dialPicture(QSize size);
// The mouse pointer over Picture1.
QCursor dialPointer();

}  // namespace ui
