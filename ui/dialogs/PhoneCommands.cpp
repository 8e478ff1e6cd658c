// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/PhoneCommands.h"

#include <QAction>
#include <QCoreApplication>
#include <QListWidget>
#include <string>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "translations/Translations.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/TextRules.h"

namespace ui {

namespace {

// The number stored under key `key` (its position in the list).
QString readNumber(const std::string& section, int key) {
    return readSetting(section, numberKey(key));
}

QString readPrefix(const std::string& section) {
    return readSetting(section, QLatin1String(dialplan::kPrefixKey));
}

// Writes number `key`. A write that was not stored is never confirmed: the list is filled
// again from what the file holds, so that list and file still agree, and the user is told
// that `what` could not be saved and where. False then.
bool writeNumber(QListWidget* list, const std::string& section, int key, const QString& value,
                 const QString& what) {
    const SettingsSave save = saveSetting(section, numberKey(key), value);
    if (save.saved) return true;
    const int row = list->currentRow();
    list->clear();
    list->addItems(listedNumbers(section));
    if (row >= 0 && row < list->count()) list->setCurrentRow(row);
    reportUnsaved(what, save);
    return false;
}

// The settings file keeps no blanks around a value, so a number is used without them from
// the start; a number of blanks alone counts as no answer.
QString typedNumber(const QString& answer) { return trimSpaces(answer); }

// The commands' own messages speak the user's language; the prompts, captions and messages
// the commands were given ("Enter New Phone Number", " is already listed") stay as they stand.
constexpr i18n::Said<QString> said{"ui::PhoneCommands"};

void refuseControlCharacters() {
    desktop::desktop().MsgBox(said(QT_TRANSLATE_NOOP("ui::PhoneCommands",
                                                     "A phone number can't contain line breaks or "
                                                     "other control characters.\n\nPlease try "
                                                     "again")),
                              desktop::vbOKExclamation);
}

}  // namespace

void PhoneCommands::mnuPhone_Open() {
    const bool numberSelected = selectedItem(form_.lstNumbers) != nullptr;
    form_.mnuPhoneEdit->setEnabled(numberSelected);
    form_.mnuPhoneRemove->setEnabled(numberSelected);
    form_.mnuPhoneUp->setEnabled(numberSelected);
    form_.mnuPhoneDown->setEnabled(numberSelected);
}

void PhoneCommands::mnuPhoneAdd_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    if (!connection) return;
    const std::string name = entryName(connection);

    strResult.clear();
    const QString prefix = readPrefix(name);
    const QString connectionPrompt =
        QStringLiteral("Enter New Phone Number for '") + connection->text() + QLatin1Char('\'');
    QString prompt = connectionPrompt;
    for (;;) {
        strResult = typedNumber(
            desktop::desktop().InputBox(prompt, QStringLiteral("Phone Number Entry"), strResult));
        if (strResult.isEmpty()) return;
        if (hasControlCharacters(strResult)) {
            refuseControlCharacters();
            strResult = typedNumber(withoutControlCharacters(strResult));
            continue;
        }

        const QString item = displayForm(prefix, strResult);
        bool listed = false;
        for (int i = 0; i < form_.lstNumbers->count() && !listed; ++i)
            listed = form_.lstNumbers->item(i)->text() == item;
        if (listed) {
            desktop::desktop().MsgBox(strResult + QStringLiteral(" is already listed"),
                                      desktop::vbOKOnly);
            continue;
        }

        form_.lstNumbers->addItem(item);
        if (!writeNumber(form_.lstNumbers, name, form_.lstNumbers->count() - 1, strResult,
                         strResult)) {
            strResult.clear();
            return;
        }
        prompt = strResult + QStringLiteral(" has been added.\n\n") + connectionPrompt;
        strResult.clear();
    }
}

void PhoneCommands::mnuPhoneEdit_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    QListWidgetItem* number = selectedItem(form_.lstNumbers);
    if (!connection || !number) return;
    const std::string name = entryName(connection);

    const QString prefix = readPrefix(name);
    const QString stored =
        prefix.isEmpty() ? trimSpaces(number->text()) : number->text().mid(prefix.size() + 1);
    strResult = typedNumber(desktop::desktop().InputBox(
        QStringLiteral("Enter New Phone Number"), QStringLiteral("Edit Phone Number"), stored));
    if (strResult.isEmpty()) return;
    if (hasControlCharacters(strResult)) {
        refuseControlCharacters();
        return;
    }

    const int i = form_.lstNumbers->row(number);
    form_.lstNumbers->insertItem(i, displayForm(prefix, strResult));
    delete form_.lstNumbers->takeItem(i + 1);
    form_.lstNumbers->setCurrentRow(i);
    (void)writeNumber(form_.lstNumbers, name, i, strResult, strResult);
}

void PhoneCommands::mnuPhoneRemove_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    QListWidgetItem* number = selectedItem(form_.lstNumbers);
    if (!connection || !number) return;
    const std::string name = entryName(connection);

    strResult = QStringLiteral("Are you sure you want to remove '") + number->text() +
                QStringLiteral("' from ") + connection->text();
    if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) != desktop::vbYes) return;

    const int i = form_.lstNumbers->row(number);
    const int n = form_.lstNumbers->count();
    const QString removal = said(QT_TRANSLATE_NOOP("ui::PhoneCommands", "The removal of %1"))
                                .arg(trimSpaces(number->text()));
    for (int k = i; k < n; ++k) {
        if (!writeNumber(form_.lstNumbers, name, k, readNumber(name, k + 1), removal)) return;
    }
    delete form_.lstNumbers->takeItem(i);
    // Nothing is selected afterwards: a second Remove or a Dial must not act on the neighbour.
    clearListSelection(form_.lstNumbers);
}

namespace {

// Exchanges the list items at `from` and `to` (neighbours) and their stored values, then
// selects the moved item at `to`.
void exchangeNumbers(QListWidget* list, const std::string& name, int from, int to) {
    QListWidgetItem* moved = list->takeItem(from);
    list->insertItem(to, moved);
    const QString a = readNumber(name, from);
    const QString b = readNumber(name, to);
    list->setCurrentRow(to);
    const QString what =
        said(QT_TRANSLATE_NOOP("ui::PhoneCommands", "The new order of the numbers"));
    if (writeNumber(list, name, from, b, what)) (void)writeNumber(list, name, to, a, what);
}

}  // namespace

void PhoneCommands::mnuPhoneUp_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    QListWidgetItem* number = selectedItem(form_.lstNumbers);
    if (!connection || !number) return;
    const int i = form_.lstNumbers->row(number);
    if (i == 0) return;
    exchangeNumbers(form_.lstNumbers, entryName(connection), i, i - 1);
}

void PhoneCommands::mnuPhoneDown_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    QListWidgetItem* number = selectedItem(form_.lstNumbers);
    if (!connection || !number) return;
    const int i = form_.lstNumbers->row(number);
    if (i == form_.lstNumbers->count() - 1) return;
    exchangeNumbers(form_.lstNumbers, entryName(connection), i, i + 1);
}

}  // namespace ui
