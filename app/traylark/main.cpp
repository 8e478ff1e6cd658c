// SPDX-License-Identifier: GPL-3.0-or-later
// Traylark, Telvane's companion: an icon in the panel's notification area that shows whether a
// dial-up connection is up, opens Telvane on a click and hangs up on request.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QThread>
#include <iostream>

#include "app/ProgramOptions.h"
#include "app/binding/RasStandIn.h"
#include "app/traylark/ConnectionModel.h"
#include "app/traylark/NotificationsBus.h"
#include "app/traylark/SingleInstance.h"
#include "app/traylark/TrayIcon.h"
#include "translations/Translations.h"

namespace {

// How long the notification server may take to answer before the message box shows.
constexpr int kNoticeAnswerMs = 2000;

bool hasDisplay() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// At login the panel that holds the tray may come up just after us: it gets a moment, and the
// program still ends within two seconds when there is none.
bool waitForSystemTray() {
    if (QSystemTrayIcon::isSystemTrayAvailable()) return true;
    if (!hasDisplay()) return false;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 1500) {
        QThread::msleep(250);
        QCoreApplication::processEvents();
        if (QSystemTrayIcon::isSystemTrayAvailable()) return true;
    }
    return false;
}

// A start from the menu has no terminal to read: what ends the program is also told where
// it is seen, as a notification of the desktop, else (on a display) in a message box.
void tellOnScreen(const QString& text) {
    traylark::DesktopNotice notice;
    notice.summary = QStringLiteral("Traylark");
    notice.body = text;
    notice.category = QStringLiteral("device.error");
    notice.urgency = traylark::DesktopNotice::Urgency::Critical;
    if (traylark::DesktopNotifications().sendAndWait(notice, kNoticeAnswerMs)) return;
    if (hasDisplay()) QMessageBox::warning(nullptr, QStringLiteral("Traylark"), text);
}

}  // namespace

int main(int argc, char** argv) {
    QCommandLineParser parser;
    const char* const description = QT_TRANSLATE_NOOP(
        "Traylark",
        "Traylark, Telvane's companion: an icon in the panel's notification area that shows\n"
        "whether a dial-up connection is up (a green disc with a tick: connected; an amber\n"
        "diamond: connecting; a grey ring: none; a red triangle: unknown) and tells when a\n"
        "connection comes up, drops or fails. A click opens Telvane; its menu offers Hang Up\n"
        "and Quit. One runs per user.");
    if (const int code = app::answerHelpOrVersion(argc, argv, parser, QStringLiteral("Traylark"),
                                                  QStringLiteral(TELVANE_VERSION), description);
        code >= 0) {
        return code;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Traylark"));
    QApplication::setApplicationVersion(QStringLiteral(TELVANE_VERSION));
    i18n::installTranslations();
    if (const int code = app::refuseUnknownArguments(parser); code >= 0) return code;
    QApplication::setQuitOnLastWindowClosed(false);

    traylark::SingleInstance instance;
    if (!instance.acquired()) {
        std::cerr
            << "Traylark: "
            << QCoreApplication::translate("Traylark", "Traylark is already running.").toStdString()
            << "\n";
        return 0;
    }
    if (!waitForSystemTray()) {
        const QString noTray = QCoreApplication::translate(
            "Traylark",
            "No notification area: add one to your desktop's panel, or start Telvane instead");
        std::cerr << noTray.toStdString() << "\n";
        tellOnScreen(noTray);
        return 1;
    }

    app::bindStandInRas();
    traylark::ConnectionModel model;
    traylark::TrayIcon tray(model);
    tray.show();
    return app.exec();
}
