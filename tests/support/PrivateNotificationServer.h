// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop notification server of the test's own: a private session bus (PrivateKeyring
// without its keyring) and telvane-notification-server on it, which prints every notification
// it receives. While it lives, DBUS_SESSION_BUS_ADDRESS names that bus, so that the programs
// the test starts reach this server and no other. Where the machine cannot run one, ready()
// is false and problem() says why.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/PrivateKeyring.h"

namespace testing_support {

// One Notify call as the server received it: app, replaces, icon, summary, body, actions,
// urgency, category, desktop-entry, expire ("" for a field it did not have).
struct ReceivedNotice {
    std::map<std::string, std::string> fields;
    std::string operator[](const std::string& field) const;
};

class PrivateNotificationServer {
public:
    enum class Answer {
        Take,    // takes every notification
        Refuse,  // answers every notification with an error
        Absent,  // no server at all: the bus alone
    };
    explicit PrivateNotificationServer(Answer answer = Answer::Take);
    ~PrivateNotificationServer();
    PrivateNotificationServer(const PrivateNotificationServer&) = delete;
    PrivateNotificationServer& operator=(const PrivateNotificationServer&) = delete;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    const std::string& address() const { return bus_.address(); }

    // What the server received so far, waiting up to `ms` until it is at least `count`.
    std::vector<ReceivedNotice> received(std::size_t count = 0, int ms = 0);

    // A connection of this process to the bus, for the code under test (this process's own
    // session bus stays the one it was at the start), closed when the server goes.
    QDBusConnection connection();

private:
    std::vector<QString> connections_;
    PrivateKeyring bus_;
    std::unique_ptr<ChildProcess> server_;
    std::string problem_;
};

}  // namespace testing_support
