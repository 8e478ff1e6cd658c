// SPDX-License-Identifier: GPL-3.0-or-later
// Telvane: the dialer's one program. The main window's start-up decides whether there is a
// program to run at all (a second instance, or RAS that cannot be reached, ends it at once).
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <cstdlib>

#include "app/ProgramOptions.h"
#include "app/binding/RasStandIn.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "translations/Translations.h"
#include "ui/common/Version.h"
#include "ui/dial/DialHost.h"
#include "ui/main/Artwork.h"
#include "ui/main/frmMain.h"

namespace {

const char* const kDescription = QT_TRANSLATE_NOOP(
    "Telvane",
    "Telvane dials the dial-up connections of the phonebook: it lists them with their phone\n"
    "numbers, dials the selected one and follows the call in a small progress window, moving\n"
    "on to the next number on a busy line.\n"
    "\n"
    "The phonebook, the Startup folder and the other files of the dial-up system lie in the\n"
    "system root, $XDG_DATA_HOME/telvane/system, or the folder named by TELVANE_SYSTEM_ROOT.\n"
    "telvane-dial dials from the command line.");

}  // namespace

int main(int argc, char** argv) {
    const QString version = QStringLiteral("%1.%2.%3")
                                .arg(ui::kVersionMajor)
                                .arg(ui::kVersionMinor)
                                .arg(ui::kVersionRevision);
    QCommandLineParser parser;
    if (const int code = app::answerHelpOrVersion(argc, argv, parser, QStringLiteral("Telvane"),
                                                  version, kDescription);
        code >= 0) {
        return code;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvane"));
    QApplication::setApplicationVersion(version);
    // The language of LANG / LC_MESSAGES, before the first window or message is made.
    i18n::installTranslations();
    if (const int code = app::refuseUnknownArguments(parser); code >= 0) return code;
    QApplication::setWindowIcon(ui::programIcon());

    static desktop::QtDesktop qtDesktop;
    desktop::installDesktop(&qtDesktop);
    app::bindStandInRas();
    ui::installDialHost();

    ui::FrmMain& window = ui::frmMain();
    int code = 0;
    if (window.Form_Load()) {
        window.show();
        code = QApplication::exec();
    }
    // The program ends as the main window's unload does: no object's end runs, so a
    // connection that is up stays up.
    std::fflush(nullptr);
    std::_Exit(code);
}
