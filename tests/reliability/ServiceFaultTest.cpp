// SPDX-License-Identifier: GPL-3.0-or-later
// The connection-manager service dying or losing its socket under a running client: every
// call comes back with an error instead of hanging, and the call after it starts a service
// that answers again.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/rasapi/ServiceClient.h"
#include "platform/rasman/CallLog.h"
#include "platform/rasman/CallLogLine.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/RasFixture.h"

namespace {

using namespace std::chrono_literals;
using reliabilitytest::withinLimit;
using testing_support::killAndWait;

class ServiceFault : public testing_support::RasFixture {
protected:
    ServiceFault() : RasFixture(5) { testing_support::becomeSubreaper(); }

    // Dials Work and waits until it stands; its handle.
    HRASCONN connectWork() {
        const auto d = testing_support::dialAsync("Work");
        EXPECT_EQ(d.code, 0u);
        EXPECT_EQ(testing_support::waitSettled(d.handle).state, RASCS_Connected);
        return d.handle;
    }

    static DWORD enumerate() {
        std::vector<testing_support::Conn> conns;
        return testing_support::enumConnections(conns);
    }
    static std::vector<testing_support::Conn> connections() {
        std::vector<testing_support::Conn> conns;
        EXPECT_EQ(testing_support::enumConnections(conns), 0u);
        return conns;
    }
};

TEST_F(ServiceFault, KilledBetweenCallsTheNextCallFailsAndTheOneAfterStartsANewService) {
    const HRASCONN h = connectWork();
    const pid_t first = root.servicePid();
    ASSERT_TRUE(killAndWait(first, SIGKILL));

    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(0u));
    const pid_t second = root.servicePid();
    EXPECT_GT(second, 0);
    EXPECT_NE(second, first);
    EXPECT_TRUE(connections().empty()) << "the new service holds no call of the old one";
    EXPECT_EQ(testing_support::status(h).code, static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(RasHangUpA(h), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // And the new service dials.
    connectWork();
}

TEST_F(ServiceFault, KilledInTheMiddleOfACallItsStatusFailsThenTheHandleIsDead) {
    writeExchange("", 300);
    const auto d = testing_support::dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    const auto s = testing_support::waitStatus(
        d.handle, [](const testing_support::Status& s) { return s.state >= RASCS_ConnectDevice; });
    ASSERT_EQ(s.code, 0u);
    ASSERT_NE(s.state, RASCS_Connected) << "the call must still be being set up";
    ASSERT_TRUE(killAndWait(root.servicePid(), SIGKILL));

    const auto first = withinLimit(20s, [&] { return testing_support::status(d.handle).code; });
    EXPECT_EQ(first, std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    const auto second = withinLimit(20s, [&] { return testing_support::status(d.handle).code; });
    EXPECT_EQ(second, std::optional<DWORD>(ERROR_INVALID_HANDLE));
    writeExchange("", 5);
    connectWork();
}

TEST_F(ServiceFault, KilledWhileARequestWaitsForItsAnswerTheRequestFailsAtOnce) {
    const HRASCONN h = connectWork();
    const pid_t pid = root.servicePid();
    ASSERT_TRUE(killAndWait(pid, SIGSTOP));
    // A hang-up is a request on the socket (status reads answer from the published table).
    std::promise<DWORD> answer;
    auto answered = answer.get_future();
    std::thread caller([&] { answer.set_value(RasHangUpA(h)); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(answered.wait_for(0s), std::future_status::timeout) << "the service is stopped";
    ASSERT_TRUE(killAndWait(pid, SIGKILL));
    // Far sooner than the client's own wait for an answer (10 s) would end it.
    const bool done = answered.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(done) << "the request hangs on a dead service";
    caller.join();
    if (done) {
        EXPECT_EQ(answered.get(), static_cast<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    }
    // The table of the dead service may still be noticed once; then a new service answers.
    const auto first = withinLimit(20s, enumerate);
    ASSERT_TRUE(first.has_value());
    EXPECT_TRUE(*first == 0u || *first == ERROR_RASMAN_CANNOT_INITIALIZE) << *first;
    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(0u));
}

// A service whose socket file is removed binds a fresh one, so the call it holds stays
// reachable for clients that come new.
TEST_F(ServiceFault, SocketRemovedUnderARunningServiceNoConnectionIsLost) {
    const HRASCONN h = connectWork();
    const pid_t pid = root.servicePid();
    ASSERT_EQ(::unlink(root.file("run/rasman.sock").c_str()), 0);

    // The line already open goes on working.
    EXPECT_EQ(testing_support::status(h).state, RASCS_Connected);
    // A client that comes new (another process, or this one after its line broke) still
    // reaches the call.
    rasapi::ServiceClient::instance().disconnect();
    const auto conns = withinLimit(30s, [] {
        std::vector<testing_support::Conn> c;
        const DWORD r = testing_support::enumConnections(c);
        return std::make_pair(r, c.size());
    });
    ASSERT_TRUE(conns.has_value());
    EXPECT_EQ(conns->first, 0u);
    EXPECT_EQ(conns->second, 1u) << "the call the service holds is lost to new clients";
    EXPECT_EQ(testing_support::status(h).state, RASCS_Connected);
    EXPECT_EQ(root.servicePid(), pid);
    EXPECT_EQ(RasHangUpA(h), 0u);
}

}  // namespace

namespace {

std::vector<rasman::CallLogLine> historyLines(const std::string& text) {
    std::vector<rasman::CallLogLine> out;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t nl = text.find('\n', pos);
        if (nl == std::string::npos) break;
        if (auto l = rasman::parseCallLogLine(std::string_view(text).substr(pos, nl - pos)))
            out.push_back(*l);
        pos = nl + 1;
    }
    return out;
}

// A service killed while it holds calls writes no line for them; the next one writes each
// from the record the call kept in the runtime folder, ended on 628 "ended when the
// connection manager stopped", whether the call stood or was still being set up.
TEST_F(ServiceFault, CallsHeldByAKilledServiceReachTheHistoryAtTheNextStart) {
    writeExchange("", 5);
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=5550101\nDevice=modem\nProtocols=IP\n"
               "[Slow]\nPhoneNumber=5550102\nDevice=modem\nProtocols=IP\n");
    for (int i = 0; i < 3; ++i) connectWork();
    // Still setting up when the service dies: its exchange is made slow now.
    writeExchange("", 60000);
    const auto slow = testing_support::dialAsync("Slow");
    ASSERT_EQ(slow.code, 0u);
    EXPECT_TRUE(historyLines(root.read("calls.log")).empty());
    ASSERT_TRUE(killAndWait(root.servicePid(), SIGKILL));

    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(0u));
    const auto lines = historyLines(root.read("calls.log"));
    ASSERT_EQ(lines.size(), 4u) << root.read("calls.log");
    int work = 0;
    for (const auto& l : lines) {
        SCOPED_TRACE(l.entryName);
        EXPECT_EQ(l.code, static_cast<std::uint32_t>(ERROR_DISCONNECTION));
        EXPECT_EQ(l.detail.rfind(rasman::kEndedWithServiceDetail, 0), 0u) << l.detail;
        EXPECT_EQ(l.phoneNumber, l.entryName == "Work" ? "5550101" : "5550102");
        EXPECT_GT(l.startedAt, 0);
        work += l.entryName == "Work";
    }
    EXPECT_EQ(work, 3);
    // Written once: a third service finds nothing left.
    const pid_t second = root.servicePid();
    ASSERT_TRUE(killAndWait(second, SIGKILL));
    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(ERROR_RASMAN_CANNOT_INITIALIZE));
    EXPECT_EQ(withinLimit(20s, enumerate), std::optional<DWORD>(0u));
    EXPECT_EQ(historyLines(root.read("calls.log")).size(), 4u);
}

}  // namespace
