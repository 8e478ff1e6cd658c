// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/ConnectionModel.h"

#include "app/traylark/Texts.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"

namespace traylark {

// Reads the active RAS connections into a list and derives from it the line state, a one-line
// summary and the tray menu. refresh() alone fills connections_ and lastError_; state() and
// summary() only interpret these two and never call RAS, so they are as fresh as the last
// refresh(). hangUp() refreshes on its own. menuEntries() works purely on the list handed to it:
// two connections give five items, none gives just Open Telvane and Quit.
std::vector<MenuEntry> menuEntries(const std::vector<ActiveConnection>& connections) {
    using Kind = MenuEntry::Kind;
    std::vector<MenuEntry> entries;
    for (const ActiveConnection& c : connections) {
        // A single Hang Up item has the access key; several would share it.
        const char* const caption = connections.size() == 1
                                        ? QT_TRANSLATE_NOOP("traylark", "&Hang Up %1")
                                        : QT_TRANSLATE_NOOP("traylark", "Hang Up %1");
        entries.push_back({Kind::HangUp, said(caption, {c.entryName}), c.handle});
    }
    if (!connections.empty()) entries.push_back({Kind::Separator, "", 0});
    entries.push_back({Kind::OpenTelvane, said(QT_TRANSLATE_NOOP("traylark", "&Open Telvane")), 0});
    entries.push_back({Kind::Quit, said(QT_TRANSLATE_NOOP("traylark", "&Quit")), 0});
    return entries;
}

DWORD ConnectionModel::refresh() {
    connections_.clear();
    // The Windows 95 sizes first; a platform that knows only the NT 3.x sizes says 632.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const win32::RasConnLayout& layout = useNtLayouts_ ? win32::kRasConnNT : win32::kRasConn95;
        DWORD count = 0;
        // Room for eight records at first. When that is too small, the call puts the needed size
        // into cb and the next round allocates it; connections may come up in between, hence
        // several rounds. A cb that did not grow ends the loop, as a retry would fail alike.
        DWORD cb = layout.size * 8;
        std::vector<unsigned char> block;
        DWORD code = 0;
        for (int grow = 0; grow < 4; ++grow) {
            block.assign(cb, 0);
            win32::writeDword(block.data(), layout.dwSize, layout.size);
            code = api_.RasEnumConnectionsA(block.data(), &cb, &count);
            if (code != ERROR_BUFFER_TOO_SMALL || cb <= block.size()) break;
        }
        if (code == ERROR_INVALID_SIZE && !useNtLayouts_) {
            // The choice is kept in the member, so later refreshes start with the NT sizes. It
            // flips only once, which bounds the outer loop to two passes.
            useNtLayouts_ = true;
            continue;
        }
        lastError_ = code;
        if (code != 0) return code;
        // The count is checked against the block as well, so that no record is read beyond its
        // end.
        for (DWORD i = 0; i < count && (i + 1) * layout.size <= block.size(); ++i) {
            const unsigned char* element = block.data() + std::size_t(i) * layout.size;
            ActiveConnection c;
            c.handle = win32::readDword(element, layout.hrasconn);
            c.entryName = win32::readFieldText(element, layout.szEntryName);
            connections_.push_back(std::move(c));
        }
        break;
    }

    const win32::RasConnStatusLayout& status =
        useNtLayouts_ ? win32::kRasConnStatusNT : win32::kRasConnStatus95;
    // A connection whose status cannot be read stays listed with statusRead false, and lastError_
    // is left alone: state() then counts it as not yet connected.
    for (ActiveConnection& c : connections_) {
        std::vector<unsigned char> block(status.size, 0);
        win32::writeDword(block.data(), status.dwSize, status.size);
        if (api_.RasGetConnectStatusA(c.handle, block.data()) == 0) {
            c.state = win32::readDword(block.data(), status.rasconnstate);
            c.error = win32::readDword(block.data(), status.dwError);
            c.statusRead = true;
        }
    }
    return lastError_;
}

LineState ConnectionModel::state() const {
    // Must come before the empty test: a failed enumeration also leaves the list empty and would
    // otherwise pass for Down.
    if (lastError_ != 0) return LineState::Unknown;
    if (connections_.empty()) return LineState::Down;
    for (const ActiveConnection& c : connections_) {
        if (c.statusRead && c.state == RASCS_Connected) return LineState::Up;
    }
    return LineState::Connecting;
}

std::string ConnectionModel::summary() const {
    // With one connection up and another still dialling, only the first is named, since state() is
    // Up.
    auto names = [this](bool connectedOnly) {
        std::string joined;
        for (const ActiveConnection& c : connections_) {
            if (connectedOnly && !(c.statusRead && c.state == RASCS_Connected)) continue;
            if (!joined.empty()) joined += ", ";
            joined += c.entryName;
        }
        return joined;
    };
    switch (state()) {
        case LineState::Up:
            return said(QT_TRANSLATE_NOOP("traylark", "Connected to %1"), {names(true)});
        case LineState::Connecting:
            return said(QT_TRANSLATE_NOOP("traylark", "Connecting to %1"), {names(false)});
        case LineState::Down:
            return said(QT_TRANSLATE_NOOP("traylark", "Not connected"));
        case LineState::Unknown:
            break;
    }
    return said(QT_TRANSLATE_NOOP("traylark", "Connection state unknown (RAS error %1)"),
                {std::to_string(lastError_)});
}

DWORD ConnectionModel::hangUp(HRASCONN handle) {
    // The code is kept apart because refresh() overwrites lastError_ with the result of its own
    // enumeration.
    const DWORD code = api_.RasHangUpA(handle);
    refresh();
    return code;
}

}  // namespace traylark
