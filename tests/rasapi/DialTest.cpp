// SPDX-License-Identifier: GPL-3.0-or-later
// Calls through the real service: the states they walk, how they end, hang-ups, handles and
// the projections a call negotiates.
#include <algorithm>
#include <set>

#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// Places calls with the service and follows each by its handle, from dialling through polled
// status to the hang-up. Tests that need other accounts or slower stages write the exchange's
// settings before they dial. An asynchronous dial returns early and its outcome is read from the
// status, while a synchronous one returns the outcome itself. In both cases a failed call keeps
// its handle and its error until it is hung up, which is why the tests hang up failed calls too.
class Dial : public RasFixture {};

// Looks the handle up in a fresh enumeration of connections. An enumeration that fails is recorded
// against the test but does not stop it.
bool listed(HRASCONN h) {
    std::vector<Conn> conns;
    EXPECT_EQ(enumConnections(conns), 0u);
    return std::any_of(conns.begin(), conns.end(), [&](const Conn& c) { return c.handle == h; });
}

TEST_F(Dial, AsyncCallWalksTheStatesToConnected) {
    // Long enough stages that a poll every few milliseconds sees each of them.
    writeExchange("", 80);
    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    ASSERT_NE(d.handle, 0u);
    std::vector<DWORD> seen;
    Status s;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The deadline keeps a stuck call from hanging the test: the loop ends after five seconds and
    // the comparison below fails, showing how far the call came.
    do {
        s = status(d.handle);
        ASSERT_EQ(s.code, 0u);
        ASSERT_EQ(s.error, 0u);
        // Only changes are recorded, so polls of OpenPort, OpenPort, PortOpened leave two entries.
        // A step back to an earlier state would add another entry and break the match with the
        // expected list.
        if (seen.empty() || seen.back() != s.state) seen.push_back(s.state);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (s.state != RASCS_Connected && std::chrono::steady_clock::now() < end);
    const std::vector<DWORD> all = {
        RASCS_OpenPort,        RASCS_PortOpened,          RASCS_ConnectDevice,
        RASCS_DeviceConnected, RASCS_AllDevicesConnected, RASCS_Authenticate,
        RASCS_Authenticated,   RASCS_Projected,           RASCS_Connected};
    EXPECT_EQ(seen, all);
    EXPECT_EQ(s.deviceType, "modem");
    EXPECT_EQ(s.deviceName, "Modem");
    EXPECT_TRUE(listed(d.handle));
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

struct OutcomeCase {
    const char* number;
    DWORD error;
    DWORD state;
};
// GoogleTest prints the parameter with this, so a failing case is named by the number it dialled
// instead of by raw bytes.
std::ostream& operator<<(std::ostream& os, const OutcomeCase& c) { return os << c.number; }

class Outcomes : public Dial, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(Outcomes, CallEndsWithTheExchangesAnswer) {
    const OutcomeCase c = GetParam();
    const DialResult d = dialAsync("Work", c.number);
    ASSERT_EQ(d.code, 0u) << "an asynchronous dial returns before the outcome";
    ASSERT_NE(d.handle, 0u);
    // The state of a failed call stays at the stage where it broke off, so error and state are
    // checked as a pair.
    const Status s = waitSettled(d.handle);
    EXPECT_EQ(s.code, 0u);
    EXPECT_EQ(s.error, c.error);
    EXPECT_EQ(s.state, c.state);
    EXPECT_TRUE(listed(d.handle)) << "a failed call stays until it is hung up";
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_FALSE(listed(d.handle));
}

// The number dialled decides the outcome. Line faults stop the call at ConnectDevice, a refused
// account only at Authenticate, and the cases with error 0 run on to Connected. Without its
// punctuation, "9, (555) 019-9" is 95550199, which ends in the busy number 5550199.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Outcomes,
    ::testing::Values(OutcomeCase{"5550199", ERROR_LINE_BUSY, RASCS_ConnectDevice},
                      OutcomeCase{"5550177", ERROR_NO_ANSWER, RASCS_ConnectDevice},
                      OutcomeCase{"5550166", ERROR_NO_CARRIER, RASCS_ConnectDevice},
                      OutcomeCase{"5550155", ERROR_NO_DIALTONE, RASCS_ConnectDevice},
                      OutcomeCase{"5550133", ERROR_AUTHENTICATION_FAILURE, RASCS_Authenticate},
                      // Prefixes and punctuation do not hide the number.
                      OutcomeCase{"9, (555) 019-9", ERROR_LINE_BUSY, RASCS_ConnectDevice},
                      OutcomeCase{" 5550101", 0, RASCS_Connected},
                      OutcomeCase{"123", 0, RASCS_Connected}));

TEST_F(Dial, HardwareFailureDropsAConnectedCall) {
    const DialResult d = dialAsync("Work", "5550144");
    ASSERT_EQ(d.code, 0u);
    // Connected has to be seen first, to prove that the call was up before it dropped. The second
    // wait looks for an error instead, because the failure arrives later, on a call that had
    // already succeeded.
    EXPECT_EQ(
        waitStatus(d.handle, [](const Status& s) { return s.state == RASCS_Connected; }).error, 0u);
    const Status s = waitStatus(d.handle, [](const Status& s) { return s.error != 0; });
    EXPECT_EQ(s.state, RASCS_Disconnected);
    EXPECT_EQ(s.error, ERROR_HARDWARE_FAILURE);
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(Dial, AccountsListedByTheExchangeAreChecked) {
    writeExchange("[Accounts]\nalice=right-pw\n");
    // The values are entry, number, user, password and whether to dial asynchronously. Bob is
    // refused although his password is right for alice, so name and password must match as a pair;
    // ALICE gets through because letter case in the user name does not count.
    const DialResult wrong = dial({"Work", "", "alice", "wrong-pw", true});
    const DialResult unknown = dial({"Work", "", "bob", "right-pw", true});
    const DialResult right = dial({"Work", "", "ALICE", "right-pw", true});
    EXPECT_EQ(waitSettled(wrong.handle).error, ERROR_AUTHENTICATION_FAILURE);
    EXPECT_EQ(waitSettled(unknown.handle).error, ERROR_AUTHENTICATION_FAILURE);
    EXPECT_EQ(waitSettled(right.handle).state, RASCS_Connected);
    for (HRASCONN h : {wrong.handle, unknown.handle, right.handle}) EXPECT_EQ(RasHangUpA(h), 0u);
}

TEST_F(Dial, KeptCredentialsAreUsedWhenNoneAreGiven) {
    writeExchange("[Accounts]\nalice=right-pw\n");
    std::vector<unsigned char> dp(1052, 0);
    writeDword(dp.data(), win32::kRasDwSize, 1052);
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szEntryName), 257, "Work");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPhoneNumber), 129, "5550101");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szUserName), 257, "alice");
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szPassword), 257, "right-pw");
    // The exchange lists accounts, so the call below can connect only if these stored credentials
    // are sent: dialAsync is given neither user nor password.
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    const DialResult d = dialAsync("Work");
    EXPECT_EQ(waitSettled(d.handle).state, RASCS_Connected);
    RasHangUpA(d.handle);
}

TEST_F(Dial, SynchronousDialReturnsTheOutcome) {
    const DialResult ok = dial({"Work", "", "", "", false});
    EXPECT_EQ(ok.code, 0u);
    EXPECT_EQ(status(ok.handle).state, RASCS_Connected);
    const DialResult busy = dial({"Work", "5550199", "", "", false});
    EXPECT_EQ(busy.code, ERROR_LINE_BUSY);
    // A synchronous failure still leaves a connection behind, so a caller must hang up even when
    // the code is not 0.
    ASSERT_NE(busy.handle, 0u) << "the handle comes back to be hung up";
    EXPECT_EQ(RasHangUpA(busy.handle), 0u);
    EXPECT_EQ(RasHangUpA(ok.handle), 0u);
}

TEST_F(Dial, EmptyNumberDialsTheEntrysStoredNumber) {
    // No number is passed, so the busy answer has to come from the one stored in the entry.
    const DialResult d = dialAsync("Busy Line");
    EXPECT_EQ(waitSettled(d.handle).error, ERROR_LINE_BUSY);
    RasHangUpA(d.handle);
}

TEST_F(Dial, NtLayoutDialsToo) {
    // The platform is switched before dialling because the structure sizes depend on it: 736 bytes
    // for the dial parameters and 64 for the status in the NT layout.
    setPlatformNT(true);
    const DialResult d = dial({"Work", "", "", "", false, 736});
    EXPECT_EQ(d.code, 0u);
    EXPECT_EQ(status(d.handle, 64).state, RASCS_Connected);
    RasHangUpA(d.handle);
}

TEST_F(Dial, MissingEntryGives623AndAHandleToHangUp) {
    for (bool async : {true, false}) {
        const DialResult d = dial({"Nowhere", "5550101", "", "", async});
        // The missing entry is reported by the dial call itself, even in asynchronous mode. The
        // handle it returns carries the same error until the hang-up, after which it is invalid.
        EXPECT_EQ(d.code, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        ASSERT_NE(d.handle, 0u);
        EXPECT_EQ(status(d.handle).error, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        EXPECT_EQ(RasHangUpA(d.handle), 0u);
        EXPECT_EQ(status(d.handle).code, ERROR_INVALID_HANDLE);
    }
}

TEST_F(Dial, HangUpWhileDiallingAndAfterConnecting) {
    writeExchange("", 100);
    const DialResult dialling = dialAsync("Work");
    const DialResult connected = dialAsync("Home");
    ASSERT_EQ(dialling.code, 0u);
    // Waits until the call is under way but not yet connected, so that the hang-up really
    // interrupts it. The test is >= and not ==, since a poll may miss PortOpened and first see a
    // later state.
    EXPECT_LT(
        waitStatus(dialling.handle, [](const Status& s) { return s.state >= RASCS_PortOpened; })
            .state,
        RASCS_Connected);
    EXPECT_EQ(RasHangUpA(dialling.handle), 0u);
    // Gone by the time the hang-up returns: no waiting.
    EXPECT_FALSE(listed(dialling.handle));
    EXPECT_EQ(status(dialling.handle).code, ERROR_INVALID_HANDLE);

    // The second call ran alongside the first and must still connect after the other was cut off.
    ASSERT_EQ(waitSettled(connected.handle).state, RASCS_Connected);
    EXPECT_EQ(RasHangUpA(connected.handle), 0u);
    EXPECT_FALSE(listed(connected.handle));
}

TEST_F(Dial, StaleAndUnknownHandlesGive6) {
    const DialResult d = dial({"Work", "", "", "", false});
    ASSERT_EQ(RasHangUpA(d.handle), 0u);
    std::vector<unsigned char> ip(40, 0);
    writeDword(ip.data(), win32::kRasDwSize, 40);
    // One handle already hung up, the zero handle and one that was not given out. The buffer and
    // its size are valid, and cb is set anew for each handle, so the handle is the only thing to
    // object to.
    for (HRASCONN h : {d.handle, HRASCONN(0), HRASCONN(0x7FFFFFFF)}) {
        SCOPED_TRACE(h);
        EXPECT_EQ(status(h).code, ERROR_INVALID_HANDLE);
        EXPECT_EQ(RasHangUpA(h), ERROR_INVALID_HANDLE);
        DWORD cb = 40;
        EXPECT_EQ(RasGetProjectionInfoA(h, RASP_PppIp, ip.data(), &cb), ERROR_INVALID_HANDLE);
    }
}

TEST_F(Dial, HandlesAreNonZeroAndNeverReused) {
    std::set<HRASCONN> seen;
    for (int i = 0; i < 20; ++i) {
        const DialResult d = dialAsync("Work");
        ASSERT_NE(d.handle, 0u);
        // Each call is hung up before the next is dialled, so its handle is free when the next one
        // is chosen. insert reports false in second if the value was seen before.
        EXPECT_TRUE(seen.insert(d.handle).second) << "handle reused";
        RasHangUpA(d.handle);
    }
}

TEST_F(Dial, ProjectionsCarryWhatTheEntryNegotiates) {
    const DialResult work = dial({"Work", "", "", "", false});
    const DialResult home = dial({"Home", "", "", "", false});
    std::vector<unsigned char> b(48, 0);
    // Clears the shared buffer and writes the size anew for each query, so text from an earlier
    // projection cannot satisfy a later check. The buffer has 48 bytes, the largest size asked
    // for.
    auto get = [&](HRASCONN h, DWORD proj, DWORD size) {
        std::fill(b.begin(), b.end(), 0);
        writeDword(b.data(), win32::kRasDwSize, size);
        DWORD cb = size;
        return RasGetProjectionInfoA(h, proj, b.data(), &cb);
    };
    ASSERT_EQ(get(work.handle, RASP_PppIp, 40), 0u);
    const std::string ip = fieldPtr(b.data(), RasPppIpLayout::szIpAddress);
    const std::string server = fieldPtr(b.data(), RasPppIpLayout::szServerIpAddress);
    // Searching from position 0 can match only at the very start, so this tests a prefix. The
    // client's last number is left open, while the server's address is fixed.
    EXPECT_EQ(ip.rfind("192.0.2.", 0), 0u) << ip;
    EXPECT_EQ(server, "192.0.2.1");
    EXPECT_EQ(get(work.handle, RASP_PppIpx, 32), ERROR_PROTOCOL_NOT_CONFIGURED);
    EXPECT_EQ(get(work.handle, RASP_PppNbf, 48), ERROR_PROTOCOL_NOT_CONFIGURED);
    EXPECT_EQ(get(work.handle, RASP_Amb, 28), ERROR_PROTOCOL_NOT_CONFIGURED);

    ASSERT_EQ(get(home.handle, RASP_PppIpx, 32), 0u);
    EXPECT_FALSE(std::string(fieldPtr(b.data(), RasPppIpxLayout::szIpxAddress)).empty());
    ASSERT_EQ(get(home.handle, RASP_PppNbf, 48), 0u);
    EXPECT_FALSE(std::string(fieldPtr(b.data(), RasPppNbfLayout::szWorkstationName)).empty());
    EXPECT_EQ(get(home.handle, RASP_PppIp, 40), 0u);
    // An unknown projection type is a bad parameter, unlike a known one that the entry does not
    // negotiate.
    EXPECT_EQ(get(home.handle, 0x1234, 40), ERROR_INVALID_PARAMETER);
    RasHangUpA(work.handle);
    RasHangUpA(home.handle);
}

TEST_F(Dial, ProjectionBeforeTheProjectedStageGives730) {
    writeExchange("", 150);
    const DialResult d = dialAsync("Work");
    const DialResult busy = dialAsync("Work", "5550199");
    std::vector<unsigned char> b(40, 0);
    writeDword(b.data(), win32::kRasDwSize, 40);
    DWORD cb = 40;
    // Asked right after dialling, with slow stages, so the call has not reached Projected yet.
    EXPECT_EQ(RasGetProjectionInfoA(d.handle, RASP_PppIp, b.data(), &cb),
              ERROR_PROJECTION_NOT_COMPLETE);
    // This call ends busy and so never reaches Projected; the answer remains "not complete" and
    // does not turn into the call's own error.
    waitSettled(busy.handle);
    EXPECT_EQ(RasGetProjectionInfoA(busy.handle, RASP_PppIp, b.data(), &cb),
              ERROR_PROJECTION_NOT_COMPLETE);
    RasHangUpA(d.handle);
    RasHangUpA(busy.handle);
}

TEST_F(Dial, EntryWithoutProtocolsFailsInNegotiation) {
    // The Protocols key is there but empty. The number itself is one that connects, so the failure
    // comes from the negotiation and not from the line.
    root.write("rasphone.pbk", "[Bare]\nPhoneNumber=5550101\nProtocols=\n");
    const DialResult d = dialAsync("Bare");
    EXPECT_EQ(waitSettled(d.handle).error, ERROR_PPP_NO_PROTOCOLS_CONFIGURED);
    RasHangUpA(d.handle);
}

TEST_F(Dial, CallbackNotifiersAreRefused) {
    std::vector<unsigned char> dp(1052, 0);
    writeDword(dp.data(), win32::kRasDwSize, 1052);
    win32::copyToField(fieldPtr(dp.data(), kRasDialParams95.szEntryName), 257, "Work");
    HRASCONN h = 0;
    int fn = 0;
    // A notifier of type 1 is turned down before any call exists, so h keeps its 0 and there is
    // nothing to hang up. The int merely supplies a non-null pointer.
    EXPECT_EQ(RasDialA(nullptr, nullptr, dp.data(), 1, &fn, &h), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(RasDialA(nullptr, nullptr, dp.data(), 0, nullptr, nullptr), ERROR_INVALID_PARAMETER);
}

}  // namespace
