// Telvane: the dialer's one program. The main window's start-up decides whether there is a
// program to run at all (a second instance, or RAS that cannot be reached, ends it at once).
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/binding/RasStandIn.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "ui/common/Version.h"
#include "ui/dial/DialHost.h"
#include "ui/main/Artwork.h"
#include "ui/main/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Telvane"));
    QApplication::setApplicationVersion(QStringLiteral("%1.%2.%3")
                                            .arg(ui::kVersionMajor)
                                            .arg(ui::kVersionMinor)
                                            .arg(ui::kVersionRevision));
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
