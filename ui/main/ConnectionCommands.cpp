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
//
// The refreshed collection normally lists the new entry at the old count's position. When it
// lists it elsewhere, taking that position would list an old connection twice and ask for its
// password, and the other items' entry indexes would name the wrong entries; so the items are
// matched to the refreshed collection by name and the new entry is the one not listed yet.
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
        std::vector<QString> names;
        for (int i = 0; i < newCount; ++i) {
            const std::shared_ptr<ras::PhoneEntry> entry = objRASEng->PhoneEntries(i);
            names.push_back(entry ? QString::fromStdString(entry->EntryName()) : QString());
        }
        auto indexOf = [&names](const QString& name) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (!names[i].isNull() && names[i] == name) return static_cast<int>(i);
            }
            return -1;
        };
        std::vector<bool> listed(names.size(), false);
        for (int row = 0; row < lstConnections->count(); ++row) {
            QListWidgetItem* item = lstConnections->item(row);
            const int index = indexOf(item->text());
            if (index < 0) continue;  // gone from the phonebook: stays listed as it was
            item->setData(Qt::UserRole, index);
            listed[static_cast<std::size_t>(index)] = true;
        }
        int newIndex = -1;
        for (int k = 0; k < newCount && newIndex < 0; ++k) {
            const int i = (oldCount + k) % newCount;
            if (!listed[static_cast<std::size_t>(i)] &&
                !names[static_cast<std::size_t>(i)].isNull())
                newIndex = i;
        }
        if (newIndex < 0) throw ras::subscriptOutOfRange();
        added = addSorted(lstConnections, names[static_cast<std::size_t>(newIndex)]);
        added->setData(Qt::UserRole, newIndex);
    } catch (const ras::RaisedError& error) {
        fcnErrorHandler(error);
    }
    if (!added) return;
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
