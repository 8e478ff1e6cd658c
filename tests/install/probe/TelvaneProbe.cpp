// SPDX-License-Identifier: GPL-3.0-or-later
// A Qt plugin that the installed Telvane loads when a test names it (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=telvaneprobe): once the main window shows, it prints the items of
// the menus and of the Help menu and presses Dial, so that a test can drive the real program as it
// was installed, with no hook in the program itself. With TELVANE_PROBE_ADD set it adds that
// phone number through Phone Numbers, Add instead (printing each prompt and message) and
// ends the program through File, Exit. With TELVANE_PROBE_BOXES set it only prints and
// accepts every message box, in any program (Traylark's, which has no main window).
#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

QWidget* shownMainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible()) return w;
    }
    return nullptr;
}

void report(const QString& line) {
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

// Answers the boxes of Phone Numbers, Add: the first input box with `number`, the next one
// (which confirms it) with Cancel; message boxes with their default button.
void answerBoxes(const QString& number) {
    auto* answerer = new QTimer(qApp);
    answerer->setInterval(50);
    auto inputs = std::make_shared<int>(0);
    QObject::connect(answerer, &QTimer::timeout, answerer, [number, inputs] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* input = qobject_cast<QInputDialog*>(w)) {
                report("PROMPT " + input->labelText().replace(QLatin1Char('\n'), QLatin1Char('|')));
                if ((*inputs)++ == 0) {
                    input->setTextValue(number);
                    input->accept();
                } else {
                    input->reject();
                }
            } else if (auto* box = qobject_cast<QMessageBox*>(w)) {
                report("MESSAGE " + box->text().replace(QLatin1Char('\n'), QLatin1Char('|')));
                box->accept();
            }
        }
    });
    answerer->start();
}

void trigger(QWidget* window, const char* name) {
    if (auto* item = window->findChild<QAction*>(QString::fromLatin1(name))) item->trigger();
}

}  // namespace

class TelvaneProbe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject* create(const QString&, const QString&) override {
        if (std::getenv("TELVANE_PROBE_BOXES")) {
            answerBoxes(QString());
            return new QObject;  // no parent: the application deletes it at its end
        }
        // No parent: the application deletes what a plugin made, at its end.
        auto* watcher = new QTimer;
        watcher->setInterval(50);
        QObject::connect(watcher, &QTimer::timeout, watcher, [watcher] {
            QWidget* window = shownMainWindow();
            if (!window) return;
            watcher->stop();
            // The menus' items, in the language the program speaks.
            for (const QMenu* menu : window->findChildren<QMenu*>()) {
                for (const QAction* item : menu->actions()) {
                    if (!item->isSeparator() && !item->objectName().isEmpty())
                        report("MENU " + item->objectName() + ' ' + item->text());
                }
            }
            if (auto* help = window->findChild<QMenu*>(QStringLiteral("mnuHelp"))) {
                for (QAction* item : help->actions()) {
                    if (!item->isSeparator() && item->isVisible()) report("HELP " + item->text());
                }
            }
            if (const char* number = std::getenv("TELVANE_PROBE_ADD")) {
                answerBoxes(QString::fromUtf8(number));
                QTimer::singleShot(0, window, [window] {
                    trigger(window, "mnuPhoneAdd");
                    report(QStringLiteral("EXIT"));
                    trigger(window, "mnuExit");
                });
                return;
            }
            auto* dial = window->findChild<QPushButton*>(QStringLiteral("cmdDial"));
            report(dial ? QStringLiteral("DIAL") : QStringLiteral("NO DIAL BUTTON"));
            if (dial) dial->click();
        });
        watcher->start();
        return watcher;
    }
};

#include "TelvaneProbe.moc"
