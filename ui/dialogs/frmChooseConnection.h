// SPDX-License-Identifier: GPL-3.0-or-later
// frmChooseConnection: asks which of several connections that are up a command is for (Hang
// Up, Status) when the connection selected in the main window is not one of them.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

namespace ui {

class FrmChooseConnection : public QDialog {
    Q_OBJECT

public:
    // `caption`: the command's name; `names`: the connections, as the list shows them.
    FrmChooseConnection(const QString& caption, const QStringList& names,
                        QWidget* parent = nullptr);

    QLabel* lblPrompt = nullptr;  // "Which connection?"
    QListWidget* lstChoices = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // The row chosen with OK, or -1.
    int chosen() const { return chosen_; }

private:
    int chosen_ = -1;
};

// Shows the dialog modally through the desktop: the row chosen, or -1 when it was cancelled.
int chooseConnection(const QString& caption, const QStringList& names);

}  // namespace ui
