// A Qt plugin that the installed Telvane loads when a test names it (QT_PLUGIN_PATH and
// QT_QPA_GENERIC_PLUGINS=telvaneprobe): once the main window shows, it prints the items of
// the menus and of the Help menu and presses Dial, so that a test can drive the real program as it
// was installed, with no hook in the program itself.
#include <QAction>
#include <QApplication>
#include <QGenericPlugin>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <cstdio>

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

}  // namespace

class TelvaneProbe : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

public:
    QObject* create(const QString&, const QString&) override {
        auto* watcher = new QTimer(qApp);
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
            auto* dial = window->findChild<QPushButton*>(QStringLiteral("cmdDial"));
            report(dial ? QStringLiteral("DIAL") : QStringLiteral("NO DIAL BUTTON"));
            if (dial) dial->click();
        });
        watcher->start();
        return watcher;
    }
};

#include "TelvaneProbe.moc"
