// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/InstanceChannel.h"

#include <QApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QWidget>

#include "platform/win32/SystemRoot.h"

namespace desktop {

namespace {

constexpr qint64 kMaxRequest = 4096;
const QByteArray kActivate = "ACTIVATE ";

}  // namespace

InstanceChannel::InstanceChannel() = default;
InstanceChannel::~InstanceChannel() = default;

QString InstanceChannel::serverPath() {
    return QString::fromStdString(win32::runtimeDir()) + QStringLiteral("/instance.sock");
}

QString InstanceChannel::lockPath() {
    return QString::fromStdString(win32::runtimeDir()) + QStringLiteral("/instance.lock");
}

bool InstanceChannel::otherInstanceRuns() {
    const QString path = lockPath();
    if (lock_ && lockedPath_ == path) return false;

    auto lock = std::make_unique<QLockFile>(path);
    // A running instance may run for days; only a dead owner makes the lock stale.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // A lock that cannot be made for another reason (a read-only folder) must not keep
        // the program from starting.
        return lock->error() == QLockFile::LockFailedError;
    }

    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = serverPath();
    // Holding the lock means any socket left there belongs to an instance that is gone.
    QLocalServer::removeServer(socket);
    server_->listen(socket);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::serveConnection);

    lock_ = std::move(lock);
    lockedPath_ = path;
    return false;
}

void InstanceChannel::serveConnection() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxRequest) peer->abort();
                return;
            }
            const QByteArray line = peer->readLine(kMaxRequest).trimmed();
            bool done = false;
            if (line.startsWith(kActivate) && activator_)
                done = activator_(QString::fromUtf8(line.mid(kActivate.size())));
            peer->write(done ? "OK\n" : "NONE\n");
            peer->flush();
            peer->disconnectFromServer();
        });
    }
}

bool InstanceChannel::askToActivate(const QString& title, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(serverPath());
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray request = kActivate + title.toUtf8();
    request.replace('\n', ' ');
    socket.write(request + '\n');
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine(64).trimmed() == "OK";
}

bool InstanceChannel::raiseTopLevel(const QString& title) {
    const auto widgets = QApplication::topLevelWidgets();
    for (QWidget* w : widgets) {
        // A window still hidden (start-up not finished) must stay hidden.
        if (!w->isWindow() || !w->isVisible() || w->windowTitle() != title) continue;
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

}  // namespace desktop
