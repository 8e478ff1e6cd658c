// SPDX-License-Identifier: GPL-3.0-or-later
// One Traylark per user: the first instance listens on a local socket in the user's runtime
// folder; a later one finds it there and steps back.
#pragma once

#include <QLocalServer>
#include <QString>

namespace traylark {

// <runtime folder>/traylark.socket (the folder is the user's alone, mode 0700).
QString instanceSocketPath();

class SingleInstance {
public:
    explicit SingleInstance(const QString& socketPath = instanceSocketPath());
    // False when another instance already holds the socket.
    bool acquired() const { return acquired_; }

private:
    QLocalServer server_;
    bool acquired_ = false;
};

}  // namespace traylark
