// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/main/ConnectionCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "platform/win32/ErrorCodes.h"
#include "ras/RASEngine.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingsFile.h"
#include "ui/dialogs/frmCallHistory.h"
#include "ui/dialogs/frmChooseConnection.h"
#include "ui/dialogs/frmStatus.h"

namespace ui {

namespace {

// The run-time error of a list index that does not exist (no connection selected).
ras::RaisedError invalidListIndex() {
    return ras::RaisedError(381, "Telvane", "Invalid property array index");
}

}  // namespace

void ConnectionCommands::OfferAddAtStartup() {
    strResult = QStringLiteral(
        "Telvane can find no Dial-up Networking connections.\n\n"
        "Do you want to add a connection now?");
    // Only Yes starts Add; any other answer leaves the empty list as it is.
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
void ConnectionCommands::mnuConnAdd_Click() {
    int oldCount = 0;
    try {
        // This count is the baseline that shows later whether an entry was added. Without it the
        // new entry could not be told from the old ones, so a failure here ends the command.
        oldCount = engine().PhoneEntries()->Count();
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
        return;
    }

    try {
        engine().PhoneEntries()->AddEntry();
    } catch (const ras::RaisedError& error) {
        // No return here: the count taken next, not this error, decides whether there is a new
        // entry to list.
        form_.fcnErrorHandler(error);
    }

    int newCount = 0;
    try {
        newCount = engine().PhoneEntries()->Count();
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
        // Zero cannot exceed the old count, so a failed count leaves through the check below.
        newCount = 0;
    }
    // A collection that has not grown holds no new entry to look for, so the list, the settings
    // and the selection stay untouched.
    if (newCount <= oldCount) return;

    QListWidgetItem* added = nullptr;
    try {
        // An empty slot of the collection has no name to match.
        std::vector<std::optional<std::string>> names;
        for (int i = 0; i < newCount; ++i) {
            // A null entry still takes its place in names, so that names[i] stays the name of
            // entry i. Skipping it would shift each later index by one.
            const std::shared_ptr<ras::PhoneEntry> entry = engine().PhoneEntries(i);
            names.push_back(entry ? std::optional<std::string>(entry->EntryName()) : std::nullopt);
        }
        auto indexOf = [&names](const std::string& name) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] && *names[i] == name) return static_cast<int>(i);
            }
            return -1;
        };
        std::vector<bool> listed(names.size(), false);
        for (int row = 0; row < form_.lstConnections->count(); ++row) {
            QListWidgetItem* item = form_.lstConnections->item(row);
            const int index = indexOf(entryName(item));
            if (index < 0) continue;  // gone from the phonebook: stays listed as it was
            // An insertion can move old entries. With A at 0 and C at 1, adding B between them
            // gives A 0, B 1, C 2: the item for C goes from 1 to 2, and listed becomes true,
            // false, true.
            item->setData(Qt::UserRole, index);
            listed[static_cast<std::size_t>(index)] = true;
        }
        int newIndex = -1;
        // The search starts at the old count and wraps round, so the usual place is tried first
        // and each slot once. With oldCount 2 and newCount 3 it tries 2, 0, 1; if 2 and 0 are
        // listed, 1 is the new entry. Slots without a name are passed over.
        for (int k = 0; k < newCount && newIndex < 0; ++k) {
            const int i = (oldCount + k) % newCount;
            if (!listed[static_cast<std::size_t>(i)] && names[static_cast<std::size_t>(i)])
                newIndex = i;
        }
        // The catch below shows this error, and added is still null, so the method ends before it
        // touches settings or selection.
        if (newIndex < 0) throw ras::subscriptOutOfRange();
        const std::string& name = *names[static_cast<std::size_t>(newIndex)];
        // The row addSorted picks need not equal the entry's index, so the index and the
        // unconverted name are stored on the item itself. Later commands find the entry through
        // these two, not through the row or the text shown.
        added = addSorted(form_.lstConnections, displayEntryName(name));
        added->setData(Qt::UserRole, newIndex);
        setEntryName(added, name);
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
    }
    if (!added) return;
    // The number typed in the new-entry dialog is the connection's first number, so that
    // Dial dials it at once.
    try {
        const std::string name = entryName(added);
        const auto entry = engine().PhoneEntries(added->data(Qt::UserRole).toInt());
        const std::string number = entry ? entry->PhoneNumber() : std::string();
        // The number is stored only if the entry has a real one and key "0" of this connection's
        // section is still empty, so a number already kept under the same name is not overwritten.
        if (!number.empty() && number != ras::kNotAvailable &&
            readSetting(name, QStringLiteral("0")).isEmpty()) {
            const SettingsSave save =
                saveSetting(name, QStringLiteral("0"), QString::fromStdString(number));
            // A number that could not be saved is reported, but the connection is still selected
            // and its name and password are still asked.
            if (!save.saved) reportUnsaved(QString::fromStdString(number), save);
        }
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
    }
    form_.lstConnections->setCurrentItem(added, QItemSelectionModel::ClearAndSelect);
    // mnuConnName_Click takes no argument, so the new item has to be the selected one before it
    // runs. If the selection ended up elsewhere, the command stops here.
    if (selectedItem(form_.lstConnections) != added) return;

    try {
        form_.mnuConnName_Click();
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
    }
}

void ConnectionCommands::mnuConnEdit_Click() {
    try {
        QListWidgetItem* connection = selectedItem(form_.lstConnections);
        // Thrown inside the try, so a missing selection is shown by the same handler as a failure
        // of the phonebook.
        if (!connection) throw invalidListIndex();
        const std::shared_ptr<ras::PhoneEntry> entry =
            engine().PhoneEntries(connection->data(Qt::UserRole).toInt());
        if (!entry) throw ras::subscriptOutOfRange();
        entry->EditEntry();
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
    }
}

int ConnectionCommands::matchItemsToEntries(std::vector<std::optional<std::string>>& names) {
    const int count = engine().PhoneEntries()->Count();
    // Emptied first, so that names holds just this reading and position i in it is entry i, with
    // nullopt for an empty slot.
    names.clear();
    for (int i = 0; i < count; ++i) {
        const std::shared_ptr<ras::PhoneEntry> entry = engine().PhoneEntries(i);
        names.push_back(entry ? std::optional<std::string>(entry->EntryName()) : std::nullopt);
    }
    for (int row = 0; row < form_.lstConnections->count(); ++row) {
        QListWidgetItem* item = form_.lstConnections->item(row);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The first entry with the item's name wins. An item whose name is not found keeps the
            // index it had.
            if (names[i] && *names[i] == entryName(item)) {
                item->setData(Qt::UserRole, static_cast<int>(i));
                break;
            }
        }
    }
    return count;
}

void ConnectionCommands::mnuConnDelete_Click() {
    // Without a selection nothing happens, whereas Edit shows an error in that case.
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    if (!connection) return;
    const std::string name = entryName(connection);
    auto& d = desktop::desktop();
    d.setMousePointer(desktop::vbDefault);
    if (d.MsgBox(QCoreApplication::translate(
                     "ui::ConnectionCommands",
                     "Delete the connection %1?\n\nIts phone numbers, its user name and its "
                     "password are deleted with it.")
                     .arg(displayEntryName(name)),
                 desktop::vbYesNoQuestionNoDefault) != desktop::vbYes)
        return;
    try {
        const std::shared_ptr<ras::PhoneEntry> entry =
            engine().PhoneEntries(connection->data(Qt::UserRole).toInt());
        // The stored index may be out of date if the phonebook changed since it was read. The name
        // must still match, or the entry deleted would not be the one named in the question.
        if (!entry || entry->EntryName() != name) throw ras::subscriptOutOfRange();
        entry->DeleteEntry();
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
        // The entry was not deleted, so its settings, the default and the list item all stay.
        return;
    }
    // The entry is gone; its numbers and prefix go with it, and it is no longer the default.
    const SettingsSave save = removeSettingsSection(name);
    // The phonebook entry is already gone, so a failure here is reported and the rest of the
    // removal goes on.
    if (!save.saved)
        reportUnsaved(QCoreApplication::translate("ui::ConnectionCommands",
                                                  "The removal of the phone numbers of %1")
                          .arg(displayEntryName(name)),
                      save);
    if (dialplan::readDefaultConnection(strIniFile) == name)
        writeSettingBytes(QString::fromLatin1(dialplan::kStructureSection),
                          QString::fromLatin1(dialplan::kDefaultKey), std::string());

    // The row is read while the item is still in the list; it is needed below to choose the next
    // selection.
    const int row = form_.lstConnections->row(connection);
    // The numbers go first: the list may select the next connection, showing its own, as
    // the item goes.
    if (form_.lstNumbers) form_.lstNumbers->clear();
    // takeItem hands ownership to the caller, hence the delete. The pointer connection must not be
    // used after this line.
    delete form_.lstConnections->takeItem(row);
    // Entries behind the deleted one move up. With A 0, B 1, C 2, deleting B puts C at 1, while
    // its item still says 2 until it is matched again by name.
    try {
        std::vector<std::optional<std::string>> names;
        matchItemsToEntries(names);
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
    }
    // The connection that took its place is selected, as after a removal from any list.
    const int count = form_.lstConnections->count();
    if (count > 0) {
        // Removing row 1 of 5 selects the new row 1, the item that followed. Removing the last,
        // row 4, leaves 4 items, and min(4, 3) selects row 3.
        form_.lstConnections->setCurrentItem(form_.lstConnections->item(std::min(row, count - 1)),
                                             QItemSelectionModel::ClearAndSelect);
    } else {
        form_.mnuConnDefault->setChecked(false);
    }
}

void ConnectionCommands::mnuConnDefault_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    if (!connection || form_.mnuConnDefault->isChecked()) return;
    strResult = QStringLiteral("Are you sure you want to change your default connection to '") +
                connection->text() + QStringLiteral("'?");
    if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) != desktop::vbYes) return;
    // The name kept on the item is written, not the text shown in the question, because Delete
    // compares the stored default with that same name.
    writeSettingBytes(QLatin1String(dialplan::kStructureSection),
                      QLatin1String(dialplan::kDefaultKey), entryName(connection));
    form_.mnuConnDefault->setChecked(true);
}

void ConnectionCommands::mnuOptClose_Click() {
    form_.mnuOptClose->setChecked(!form_.mnuOptClose->isChecked());
    writeSetting(QLatin1String(dialplan::kStructureSection), QLatin1String(dialplan::kAutoKey),
                 form_.mnuOptClose->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
}

std::shared_ptr<ras::Connection> ConnectionCommands::connectionFor(const QString& caption,
                                                                   bool& asked) {
    // Set before any return, so the caller can rely on it; it becomes true only after a choice in
    // the dialog.
    asked = false;
    const int count = engine().Connections()->Count();
    std::vector<std::shared_ptr<ras::Connection>> up;
    for (int i = 0; i < count; ++i) {
        // Empty slots are left out, so a position in up need not be the position in the
        // collection. The dialog's answer below therefore indexes up.
        if (auto c = engine().Connections(i)) up.push_back(std::move(c));
    }
    if (up.empty()) return nullptr;
    if (up.size() == 1) return up.front();
    const std::string selected = selectedEntryName(form_.lstConnections);
    for (const auto& c : up) {
        // An empty selected name means no selection here and must not match a connection without a
        // name.
        if (!selected.empty() && c->EntryName() == selected) return c;
    }
    QStringList names;
    for (const auto& c : up) names << displayEntryName(c->EntryName());
    const int chosen = chooseConnection(caption, names);
    // An answer outside the list gives null, the same result as when no connection is up, so
    // callers handle both alike.
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= up.size()) return nullptr;
    asked = true;
    return up[static_cast<std::size_t>(chosen)];
}

bool ConnectionCommands::hangUp(HRASCONN handle) {
    bool gone = false;
    try {
        const int count = engine().Connections()->Count();
        gone = true;  // unless it is still listed
        for (int i = 0; i < count; ++i) {
            const auto c = engine().Connections(i);
            // The call is found by its handle, because positions may have changed since the caller
            // picked it. A handle no longer listed leaves gone true: the call has already ended.
            if (!c || c->hRasConn() != handle) continue;
            engine().Connections()->RemoveConnection(i);
            // After a removal the count and positions read above no longer hold, so the loop must
            // not go on.
            break;
        }
    } catch (const ras::RaisedError& error) {
        // A call that ended meanwhile is as good as hung up.
        gone = error.Number == ras::objectError(static_cast<std::int32_t>(ERROR_INVALID_HANDLE));
        if (!gone) form_.fcnErrorHandler(error);
    }
    // Runs after a failure too, so the display follows the real state in either case.
    if (form_.connectionsChanged) form_.connectionsChanged();
    return gone;
}

void ConnectionCommands::mnuConnHangUp_Click() {
    std::shared_ptr<ras::Connection> target;
    bool asked = false;
    try {
        target =
            connectionFor(QCoreApplication::translate("ui::ConnectionCommands", "Hang Up"), asked);
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
        return;
    }
    if (!target) {
        if (form_.connectionsChanged) form_.connectionsChanged();
        return;
    }
    // Picking the connection in the dialog already serves as the confirmation; one found without
    // asking is named in a question first.
    if (!asked) {
        auto& d = desktop::desktop();
        d.setMousePointer(desktop::vbDefault);
        if (d.MsgBox(QCoreApplication::translate("ui::ConnectionCommands", "Hang up %1?")
                         .arg(displayEntryName(target->EntryName())),
                     desktop::vbYesNoQuestion) != desktop::vbYes)
            return;
    }
    // The result is not needed here, as hangUp shows its own errors and calls connectionsChanged
    // itself.
    hangUp(target->hRasConn());
}

void ConnectionCommands::mnuConnStatus_Click() {
    std::shared_ptr<ras::Connection> target;
    bool asked = false;
    try {
        target =
            connectionFor(QCoreApplication::translate("ui::ConnectionCommands", "Status"), asked);
    } catch (const ras::RaisedError& error) {
        form_.fcnErrorHandler(error);
        return;
    }
    if (!target) return;
    // The form shares ownership of the connection, so the object lives as long as the dialog shows
    // it. The lambda gives the dialog access to the private hangUp, with its error display and
    // refresh.
    FrmStatus form({target, [this](HRASCONN handle) { return hangUp(handle); }});
    desktop::desktop().setMousePointer(desktop::vbDefault);
    desktop::desktop().showModal(&form);
}

void ConnectionCommands::mnuConnHistory_Click() {
    FrmCallHistory form({form_.fcnErrorHandler, {}});
    // The history is loaded before the dialog is shown; if that fails, no dialog opens.
    if (!form.Reload()) return;
    desktop::desktop().setMousePointer(desktop::vbDefault);
    desktop::desktop().showModal(&form);
}

}  // namespace ui
