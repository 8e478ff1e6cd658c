// The commands on the connections as a whole: the offer to add one when the phonebook is
// empty at start-up, Add and Edit through the system's own dialogs, Set as Default and
// Close on Connection. The list's item data, never its position, names the entry.
#include <QAction>
#include <QListWidget>

#include "platform/desktop/Desktop.h"
#include "ras/RASEngine.h"
#include "ui/main/Globals.h"
#include "ui/main/MainWindowParts.h"
#include "ui/main/frmMain.h"

namespace ui {

namespace {

// The run-time error of a list index that does not exist (no connection selected).
ras::RaisedError invalidListIndex() {
    return ras::RaisedError(381, "Telvane", "Invalid property array index");
}

}  // namespace

void FrmMain::OfferAddAtStartup() {
    strResult = QStringLiteral(
        "Telvane can find no Dial-up Networking connections.\n\n"
        "Do you want to add a connection now?");
    if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) == desktop::vbYes)
        mnuConnAdd_Click();
}

// Each step after the first goes on after a failure, which fcnErrorHandler has shown; the
// steps that act on the new item need the item, and the name and password are asked only
// for the connection that was added.
void FrmMain::mnuConnAdd_Click() {
    int oldCount = 0;
    try {
        oldCount = objRASEng->PhoneEntries()->Count();
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
        return;
    }

    try {
        objRASEng->PhoneEntries()->AddEntry();
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
    }

    int newCount = 0;
    try {
        newCount = objRASEng->PhoneEntries()->Count();
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
        newCount = 0;
    }
    if (newCount <= oldCount) return;

    QListWidgetItem* added = nullptr;
    try {
        const std::shared_ptr<ras::PhoneEntry> entry = objRASEng->PhoneEntries(oldCount);
        if (!entry) throw ras::subscriptOutOfRange();
        added = addSorted(lstConnections, QString::fromStdString(entry->EntryName()));
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
    }
    if (!added) return;
    added->setData(Qt::UserRole, oldCount);
    lstConnections->setCurrentItem(added, QItemSelectionModel::ClearAndSelect);
    if (selectedItem(lstConnections) != added) return;

    try {
        mnuConnName_Click();
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
    }
}

void FrmMain::mnuConnEdit_Click() {
    try {
        QListWidgetItem* connection = selectedItem(lstConnections);
        if (!connection) throw invalidListIndex();
        const std::shared_ptr<ras::PhoneEntry> entry =
            objRASEng->PhoneEntries(connection->data(Qt::UserRole).toInt());
        if (!entry) throw ras::subscriptOutOfRange();
        entry->EditEntry();
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
    }
}

void FrmMain::mnuConnDefault_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    if (!connection || mnuConnDefault->isChecked()) return;
    const QString name = connection->text();
    strResult = QStringLiteral("Are you sure you want to change your default connection to '") +
                name + QStringLiteral("'?");
    if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) != desktop::vbYes) return;
    writeSetting(QStringLiteral("Structure"), QStringLiteral("Default"), name);
    mnuConnDefault->setChecked(true);
}

void FrmMain::mnuOptClose_Click() {
    mnuOptClose->setChecked(!mnuOptClose->isChecked());
    writeSetting(QStringLiteral("Structure"), QStringLiteral("Auto"),
                 mnuOptClose->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

}  // namespace ui
