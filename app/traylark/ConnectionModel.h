// SPDX-License-Identifier: GPL-3.0-or-later
// What Traylark shows: the dial-up connections that are active now, read through the RAS API,
// and whether the line is up; and hanging one of them up. Kept apart from the tray widget so
// that it can be driven without a desktop.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"
#include "ras/RasApi.h"

namespace traylark {

struct ActiveConnection {
    HRASCONN handle = 0;
    std::string entryName;
    DWORD state = 0;  // rasconnstate; meaningful when statusRead
    DWORD error = 0;  // dwError of the status
    bool statusRead = false;
};

enum class LineState {
    Unknown,     // the connections could not be read
    Down,        // no active connection
    Connecting,  // active connections, none connected yet
    Up,          // at least one connection stands
};

// One item of the tray icon's menu, drawn from the connections; equal lists make equal menus.
struct MenuEntry {
    enum class Kind { HangUp, Separator, OpenTelvane, Quit };
    Kind kind = Kind::Separator;
    std::string text;     // with its access key
    HRASCONN handle = 0;  // HangUp: the connection it ends

    bool operator==(const MenuEntry&) const = default;
};

// The menu for these connections: one Hang Up item each (with the access key H when there is
// only one), a separator after them, then Open Telvane and Quit. It depends on which
// connections are up (handle and name), not on how far their calls have come.
std::vector<MenuEntry> menuEntries(const std::vector<ActiveConnection>& connections);

class ConnectionModel {
public:
    explicit ConnectionModel(RasApi& api = rasApi()) : api_(api) {}

    // Reads the active connections and their states afresh; 0 or the RAS code of the
    // enumeration that failed (the state is then Unknown and the list empty).
    DWORD refresh();

    LineState state() const;
    const std::vector<ActiveConnection>& connections() const { return connections_; }
    DWORD lastError() const { return lastError_; }
    // One line for the tray icon's tool tip.
    std::string summary() const;

    // Hangs up one connection, then reads the connections again; the code of RasHangUpA.
    DWORD hangUp(HRASCONN handle);

private:
    RasApi& api_;
    std::vector<ActiveConnection> connections_;
    DWORD lastError_ = 0;
    bool useNtLayouts_ = false;
};

}  // namespace traylark
