// SPDX-License-Identifier: GPL-3.0-or-later
// frmCallHistory: the call history in a table, newest first and sortable by any column (by
// time, number or length where a column holds one): when (date and time), which connection,
// the number dialled, the device, how the attempt ended (code and text, and a real line's
// sentence) and how long it stood connected. A name too long for its column is elided in the
// middle and shown whole in its tool tip. Clear empties the history once the user agrees.
#pragma once

#include <QDialog>
#include <functional>

#include "ras/RaisedError.h"

class QPushButton;
class QTableWidget;

namespace ui {

class FrmCallHistory : public QDialog {
    Q_OBJECT

public:
    struct Form {
        std::function<void(const ras::RaisedError&)> fcnErrorHandler;
    };

    enum Column { Time, Connection, Number, Device, Outcome, Duration, ColumnCount };

    explicit FrmCallHistory(Form form, QWidget* parent = nullptr);

    QTableWidget* grdCalls = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdClose = nullptr;

    // Reads the history into the table; false (the error shown) when it cannot be read.
    bool Reload();
    void cmdClear_Click();

private:
    Form form_;
};

}  // namespace ui
