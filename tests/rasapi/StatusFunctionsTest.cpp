// SPDX-License-Identifier: GPL-3.0-or-later
// RasGetConnectDetailsA and RasGetConnectionChangeCount through the real service: the figures
// of a call on the simulated modem (made up, but consistent with each other and with the time
// online), what a call that failed keeps, and a change counter that moves with every change
// and stays while nothing changes.
#include <ctime>

#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// Dials through the service, then compares the figures reported for the call with the clock, the
// projection and the line speed. The details call fills a raw buffer that is unpacked into a plain
// struct, whose fields beyond the code count only when that code is 0. Tests first wait for a call
// to settle, because the dial returns while it is still in progress. The change counter is
// compared only for equality, so no test depends on its starting value or its direction.
struct Details {
    DWORD code = 0;
    DWORD flags = 0, speed = 0, durationMs = 0;
    std::uint64_t connectedMs = 0, sent = 0, received = 0;
    std::string number, ip, server, dns1, dns2, detail;
};

// `size` is what the structure claims to be, which lets a test pass a wrong one. On failure only
// `code` is set and the other members keep their zero or empty defaults.
Details details(HRASCONN h, DWORD size = RasConnDetailsLayout::size) {
    using D = RasConnDetailsLayout;
    // The buffer never shrinks below the real layout, so a claimed 160 still has the full
    // structure's memory behind it. The 0xEE fill makes a field the call leaves unwritten differ
    // from zero or an empty string.
    std::vector<unsigned char> b(std::max<DWORD>(size, D::size), 0xEE);
    writeDword(b.data(), kRasDwSize, size);
    Details d;
    d.code = RasGetConnectDetailsA(h, b.data());
    if (d.code != 0) return d;
    d.flags = readDword(b.data(), D::dwFlags);
    d.speed = readDword(b.data(), D::dwConnectSpeed);
    d.durationMs = readDword(b.data(), D::dwConnectDuration);
    // Converted to Unix milliseconds so that it can be compared directly with `nowMs`.
    d.connectedMs = unixMsFromFileTime(readQword(b.data(), D::ftConnected));
    d.sent = readQword(b.data(), D::qwBytesXmited);
    d.received = readQword(b.data(), D::qwBytesRcved);
    d.number = readFieldText(b.data(), D::szPhoneNumber);
    d.ip = readFieldText(b.data(), D::szIpAddress);
    d.server = readFieldText(b.data(), D::szServerIpAddress);
    d.dns1 = readFieldText(b.data(), D::szDnsAddress);
    d.dns2 = readFieldText(b.data(), D::szDnsAddress2);
    d.detail = readFieldText(b.data(), D::szFailureDetail);
    return d;
}

// Asks the projection for the address, a second source to hold against the one in the details. A
// failure is recorded but does not stop the calling test.
std::string ipOf(HRASCONN h) {
    std::vector<unsigned char> b(RasPppIpLayout::size, 0);
    writeDword(b.data(), kRasDwSize, RasPppIpLayout::size);
    DWORD cb = RasPppIpLayout::size;
    EXPECT_EQ(RasGetProjectionInfoA(h, RASP_PppIp, b.data(), &cb), 0u);
    return readFieldText(b.data(), RasPppIpLayout::szIpAddress);
}

std::uint64_t nowMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Both parts are cut to whole milliseconds: 1 s and 999,900,000 ns give 1999. The widening
    // comes before the multiplication, so the product is 64-bit.
    return std::uint64_t(ts.tv_sec) * 1000 + std::uint64_t(ts.tv_nsec) / 1000000;
}

DWORD changeCount() {
    DWORD n = 0;
    EXPECT_EQ(RasGetConnectionChangeCount(&n), 0u);
    return n;
}

class StatusFunctions : public RasFixture {};

TEST_F(StatusFunctions, ASimulatedCallGivesConsistentFiguresThatGrowWithTheTimeOnline) {
    const std::uint64_t before = nowMs();
    const DialResult d = dialAsync("Work", "9,5550101");
    ASSERT_EQ(waitSettled(d.handle).state, RASCS_Connected);
    const std::uint64_t after = nowMs();
    const Details first = details(d.handle);
    ASSERT_EQ(first.code, 0u);
    EXPECT_EQ(first.number, "9,5550101");
    EXPECT_EQ(first.speed, 33600u);
    // Allows the reported time to lie up to 5 ms before the dial: with `before` at 1000, 995 still
    // passes. Adding on the left avoids an unsigned subtraction.
    EXPECT_GE(first.connectedMs + 5, before);
    EXPECT_LE(first.connectedMs, after);
    EXPECT_EQ(first.ip, ipOf(d.handle));
    EXPECT_EQ(first.server, "192.0.2.1");
    EXPECT_EQ(first.dns1, "192.0.2.53");
    EXPECT_EQ(first.dns2, "192.0.2.54");
    EXPECT_EQ(first.detail, "");
    ASSERT_EQ(first.flags & RASCD_Bytes, RASCD_Bytes);

    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Details later = details(d.handle);
    EXPECT_EQ(later.connectedMs, first.connectedMs) << "connected once";
    // The 300 ms sleep must show up as at least 290 ms, leaving 10 ms of slack.
    EXPECT_GE(later.durationMs, first.durationMs + 290);
    EXPECT_GT(later.sent, first.sent);
    EXPECT_GT(later.received, first.received);
    // What a 33,600 bit/s line could carry in the time online, and more in than out.
    const std::uint64_t capacity = (later.durationMs + 1000) * 33600 / 8 / 1000;
    // With 300 ms online, the capacity is 1300 * 33600 / 8 / 1000 = 5460 bytes, so up to 7460 are
    // accepted in both directions together.
    EXPECT_LE(later.sent + later.received, capacity + 2000);
    EXPECT_GT(later.received, later.sent);
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_EQ(details(d.handle).code, ERROR_INVALID_HANDLE);
}

TEST_F(StatusFunctions, AFailedCallKeepsItsNumberButNoTimeOnlineOrBytes) {
    const DialResult d = dialAsync("Work", "5550199");
    ASSERT_EQ(waitSettled(d.handle).error, ERROR_LINE_BUSY);
    // A failed call keeps its handle and can still be queried until it is hung up.
    const Details f = details(d.handle);
    ASSERT_EQ(f.code, 0u);
    EXPECT_EQ(f.number, "5550199");
    EXPECT_EQ(f.flags & RASCD_Bytes, 0u);
    EXPECT_EQ(f.durationMs, 0u);
    EXPECT_EQ(f.connectedMs, 0u);
    EXPECT_EQ(f.ip, "") << "it never reached the projection";
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(StatusFunctions, RefusesWhatIsNotADetailsStructureOrACall) {
    std::vector<unsigned char> b(RasConnDetailsLayout::size, 0);
    EXPECT_EQ(RasGetConnectDetailsA(1, nullptr), ERROR_INVALID_PARAMETER);
    // The same unknown handle gives ERROR_INVALID_HANDLE below once the size is right, so the size
    // has to be checked before the handle.
    EXPECT_EQ(details(0x12345, 160).code, ERROR_INVALID_SIZE);
    EXPECT_EQ(details(0).code, ERROR_INVALID_HANDLE);
    EXPECT_EQ(details(0x12345).code, ERROR_INVALID_HANDLE);
    EXPECT_EQ(RasGetConnectionChangeCount(nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(StatusFunctions, TheChangeCounterMovesWithEveryChangeAndOnlyThen) {
    const DWORD idle = changeCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    // This also shows that reading the counter does not move it, which the polling loop below
    // relies on.
    EXPECT_EQ(changeCount(), idle) << "nothing happened";

    writeExchange("", 40);
    const DialResult d = dialAsync("Work");
    const DWORD dialled = changeCount();
    EXPECT_NE(dialled, idle) << "a new call";
    // Each state the call walks through moves it.
    DWORD last = dialled;
    int moves = 0;
    Status s;
    // The deadline ends the loop if the call never connects, so the test cannot hang here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    do {
        s = status(d.handle);
        const DWORD now = changeCount();
        // The comma keeps both updates under the `if`. Several changes between two samples count
        // as one move, so `moves` is a lower bound and the check below asks for at least 4, not an
        // exact number.
        if (now != last) ++moves, last = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    } while (s.state != RASCS_Connected && std::chrono::steady_clock::now() < end);
    EXPECT_GE(moves, 4);
    // Read afresh, since the counter may have moved after the loop's last sample.
    const DWORD connected = changeCount();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(changeCount(), connected) << "a call that stands changes nothing";
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    EXPECT_NE(changeCount(), connected) << "the hang-up";
}

}  // namespace
