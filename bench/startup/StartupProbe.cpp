// SPDX-License-Identifier: GPL-3.0-or-later
// A program started by the start-up benchmark: Telvane's start (the main window's start-up
// on the given program folder and the system root of the environment), or with "--baseline"
// an empty Qt main window with two framed lists. Either prints "IDLE" once its window is
// shown and the event loop is about to wait for the first time, then "PAINTED" once the
// window's first frame is painted and the loop is about to wait again, and ends. With
// TELVANE_PROBE_NO_STATUS_LINE=1 Telvane's window leaves out its status line, so that the
// benchmark can tell what the line adds.
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QListWidget>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/ProgramParts.h"
#include "ui/main/frmMain.h"

namespace {

// Sees the first paint of a window.
class FirstPaint : public QObject {
public:
    bool seen = false;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Paint && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
            seen = true;
        return false;
    }
};

void endWhenPainted() {
    static FirstPaint paint;
    qApp->installEventFilter(&paint);
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     [] {
                         static bool idle = false;
                         if (!idle) {
                             idle = true;
                             std::printf("IDLE\n");
                             std::fflush(stdout);
                         }
                         if (!paint.seen) return;
                         std::printf("PAINTED\n");
                         std::fflush(stdout);
                         std::_Exit(0);
                     });
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) return 2;
    if (std::strcmp(argv[1], "--baseline") == 0) {
        QMainWindow window;
        auto* client = new QWidget(&window);
        auto* left = new QGroupBox(QStringLiteral("Connections"), client);
        left->setGeometry(13, 8, 233, 169);
        (new QListWidget(left))->setGeometry(7, 24, 220, 134);
        auto* right = new QGroupBox(QStringLiteral("Phone Numbers"), client);
        right->setGeometry(260, 8, 233, 169);
        (new QListWidget(right))->setGeometry(7, 24, 220, 134);
        window.setCentralWidget(client);
        window.resize(505, 310);
        window.show();
        endWhenPainted();
        return QApplication::exec();
    }

    testing_support::composeProgram(argv[1]);
    if (qEnvironmentVariableIntValue("TELVANE_PROBE_NO_STATUS_LINE") == 1)
        ui::setStatusLineShown(false);
    ui::FrmMain& window = ui::frmMain();
    if (!window.Form_Load()) return 4;
    window.show();
    endWhenPainted();
    return QApplication::exec();
}
