// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>
#include <algorithm>
#include <optional>

#include "platform/shell/Start.h"
#include "platform/win32/Programs.h"
#include "ras/CallHistory.h"
#include "ras/RaisedError.h"

namespace traylark {

// Each state has its own shape as well as its own colour, so they can be told apart without
// colour. Measures scale with the size, with lower limits that keep lines visible: at 48 pixels
// the margin is 4.8, the outline 3 and the tick 6; at 16 they are 1.6, 1 and 2.
QPixmap iconPixmap(LineState state, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    const qreal margin = s / 10.0;
    const QPen outline(QColor(0x20, 0x20, 0x20), std::max<qreal>(1.0, s / 16.0));
    QPen mark(Qt::white, std::max<qreal>(1.5, s / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (state) {
        case LineState::Up: {
            // A disc with a tick.
            painter.setPen(outline);
            painter.setBrush(QColor(0x2e, 0xa0, 0x43));
            painter.drawEllipse(QRectF(margin, margin, s - 2 * margin, s - 2 * margin));
            painter.setPen(mark);
            painter.setBrush(Qt::NoBrush);
            const QPointF tick[] = {
                {0.29 * s, 0.52 * s}, {0.44 * s, 0.67 * s}, {0.71 * s, 0.36 * s}};
            painter.drawPolyline(tick, 3);
            break;
        }
        case LineState::Connecting: {
            // A diamond with three dots: under way.
            painter.setPen(outline);
            painter.setBrush(QColor(0xe0, 0xa0, 0x20));
            const QPointF diamond[] = {{s / 2, margin * 0.5},
                                       {s - margin * 0.5, s / 2},
                                       {s / 2, s - margin * 0.5},
                                       {margin * 0.5, s / 2}};
            painter.drawPolygon(diamond, 4);
            // Without a pen, or the outline would thicken the dots.
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x20, 0x20, 0x20));
            const qreal r = std::max<qreal>(1.0, s / 14.0);
            for (const qreal x : {0.32 * s, 0.5 * s, 0.68 * s})
                painter.drawEllipse(QPointF(x, s / 2), r, r);
            break;
        }
        case LineState::Down: {
            // A hollow ring: nothing there.
            const qreal width = std::max<qreal>(2.0, s / 6.0);
            // The pen is centred on the ellipse's edge, so the rectangle is drawn in by half its
            // width. At 48 pixels the width is 8 and the rectangle starts at 8.8.
            const QRectF ring(margin + width / 2, margin + width / 2, s - 2 * margin - width,
                              s - 2 * margin - width);
            painter.setBrush(Qt::NoBrush);
            // The outline is a wider dark ring under the grey one: at 48 pixels 14 under 8, which
            // leaves 3 dark on either side.
            painter.setPen(QPen(QColor(0x20, 0x20, 0x20), width + 2 * outline.widthF()));
            painter.drawEllipse(ring);
            painter.setPen(QPen(QColor(0xa0, 0xa0, 0xa0), width));
            painter.drawEllipse(ring);
            break;
        }
        case LineState::Unknown: {
            // A warning triangle with a question mark.
            painter.setPen(outline);
            painter.setBrush(QColor(0xc0, 0x30, 0x30));
            const QPointF triangle[] = {
                {s / 2, margin * 0.5}, {s - margin * 0.5, s - margin}, {margin * 0.5, s - margin}};
            painter.drawPolygon(triangle, 3);
            QFont font = painter.font();
            font.setBold(true);
            font.setPixelSize(std::max(6, static_cast<int>(s * 0.55)));
            painter.setFont(font);
            painter.setPen(Qt::white);
            // The box runs from 0.28 to 0.94 of the height, since the triangle has its room low
            // down.
            painter.drawText(QRectF(0, s * 0.28, s, s * 0.66), Qt::AlignCenter,
                             QStringLiteral("?"));
            break;
        }
    }
    // The painter must let go of the pixmap before it is handed on.
    painter.end();
    return pixmap;
}

QIcon iconFor(LineState state) {
    QIcon icon;
    for (int size : {16, 22, 32, 48}) icon.addPixmap(iconPixmap(state, size));
    return icon;
}

namespace {

// The whole call history, or nullopt when it cannot be read.
std::optional<std::vector<EndedCall>> callHistory() {
    try {
        std::vector<EndedCall> calls;
        // The values are placed by position, so their order must follow the fields of EndedCall.
        for (const ras::CallHistoryEntry& e : ras::ReadCallHistory())
            calls.push_back(
                {e.StartedAtMs, e.EntryName, e.PhoneNumber, e.ErrorCode, e.DurationSeconds});
        return calls;
    } catch (const ras::RaisedError&) {
        // Not an empty list: the watch would take that for a cleared history and later tell every
        // old entry as new.
        return std::nullopt;
    }
}

}  // namespace

TrayIcon::TrayIcon(ConnectionModel& model, NotificationSink sink, QObject* parent)
    : QObject(parent),
      model_(model),
      sink_(sink ? std::move(sink)
                 : toDesktop(desktop_, [this](const Notification& n) { showBalloon(n); })),
      watch_([](std::uint32_t code) { return ras::CallOutcomeText(code); }) {
    icon_.setContextMenu(&menu_);
    connect(&icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) openTelvane();
    });
    connect(&timer_, &QTimer::timeout, this, &TrayIcon::update);
    // A change seen while the menu was open shows once it has closed (after the chosen item,
    // if any, has run).
    connect(&menu_, &QMenu::aboutToHide, this,
            [this] { QTimer::singleShot(0, this, &TrayIcon::rebuildMenuIfChanged); });
    timer_.setInterval(kPollMilliseconds);
    if (notice_.valid()) {
        notifier_ = new QSocketNotifier(notice_.fd(), QSocketNotifier::Read, this);
        notifier_->setEnabled(false);
        connect(notifier_, &QSocketNotifier::activated, this, [this] {
            notice_.acknowledge();
            update();
        });
    }
    update();
}

TrayIcon::~TrayIcon() { delete notifier_; }

void TrayIcon::show() {
    icon_.show();
    if (notifier_) {
        notifier_->setEnabled(true);
    } else {
        timer_.start();
    }
}

void TrayIcon::tell(const Notification& n) { sink_(n); }

void TrayIcon::showBalloon(const Notification& n) {
    const auto icon = n.kind == Notification::Kind::Connected ? QSystemTrayIcon::Information
                                                              : QSystemTrayIcon::Warning;
    icon_.showMessage(QStringLiteral("Traylark"), QString::fromStdString(n.text), icon, 10000);
}

void TrayIcon::update() {
    // The counter first: a change while the rest is read shows on the next turn.
    DWORD count = 0;
    const bool counted = rasApi().RasGetConnectionChangeCount(&count) == 0;
    // A counter that could not be read, now or last time, counts as changed, so no ended call is
    // missed for want of it.
    const bool changed = !counted || !counted_ || count != changeCount_;
    counted_ = counted;
    changeCount_ = count;
    model_.refresh();
    // A failed read says nothing about the calls: what they did shows on the next one.
    if (model_.lastError() == 0) {
        // Every attempt moves the counter, also one that began and ended between two turns;
        // only then is the history read.
        const auto history = changed ? callHistory() : std::nullopt;
        for (const Notification& n : watch_.update(model_.connections(), history)) tell(n);
    } else {
        // Makes the next turn count as changed. If the counter went from 5 to 6 while this read
        // failed, the next turn would otherwise find 6 again and leave the history unread.
        counted_ = false;
    }
    // Runs after a failed read too: the icon then shows Unknown and the menu has no Hang Up items.
    icon_.setIcon(iconFor(model_.state()));
    icon_.setToolTip(QStringLiteral("Traylark: ") + QString::fromStdString(model_.summary()));
    wanted_ = menuEntries(model_.connections());
    rebuildMenuIfChanged();
}

void TrayIcon::rebuildMenuIfChanged() {
    // An open menu is left alone, so no item moves under the pointer. shown_ stays as it was, so
    // the difference is still found once the menu has closed.
    if ((built_ && wanted_ == shown_) || menu_.isVisible()) return;
    // The item being chosen may be one of these: each goes once its signal has returned.
    for (QAction* old : menu_.actions()) {
        menu_.removeAction(old);
        old->deleteLater();
    }
    for (const MenuEntry& entry : wanted_) {
        const QString text = QString::fromStdString(entry.text);
        switch (entry.kind) {
            case MenuEntry::Kind::HangUp: {
                // Copied, because entry refers into wanted_, which update() replaces.
                const HRASCONN handle = entry.handle;
                menu_.addAction(text, this, [this, handle] {
                    model_.hangUp(handle);
                    update();
                });
                break;
            }
            case MenuEntry::Kind::Separator:
                menu_.addSeparator();
                break;
            case MenuEntry::Kind::OpenTelvane:
                menu_.addAction(text, this, &TrayIcon::openTelvane);
                break;
            case MenuEntry::Kind::Quit:
                menu_.addAction(text, qApp, &QCoreApplication::quit);
                break;
        }
    }
    shown_ = wanted_;
    built_ = true;
}

void TrayIcon::openTelvane() {
    // No check here for a Telvane already running; its own start-up ends a second instance.
    shell::startProgram(win32::executableFolder() + "/Telvane.exe", {});
}

}  // namespace traylark
