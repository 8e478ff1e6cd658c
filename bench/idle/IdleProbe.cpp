// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by the idle benchmark, left idle until it is told to end (SIGTERM):
// "--baseline" an empty Qt main window; "telvane <folder>" Telvane's main window on the
// program folder and the system root of the environment; "traylark" Traylark's tray icon
// with its connection model. Each prints "IDLE" once its event loop first waits.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMainWindow>
#include <csignal>
#include <cstdio>
#include <cstring>

#include "app/binding/RasStandIn.h"
#include "app/traylark/ConnectionModel.h"
#include "app/traylark/TrayIcon.h"
#include "tests/support/ProgramParts.h"
#include "ui/main/frmMain.h"

namespace {

void sayWhenIdle() {
    auto* dispatcher = QAbstractEventDispatcher::instance();
    static QMetaObject::Connection once;
    once = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [] {
        std::printf("IDLE\n");
        std::fflush(stdout);
        QObject::disconnect(once);
    });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::signal(SIGTERM, [](int) { std::_Exit(0); });
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "--baseline") == 0) {
        QMainWindow window;
        window.resize(505, 310);
        window.show();
        sayWhenIdle();
        return QApplication::exec();
    }
    if (std::strcmp(argv[1], "traylark") == 0) {
        QApplication::setQuitOnLastWindowClosed(false);
        app::bindStandInRas();
        traylark::ConnectionModel model;
        traylark::TrayIcon tray(model, [](const traylark::Notification&) {});
        tray.show();
        sayWhenIdle();
        return QApplication::exec();
    }
    if (std::strcmp(argv[1], "telvane") == 0 && argc == 3) {
        testing_support::composeProgram(argv[2]);
        ui::FrmMain& window = ui::frmMain();
        if (!window.Form_Load()) return 4;
        window.show();
        sayWhenIdle();
        return QApplication::exec();
    }
    return 2;
}
