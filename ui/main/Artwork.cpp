// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/Artwork.h"

#include <QApplication>
#include <QFont>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <algorithm>
#include <cmath>

namespace ui {

namespace {

// The pointer's handset, drawn on whatever lies under the pointer.
const QColor kInk(0x1f, 0x3a, 0x5f);
const QColor kAccent(0x2e, 0x8b, 0x57);
// The least contrast of the picture's text and drawing, and of its rings and focus frame,
// against its background (the ratios of the web's accessibility guidelines for text and for
// graphics).
constexpr double kInkContrast = 4.5;
constexpr double kAccentContrast = 3.0;

// A telephone handset lying on its back, in a box of `r`.
QPainterPath handset(const QRectF& r) {
    const qreal w = r.width(), h = r.height();
    QPainterPath p;
    p.moveTo(r.left() + 0.08 * w, r.top() + 0.55 * h);
    p.cubicTo(r.left() + 0.05 * w, r.top() + 0.15 * h, r.left() + 0.95 * w, r.top() + 0.15 * h,
              r.left() + 0.92 * w, r.top() + 0.55 * h);
    p.lineTo(r.left() + 0.72 * w, r.top() + 0.62 * h);
    p.lineTo(r.left() + 0.66 * w, r.top() + 0.45 * h);
    p.cubicTo(r.left() + 0.55 * w, r.top() + 0.40 * h, r.left() + 0.45 * w, r.top() + 0.40 * h,
              r.left() + 0.34 * w, r.top() + 0.45 * h);
    p.lineTo(r.left() + 0.28 * w, r.top() + 0.62 * h);
    p.closeSubpath();
    return p;
}

// The base of a desk telephone with its dial, under the handset.
void drawTelephone(QPainter& g, const QRectF& r, const QColor& body, const QColor& face) {
    const qreal w = r.width(), h = r.height();
    g.setPen(Qt::NoPen);
    g.setBrush(body);
    g.drawPath(handset(QRectF(r.left(), r.top(), w, h * 0.55)));
    QPainterPath base;
    base.moveTo(r.left() + 0.22 * w, r.top() + 0.42 * h);
    base.lineTo(r.left() + 0.78 * w, r.top() + 0.42 * h);
    base.lineTo(r.left() + 0.95 * w, r.bottom());
    base.lineTo(r.left() + 0.05 * w, r.bottom());
    base.closeSubpath();
    g.drawPath(base);
    const QPointF centre(r.left() + 0.5 * w, r.top() + 0.70 * h);
    const qreal radius = 0.2 * std::min(w, h);
    g.setBrush(face);
    g.drawEllipse(centre, radius, radius);
    g.setBrush(body);
    g.drawEllipse(centre, radius * 0.35, radius * 0.35);
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](qreal v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor readableOn(const QColor& colour, const QColor& background, double least) {
    // Towards white on a dark background, towards black on a light one, keeping the hue.
    const bool darkBackground = background.lightnessF() < 0.5;
    QColor c = colour.toHsl();
    for (int step = 0; step < 40 && contrastRatio(c, background) < least; ++step) {
        const qreal l = c.lightnessF() + (darkBackground ? 0.025 : -0.025);
        c.setHslF(c.hslHueF(), c.hslSaturationF(), std::clamp(l, 0.0, 1.0));
    }
    return c.toRgb();
}

namespace {

QIcon drawProgramIcon() {
    QIcon icon;
    for (int side : {16, 24, 32, 48, 64}) {
        QPixmap pm(side, side);
        pm.fill(Qt::transparent);
        QPainter g(&pm);
        g.setRenderHint(QPainter::Antialiasing);
        g.setPen(Qt::NoPen);
        g.setBrush(kAccent);
        g.drawRoundedRect(QRectF(0, 0, side, side), side * 0.2, side * 0.2);
        const qreal m = side * 0.14;
        drawTelephone(g, QRectF(m, m * 1.2, side - 2 * m, side - 2.2 * m), Qt::white, kAccent);
        g.end();
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace

QIcon programIcon() {
    // Drawn once: the application and its main window both show it. Never released, as
    // pixmaps must not outlive the application object at the end.
    static const QIcon* const drawn = new QIcon(drawProgramIcon());
    return *drawn;
}

QPixmap dialPicture(QSize size, const QPalette& palette, bool focused) {
    const qreal ratio = qApp ? qApp->devicePixelRatio() : 1.0;
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    const QColor window = palette.color(QPalette::Window);
    pm.fill(window);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    g.setRenderHint(QPainter::TextAntialiasing);
    const qreal w = size.width(), h = size.height();
    // The ink is the palette's text colour and the rings keep their green, each made readable
    // on the window colour, so a dark theme shows the picture as well as a light one.
    const QColor ink = readableOn(palette.color(QPalette::WindowText), window, kInkContrast);
    const QColor accent = readableOn(kAccent, window, kAccentContrast);

    // The telephone on the left, the name and the invitation beside it.
    const qreal phone = std::min(h * 0.78, w * 0.25);
    const QRectF phoneBox(w * 0.06, (h - phone) / 2, phone * 1.15, phone);
    drawTelephone(g, phoneBox, ink, window);

    // Rings from the receiver: the call going out.
    g.setBrush(Qt::NoBrush);
    for (int i = 0; i < 3; ++i) {
        QPen pen(accent, std::max(1.5, h * 0.03));
        pen.setCapStyle(Qt::RoundCap);
        g.setPen(pen);
        const qreal rr = phone * (0.25 + 0.16 * i);
        const QPointF c(phoneBox.right() + phone * 0.02, phoneBox.top() + phone * 0.22);
        g.drawArc(QRectF(c.x() - rr, c.y() - rr, 2 * rr, 2 * rr), -35 * 16, 70 * 16);
    }

    const QRectF text(phoneBox.right() + phone * 0.75, 0, w - phoneBox.right() - phone * 0.85, h);
    QFont title = QApplication::font();
    title.setPixelSize(std::max(10, int(h * 0.34)));
    title.setBold(true);
    g.setFont(title);
    g.setPen(ink);
    g.drawText(QRectF(text.left(), h * 0.12, text.width(), h * 0.45),
               Qt::AlignLeft | Qt::AlignBottom, QStringLiteral("Telvane"));
    const QString invitation =
        QCoreApplication::translate("ui::FrmMain", "Click to dial the selected connection");
    // The invitation at the largest size up to its own that fits beside the name. Its width
    // in the interface font, whose glyphs are loaded already, scaled to the sizes, finds that
    // size without loading the font at each size tried; the size found is checked, and made
    // smaller while the text does not fit.
    QFont sub = QApplication::font();
    const int largest = std::max(8, int(h * 0.15));
    int pixels = largest;
    const int shownPixels = QFontInfo(sub).pixelSize();
    const int shownAdvance = QFontMetrics(sub).horizontalAdvance(invitation);
    if (shownPixels > 0 && shownAdvance > 0)
        pixels = std::clamp(int(text.width() * shownPixels / shownAdvance), 7, largest);
    sub.setPixelSize(pixels);
    while (pixels > 7 && QFontMetrics(sub).horizontalAdvance(invitation) > text.width()) {
        sub.setPixelSize(--pixels);
    }
    g.setFont(sub);
    g.setPen(ink);
    g.drawText(QRectF(text.left(), h * 0.58, text.width(), h * 0.3), Qt::AlignLeft | Qt::AlignTop,
               invitation);

    // The Dial button's focus, which the picture covers, shows as a frame along its edge in
    // the palette's highlight.
    if (focused) {
        const qreal pen = std::max(2.0, h * 0.025);
        g.setPen(QPen(readableOn(palette.color(QPalette::Highlight), window, kAccentContrast), pen,
                      Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        g.setBrush(Qt::NoBrush);
        g.setRenderHint(QPainter::Antialiasing, false);
        g.drawRect(QRectF(pen / 2, pen / 2, w - pen, h - pen));
    }
    g.end();
    return pm;
}

QCursor dialPointer() {
    QPixmap pm(32, 32);
    pm.fill(Qt::transparent);
    QPainter g(&pm);
    g.setRenderHint(QPainter::Antialiasing);
    QPen outline(Qt::white, 2);
    g.setPen(outline);
    g.setBrush(kInk);
    g.drawPath(handset(QRectF(2, 4, 28, 20)));
    g.setPen(QPen(kInk, 1.5));
    g.drawLine(QPointF(2, 2), QPointF(8, 8));
    g.end();
    return QCursor(pm, 2, 2);
}

}  // namespace ui
