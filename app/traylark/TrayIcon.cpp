#include "app/traylark/TrayIcon.h"

#include <QAction>
#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QTimer>

#include "platform/shell/Start.h"
#include "platform/win32/Programs.h"

namespace traylark {

QIcon iconFor(LineState state) {
    QColor fill;
    switch (state) {
        case LineState::Up:
            fill = QColor(0x2e, 0xa0, 0x43);
            break;
        case LineState::Connecting:
            fill = QColor(0xe0, 0xa0, 0x20);
            break;
        case LineState::Down:
            fill = QColor(0x90, 0x90, 0x90);
            break;
        case LineState::Unknown:
            fill = QColor(0xc0, 0x30, 0x30);
            break;
    }
    QIcon icon;
    for (int size : {16, 22, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, size / 16.0));
        painter.setBrush(fill);
        const qreal margin = size / 8.0;
        painter.drawEllipse(QRectF(margin, margin, size - 2 * margin, size - 2 * margin));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

TrayIcon::TrayIcon(ConnectionModel& model, QObject* parent) : QObject(parent), model_(model) {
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
    update();
}

void TrayIcon::show() {
    icon_.show();
    timer_.start();
}

void TrayIcon::update() {
    model_.refresh();
    icon_.setIcon(iconFor(model_.state()));
    icon_.setToolTip(QStringLiteral("Traylark: ") + QString::fromStdString(model_.summary()));
    wanted_ = menuEntries(model_.connections());
    rebuildMenuIfChanged();
}

void TrayIcon::rebuildMenuIfChanged() {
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
    shell::startProgram(win32::executableFolder() + "/Telvane.exe", {});
}

}  // namespace traylark
