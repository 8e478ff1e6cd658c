// The tray icon itself: polls the connection model every two seconds, shows whether the line
// is up, opens Telvane on a click and offers Hang Up for each active connection and Quit.
#pragma once

#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>
#include <QTimer>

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

    static constexpr int kPollMilliseconds = 2000;

private:
    void rebuildMenu();

    ConnectionModel& model_;
    QSystemTrayIcon icon_;
    QMenu menu_;
    QTimer timer_;
};

// The icon of a line state, drawn (no image files to install).
QIcon iconFor(LineState state);

}  // namespace traylark
