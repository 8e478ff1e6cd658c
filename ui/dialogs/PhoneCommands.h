// SPDX-License-Identifier: GPL-3.0-or-later
// The Phone Numbers menu: adds, edits, removes and reorders the numbers of the selected
// connection. Item i of lstNumbers shows the number stored under key i in display form (the
// prefix, one space, the number), and each command changes the list and the settings file
// together so that the next fill of the list gives the same items in the same order.
#pragma once

class QAction;
class QListWidget;

namespace ui {

class PhoneCommands {
public:
    // The part of the main window the commands work on.
    struct Form {
        QListWidget* lstConnections = nullptr;
        QListWidget* lstNumbers = nullptr;
        QAction* mnuPhoneEdit = nullptr;
        QAction* mnuPhoneRemove = nullptr;
        QAction* mnuPhoneUp = nullptr;
        QAction* mnuPhoneDown = nullptr;
    };

    explicit PhoneCommands(const Form& form) : form_(form) {}

    void mnuPhone_Open();  // enables Edit, Remove, Move Up, Move Down from the selection
    void mnuPhoneAdd_Click();
    void mnuPhoneEdit_Click();
    void mnuPhoneRemove_Click();
    void mnuPhoneUp_Click();
    void mnuPhoneDown_Click();

private:
    Form form_;
};

}  // namespace ui
