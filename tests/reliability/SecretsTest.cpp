// SPDX-License-Identifier: GPL-3.0-or-later
// Secrets stay in the credential store: after a whole dial with a known password, no other
// file of the system root, nothing the dialer or the service printed, holds it; the store is
// the user's alone; the service keeps no copy in its memory and makes no core file; and it
// serves no peer of another user.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/Paths.h"
#include "platform/rasman/Protocol.h"
#include "platform/win32/SystemRoot.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/ModemFixtures.h"
#include "tests/support/RasFixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing_support::ChildProcess;
using testing_support::Command;
using testing_support::Output;
using testing_support::readFile;
using testing_support::TempDir;

constexpr const char* kPassword = "Kx7-quartz-lantern-0042";
constexpr const char* kUser = "walker";
constexpr const char* kExchange =
    "[Numbers]\n5550101=answer\n[Accounts]\nwalker=Kx7-quartz-lantern-0042\n[Timing]\nStage=2\n";

// Starts a program with its output and errors in files of `logs`, named after `name`.
Command logged(std::vector<std::string> args, const TempDir& logs, const std::string& name) {
    return {.argv = std::move(args),
            .input = "",
            .out = Output::file(logs.file(name + ".out")),
            .err = Output::file(logs.file(name + ".err"))};
}

bool waitForSocket() {
    const std::string sock = rasman::socketPath(win32::runtimeDir());
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(sock)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

unsigned modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

class Secrets : public testing_support::RasFixture {
protected:
    Secrets() {
        testing_support::becomeSubreaper();
        root.write("exchange.ini", kExchange);
    }

    std::string service() const { return testing_support::buildProgram("telvane-rasman"); }
    TempDir logs;
};

TEST_F(Secrets, AWholeDialLeavesThePasswordOnlyInTheCredentialStore) {
    ASSERT_FALSE(service().empty());
    ChildProcess svc(logged({service()}, logs, "service"));
    ASSERT_TRUE(svc.running());
    ASSERT_TRUE(waitForSocket());

    ChildProcess dialer(
        logged({testing_support::testTool("reliability_dial_probe"), "Work", kUser, kPassword},
               logs, "dialer"));
    EXPECT_EQ(dialer.finish(30000), 0)
        << readFile(logs.file("dialer.out")) << readFile(logs.file("dialer.err"));
    // The dial really happened: refused with the wrong password, then connected.
    const std::string printed = readFile(logs.file("dialer.out"));
    EXPECT_NE(printed.find("error 691"), std::string::npos) << printed;
    EXPECT_NE(printed.find("state 8192 error 0"), std::string::npos) << printed;

    // Every file of the root while the service still runs (its socket, pid file and
    // published table included), then again after it has ended.
    auto searchRoot = [&](const char* when) {
        int files = 0;
        for (const auto& f : fs::recursive_directory_iterator(root.path())) {
            if (!f.is_regular_file()) continue;
            const std::string path = f.path().string();
            if (path == root.file("credentials/dialparams")) continue;
            ++files;
            const std::string content = readFile(path);
            if (path == root.file("exchange.ini")) {
                // The far end's own account list, written by this test: only read.
                EXPECT_EQ(content, kExchange);
                continue;
            }
            EXPECT_EQ(content.find(kPassword), std::string::npos) << path << " " << when;
        }
        return files;
    };
    EXPECT_GE(searchRoot("during the service"), 3);
    ASSERT_NE(svc.stop(), -1) << "the service did not end on SIGTERM";
    searchRoot("after the service");

    for (const char* log : {"service.out", "service.err", "dialer.out", "dialer.err"}) {
        EXPECT_EQ(readFile(logs.file(log)).find(kPassword), std::string::npos) << log;
    }
    // The store itself does hold it, or the search above proves nothing.
    EXPECT_NE(root.read("credentials/dialparams").find(kPassword), std::string::npos);
}

TEST_F(Secrets, TheCredentialStoreIsTheUsersAlone) {
    auto dp = std::vector<unsigned char>(win32::kRasDialParams95.size, 0);
    win32::writeDword(dp.data(), win32::kRasDwSize, win32::kRasDialParams95.size);
    const auto& l = win32::kRasDialParams95;
    win32::writeFieldText(dp.data(), l.szEntryName, "Work");
    win32::writeFieldText(dp.data(), l.szPassword, kPassword);
    // Even a umask that would let everyone read new files.
    const mode_t old = ::umask(0);
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    ::umask(old);
    EXPECT_EQ(modeOf(root.file("credentials")), 0700u);
    EXPECT_EQ(modeOf(root.file("credentials/dialparams")), 0600u);
    // Loosened by hand, the next use takes the modes back.
    ASSERT_EQ(::chmod(root.file("credentials").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(root.file("credentials/dialparams").c_str(), 0644), 0);
    BOOL saved = 0;
    ASSERT_EQ(RasGetEntryDialParamsA(nullptr, dp.data(), &saved), 0u);
    EXPECT_EQ(modeOf(root.file("credentials")), 0700u);
    EXPECT_EQ(modeOf(root.file("credentials/dialparams")), 0600u);
    EXPECT_EQ(modeOf(win32::runtimeDir()), 0700u);
}

// How many times `needle` stands in the readable memory of process `pid`; -1 when its
// memory cannot be read.
int countInMemory(pid_t pid, const std::string& needle) {
    const int mem = ::open(("/proc/" + std::to_string(pid) + "/mem").c_str(), O_RDONLY);
    if (mem < 0) return -1;
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    int found = 0;
    while (std::getline(maps, line)) {
        unsigned long from = 0, to = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &from, &to, perms) != 3) continue;
        // The sanitizers' shadow memory spans terabytes that hold no data of the service.
        if (perms[0] != 'r' || line.find("[vvar") != std::string::npos || to - from > (1ul << 30))
            continue;
        // In pieces that overlap by the needle's length, so no match is cut in two.
        constexpr std::size_t kPiece = 1u << 20;
        std::string bytes(kPiece + needle.size(), '\0');
        for (unsigned long at = from; at < to; at += kPiece) {
            const std::size_t want = std::min<std::size_t>(bytes.size(), to - at);
            const ssize_t n = ::pread(mem, bytes.data(), want, static_cast<off_t>(at));
            if (n <= 0) break;
            const std::string_view piece(bytes.data(), static_cast<std::size_t>(n));
            for (auto k = piece.find(needle); k != std::string_view::npos;
                 k = piece.find(needle, k + 1)) {
                if (k < kPiece) ++found;
            }
        }
    }
    ::close(mem);
    return found;
}

TEST_F(Secrets, TheServiceKeepsNoPasswordInItsMemoryNorInACoreFile) {
    // An exchange without accounts: the far end's list would hold the password itself.
    root.write("exchange.ini", "[Numbers]\n5550101=answer\n[Timing]\nStage=2\n");
    const std::string longer = "Tq8-first-and-much-longer-password-that-ends-in-amber-7731";
    const std::string shorter = "Vz3-second-shorter";
    for (const std::string& password : {longer, shorter}) {
        const auto d = testing_support::dial({"Work", "", kUser, password, false});
        ASSERT_EQ(d.code, 0u);
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
    }
    const pid_t pid = root.servicePid();
    ASSERT_GT(pid, 0);
    // The buffers a line reads into are kept out of core dumps.
    std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
    std::stringstream flags;
    flags << smaps.rdbuf();
    EXPECT_NE(flags.str().find(" dd"), std::string::npos) << "no mapping is kept out of dumps";
    const int longerSeen = countInMemory(pid, longer.substr(longer.size() - 20));
    if (::geteuid() != 0) {
        // Not dumpable: not even its own user may read its memory (or get a core of it).
        EXPECT_EQ(longerSeen, -1) << "the service's memory is open to its user";
        return;
    }
    EXPECT_EQ(longerSeen, 0) << "the tail of the longer password stayed in the service";
    EXPECT_EQ(countInMemory(pid, shorter), 0) << "the last password stayed in the service";
}

// A SIM PIN is a secret as a password is: after mobile-broadband dials that sent one the SIM
// refused and then the right one, no file of the root but the credential store holds either,
// and the service's memory keeps neither.
TEST_F(Secrets, TheSimPinStaysInTheStoreAndLeavesNoCopyInTheService) {
    const std::string wrong = "73916482", right = "58204617";
    testing_support::ModemEmulator modem("[Modem]\nDtr=reset\n[Sim]\nState=pin\nPin=" + right +
                                         "\n");
    testing_support::PppStandin ppp;
    root.write("system.ini", testing_support::pppSystemIni(ppp));
    root.write("rasphone.pbk", "[Stick]\nPhoneNumber=*99#\nDevice=" + modem.device() +
                                   "\nProtocols=IP\nMobileBroadband=yes\nApn=internet\n");
    for (const std::string& pin : {wrong, right}) {
        ASSERT_EQ(RasSetEntryMobileA(nullptr, "Stick", pin.c_str(), RASEMS_SavePin), 0u);
        const auto d = testing_support::dialAsync("Stick");
        ASSERT_EQ(d.code, 0u);
        testing_support::waitSettled(d.handle, 15000);
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
    }
    ASSERT_TRUE(modem.has("pin refused")) << modem.record();
    ASSERT_TRUE(modem.has("pin accepted")) << modem.record();
    for (const auto& f : fs::recursive_directory_iterator(root.path())) {
        if (!f.is_regular_file() || f.path() == root.file("credentials/dialparams")) continue;
        const std::string content = readFile(f.path().string());
        EXPECT_EQ(content.find(wrong), std::string::npos) << f.path();
        EXPECT_EQ(content.find(right), std::string::npos) << f.path();
    }
    EXPECT_NE(root.read("credentials/dialparams").find(right), std::string::npos);
    const pid_t pid = root.servicePid();
    ASSERT_GT(pid, 0);
    if (::geteuid() != 0) {
        EXPECT_EQ(countInMemory(pid, right), -1) << "the service's memory is open to its user";
        return;
    }
    // Without its first digit: a string emptied without a wipe keeps all but that.
    EXPECT_EQ(countInMemory(pid, wrong.substr(1)), 0) << "the refused PIN stayed in the service";
    EXPECT_EQ(countInMemory(pid, right.substr(1)), 0) << "the PIN stayed in the service";
}

TEST_F(Secrets, TheServiceRefusesAPeerOfAnotherUser) {
    // The test cannot change user; the service is told to serve another user id instead.
    const std::string other = "--accept-uid=" + std::to_string(::getuid() + 1);
    ChildProcess svc(logged({service(), other}, logs, "service"));
    ASSERT_TRUE(svc.running());
    ASSERT_TRUE(waitForSocket());

    const std::string path = rasman::socketPath(win32::runtimeDir());
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    std::vector<std::uint8_t> frame;
    rasman::wire::appendFrame(frame,
                              rasman::wire::encode(rasman::wire::Request{rasman::wire::Hello{}}));
    (void)!::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    char buf[64];
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    EXPECT_TRUE(n == 0 || (n < 0 && errno == ECONNRESET)) << "closed without a word: " << n;
    ::close(fd);

    // The client functions get an error, and start no service that would serve them.
    const auto r = reliabilitytest::withinLimit(30s, [] {
        std::vector<testing_support::Conn> c;
        return testing_support::enumConnections(c);
    });
    EXPECT_EQ(r, std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(root.servicePid(), svc.pid());
    ASSERT_NE(svc.stop(), -1) << "the service did not end on SIGTERM";
}

}  // namespace
