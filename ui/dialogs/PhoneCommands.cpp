// The Phone Numbers menu: adds, edits, removes and reorders the numbers of the selected
// connection. Item i of lstNumbers shows the number stored under key i in display form (the
// prefix, one space, the number), and each command changes the list and the settings file
// together so that the next fill of the list gives the same items in the same order.
#include <QListWidget>
#include <QMenu>

#include "platform/desktop/Desktop.h"
#include "settings/Settings.h"
#include "ui/dialogs/TextRules.h"
#include "ui/main/Globals.h"
#include "ui/main/frmMain.h"

namespace ui {

namespace {

QListWidgetItem* selectedItem(QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

QString readNumberSetting(const QString& section, const QString& key) {
    return QString::fromStdString(
        ReadIniValue(strIniFile, section.toStdString(), key.toStdString()));
}

void writeNumberSetting(const QString& section, int key, const QString& value) {
    WriteIniValue(strIniFile, section.toStdString(), std::to_string(key), value.toStdString());
}

QString displayForm(const QString& prefix, const QString& number) {
    return prefix + QLatin1Char(' ') + number;
}

// The settings file keeps no blanks around a value, so a number is used without them from
// the start; a number of blanks alone counts as no answer.
QString typedNumber(const QString& answer) { return trimSpaces(answer); }

void refuseControlCharacters() {
    desktop::desktop().MsgBox(
        QStringLiteral("A phone number can't contain line breaks or other control "
                       "characters.\n\nPlease try again"),
        desktop::vbOKExclamation);
}

}  // namespace

void FrmMain::mnuPhone_Open() {
    const bool numberSelected = selectedItem(lstNumbers) != nullptr;
    mnuPhoneEdit->setEnabled(numberSelected);
    mnuPhoneRemove->setEnabled(numberSelected);
    mnuPhoneUp->setEnabled(numberSelected);
    mnuPhoneDown->setEnabled(numberSelected);
}

void FrmMain::mnuPhoneAdd_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    if (!connection) return;
    const QString name = connection->text();

    strResult.clear();
    const QString prefix = readNumberSetting(name, QStringLiteral("Prefix"));
    const QString connectionPrompt =
        QStringLiteral("Enter New Phone Number for '") + name + QLatin1Char('\'');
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
        for (int i = 0; i < lstNumbers->count() && !listed; ++i)
            listed = lstNumbers->item(i)->text() == item;
        if (listed) {
            desktop::desktop().MsgBox(strResult + QStringLiteral(" is already listed"),
                                      desktop::vbOKOnly);
            continue;
        }

        lstNumbers->addItem(item);
        writeNumberSetting(name, lstNumbers->count() - 1, strResult);
        prompt = strResult + QStringLiteral(" has been added.\n\n") + connectionPrompt;
        strResult.clear();
    }
}

void FrmMain::mnuPhoneEdit_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    QListWidgetItem* number = selectedItem(lstNumbers);
    if (!connection || !number) return;
    const QString name = connection->text();

    const QString prefix = readNumberSetting(name, QStringLiteral("Prefix"));
    const QString stored =
        prefix.isEmpty() ? trimSpaces(number->text()) : number->text().mid(prefix.size() + 1);
    strResult = typedNumber(desktop::desktop().InputBox(
        QStringLiteral("Enter New Phone Number"), QStringLiteral("Edit Phone Number"), stored));
    if (strResult.isEmpty()) return;
    if (hasControlCharacters(strResult)) {
        refuseControlCharacters();
        return;
    }

    const int i = lstNumbers->row(number);
    lstNumbers->insertItem(i, displayForm(prefix, strResult));
    delete lstNumbers->takeItem(i + 1);
    writeNumberSetting(name, i, strResult);
    lstNumbers->setCurrentRow(i);
}

void FrmMain::mnuPhoneRemove_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    QListWidgetItem* number = selectedItem(lstNumbers);
    if (!connection || !number) return;
    const QString name = connection->text();

    strResult = QStringLiteral("Are you sure you want to remove '") + number->text() +
                QStringLiteral("' from ") + name;
    if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) != desktop::vbYes) return;

    const int i = lstNumbers->row(number);
    const int n = lstNumbers->count();
    for (int k = i; k < n; ++k)
        writeNumberSetting(name, k, readNumberSetting(name, QString::number(k + 1)));
    delete lstNumbers->takeItem(i);
}

namespace {

// Exchanges the list items at `from` and `to` (neighbours) and their stored values, then
// selects the moved item at `to`.
void exchangeNumbers(QListWidget* list, const QString& name, int from, int to) {
    QListWidgetItem* moved = list->takeItem(from);
    list->insertItem(to, moved);
    const QString a = readNumberSetting(name, QString::number(from));
    const QString b = readNumberSetting(name, QString::number(to));
    writeNumberSetting(name, from, b);
    writeNumberSetting(name, to, a);
    list->setCurrentRow(to);
}

}  // namespace

void FrmMain::mnuPhoneUp_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    QListWidgetItem* number = selectedItem(lstNumbers);
    if (!connection || !number) return;
    const int i = lstNumbers->row(number);
    if (i == 0) return;
    exchangeNumbers(lstNumbers, connection->text(), i, i - 1);
}

void FrmMain::mnuPhoneDown_Click() {
    QListWidgetItem* connection = selectedItem(lstConnections);
    QListWidgetItem* number = selectedItem(lstNumbers);
    if (!connection || !number) return;
    const int i = lstNumbers->row(number);
    if (i == lstNumbers->count() - 1) return;
    exchangeNumbers(lstNumbers, connection->text(), i, i + 1);
}

}  // namespace ui
