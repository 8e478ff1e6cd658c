// SPDX-License-Identifier: GPL-3.0-or-later
// The service as a process of its own: it outlives the dialler, serves every process of the
// user (and no other user), is started once even when several clients race, and a killed
// service gives 711 until the next call starts a new one.
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <sstream>
#include <thread>

#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/Paths.h"
#include "platform/rasman/Protocol.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;

namespace {

class ServiceLifecycle : public RasFixture {
protected:
    // A connection to the service's socket once a service started here listens on it (up to
    // 2.5 s), or -1.
    int connectWhenListening() const {
        const std::string sock = rasman::socketPath(root.path() + "/run");
        for (int i = 0; i < 500; ++i) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un addr{};
            addr.sun_family = AF_UNIX;
            std::strcpy(addr.sun_path, sock.c_str());
            if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
            ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return -1;
    }

    void killService() {
        const pid_t pid = root.servicePid();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(testing_support::killAndWait(pid, SIGKILL));
    }
};

TEST_F(ServiceLifecycle, ConnectionOutlivesItsDiallerAndIsSharedByEveryProcess) {
    std::istringstream dialled(probe({"dial", "Work", ""}));
    DWORD code = 1, handle = 0;
    dialled >> code >> handle;
    ASSERT_EQ(code, 0u);
    ASSERT_NE(handle, 0u);
    // The dialler has ended; the call goes on in the service.
    EXPECT_EQ(waitSettled(handle).state, RASCS_Connected);

    std::istringstream listed(probe({"enum"}));
    DWORD count = 0;
    listed >> code >> count;
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(count, 1u);
    DWORD seenHandle = 0;
    std::string seenName;
    listed >> seenHandle >> seenName;
    EXPECT_EQ(seenHandle, handle);
    EXPECT_EQ(seenName, "Work");

    EXPECT_EQ(probe({"hangup", std::to_string(handle)}), "0\n");
    EXPECT_EQ(status(handle).code, ERROR_INVALID_HANDLE);
}

TEST_F(ServiceLifecycle, KilledMidCallGives711ThenANewServiceStarts) {
    writeExchange("", 200);
    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    const pid_t first = root.servicePid();
    // Stopped, the service holds the next request unanswered; then it dies under it. (Reads
    // of the connections are answered from the published table without a request, so the
    // request here is a dial.)
    ASSERT_EQ(::kill(first, SIGSTOP), 0);
    auto pending = std::async(std::launch::async, [&] { return dialAsync("Home").code; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    killService();
    EXPECT_EQ(pending.get(), ERROR_RASMAN_CANNOT_INITIALIZE);

    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u) << "the next call starts a new service";
    EXPECT_TRUE(conns.empty());
    EXPECT_NE(root.servicePid(), first);
    EXPECT_EQ(status(d.handle).code, ERROR_INVALID_HANDLE) << "the old handles died with it";
    EXPECT_EQ(RasHangUpA(d.handle), ERROR_INVALID_HANDLE);
}

TEST_F(ServiceLifecycle, KilledBetweenCallsGives711Once) {
    const DialResult d = dial({"Work", "", "", "", false});
    ASSERT_EQ(d.code, 0u);
    killService();
    EXPECT_EQ(status(d.handle).code, ERROR_RASMAN_CANNOT_INITIALIZE);
    EXPECT_EQ(status(d.handle).code, ERROR_INVALID_HANDLE);
}

TEST_F(ServiceLifecycle, ClientsRacingToStartItShareOneService) {
    std::vector<std::future<std::string>> dials;
    for (int i = 0; i < 6; ++i) {
        dials.push_back(std::async(std::launch::async, [] { return probe({"dial", "Work", ""}); }));
    }
    for (auto& f : dials) EXPECT_EQ(f.get().rfind("0 ", 0), 0u);
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u);
    EXPECT_EQ(conns.size(), 6u);
    for (const Conn& c : conns) RasHangUpA(c.handle);
}

TEST_F(ServiceLifecycle, PeersOfAnotherUserAreRefused) {
    // The test cannot change user, so the service is told to serve another one.
    const std::string exe = testing_support::buildProgram("telvane-rasman");
    ASSERT_FALSE(exe.empty());
    testing_support::ChildProcess service(
        {.argv = {exe, "--accept-uid=" + std::to_string(::getuid() + 4242)},
         .out = testing_support::Output::inherit(),
         .err = testing_support::Output::inherit()});
    const int fd = connectWhenListening();
    ASSERT_GE(fd, 0);
    std::vector<std::uint8_t> frame;
    rasman::wire::appendFrame(frame,
                              rasman::wire::encode(rasman::wire::Request{rasman::wire::Hello{}}));
    ::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL);
    char buf[64];
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    const int err = errno;
    EXPECT_TRUE(got == 0 || (got < 0 && err == ECONNRESET)) << "closed without an answer";
    ::close(fd);
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), ERROR_RASMAN_CANNOT_INITIALIZE);
    service.stop();
}

TEST_F(ServiceLifecycle, ARemovedOrReplacedSocketIsBoundAgain) {
    const DialResult d = dial({"Work", "", "", "", false});
    ASSERT_EQ(d.code, 0u);
    const pid_t pid = root.servicePid();
    const std::string sock = root.file("run/rasman.sock");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replaced by a file" : "removed");
        ASSERT_EQ(::unlink(sock.c_str()), 0);
        if (replace) root.write("run/rasman.sock", "not a socket");
        // A new line, as another process or a client whose line broke would open.
        rasapi::ServiceClient::instance().disconnect();
        std::vector<Conn> conns;
        EXPECT_EQ(enumConnections(conns), 0u);
        ASSERT_EQ(conns.size(), 1u) << "the call is lost to new clients";
        EXPECT_EQ(conns[0].handle, d.handle);
        EXPECT_EQ(root.servicePid(), pid);
    }
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

// A test killed by its timeout leaves no service behind: the service a test's root starts
// ends with the test's process (TELVANE_RASMAN_END_WITH, set by TempSystemRoot), even with a
// call up, while it still outlives the programs that start it.
TEST_F(ServiceLifecycle, AServiceStartedInATestCarriesTheTestsPid) {
    EXPECT_EQ(std::string(std::getenv("TELVANE_RASMAN_END_WITH")), std::to_string(::getpid()));
    std::istringstream dialled(probe({"dial", "Work", ""}));
    DWORD code = 1, handle = 0;
    dialled >> code >> handle;
    ASSERT_EQ(code, 0u);
    const pid_t pid = root.servicePid();
    ASSERT_GT(pid, 0);
    std::ifstream environ("/proc/" + std::to_string(pid) + "/environ");
    std::string entry;
    bool found = false;
    while (std::getline(environ, entry, '\0'))
        found = found || entry == "TELVANE_RASMAN_END_WITH=" + std::to_string(::getpid());
    EXPECT_TRUE(found) << "the service started by the dialler ends with this test";
}

TEST_F(ServiceLifecycle, ServiceEndsWhenTheProcessItEndsWithIsKilledEvenWithACallUp) {
    // The stand-in of a test that ctest kills on its timeout.
    ChildProcess test({.argv = {"sleep", "600"}});
    ASSERT_TRUE(test.running());
    ChildProcess service({.argv = {buildProgram("telvane-rasman"), "--idle-exit-ms=600000"},
                          .env = {"TELVANE_RASMAN_END_WITH=" + std::to_string(test.pid())},
                          .out = Output::inherit(),
                          .err = Output::inherit()});
    // Dialled before it listens, the call would start a service of its own.
    const int listening = connectWhenListening();
    ASSERT_GE(listening, 0);
    ::close(listening);
    const DialResult d = dial({"Work", "", "", "", false});
    ASSERT_EQ(d.code, 0u);
    ASSERT_EQ(waitSettled(d.handle).state, RASCS_Connected);
    ASSERT_EQ(root.servicePid(), service.pid()) << "the call is this service's";

    test.signal(SIGKILL);
    EXPECT_EQ(service.finish(5000), 0) << "the service outlived the test that started it";
}

TEST_F(ServiceLifecycle, ServiceWhoseProcessHasEndedAlreadyDoesNotStay) {
    ChildProcess service({.argv = {buildProgram("telvane-rasman"), "--idle-exit-ms=600000"},
                          .env = {"TELVANE_RASMAN_END_WITH=" + std::to_string(endedPid())},
                          .out = Output::inherit(),
                          .err = Output::inherit()});
    EXPECT_EQ(service.finish(5000), 0);
}

}  // namespace
