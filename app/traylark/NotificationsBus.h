// SPDX-License-Identifier: GPL-3.0-or-later
// Traylark's notifications on the desktop: sent to the desktop's notification server
// (org.freedesktop.Notifications on the session bus) with a summary, the sentence, Traylark's
// icon and an urgency; where no server takes one (no session bus, no server, an error, no
// answer in time) the caller's fallback tells it instead (the tray icon's own balloon).
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <functional>

#include "app/traylark/Notifications.h"

namespace traylark {

// One notification as the server takes it.
struct DesktopNotice {
    enum class Urgency : unsigned char { Low = 0, Normal = 1, Critical = 2 };
    QString summary;
    QString body;
    QString category;  // the server's category: "network.connected", "network.error", ...
    Urgency urgency = Urgency::Normal;
};

// What a connection that came up, dropped or failed looks like on the desktop.
DesktopNotice noticeOf(const Notification& n);

class DesktopNotifications : public QObject {
    Q_OBJECT

public:
    // The program's own name and icon as the server shows them.
    static constexpr const char* kAppName = "Traylark";
    static constexpr const char* kIcon = "org.telvane.Traylark";
    // How long a server may take to answer before the notice counts as not taken.
    static constexpr int kAnswerMs = 5000;

    explicit DesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus(),
                                  QObject* parent = nullptr);

    // Sends `notice` without waiting; `fallback` runs (later, on this thread) when no server
    // takes it, or at once when there is no bus.
    void send(const DesktopNotice& notice, std::function<void()> fallback);
    // Sends `notice` and waits up to `ms` for the answer: true when a server took it.
    bool sendAndWait(const DesktopNotice& notice, int ms);

private:
    QDBusConnection bus_;
};

// Tells each notification through `notifications`, and through `fallback` where no server
// takes it.
std::function<void(const Notification&)> toDesktop(
    DesktopNotifications& notifications, std::function<void(const Notification&)> fallback);

}  // namespace traylark
