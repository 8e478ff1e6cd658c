// SPDX-License-Identifier: GPL-3.0-or-later
// The commands on the connections as a whole: the offer to add one when the phonebook is
// empty at start-up, Add and Edit through the system's own dialogs, Set as Default and
// Close on Connection; and on the connections that are up, whoever placed them: Hang Up,
// Status and the Call History. The list's item data, never its position, names the entry.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Win32Types.h"
#include "ras/RaisedError.h"

class QAction;
class QListWidget;
class QString;

namespace ras {
class Connection;
class RASEngine;
}  // namespace ras

namespace ui {

class ConnectionCommands {
public:
    // What the commands need of the main window.
    struct Form {
        QListWidget* lstConnections = nullptr;  // item data (Qt::UserRole): the entry index
        QListWidget* lstNumbers = nullptr;
        QAction* mnuConnDefault = nullptr;
        QAction* mnuOptClose = nullptr;
        const std::shared_ptr<ras::RASEngine>* objRASEng = nullptr;  // read at each use
        std::function<void(const ras::RaisedError&)> fcnErrorHandler;
        // Name and Password, which Add runs for the connection it has just added.
        std::function<void()> mnuConnName_Click;
        // After a hang-up: the status line reads the connections again at once.
        std::function<void()> connectionsChanged;
    };

    explicit ConnectionCommands(Form form) : form_(std::move(form)) {}

    void OfferAddAtStartup();
    void mnuConnAdd_Click();
    void mnuConnEdit_Click();
    // Asks whether to delete the selected connection, naming it, then removes its phonebook
    // entry, its stored credentials and its section of Telvane.ini.
    void mnuConnDelete_Click();
    void mnuConnDefault_Click();
    void mnuOptClose_Click();
    // Asks "Hang up <name>?" for the connection that is up (the one selected in the list when
    // several are and it is one of them, else the one the user chooses) and hangs it up
    // through the object model.
    void mnuConnHangUp_Click();
    // The Status dialog of the connection chosen as for Hang Up, without the question.
    void mnuConnStatus_Click();
    void mnuConnHistory_Click();

private:
    ras::RASEngine& engine() const { return **form_.objRASEng; }
    // Gives every item the index of its entry in the collection as read now (by name); the
    // number of entries.
    int matchItemsToEntries(std::vector<std::optional<std::string>>& names);
    // The connection a command on the connections that are up is for: the only one, the one
    // selected in the list, or the one chosen in a dialog titled `caption`; null for none.
    // `asked` says whether the user already chose it.
    std::shared_ptr<ras::Connection> connectionFor(const QString& caption, bool& asked);
    // Hangs up the call with this handle through the object model (the collection is read
    // again first, as the question may have stood for a while); true when it is gone.
    bool hangUp(HRASCONN handle);

    Form form_;
};

}  // namespace ui
