// SPDX-License-Identifier: GPL-3.0-or-later
// Every failure after the dialog is set up is silent: each step (the registry read, the
// shortcut tests, deletes and link creation, the question and the start) reports by its
// result, which the command does not look at, except that a failed test counts as found.
// The one message is the desktop's own: a shortcut in the Startup folder starts at login only
// through the logon runner's autostart entry, so an entry that could not be made is said once,
// after the last step.
#include "ui/dialogs/StartupCommand.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QRadioButton>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/kernel/Library.h"
#include "platform/shell/Autostart.h"
#include "platform/shell/Files.h"
#include "platform/shell/ShellLink.h"
#include "settings/Settings.h"
#include "ui/common/Globals.h"
#include "ui/dialogs/frmAbout.h"

namespace ui {

namespace {

constexpr const char* kShellFolders =
    "Software\\microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// A shortcut counts as found when it exists and is neither hidden nor a system file. A test
// that fails with an error counts as found, as the command treats it.
bool shortcutFound(const std::string& path) {
    return !shell::Dir(path).empty() || !shell::isNotFound(GetLastError());
}

void removeShortcut(const std::string& path) {
    // A shortcut that is gone already or cannot be removed is skipped without a word; the
    // command goes on with its next step.
    shell::Kill(path);
}

// Makes the link; its result is not looked at. Why the autostart entry it needs could not be
// made, if so, goes to `problem`.
void createShortcut(const char* linkName, const char* program, std::string& problem) {
    shell::clearLogonEntryProblem();
    fCreateShellLink("\\Startup", linkName, strAppPath + program, "");
    if (problem.empty()) problem = shell::logonEntryProblem();
}

// A message of our own, in the user's language; the shell's reason follows as it stands.
void reportLogonEntryProblem(const std::string& problem) {
    if (problem.empty()) return;
    desktop::desktop().MsgBox(
        QCoreApplication::translate("ui::StartupCommand",
                                    "The shortcut is in the Startup folder, but it will not start "
                                    "at login: Telvane could not set up its autostart "
                                    "entry.\n\n%1")
            .arg(QString::fromStdString(problem)),
        desktop::vbOKExclamation);
}

}  // namespace

void StartupCommand::mnuStartup_Click() {
    FrmAbout& dialog = frmAbout();
    dialog.setWindowTitle(QStringLiteral("Telvane Startup Options"));
    dialog.Frame1->setVisible(false);
    dialog.Frame5->setVisible(true);

    // Empty when the value cannot be read; the tests below then look in an empty folder part.
    const std::string strFolder = ReadRegistryString(kShellFolders, "StartUp");

    const bool boolTelvaneFound = shortcutFound(strFolder + "\\Telvane.lnk");
    if (boolTelvaneFound) dialog.optStartup[1]->setChecked(true);
    const bool boolTraylarkFound = shortcutFound(strFolder + "\\Traylark.lnk");
    if (boolTraylarkFound) dialog.optStartup[2]->setChecked(true);

    desktop::desktop().setMousePointer(desktop::vbDefault);
    if (!showFrmAboutModal()) return;

    std::string strProblem;

    if (strResult == QLatin1String("NONE")) {
        if (boolTelvaneFound) removeShortcut(strFolder + "\\telvane.lnk");
        if (boolTraylarkFound) removeShortcut(strFolder + "\\traylark.lnk");
    } else if (strResult == QLatin1String("TEL")) {
        if (!boolTelvaneFound) createShortcut("Telvane", "Telvane.exe", strProblem);
        if (boolTraylarkFound) removeShortcut(strFolder + "\\traylark.lnk");
    } else if (strResult == QLatin1String("ICON")) {
        if (!boolTraylarkFound) {
            createShortcut("Traylark", "Traylark.exe", strProblem);
            strResult = QStringLiteral("Would you like to have an Icon in the Taskbar tray now?");
            desktop::desktop().setMousePointer(desktop::vbDefault);
            if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) == desktop::vbYes)
                desktop::desktop().Shell(QString::fromStdString(strAppPath + "Traylark.exe"), {});
        }
        if (boolTelvaneFound) removeShortcut(strFolder + "\\telvane.lnk");
    }
    reportLogonEntryProblem(strProblem);
}

}  // namespace ui
