// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/frmChooseConnection.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/desktop/Desktop.h"

namespace ui {

// Offers a list of names and hands back the row the user picked. OK stores the current row in
// chosen_ before it accepts, while Cancel or closing the window leaves the initial -1.
// chooseConnection wraps the whole exchange and returns that row, an index into the names it was
// given.
FrmChooseConnection::FrmChooseConnection(const QString& caption, const QStringList& names,
                                         QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmChooseConnection"));
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    lblPrompt = new QLabel(tr("Which connection?"), this);
    lblPrompt->setObjectName(QStringLiteral("lblPrompt"));
    layout->addWidget(lblPrompt);
    lstChoices = new QListWidget(this);
    lstChoices->setObjectName(QStringLiteral("lstChoices"));
    lstChoices->addItems(names);
    // The first name is preselected, so OK works at once; with an empty list there is no current
    // row and OK yields -1.
    lstChoices->setCurrentRow(0);
    layout->addWidget(lstChoices);
    auto* buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(tr("OK"), QDialogButtonBox::AcceptRole);
    cmdOK->setObjectName(QStringLiteral("cmdOK"));
    cmdOK->setDefault(true);
    cmdCancel = buttons->addButton(tr("Cancel"), QDialogButtonBox::RejectRole);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    layout->addWidget(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        chosen_ = lstChoices->currentRow();
        accept();
    });
    connect(cmdCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A double click goes through the OK button, so the row is recorded in one place.
    connect(lstChoices, &QListWidget::itemDoubleClicked, cmdOK, &QPushButton::click);
}

int chooseConnection(const QString& caption, const QStringList& names) {
    FrmChooseConnection form(caption, names);
    // Resets the pointer first, so a busy pointer set by the running command does not stay over
    // the dialog.
    desktop::desktop().setMousePointer(desktop::vbDefault);
    desktop::desktop().showModal(&form);
    return form.chosen();
}

}  // namespace ui
