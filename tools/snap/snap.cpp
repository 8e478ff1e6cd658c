// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-snap OUT.png [SECONDS]: waits until something other than the empty root window is
// on the screen of $DISPLAY (at most SECONDS, default 20), lets it settle, and saves the
// screen cut to the box around everything drawn on it.
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

// The box of the pixels that differ from the root window's colour (the top-left pixel).
QRect drawnBox(const QImage& image) {
    const QRgb root = image.pixel(0, 0);
    int left = image.width(), top = image.height(), right = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xFFFFFF) == (root & 0xFFFFFF)) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage grab() {
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen->grabWindow(0).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: telvane-snap OUT.png [SECONDS]\n");
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 20;
    QElapsedTimer timer;
    timer.start();
    QRect box;
    QImage image;
    while (timer.elapsed() < seconds * 1000) {
        image = grab();
        box = drawnBox(image);
        if (box.isValid()) break;
        QThread::msleep(100);
    }
    if (!box.isValid()) {
        std::fprintf(stderr, "telvane-snap: nothing appeared on the screen\n");
        return 1;
    }
    // Let the window finish drawing, then take the picture that counts.
    QThread::msleep(700);
    image = grab();
    box = drawnBox(image);
    if (!image.copy(box).save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "telvane-snap: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
