// SPDX-License-Identifier: GPL-3.0-or-later
// The tray icon itself: follows the connection model whenever the connections change (where
// RAS gives no notice of a change, every two seconds), shows whether the line is up, opens
// Telvane on a click and offers Hang Up for each active connection and Quit. The menu changes
// only when the connections change, and only while it is closed. A connection that comes up or
// drops, and a call that fails, is told in a notification of the desktop.
#pragma once

#include <QMenu>
#include <QObject>
#include <QPixmap>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/traylark/ConnectionModel.h"
#include "app/traylark/Notifications.h"
#include "app/traylark/NotificationsBus.h"
#include "ras/ChangeNotice.h"

namespace traylark {

// Where the notifications go: in the program the desktop's notification server, else the
// tray icon's own balloon (QSystemTrayIcon::showMessage); a recorder in tests.
using NotificationSink = std::function<void(const Notification&)>;

class TrayIcon : public QObject {
    Q_OBJECT

public:
    // `sink` empty: each notification goes to the desktop's notification server on the
    // session bus, or to the tray icon's balloon where no server takes it.
    explicit TrayIcon(ConnectionModel& model, NotificationSink sink = {},
                      QObject* parent = nullptr);
    ~TrayIcon() override;
    void show();

    // Reads the connections and brings icon, tool tip and menu up to date.
    void update();
    // Starts the Telvane program that lies beside this one.
    void openTelvane();

    // The icon's context menu.
    QMenu& menu() { return menu_; }

    // Without a notice of changes: how often the connections are read.
    static constexpr int kPollMilliseconds = 2000;
    // True while the icon waits for changes instead of polling.
    bool followsChanges() const { return notifier_ != nullptr; }

private:
    // Rebuilds the menu when the connections it offers have changed, and never while it is
    // open: an open menu rebuilt under the user's pointer closes.
    void rebuildMenuIfChanged();

    void tell(const Notification& n);
    void showBalloon(const Notification& n);

    ConnectionModel& model_;
    DesktopNotifications desktop_;
    NotificationSink sink_;
    NotificationWatch watch_;
    bool counted_ = false;
    DWORD changeCount_ = 0;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QTimer timer_;
    ras::ChangeNotice notice_;
    QSocketNotifier* notifier_ = nullptr;
    std::vector<MenuEntry> wanted_;
    std::vector<MenuEntry> shown_;
    bool built_ = false;
};

// The icon of a line state, drawn (no image files to install). Each state has a shape of its
// own as well as a colour, so that none rests on colour alone: a disc with a tick (up), a
// diamond with three dots (connecting), a hollow ring (none), a triangle with "?" (unknown).
QIcon iconFor(LineState state);
// One size of it.
QPixmap iconPixmap(LineState state, int size);

}  // namespace traylark
