// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/PrivateKeyring.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace testing_support {

namespace {

namespace fs = std::filesystem;

// Tries the directories of PATH in order and returns the first with an executable `name`, or an
// empty string. The fixed tail still finds system tools when PATH is unset: the list is then
// ":/usr/bin:/bin", whose empty first entry is skipped.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t colon = dirs.find(':', start);
        // For the last entry `colon` is npos, and substr cuts the oversized count at the end of
        // the string.
        const std::string dir = dirs.substr(start, colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// True once something accepts connections at the socket `path`.
bool listening(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // copy() adds no terminator; the zeroed `addr` and the byte held back supply it.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    // A socket file alone proves nothing: connect succeeds only once the daemon listens on it.
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
}

// Asks the bus whether the Secret Service's name has an owner, through the reference tool.
bool secretsOwned(const std::string& address) {
    const std::string tool = onPath("dbus-send");
    if (tool.empty()) return false;
    const Ran asked = run(
        Command{{tool, "--session", "--print-reply", "--dest=org.freedesktop.DBus",
                 "/org/freedesktop/DBus", "org.freedesktop.DBus.GetNameOwner",
                 "string:org.freedesktop.secrets"},
                {"DBUS_SESSION_BUS_ADDRESS=" + address}, false, std::string(), Output::discard(),
                Output::discard()},
        10000);
    // GetNameOwner answers with an error while nobody owns the name, and dbus-send then exits
    // non-zero.
    return asked.status == 0;
}

}  // namespace

// Each failure sets problem_, which makes ready() false. The environment is changed only once the
// bus accepts connections, so an earlier return leaves the process's own bus address alone.
PrivateKeyring::PrivateKeyring(bool withKeyring) {
    const std::string busDaemon = onPath("dbus-daemon");
    const std::string keyringDaemon = onPath("gnome-keyring-daemon");
    // dbus-send is required even for the bus alone; secretsOwned() and lockDefaultCollection()
    // both work through it.
    if (busDaemon.empty() || onPath("dbus-send").empty()) {
        problem_ = "dbus-daemon is not installed (tools/install-deps installs it)";
        return;
    }
    if (withKeyring && keyringDaemon.empty()) {
        problem_ = "gnome-keyring-daemon is not installed (tools/install-deps installs it)";
        return;
    }
    // `run` holds the bus socket and also serves as XDG_RUNTIME_DIR, which has to be closed to
    // other users, hence its 0700.
    for (const char* d : {"home", "data", "run"}) fs::create_directories(dir_.file(d));
    ::chmod(dir_.file("run").c_str(), 0700);
    const std::string socket = dir_.file("run/bus");
    // Only what the test starts answers on this bus: no service is activated on demand.
    testing_support::writeFile(
        dir_.file("bus.conf"),
        "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
        "<busconfig><type>session</type><listen>unix:path=" +
            socket +
            "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
            "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
            "<allow own=\"*\"/></policy></busconfig>\n");
    // With --nofork the daemon stays the direct child, so running() and stop() act on the bus
    // itself.
    bus_ = std::make_unique<ChildProcess>(
        Command{{busDaemon, "--config-file=" + dir_.file("bus.conf"), "--nofork", "--nopidfile"},
                {}, false, std::string(), Output::discard(), Output::discard()});
    // Up to 250 pauses of 20 ms, 5 s in all, cut short when the daemon exits.
    for (int i = 0; i < 250 && bus_->running() && !listening(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    // The loop also ends on an exit or when its tries run out, so both conditions are tested
    // again.
    if (!bus_->running() || !listening(socket)) {
        problem_ = "the private D-Bus session bus did not start";
        return;
    }
    address_ = "unix:path=" + socket;
    // hadAddress_ tells a variable that was unset from one that was set but empty, so the
    // destructor can restore either.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        oldAddress_ = old;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    if (!withKeyring) return;

    // The keyring's own password comes on its standard input, which is then closed.
    keyring_ = std::make_unique<ChildProcess>(
        Command{{keyringDaemon, "--foreground", "--unlock", "--components=secrets"},
                {"HOME=" + dir_.file("home"), "XDG_DATA_HOME=" + dir_.file("data"),
                 "XDG_RUNTIME_DIR=" + dir_.file("run"), "DBUS_SESSION_BUS_ADDRESS=" + address_},
                false, std::string("private test keyring"), Output::discard(), Output::discard()});
    // A running daemon may not own its name yet, so the name is polled: 100 pauses of 50 ms, plus
    // the time dbus-send takes.
    for (int i = 0; i < 100 && keyring_->running() && !secretsOwned(address_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!keyring_->running() || !secretsOwned(address_))
        problem_ = "gnome-keyring-daemon did not take the Secret Service's name on the private bus";
}

// Does nothing when only the bus runs, so the destructor can call it unconditionally.
void PrivateKeyring::freeze(bool frozen) {
    if (keyring_) keyring_->signal(frozen ? SIGSTOP : SIGCONT);
}

// Resolves the "default" alias to a collection's path, asks for the lock, then reads the Locked
// property back.
bool PrivateKeyring::lockDefaultCollection() {
    const std::string tool = onPath("dbus-send");
    const auto call = [&](std::vector<std::string> args) {
        std::vector<std::string> argv = {tool, "--session", "--print-reply",
                                         "--dest=org.freedesktop.secrets"};
        argv.insert(argv.end(), args.begin(), args.end());
        return run(Command{argv, {"DBUS_SESSION_BUS_ADDRESS=" + address_}, false, std::string()},
                   10000);
    };
    const Ran alias = call({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.ReadAlias",
                            "string:default"});
    const auto quote = alias.out.find("object path \"");
    if (alias.status != 0 || quote == std::string::npos) {
        problem_ = "the keyring has no default collection: " + alias.err;
        return false;
    }
    // 13 is the length of `object path "`, so `from` is the path's first character and the next
    // quote ends it.
    const auto from = quote + 13;
    const std::string collection = alias.out.substr(from, alias.out.find('"', from) - from);
    const Ran locked = call({"/org/freedesktop/secrets", "org.freedesktop.Secret.Service.Lock",
                             "array:objpath:" + collection});
    // A Lock call can succeed without locking, for instance by returning a prompt, so only the
    // property settles it.
    const Ran state = call({collection, "org.freedesktop.DBus.Properties.Get",
                            "string:org.freedesktop.Secret.Collection", "string:Locked"});
    if (locked.status != 0 || state.out.find("boolean true") == std::string::npos) {
        problem_ = "the keyring's default collection " + collection + " did not lock: " +
                   locked.err + state.out;
        return false;
    }
    return true;
}

// The keyring is resumed first, since a stopped process cannot act on a catchable signal, and it
// ends before the bus it is connected to.
PrivateKeyring::~PrivateKeyring() {
    freeze(false);
    if (keyring_) keyring_->stop(2000);
    if (bus_) bus_->stop(2000);
    // address_ is filled just before the variable is replaced; if it is empty, the environment was
    // never touched and stays as it is.
    if (hadAddress_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
    } else if (!address_.empty()) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace testing_support
