// The three main-window commands that open frmAbout: About, Name and Password (also run by
// the Add connection command for the entry it has just added) and Prefix Numbers.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>

#include "platform/desktop/Desktop.h"
#include "ras/PhoneEntry.h"
#include "ras/RASEngine.h"
#include "settings/Settings.h"
#include "ui/dialogs/TextRules.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/Globals.h"
#include "ui/main/Version.h"
#include "ui/main/frmMain.h"

namespace ui {

namespace {

QListWidgetItem* selectedConnection(QListWidget* list) {
    QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item : nullptr;
}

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

void FrmMain::mnuAbout_Click() {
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
void FrmMain::mnuConnName_Click() {
    QListWidgetItem* connection = selectedConnection(lstConnections);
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
        fcnErrorHandler(error);
    }
}

void FrmMain::mnuConnPrefix_Click() {
    QListWidgetItem* connection = selectedConnection(lstConnections);
    if (!connection) return;

    FrmAbout& dialog = frmAbout();
    dialog.setWindowTitle(QStringLiteral("Telvane Change Prefix"));
    dialog.Frame1->hide();
    dialog.Frame3->show();
    const QString prefix = QString::fromStdString(
        ReadIniValue(strIniFile, connection->text().toStdString(), "Prefix"));
    dialog.txtPrefix->setText(prefix);
    dialog.txtPrefixTag = prefix;

    desktop::desktop().setMousePointer(desktop::vbDefault);
    showFrmAboutModal();
    if (intCounter != desktop::vbCancel) lstConnections_Click();
}

}  // namespace ui
