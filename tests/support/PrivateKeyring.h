// SPDX-License-Identifier: GPL-3.0-or-later
// A desktop keyring of the test's own: a private D-Bus session bus (no service activation) and
// gnome-keyring-daemon with only its secrets component, unlocked with a password on its
// standard input, in a temporary HOME/XDG_DATA_HOME/XDG_RUNTIME_DIR. While it lives,
// DBUS_SESSION_BUS_ADDRESS names the private bus, so this process and the programs it starts
// reach that keyring and no other. Where the machine cannot run one, ready() is false and
// problem() says why.
#pragma once

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace testing_support {

class PrivateKeyring {
public:
    // `withKeyring` false: the bus alone, on which no Secret Service answers.
    explicit PrivateKeyring(bool withKeyring = true);
    ~PrivateKeyring();
    PrivateKeyring(const PrivateKeyring&) = delete;
    PrivateKeyring& operator=(const PrivateKeyring&) = delete;

    bool ready() const { return problem_.empty(); }
    const std::string& problem() const { return problem_; }
    const std::string& address() const { return address_; }
    // Stops the keyring's daemon where it stands (SIGSTOP), or lets it go on: a Secret Service
    // that holds its name on the bus and answers nothing.
    void freeze(bool frozen);
    // Locks the keyring's default collection, as a desktop does when the user locks the
    // keyring: the Secret Service still answers, but keeps no item there until it is unlocked
    // at a prompt, and there is none to answer here. False with problem() set when it could
    // not be locked.
    bool lockDefaultCollection();

private:
    TempDir dir_;
    std::string address_;
    std::string problem_;
    std::unique_ptr<ChildProcess> bus_;
    std::unique_ptr<ChildProcess> keyring_;
    std::string oldAddress_;
    bool hadAddress_ = false;
};

}  // namespace testing_support
