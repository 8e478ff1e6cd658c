// The Startup Options command: the user's startup choice lives only in which shortcut lies in
// the Startup folder ("Telvane.lnk" starts this program, "Traylark.lnk" the tray companion).
// The command reads that state, offers the choice in the dialog's Startup mode and then makes
// and removes shortcuts to match. Every failure after the dialog is set up is silent.
#include <QGroupBox>
#include <QRadioButton>
#include <string>

#include "platform/desktop/Desktop.h"
#include "platform/kernel/Library.h"
#include "platform/shell/Files.h"
#include "platform/shell/ShellLink.h"
#include "settings/Settings.h"
#include "ui/dialogs/frmAbout.h"
#include "ui/main/Globals.h"
#include "ui/main/frmMain.h"

namespace ui {

namespace {

constexpr const char* kShellFolders =
    "Software\\microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Runs one step of the command; a step that fails is skipped and the command goes on.
template <typename Step>
void ignoringErrors(Step&& step) {
    try {
        step();
    } catch (...) {
    }
}

// A shortcut counts as found when it exists and is neither hidden nor a system file. A test
// that fails with an error counts as found, as the command treats it.
bool shortcutFound(const std::string& path) {
    return !shell::Dir(path).empty() || !shell::isNotFound(GetLastError());
}

}  // namespace

void FrmMain::mnuStartup_Click() {
    FrmAbout& dialog = frmAbout();
    dialog.setWindowTitle(QStringLiteral("Telvane Startup Options"));
    dialog.Frame1->setVisible(false);
    dialog.Frame5->setVisible(true);

    std::string strFolder;
    ignoringErrors([&] { strFolder = ReadRegistryString(kShellFolders, "StartUp"); });

    bool boolTelvaneFound = false;
    bool boolTraylarkFound = false;
    ignoringErrors([&] {
        boolTelvaneFound = shortcutFound(strFolder + "\\Telvane.lnk");
        if (boolTelvaneFound) dialog.optStartup[1]->setChecked(true);
    });
    ignoringErrors([&] {
        boolTraylarkFound = shortcutFound(strFolder + "\\Traylark.lnk");
        if (boolTraylarkFound) dialog.optStartup[2]->setChecked(true);
    });

    desktop::desktop().setMousePointer(desktop::vbDefault);
    bool boolAnswered = false;
    ignoringErrors([&] { boolAnswered = showFrmAboutModal(); });
    if (!boolAnswered) return;

    auto removeShortcut = [&](const char* name) {
        ignoringErrors([&] { shell::Kill(strFolder + name); });
    };
    auto createShortcut = [&](const char* linkName, const char* program) {
        ignoringErrors([&] { fCreateShellLink("\\Startup", linkName, strAppPath + program, ""); });
    };

    if (strResult == QLatin1String("NONE")) {
        if (boolTelvaneFound) removeShortcut("\\telvane.lnk");
        if (boolTraylarkFound) removeShortcut("\\traylark.lnk");
    } else if (strResult == QLatin1String("TEL")) {
        if (!boolTelvaneFound) createShortcut("Telvane", "Telvane.exe");
        if (boolTraylarkFound) removeShortcut("\\traylark.lnk");
    } else if (strResult == QLatin1String("ICON")) {
        if (!boolTraylarkFound) {
            createShortcut("Traylark", "Traylark.exe");
            ignoringErrors([&] {
                strResult =
                    QStringLiteral("Would you like to have an Icon in the Taskbar tray now?");
                desktop::desktop().setMousePointer(desktop::vbDefault);
                if (desktop::desktop().MsgBox(strResult, desktop::vbYesNoQuestion) ==
                    desktop::vbYes) {
                    desktop::desktop().Shell(QString::fromStdString(strAppPath + "Traylark.exe"),
                                             {});
                }
            });
        }
        if (boolTelvaneFound) removeShortcut("\\telvane.lnk");
    }
}

}  // namespace ui
