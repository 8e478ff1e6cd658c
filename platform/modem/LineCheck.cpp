// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/modem/LineCheck.h"

#include "platform/modem/SerialPort.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace modem {

namespace {

// Finds what on this machine would keep a modem call from working and words it for the user, with
// the command that mends it. checkLine runs the checks in a fixed order, from the port over pppd,
// the kernel and the peers file to ModemManager, and returns the first problem found. A check
// returns nothing when it is satisfied or when the call itself will report the failure.
// Permissions are asked for the effective user, and the helpers at the top supply the user, group
// and path names for the messages.
std::string userName() {
    if (const passwd* pw = ::getpwuid(::geteuid())) return pw->pw_name;
    if (const char* u = ::getenv("USER")) return u;
    // Left as a shell variable on purpose: the name ends up in a command to paste, where the shell
    // fills it in.
    return "$USER";
}

std::string groupName(gid_t gid) {
    if (const group* g = ::getgrgid(gid)) return g->gr_name;
    // A group without a name in the database is shown by its number.
    return std::to_string(gid);
}

// Whether the user belongs to `gid` in the group database: then only this session, started
// before, lacks it.
bool memberInDatabase(gid_t gid) {
    const passwd* pw = ::getpwuid(::geteuid());
    if (!pw) return false;
    if (pw->pw_gid == gid) return true;
    int n = 64;
    std::vector<gid_t> groups(static_cast<std::size_t>(n));
    // When the list is too short, getgrouplist returns -1 and puts the needed count in n. With 100
    // groups the first call fails at 64, the vector grows to 100 and the second call fills it.
    if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) {
        if (n <= 0 || n > 65536) return false;
        groups.resize(static_cast<std::size_t>(n));
        if (::getgrouplist(pw->pw_name, pw->pw_gid, groups.data(), &n) < 0) return false;
    }
    // Cuts the unused entries off. They are zero, so without this a search for gid 0 would succeed
    // for everyone.
    groups.resize(static_cast<std::size_t>(n));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// "Run: sudo adduser alice dialout, then log out and in again." or, for a member whose
// session is older than the membership, only the second half.
std::string joinAdvice(gid_t gid) {
    static const std::string again = "log out and in again.";
    const std::string g = groupName(gid);
    if (memberInDatabase(gid))
        return "You are in the group " + g +
               " already, but this session started before you joined it: " + again;
    return "Run: sudo adduser " + userName() + " " + g + " — then " + again;
}

std::string resolved(const std::string& path) {
    char buf[PATH_MAX];
    // When realpath fails, the path is used as given, so callers get a usable name in either case.
    return ::realpath(path.c_str(), buf) ? std::string(buf) : path;
}

// The file name after the last slash.
std::string baseName(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::optional<LineProblem> checkPort(const std::string& device) {
    struct stat st {};
    if (::stat(device.c_str(), &st) != 0) return std::nullopt;  // 608, from the call
    if (::faccessat(AT_FDCWD, device.c_str(), R_OK | W_OK, AT_EACCESS) == 0) return std::nullopt;
    // Only a refusal for lack of rights is a matter of group membership; other errors are left to
    // the call. errno still comes from faccessat, so no call may be put between the two.
    if (errno != EACCES && errno != EPERM) return std::nullopt;
    return LineProblem{LineProblem::Kind::PortNotPermitted,
                       "You may not use the modem on " + device + ": serial ports belong to the group " +
                           groupName(st.st_gid) + ". " + joinAdvice(st.st_gid)};
}

std::optional<LineProblem> checkPppd(const PppSettings& ppp) {
    struct stat st {};
    // stat follows symbolic links, so a link to pppd passes; a directory or a relative path counts
    // as missing.
    if (ppp.program.empty() || ppp.program.front() != '/' ||
        ::stat(ppp.program.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        // The default path means pppd is simply not installed. Any other path was set by the user,
        // so that message names the setting too.
        if (ppp.program == PppSettings().program)
            return LineProblem{LineProblem::Kind::PppdMissing,
                               "pppd, which carries the connection over the modem, is not "
                               "installed. Run: sudo apt install ppp"};
        return LineProblem{LineProblem::Kind::PppdMissing,
                           "pppd is not at " + ppp.program +
                               " ([PPP] Program= of system.ini). Run: sudo apt install ppp — and "
                               "remove Program= or name pppd's path there."};
    }
    if (::faccessat(AT_FDCWD, ppp.program.c_str(), X_OK, AT_EACCESS) == 0) return std::nullopt;
    return LineProblem{LineProblem::Kind::PppdNotPermitted,
                       "You may not run pppd: it runs for the members of the group " +
                           groupName(st.st_gid) + ". " + joinAdvice(st.st_gid)};
}

std::optional<LineProblem> checkKernel(const PppSettings& ppp) {
    struct stat st {};
    if (::stat(ppp.kernelDevice.c_str(), &st) == 0) return std::nullopt;
    return LineProblem{LineProblem::Kind::NoKernelPpp,
                       "The kernel has no PPP support (" + ppp.kernelDevice +
                           " is missing). Run: sudo modprobe ppp_async"};
}

// The file named by `call NAME` in the options, "" when they name none.
std::string peersFileOf(const PppSettings& ppp, const LineCheckPaths& paths) {
    // Stops one short of the end, so a trailing call without a name is not read past. The first
    // match wins, and a name with a slash is passed over.
    for (std::size_t i = 0; i + 1 < ppp.options.size(); ++i) {
        if (ppp.options[i] == "call" && ppp.options[i + 1].find('/') == std::string::npos)
            return paths.peersDir + "/" + ppp.options[i + 1];
    }
    return {};
}

std::optional<LineProblem> checkPeers(const PppSettings& ppp, const LineCheckPaths& paths) {
    if (::geteuid() == 0) return std::nullopt;  // root gives the plugin on the command line
    const std::string file = peersFileOf(ppp, paths);
    // With no file named in the options, the advice uses the telvane file, so the command shown
    // has a target either way.
    const std::string shown = file.empty() ? paths.peersDir + "/telvane" : file;
    const std::string create = "printf 'noauth\\nplugin passwordfd.so\\nreplacedefaultroute\\n' | "
                               "sudo tee " + shown;
    if (file.empty()) {
        if (ppp.pluginInOptions) return std::nullopt;  // the user's own options name it
        return LineProblem{LineProblem::Kind::NoPeersFile,
                           "pppd takes the password plugin only from a file root owns, and "
                           "[PPP] Options= of system.ini names none. Remove Options= there (it "
                           "then calls telvane), or write Options=call telvane and "
                           "PluginInOptions=yes; " + shown + " must exist: " + create};
    }
    struct stat st {};
    if (::stat(file.c_str(), &st) == 0) return std::nullopt;
    return LineProblem{LineProblem::Kind::NoPeersFile,
                       "pppd's options for Telvane, " + file +
                           ", are missing: pppd takes the password plugin only from there. "
                           "Run: " + create};
}

}  // namespace

// Walks the process folders under proc and returns those named ModemManager that have the device
// open. unsure is set when such a process exists but its descriptors cannot be listed; an empty
// result then proves nothing, and checkModemManager looks further.
std::vector<pid_t> modemManagerHolders(const std::string& device, const std::string& proc,
                                       bool& unsure) {
    unsure = false;
    std::vector<pid_t> out;
    // The links under fd show the real device path, while the caller may give a symbolic link to
    // it; both sides must be in the same form to compare.
    const std::string target = resolved(device);
    DIR* dir = ::opendir(proc.c_str());
    if (!dir) return out;
    int seen = 0;
    while (const dirent* e = ::readdir(dir)) {
        if (++seen > 100000) break;
        const std::string name = e->d_name;
        // Process folders have all-digit names; this also makes the stol below work on digits
        // only.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const int commFd = ::open((proc + "/" + name + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
        // A process may end between the listing and this open, so a failure just moves on.
        if (commFd < 0) continue;
        char comm[32] = {};
        const ssize_t n = ::read(commFd, comm, sizeof comm - 1);
        ::close(commFd);
        // The kernel ends comm with a newline, so it is part of the comparison. The twelve letters
        // fit the 15 characters comm can hold, so the name is not cut.
        if (n <= 0 || std::string(comm, static_cast<std::size_t>(n)) != "ModemManager\n") continue;
        const std::string fdDir = proc + "/" + name + "/fd";
        DIR* fds = ::opendir(fdDir.c_str());
        if (!fds) {
            unsure = true;
            continue;
        }
        int count = 0;
        while (const dirent* f = ::readdir(fds)) {
            if (++count > 65536) break;
            if (f->d_name[0] == '.') continue;
            char link[PATH_MAX];
            const ssize_t len =
                ::readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            // readlink adds no terminating zero, so the string below is built from the length.
            if (len <= 0) continue;
            if (std::string(link, static_cast<std::size_t>(len)) == target) {
                out.push_back(static_cast<pid_t>(std::stol(name)));
                // One matching descriptor is enough; going on could list the same process twice.
                break;
            }
        }
        ::closedir(fds);
    }
    ::closedir(dir);
    return out;
}

namespace {

// Whether a UUCP lock file in the lock folder names a live process for the device.
bool lockedByAnotherProgram(const std::string& device, const LineCheckPaths& paths) {
    const std::string path = paths.lockDir + "/" + lockFileName(device);
    // O_NOFOLLOW refuses a lock name that is a symbolic link, which then counts as no lock.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    char buf[32] = {};
    // One byte less than the buffer, which starts as zeros, so strtol finds a terminated string.
    const ssize_t n = ::read(fd, buf, sizeof buf - 1);
    ::close(fd);
    if (n <= 0) return false;
    // strtol skips leading blanks, so a padded number such as "      1234" reads as 1234. Text
    // without a number gives 0, which the next line turns down.
    const long pid = std::strtol(buf, nullptr, 10);
    // Signal 0 sends nothing and only asks whether the process exists. EPERM means that it does
    // but belongs to another user.
    return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM);
}

std::optional<LineProblem> checkModemManager(const std::string& device,
                                             const LineCheckPaths& paths) {
    bool unsure = false;
    bool holds = !modemManagerHolders(device, paths.proc, unsure).empty();
    // A line under a UUCP lock is another program's (a call of ours going on-hook, minicom):
    // ModemManager takes none. The call itself says who holds it.
    if (!holds && unsure && lockedByAnotherProgram(resolved(device), paths)) return std::nullopt;
    if (!holds && unsure) {
        // ModemManager runs as root, out of sight: it marks the ports it holds for its own use
        // (TIOCEXCL), so another program's open is refused as busy.
        const int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) {
            // Only EBUSY points to a holder; a failure for another reason is not blamed on
            // ModemManager.
            holds = errno == EBUSY;
        } else {
            int exclusive = 0;
            // A privileged process can open a line in exclusive mode all the same, so after a
            // successful open the flag itself is asked for. A failing ioctl counts as not held.
            holds = ::ioctl(fd, TIOCGEXCL, &exclusive) == 0 && exclusive != 0;
            ::close(fd);
        }
    }
    if (!holds) return std::nullopt;
    // udev's KERNEL matches the device's own name, not a link to it: a link that resolves to
    // /dev/ttyUSB0 must give ttyUSB0 in the rule.
    const std::string kernelName = baseName(resolved(device));
    return LineProblem{
        LineProblem::Kind::ModemManager,
        "ModemManager holds the modem on " + device +
            ", so Telvane cannot dial with it. Run: sudo systemctl stop ModemManager — or, to "
            "make ModemManager leave this port alone for good: echo 'KERNEL==\"" + kernelName +
            "\", ENV{ID_MM_DEVICE_IGNORE}=\"1\"' | sudo tee /etc/udev/rules.d/77-telvane.rules "
            "and plug the modem in again."};
}

}  // namespace

std::optional<LineProblem> checkLine(const std::string& device, const PppSettings& ppp,
                                     const LineCheckPaths& paths) {
    // A device that is not there is the call's own failure (608, at OpenPort): what else the
    // machine lacks matters only once the modem is plugged in.
    if (struct stat st {}; ::stat(device.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    // The port comes first, so the later checks can count on a device the user may open.
    if (auto p = checkPort(device)) return p;
    if (auto p = checkPppd(ppp)) return p;
    if (auto p = checkKernel(ppp)) return p;
    if (auto p = checkPeers(ppp, paths)) return p;
    // Last, because it may open the device itself, while the checks before it only look at files
    // and rights.
    if (auto p = checkModemManager(device, paths)) return p;
    return std::nullopt;
}

}  // namespace modem
