// SPDX-License-Identifier: GPL-3.0-or-later
// The three main-window commands that open frmAbout: About, Name and Password (also run by
// the Add connection command for the entry it has just added) and Prefix Numbers.
#pragma once

#include <functional>
#include <memory>

#include "ras/RaisedError.h"

class QListWidget;

namespace ras {
class RASEngine;
}

namespace ui {

class DialogCommands {
public:
    // What the commands need of the main window.
    struct Form {
        QListWidget* lstConnections = nullptr;  // item data (Qt::UserRole): the entry index
        const std::shared_ptr<ras::RASEngine>* objRASEng = nullptr;  // read at each use
        std::function<void(const ras::RaisedError&)> fcnErrorHandler;
        // Shows the selected connection's numbers again (after a prefix has changed).
        std::function<void()> lstConnections_Click;
    };

    explicit DialogCommands(Form form) : form_(std::move(form)) {}

    void mnuAbout_Click();
    void mnuConnName_Click();
    void mnuConnPrefix_Click();

private:
    Form form_;
};

}  // namespace ui
