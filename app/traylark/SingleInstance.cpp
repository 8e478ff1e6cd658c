// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/traylark/SingleInstance.h"

#include <QLocalSocket>

#include "platform/win32/SystemRoot.h"

namespace traylark {

QString instanceSocketPath() {
    return QString::fromStdString(win32::runtimeDir()) + QStringLiteral("/traylark.socket");
}

SingleInstance::SingleInstance(const QString& socketPath) {
    QLocalSocket probe;
    probe.connectToServer(socketPath);
    if (probe.waitForConnected(1000)) {
        probe.disconnectFromServer();
        return;
    }
    // Nobody answers: a socket file left by an instance that died is removed.
    QLocalServer::removeServer(socketPath);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    acquired_ = server_.listen(socketPath);
}

}  // namespace traylark
