// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/NotificationsBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QStringList>
#include <QVariantMap>

namespace traylark {

namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";

QDBusMessage notifyCall(const DesktopNotice& notice) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(QLatin1String(kService), QLatin1String(kPath),
                                       QLatin1String(kInterface), QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue(static_cast<uchar>(notice.urgency)));
    if (!notice.category.isEmpty()) hints.insert(QStringLiteral("category"), notice.category);
    // The menu entry the notice belongs to: where a server groups or allows them per program.
    hints.insert(QStringLiteral("desktop-entry"), QLatin1String(DesktopNotifications::kIcon));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    call << QLatin1String(DesktopNotifications::kAppName) << 0u
         << QLatin1String(DesktopNotifications::kIcon) << notice.summary << notice.body
         << QStringList() << hints << -1;
    return call;
}

}  // namespace

DesktopNotice noticeOf(const Notification& n) {
    DesktopNotice notice;
    notice.body = QString::fromStdString(n.text);
    switch (n.kind) {
        case Notification::Kind::Connected:
            notice.summary = QCoreApplication::translate("traylark", "Connection up");
            notice.category = QStringLiteral("network.connected");
            notice.urgency = DesktopNotice::Urgency::Normal;
            break;
        case Notification::Kind::Dropped:
            // Unasked for, and the line is gone: it stays until seen.
            notice.summary = QCoreApplication::translate("traylark", "Connection dropped");
            notice.category = QStringLiteral("network.disconnected");
            notice.urgency = DesktopNotice::Urgency::Critical;
            break;
        case Notification::Kind::Failed:
            notice.summary = QCoreApplication::translate("traylark", "Call failed");
            notice.category = QStringLiteral("network.error");
            notice.urgency = DesktopNotice::Urgency::Normal;
            break;
    }
    return notice;
}

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {}

void DesktopNotifications::send(const DesktopNotice& notice, std::function<void()> fallback) {
    if (!bus_.isConnected()) {
        if (fallback) fallback();
        return;
    }
    auto* watcher =
        new QDBusPendingCallWatcher(bus_.asyncCall(notifyCall(notice), kAnswerMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [fallback = std::move(fallback)](QDBusPendingCallWatcher* w) {
                if (w->isError() && fallback) fallback();
                w->deleteLater();
            });
}

bool DesktopNotifications::sendAndWait(const DesktopNotice& notice, int ms) {
    if (!bus_.isConnected()) return false;
    return bus_.call(notifyCall(notice), QDBus::Block, ms).type() == QDBusMessage::ReplyMessage;
}

std::function<void(const Notification&)> toDesktop(
    DesktopNotifications& notifications, std::function<void(const Notification&)> fallback) {
    return [&notifications, fallback = std::move(fallback)](const Notification& n) {
        notifications.send(noticeOf(n), [fallback, n] {
            if (fallback) fallback(n);
        });
    };
}

}  // namespace traylark
