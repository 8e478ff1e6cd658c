// SPDX-License-Identifier: GPL-3.0-or-later
// The previous-instance test and the activation of the running instance. The first instance
// of a user (per system root) holds a lock on a file and listens on a local socket beside it;
// a later instance finds the lock taken and asks, over the socket, for a window to be brought
// forward. No keystrokes go to any window: the running instance restores and raises itself.
// The lock is the kernel's (flock) on an open file: it ends with its holder however that ends,
// so no lock is ever stale and nothing need be written to disk to take one.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

class QLocalServer;

namespace desktop {

class InstanceChannel : public QObject {
    Q_OBJECT

public:
    // Brings the window titled `title` forward; true when there was one.
    using Activator = std::function<bool(const QString& title)>;

    InstanceChannel();
    ~InstanceChannel() override;

    // When a holder of the lock starts to answer activation requests: at once, or once a
    // window of the program has painted (before that it has no window to bring forward, and
    // its first paint need not wait for the socket).
    enum class Answering { AtOnce, AfterFirstPaint };

    // True when another process holds the instance lock of this user. Otherwise this process
    // takes the lock (if it can) and answers activation requests until it ends.
    bool otherInstanceRuns(Answering answering = Answering::AtOnce);

    // Asks the running instance to bring its window titled `title` forward; true when it
    // answered that it did. Never raises; a missing or silent instance gives false.
    static bool askToActivate(const QString& title, int timeoutMs = 3000);

    // The socket and lock paths of the current system root's runtime folder.
    static QString serverPath();
    static QString lockPath();

    static bool raiseTopLevel(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void listen();
    void serveConnection();

    int lockFd_ = -1;  // the open lock file while this channel holds the lock
    QString lockedPath_;
    QLocalServer* server_ = nullptr;
    bool awaitingPaint_ = false;
    Activator activator_ = &InstanceChannel::raiseTopLevel;
};

}  // namespace desktop
