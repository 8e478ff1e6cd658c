// SPDX-License-Identifier: GPL-3.0-or-later
// The previous-instance test and the activation of the running instance. The first instance
// of a user (per system root) holds a lock file and listens on a local socket beside it; a
// later instance finds the lock taken and asks, over the socket, for a window to be brought
// forward. No keystrokes go to any window: the running instance restores and raises itself.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

namespace desktop {

class InstanceChannel : public QObject {
    Q_OBJECT

public:
    // Brings the window titled `title` forward; true when there was one.
    using Activator = std::function<bool(const QString& title)>;

    InstanceChannel();
    ~InstanceChannel() override;

    // True when another process holds the instance lock of this user. Otherwise this process
    // takes the lock (if it can) and answers activation requests until it ends.
    bool otherInstanceRuns();

    // Asks the running instance to bring its window titled `title` forward; true when it
    // answered that it did. Never raises; a missing or silent instance gives false.
    static bool askToActivate(const QString& title, int timeoutMs = 3000);

    // The socket and lock paths of the current system root's runtime folder.
    static QString serverPath();
    static QString lockPath();

    static bool raiseTopLevel(const QString& title);

private:
    void serveConnection();

    std::unique_ptr<QLockFile> lock_;
    QString lockedPath_;
    QLocalServer* server_ = nullptr;
    Activator activator_ = &InstanceChannel::raiseTopLevel;
};

}  // namespace desktop
