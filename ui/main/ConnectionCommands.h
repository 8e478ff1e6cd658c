// The commands on the connections as a whole: the offer to add one when the phonebook is
// empty at start-up, Add and Edit through the system's own dialogs, Set as Default and
// Close on Connection. The list's item data, never its position, names the entry.
#pragma once

#include <functional>
#include <memory>

#include "ras/RaisedError.h"

class QAction;
class QListWidget;

namespace ras {
class RASEngine;
}

namespace ui {

class ConnectionCommands {
public:
    // What the commands need of the main window.
    struct Form {
        QListWidget* lstConnections = nullptr;  // item data (Qt::UserRole): the entry index
        QAction* mnuConnDefault = nullptr;
        QAction* mnuOptClose = nullptr;
        const std::shared_ptr<ras::RASEngine>* objRASEng = nullptr;  // read at each use
        std::function<void(const ras::RaisedError&)> fcnErrorHandler;
        // Name and Password, which Add runs for the connection it has just added.
        std::function<void()> mnuConnName_Click;
    };

    explicit ConnectionCommands(Form form) : form_(std::move(form)) {}

    void OfferAddAtStartup();
    void mnuConnAdd_Click();
    void mnuConnEdit_Click();
    void mnuConnDefault_Click();
    void mnuOptClose_Click();

private:
    ras::RASEngine& engine() const { return **form_.objRASEng; }

    Form form_;
};

}  // namespace ui
