// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateNotificationServer.h"

#include <sstream>

namespace testing_support {

namespace {

// Runs a notification server as a child process on a private bus and turns the lines it prints
// back into notices. The constructor brings up the bus first, then starts the server with that
// bus's address and waits for its READY line; a failure at either step leaves its reason in
// problem_. received() waits on the child's output and parses the whole of it anew through
// noticesIn(), which splits a line at its tabs before unescaped() restores those inside the
// values.
std::string unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept; stepping past it would
        // append a NUL.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char c = text[++i];
        out.push_back(c == 't' ? '\t' : c == 'n' ? '\n' : c);
    }
    return out;
}

std::vector<ReceivedNotice> noticesIn(const std::string& out) {
    std::vector<ReceivedNotice> notices;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("NOTIFY\t", 0) != 0) continue;
        ReceivedNotice notice;
        std::istringstream fields(line.substr(7));
        for (std::string field; std::getline(fields, field, '\t');) {
            // Only the first '=' separates, so "summary=a=b" gives the value "a=b".
            const auto eq = field.find('=');
            if (eq != std::string::npos)
                notice.fields[field.substr(0, eq)] = unescaped(field.substr(eq + 1));
        }
        notices.push_back(std::move(notice));
    }
    return notices;
}

}  // namespace

std::string ReceivedNotice::operator[](const std::string& field) const {
    const auto it = fields.find(field);
    return it == fields.end() ? std::string() : it->second;
}

PrivateNotificationServer::PrivateNotificationServer(Answer answer) : bus_(false) {
    if (!bus_.ready()) {
        problem_ = bus_.problem();
        return;
    }
    // Leaves server_ null and problem_ empty: ready() holds, and received() returns nothing at
    // once.
    if (answer == Answer::Absent) return;
    std::vector<std::string> argv = {testTool("telvane-notification-server")};
    if (answer == Answer::Refuse) argv.push_back("--refuse");
    server_ = std::make_unique<ChildProcess>(
        Command{argv, {"DBUS_SESSION_BUS_ADDRESS=" + bus_.address(), "QT_QPA_PLATFORM"}});
    server_->closeInput();
    if (!server_->waitForOutput("READY\n", 10000))
        problem_ = "the test's notification server did not take its name: " + server_->err();
}

PrivateNotificationServer::~PrivateNotificationServer() {
    // Runs before bus_ is destroyed, so the connections close while their bus still exists.
    for (const QString& name : connections_) QDBusConnection::disconnectFromBus(name);
}

QDBusConnection PrivateNotificationServer::connection() {
    // Static, so that names differ between servers too: Qt hands back the existing connection for
    // a name already in use.
    static int made = 0;
    connections_.push_back(QStringLiteral("telvane-test-%1").arg(++made));
    return QDBusConnection::connectToBus(QString::fromStdString(address()), connections_.back());
}

std::vector<ReceivedNotice> PrivateNotificationServer::received(std::size_t count, int ms) {
    if (!server_) return {};
    server_->waitForOutput(
        [count](const std::string& out) { return noticesIn(out).size() >= count; }, ms);
    return noticesIn(server_->out());
}

}  // namespace testing_support
