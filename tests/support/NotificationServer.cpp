// SPDX-License-Identifier: GPL-3.0-or-later
// telvane-notification-server [--refuse]: a desktop notification server of the tests' own on
// the session bus. It takes the name org.freedesktop.Notifications, prints READY once it holds
// it, and prints each Notify call on a line of its own, tab-separated: NOTIFY, then app=,
// replaces=, icon=, summary=, body=, actions=, urgency=, category=, desktop-entry=, expire=
// (tabs, line breaks and backslashes in a value written \t, \n, \\). With --refuse it
// answers every Notify with an error, as a server that will not show it. Ends on SIGTERM.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <cstdio>

namespace {

QString escaped(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return text;
}

class Server : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit Server(bool refuse) : refuse_(refuse) {}

public slots:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expire) {
        const QString line =
            QStringList{QStringLiteral("NOTIFY"),
                        QStringLiteral("app=") + escaped(app),
                        QStringLiteral("replaces=") + QString::number(replaces),
                        QStringLiteral("icon=") + escaped(icon),
                        QStringLiteral("summary=") + escaped(summary),
                        QStringLiteral("body=") + escaped(body),
                        QStringLiteral("actions=") + escaped(actions.join(QLatin1Char(','))),
                        QStringLiteral("urgency=") +
                            (hints.contains(QStringLiteral("urgency"))
                                 ? QString::number(hints.value(QStringLiteral("urgency")).toUInt())
                                 : QString()),
                        QStringLiteral("category=") +
                            escaped(hints.value(QStringLiteral("category")).toString()),
                        QStringLiteral("desktop-entry=") +
                            escaped(hints.value(QStringLiteral("desktop-entry")).toString()),
                        QStringLiteral("expire=") + QString::number(expire)}
                .join(QLatin1Char('\t'));
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
        if (refuse_) {
            sendErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"));
            return 0;
        }
        return ++last_;
    }
    QStringList GetCapabilities() { return {QStringLiteral("body")}; }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& spec) {
        vendor = QStringLiteral("Telvane tests");
        version = QStringLiteral("1");
        spec = QStringLiteral("1.2");
        return QStringLiteral("telvane-notification-server");
    }

private:
    bool refuse_;
    uint last_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool refuse = app.arguments().contains(QStringLiteral("--refuse"));
    QDBusConnection bus = QDBusConnection::sessionBus();
    Server server(refuse);
    if (!bus.isConnected() ||
        !bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &server,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "telvane-notification-server: %s\n",
                     bus.lastError().message().toUtf8().constData());
        return 1;
    }
    std::printf("READY\n");
    std::fflush(stdout);
    return app.exec();
}

#include "NotificationServer.moc"
