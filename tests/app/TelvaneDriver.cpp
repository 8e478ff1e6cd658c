// Telvane as its main() starts it (Qt desktop, dial host, the main window's start-up), with
// one scripted hand: once the window shows, it presses Dial (with Close on Connection
// checked the program ends itself when the call is up; otherwise the driver ends with 3), or
// with "exit" it chooses File, Exit.
// Usage: telvane_test_driver PROGRAM_FOLDER [dial|exit]
#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "app/binding/RasStandIn.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtDesktop.h"
#include "ui/dial/DialHost.h"
#include "ui/main/frmMain.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    static desktop::QtDesktop qtDesktop;
    desktop::installDesktop(&qtDesktop);
    app::bindStandInRas();
    ui::installDialHost();
    ui::setProgramFolder(argv[1]);

    ui::FrmMain& window = ui::frmMain();
    if (!window.Form_Load()) return 4;
    window.show();
    std::printf("SHOWN\n");
    std::fflush(stdout);
    const bool exit = argc > 2 && QByteArray(argv[2]) == "exit";
    QTimer::singleShot(0, &window, [&window, exit] {
        if (exit) window.mnuExit->trigger();
        window.cmdDial->click();
        // Back here only when the call did not end the program.
        std::printf("NOT CONNECTED\n");
        std::fflush(stdout);
        std::_Exit(3);
    });
    return QApplication::exec();
}
