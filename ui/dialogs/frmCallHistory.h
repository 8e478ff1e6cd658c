// SPDX-License-Identifier: GPL-3.0-or-later
// frmCallHistory: the call history in a table, newest first and sortable by any column (by
// time, number or length where a column holds one): when (date and time), which connection,
// the number dialled, the device, how the attempt ended (code and text, and a real line's
// sentence) and how long it stood connected. A name too long for its column is elided in the
// middle and shown whole in its tool tip. Clear empties the history once the user agrees.
// Save Transcript writes the line transcript of the chosen call (one on a serial line that
// kept one) to a file the user names, to attach to a bug report.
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
        // Asks where to save a transcript, offering `suggested`; "" when the user cancels.
        // Unset: the desktop's file dialog.
        std::function<QString(const QString& suggested)> askSaveFile;
    };

    enum Column { Time, Connection, Number, Device, Outcome, Duration, ColumnCount };

    explicit FrmCallHistory(Form form, QWidget* parent = nullptr);

    QTableWidget* grdCalls = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdSaveTranscript = nullptr;
    QPushButton* cmdClose = nullptr;

    // Reads the history into the table; false (the error shown) when it cannot be read.
    bool Reload();
    void cmdClear_Click();
    // Saves the selected call's transcript; false when nothing was written.
    bool cmdSaveTranscript_Click();

private:
    // The transcript id of the selected call, "" for none.
    QString selectedTranscript() const;
    Form form_;
};

}  // namespace ui
