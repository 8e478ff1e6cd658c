// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's status line under the Dial picture: one line on the connections that are
// up, whoever placed them ("Not connected.", "Connecting to Northwind Online…", "Connected to
// Northwind Online since 10:32 — 33,600 bps — 10.64.64.64", "Connected: 2 connections."); a
// mobile-broadband call names its network and signal in place of the speed ("Connected to
// Stick since 14:02 — Telvane Net, signal 3 of 5 — 10.64.64.64").
// A turn reads the change counter first, so a turn in which nothing changed costs one read of
// shared memory and no redraw. The window runs a turn whenever the connections change (a
// ras::ChangeNotice), or once a second where RAS gives no notice.
#pragma once

#include <QString>
#include <functional>
#include <vector>

#include "platform/win32/Win32Types.h"
#include "ras/ConnectionDetails.h"
#include "ras/LineWatch.h"

class QLabel;

namespace ui {

struct LineStatusText {
    QString text;
    QString toolTip;  // one line per connection, and a real line's sentence for a failure
};

// The line for the connections found (or the enumeration's error); `single` holds the figures
// of the one connection that stands, when exactly one does (see singleConnected) and they
// could be read.
LineStatusText lineStatusText(const std::vector<ras::ActiveLine>& lines, DWORD enumError,
                              const ras::ConnectionDetails* single);
// The index of the one connection that stands when exactly one does, else -1.
int singleConnected(const std::vector<ras::ActiveLine>& lines);

class StatusLine {
public:
    // `onActive` learns after each read whether any connection is active (the Connections
    // menu's Hang Up and Status follow it).
    StatusLine(QLabel* label, std::function<void(bool active)> onActive);

    // One turn: reads when the connections changed and redraws when the text did.
    void tick();
    // The next turn reads whatever the counter says (after a command changed something).
    void invalidate() { watch_.invalidate(); }

    const QString& text() const { return shown_.text; }
    // How often the line was drawn anew.
    int redraws() const { return redraws_; }

private:
    QLabel* label_;
    std::function<void(bool)> onActive_;
    ras::LineWatch watch_;
    LineStatusText shown_;
    int redraws_ = 0;
};

}  // namespace ui
