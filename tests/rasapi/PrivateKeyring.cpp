/*
 * Runs a D-Bus session bus, and on request a gnome-keyring-daemon on it, that belong to the test
 * alone, and points this process's DBUS_SESSION_BUS_ADDRESS at that bus. The constructor finds the
 * programs, starts the bus, waits until its socket accepts connections, switches the variable, and
 * then starts the keyring and waits for it to own the Secret Service's name. A step that fails
 * leaves its reason in problem_ and ends the setup there. The destructor stops both processes and
 * puts the variable back.
 */
#include "tests/rasapi/PrivateKeyring.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

extern char** environ;

namespace rastest {

namespace {

namespace fs = std::filesystem;

// Returns the full path of the first executable match, or an empty string. The two standard
// folders are appended, so the search works even with PATH unset. For "/a::/b" it tries /a, /b,
// /usr/bin and /bin; the empty part is skipped.
std::string onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = std::string(path ? path : "") + ":/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= dirs.size()) {
        const std::size_t colon = dirs.find(':', start);
        // For the last part colon is npos, and substr cuts the huge length down to what is left.
        const std::string dir = dirs.substr(start, colon - start);
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0)
            return dir + "/" + name;
        if (colon == std::string::npos) break;
        start = colon + 1;
    }
    return {};
}

// Starts `args` with the environment `env` added to this process's; the standard input is
// `input` when given (a pipe's read end), else /dev/null. -1 when it cannot start.
pid_t start(const std::vector<std::string>& args, const std::vector<std::string>& env, int input) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) vars.emplace_back(*e);
    for (const std::string& v : env) {
        // The '=' stays in the name, so replacing HOME= does not also drop a variable such as
        // HOMEPATH.
        const std::string name = v.substr(0, v.find('=') + 1);
        std::erase_if(vars, [&](const std::string& old) { return old.rfind(name, 0) == 0; });
        vars.push_back(v);
    }
    // Both arrays hold pointers into args and vars, so vars must not change once envp is being
    // filled, and both must live until the spawn returns.
    std::vector<char*> argv, envp;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    for (auto& v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (input >= 0) {
        // The copy on descriptor 0 stays open across the exec even though the pipe's own
        // descriptors are close-on-exec.
        posix_spawn_file_actions_adddup2(&actions, input, 0);
    } else {
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    // posix_spawn does not search PATH, which is why callers pass a full path from onPath as the
    // first argument.
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Asks politely, waits about 2 seconds (100 rounds of 20 ms), then kills. The child is reaped
// either way and pid becomes -1, so a second call does nothing. The guard matters: kill with 0 or
// -1 would signal a whole group of processes.
void stop(pid_t& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
}

// True once something accepts connections at the socket `path`.
bool listening(const std::string& path) {
    // A real connection is tried because the socket's file can appear before the bus listens on
    // it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The address was zeroed and one byte is held back, so the path stays terminated.
    path.copy(addr.sun_path, sizeof addr.sun_path - 1);
    const bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return up;
}

// Asks the bus whether the Secret Service's name has an owner, through the reference tool.
bool secretsOwned(const std::string& address) {
    const std::string tool = onPath("dbus-send");
    if (tool.empty()) return false;
    const pid_t pid = start(
        {tool, "--session", "--print-reply", "--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.GetNameOwner", "string:org.freedesktop.secrets"},
        {"DBUS_SESSION_BUS_ADDRESS=" + address}, -1);
    int status = 0;
    // dbus-send exits with 0 only when it got a proper reply; a name without an owner produces an
    // error reply and so a non-zero status.
    return pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

}  // namespace

// Does not report failure by throwing here: after an early return the object still counts as
// built, so its destructor runs and stops whatever had been started.
PrivateKeyring::PrivateKeyring(bool withKeyring) {
    const std::string busDaemon = onPath("dbus-daemon");
    const std::string keyringDaemon = onPath("gnome-keyring-daemon");
    if (busDaemon.empty() || onPath("dbus-send").empty()) {
        problem_ = "dbus-daemon is not installed (tools/install-deps installs it)";
        return;
    }
    if (withKeyring && keyringDaemon.empty()) {
        problem_ = "gnome-keyring-daemon is not installed (tools/install-deps installs it)";
        return;
    }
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
    // With --nofork the spawned pid is the bus itself, which stop() needs in order to signal and
    // reap it.
    bus_ = start({busDaemon, "--config-file=" + dir_.file("bus.conf"), "--nofork", "--nopidfile"},
                 {}, -1);
    // Up to 250 pauses of 20 ms, about 5 seconds. A bus that starts and then exits keeps a
    // positive bus_, so the socket check after the loop decides.
    for (int i = 0; i < 250 && bus_ > 0 && !listening(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (bus_ <= 0 || !listening(socket)) {
        problem_ = "the private D-Bus session bus did not start";
        return;
    }
    address_ = "unix:path=" + socket;
    // The flag tells a variable that was set but empty from one that was not set at all; the
    // destructor treats them differently.
    if (const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        hadAddress_ = true;
        oldAddress_ = old;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    if (!withKeyring) return;

    int password[2];
    // Close-on-exec keeps the write end out of the keyring daemon; holding a copy of it, the
    // daemon would never see the end of its own input.
    if (::pipe2(password, O_CLOEXEC) != 0) {
        problem_ = "no pipe for the keyring's password";
        return;
    }
    keyring_ =
        start({keyringDaemon, "--foreground", "--unlock", "--components=secrets"},
              {"HOME=" + dir_.file("home"), "XDG_DATA_HOME=" + dir_.file("data"),
               "XDG_RUNTIME_DIR=" + dir_.file("run"), "DBUS_SESSION_BUS_ADDRESS=" + address_},
              password[0]);
    ::close(password[0]);
    // Sent without a newline; closing the write end is what marks the end of the password.
    const std::string secret = "private test keyring";
    (void)!::write(password[1], secret.data(), secret.size());
    ::close(password[1]);
    // Up to 100 pauses of 50 ms, plus the time of one dbus-send run for each check.
    for (int i = 0; i < 100 && keyring_ > 0 && !secretsOwned(address_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (keyring_ <= 0 || !secretsOwned(address_))
        problem_ = "gnome-keyring-daemon did not take the Secret Service's name on the private bus";
}

PrivateKeyring::~PrivateKeyring() {
    // The keyring goes first because it is a client of the bus.
    stop(keyring_);
    stop(bus_);
    // An empty address_ means setup ended before the variable was touched, so it is then left as
    // it is.
    if (hadAddress_) {
        ::setenv("DBUS_SESSION_BUS_ADDRESS", oldAddress_.c_str(), 1);
    } else if (!address_.empty()) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }
}

}  // namespace rastest
