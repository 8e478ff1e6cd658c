// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/DialogCommands.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "dialplan/DialPlan.h"
#include "platform/desktop/Desktop.h"
#include "ras/PhoneEntry.h"
#include "ras/RASEngine.h"
#include "ui/common/EntryName.h"
#include "ui/common/Globals.h"
#include "ui/common/ListBox.h"
#include "ui/common/SettingsFile.h"
#include "ui/common/TextRules.h"
#include "ui/common/Version.h"
#include "ui/dialogs/frmAbout.h"

namespace ui {

namespace {

// Placeholders of the object model that stand for "no password to offer"; neither may be
// offered back in the password boxes, where the user could store it unseen.
bool isPasswordPlaceholder(const std::string& password) {
    return password == ras::kPasswordNotAvailable || password == ras::kNotAvailable;
}

// The entry behind a connection item; an empty slot is raised like an index out of range.
std::shared_ptr<ras::PhoneEntry> entryAt(const ras::RASEngine& engine, int index) {
    std::shared_ptr<ras::PhoneEntry> entry = engine.PhoneEntries(index);
    if (!entry) throw ras::subscriptOutOfRange();
    return entry;
}

}  // namespace

void DialogCommands::mnuAbout_Click() {
    frmAbout().lblVers->setText(QStringLiteral("Version: %1.%2 (Revision %3)")
                                    .arg(kVersionMajor)
                                    .arg(kVersionMinor)
                                    .arg(kVersionRevision));
    desktop::desktop().setMousePointer(desktop::vbDefault);
    showFrmAboutModal();
}

// An error of the object model, while the fields are filled or the answer is stored, goes to
// fcnErrorHandler here, so that the menu and the Add command report it the same way and the
// steps after the failing one are skipped.
void DialogCommands::mnuConnName_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    const std::shared_ptr<ras::RASEngine> objRASEng = *form_.objRASEng;
    if (!connection || !objRASEng) return;
    const int index = connection->data(Qt::UserRole).toInt();

    try {
        FrmAbout& dialog = frmAbout();
        dialog.setWindowTitle(QStringLiteral("Username/Password"));
        dialog.Frame1->hide();
        dialog.Frame4->show();
        dialog.txtName->setText(QString::fromStdString(entryAt(*objRASEng, index)->UserName()));
        const std::string password = entryAt(*objRASEng, index)->Password();
        if (!isPasswordPlaceholder(password)) {
            dialog.txtPassword->setText(QString::fromStdString(password));
            dialog.txtPassword2->setText(QString::fromStdString(password));
        }

        desktop::desktop().setMousePointer(desktop::vbDefault);
        if (!showFrmAboutModal() || strResult == QLatin1String("CANCEL")) return;

        desktop::desktop().setMousePointer(desktop::vbHourglass);
        const qsizetype separator = strResult.indexOf(kNamePasswordSeparator);
        const QString answer = strResult;
        entryAt(*objRASEng, index)->setUserName(trimSpaces(answer.left(separator)).toStdString());
        entryAt(*objRASEng, index)
            ->setPassword(trimSpaces(answer.mid(separator + 1)).toStdString());
        desktop::desktop().setMousePointer(desktop::vbDefault);
    } catch (const ras::RaisedError& error) {
        if (frmAboutLoaded()) unloadFrmAbout();
        desktop::desktop().setMousePointer(desktop::vbDefault);
        form_.fcnErrorHandler(error);
    }
}

void DialogCommands::mnuConnPrefix_Click() {
    QListWidgetItem* connection = selectedItem(form_.lstConnections);
    if (!connection) return;

    FrmAbout& dialog = frmAbout();
    dialog.setWindowTitle(QStringLiteral("Telvane Change Prefix"));
    dialog.Frame1->hide();
    dialog.Frame3->show();
    const QString prefix = readSetting(entryName(connection), QLatin1String(dialplan::kPrefixKey));
    dialog.txtPrefix->setText(prefix);
    dialog.txtPrefixTag = prefix;
    for (int row = 0; row < form_.lstConnections->count(); ++row)
        dialog.prefixConnections.push_back(entryName(form_.lstConnections->item(row)));
    dialog.prefixConnection = entryName(connection);

    desktop::desktop().setMousePointer(desktop::vbDefault);
    showFrmAboutModal();
    if (intCounter != desktop::vbCancel) form_.lstConnections_Click();
}

}  // namespace ui
