// The tray icon itself: polls the connection model every two seconds, shows whether the line
// is up, opens Telvane on a click and offers Hang Up for each active connection and Quit. The
// menu changes only when the connections change, and only while it is closed.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>
#include <vector>

#include "app/traylark/ConnectionModel.h"

namespace traylark {

class TrayIcon : public QObject {
    Q_OBJECT

public:
    explicit TrayIcon(ConnectionModel& model, QObject* parent = nullptr);
    void show();

    // Reads the connections and brings icon, tool tip and menu up to date.
    void update();
    // Starts the Telvane program that lies beside this one.
    void openTelvane();

    // The icon's context menu.
    QMenu& menu() { return menu_; }

    static constexpr int kPollMilliseconds = 2000;

private:
    // Rebuilds the menu when the connections it offers have changed, and never while it is
    // open: an open menu rebuilt under the user's pointer closes.
    void rebuildMenuIfChanged();

    ConnectionModel& model_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QTimer timer_;
    std::vector<MenuEntry> wanted_;
    std::vector<MenuEntry> shown_;
    bool built_ = false;
};

// The icon of a line state, drawn (no image files to install).
QIcon iconFor(LineState state);

}  // namespace traylark
