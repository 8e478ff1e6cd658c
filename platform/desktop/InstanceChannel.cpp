// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/desktop/InstanceChannel.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QWidget>
#include <cerrno>

#include "platform/win32/SystemRoot.h"

namespace desktop {

namespace {

constexpr qint64 kMaxRequest = 4096;
const QByteArray kActivate = "ACTIVATE ";

enum class Lock { Taken, HeldByAnother, Unavailable };

// Takes the lock on `path` without waiting. The file is opened without following a link (in
// the user's own runtime folder) and nothing is written to it: the lock is the open file's.
Lock takeLock(const QString& path, int& fd) {
    const QByteArray file = path.toLocal8Bit();
    fd = ::open(file.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return Lock::Unavailable;
    int r;
    while ((r = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
        const bool held = errno == EWOULDBLOCK;
        ::close(fd);
        fd = -1;
        return held ? Lock::HeldByAnother : Lock::Unavailable;
    }
    return Lock::Taken;
}

}  // namespace

InstanceChannel::InstanceChannel() = default;

InstanceChannel::~InstanceChannel() {
    if (lockFd_ >= 0) ::close(lockFd_);  // closing releases the lock
}

QString InstanceChannel::serverPath() {
    return QString::fromStdString(win32::runtimeDir()) + QStringLiteral("/instance.sock");
}

QString InstanceChannel::lockPath() {
    return QString::fromStdString(win32::runtimeDir()) + QStringLiteral("/instance.lock");
}

bool InstanceChannel::otherInstanceRuns(Answering answering) {
    const QString path = lockPath();
    if (lockFd_ >= 0 && lockedPath_ == path) return false;

    int fd = -1;
    switch (takeLock(path, fd)) {
        case Lock::HeldByAnother:
            return true;
        case Lock::Unavailable:
            // A lock that cannot be made for another reason (a read-only folder) must not
            // keep the program from starting.
            return false;
        case Lock::Taken:
            break;
    }

    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = fd;
    lockedPath_ = path;
    if (answering == Answering::AtOnce || !qApp) {
        listen();
    } else if (!awaitingPaint_) {
        awaitingPaint_ = true;
        qApp->installEventFilter(this);
    }
    return false;
}

bool InstanceChannel::eventFilter(QObject* watched, QEvent* event) {
    if (awaitingPaint_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
        awaitingPaint_ = false;
        qApp->removeEventFilter(this);
        // Once the frame being painted is out.
        QMetaObject::invokeMethod(this, &InstanceChannel::listen, Qt::QueuedConnection);
    }
    return false;
}

void InstanceChannel::listen() {
    delete server_;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString socket = serverPath();
    // Holding the lock means any socket left there belongs to an instance that is gone.
    QLocalServer::removeServer(socket);
    server_->listen(socket);
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::serveConnection);
}

void InstanceChannel::serveConnection() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            // A request can arrive in pieces, so a partial line waits for more bytes, up to
            // kMaxRequest.
            if (!peer->canReadLine()) {
                if (peer->bytesAvailable() > kMaxRequest) peer->abort();
                return;
            }
            const QByteArray line = peer->readLine(kMaxRequest).trimmed();
            // Stays false for an unknown request or when no activator is set, and the peer then
            // gets NONE.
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
    // The timeout applies to each wait separately, so the whole exchange can last longer than
    // timeoutMs.
    if (!socket.waitForConnected(timeoutMs)) return false;
    QByteArray request = kActivate + title.toUtf8();
    // A line break would end the request early: the title "A\nB" is sent as "ACTIVATE A B".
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
        // Clears only the minimized bit, so a maximized window stays maximized.
        w->setWindowState((w->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        w->show();
        w->raise();
        w->activateWindow();
        return true;
    }
    return false;
}

}  // namespace desktop
