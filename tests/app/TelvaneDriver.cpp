// SPDX-License-Identifier: GPL-3.0-or-later
// Telvane as its main() starts it (Qt desktop, dial host, the main window's start-up), with
// one scripted hand: once the window shows, it presses Dial (with Close on Connection
// checked the program ends itself when the call is up; otherwise the driver ends with 3), or
// with "exit" it chooses File, Exit. With "dial-yes" the hand also answers every message box
// that comes up Yes (OK where that is its only button), printing "BOX: " and its text.
// Usage: telvane_test_driver PROGRAM_FOLDER [dial|dial-yes|exit]
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "tests/support/ProgramParts.h"
#include "ui/main/frmMain.h"

namespace {

// Answers the message box that is up, if one is.
void answerBoxes() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    std::printf("BOX: %s\n", box->text().toUtf8().constData());
    std::fflush(stdout);
    QAbstractButton* yes = box->button(QMessageBox::Yes);
    (yes ? yes : box->buttons().front())->click();
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    testing_support::composeProgram(argv[1]);

    const QByteArray mode = argc > 2 ? QByteArray(argv[2]) : QByteArray("dial");
    QTimer answers;
    if (mode == "dial-yes") {
        QObject::connect(&answers, &QTimer::timeout, &answerBoxes);
        answers.start(20);
    }

    ui::FrmMain& window = ui::frmMain();
    if (!window.Form_Load()) return 4;
    window.show();
    std::printf("SHOWN\n");
    std::fflush(stdout);
    const bool exit = mode == "exit";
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
