// SPDX-License-Identifier: GPL-3.0-or-later
// Every structure's dwSize under both platform settings: the Windows 95 size always, the NT
// size only on NT, anything else 632 with nothing written; short arrays give 603 and the
// byte count they need.
#include <cstring>

#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// Sends RAS calls that take a sized structure through one dispatcher, then compares the return
// code, the buffer and the in/out counters with a table row. The fixture first dials "Work" and
// waits until it is connected, so that status and projection reads have a live handle. A second
// suite reuses that fixture and dispatcher, without a parameter, for short buffers, null pointers
// and an over-long entry name. The projection enumerators must stay last, because the size test
// selects them with a >= comparison.
enum class Call {
    EnumEntries,
    EnumConnections,
    ConnectStatus,
    GetDialParams,
    SetDialParams,
    Dial,
    ProjAmb,
    ProjNbf,
    ProjIpx,
    ProjIp
};

// The four projection cases give the structure's name, since they all go through
// RasGetProjectionInfoA and the function's name would not tell them apart.
const char* name(Call c) {
    switch (c) {
        case Call::EnumEntries:
            return "RasEnumEntriesA";
        case Call::EnumConnections:
            return "RasEnumConnectionsA";
        case Call::ConnectStatus:
            return "RasGetConnectStatusA";
        case Call::GetDialParams:
            return "RasGetEntryDialParamsA";
        case Call::SetDialParams:
            return "RasSetEntryDialParamsA";
        case Call::Dial:
            return "RasDialA";
        case Call::ProjAmb:
            return "RASAMB";
        case Call::ProjNbf:
            return "RASPPPNBF";
        case Call::ProjIpx:
            return "RASPPPIPX";
        case Call::ProjIp:
            return "RASPPPIP";
    }
    return "?";
}

// One row of the table. An expected code of 0 also decides how the test prepares the buffer: zeros
// and a real entry name instead of the fill.
struct SizeCase {
    Call call;
    bool nt;
    DWORD size;
    DWORD expected;
};

// GoogleTest prints the parameter with this, for example "RasDialA on NT size 736"; without it a
// failure would show the row as raw bytes.
std::ostream& operator<<(std::ostream& os, const SizeCase& c) {
    return os << name(c.call) << (c.nt ? " on NT" : " on 95") << " size " << c.size;
}

class StructSizes : public RasFixture, public ::testing::WithParamInterface<SizeCase> {
protected:
    // 4400 bytes hold four of the largest structure (4 * 1052 = 4208), so in the size test no
    // enumeration is refused for lack of room.
    static constexpr std::size_t kBuffer = 1100 * 4;
    // Not zero, so that a refused call that merely cleared the buffer would still be noticed.
    static constexpr unsigned char kFill = 0xAB;

    // Runs the call on a buffer whose first DWORD is the size under test.
    DWORD run(const SizeCase& c, std::vector<unsigned char>& buf, DWORD& cb, DWORD& count) {
        // Written here, after the caller has filled the buffer, so the first four bytes differ
        // from any copy taken before the call.
        writeDword(buf.data(), win32::kRasDwSize, c.size);
        switch (c.call) {
            case Call::EnumEntries:
                return RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &count);
            case Call::EnumConnections:
                return RasEnumConnectionsA(buf.data(), &cb, &count);
            case Call::ConnectStatus:
                return RasGetConnectStatusA(handle, buf.data());
            case Call::GetDialParams: {
                BOOL saved = 0;
                return RasGetEntryDialParamsA(nullptr, buf.data(), &saved);
            }
            case Call::SetDialParams:
                return RasSetEntryDialParamsA(nullptr, buf.data(), 0);
            case Call::Dial: {
                HRASCONN h = 0;
                // Only its address matters, as a notifier that makes the dial asynchronous. It is
                // static so that the address stays valid after this function returns.
                static int window;
                const DWORD r =
                    RasDialA(nullptr, nullptr, buf.data(), RASNOTIFIER_HWND, &window, &h);
                // Ends the extra call at once. h starts at 0, so a refused dial that hands out no
                // handle is not hung up.
                if (h) RasHangUpA(h);
                return r;
            }
            case Call::ProjAmb:
                return RasGetProjectionInfoA(handle, RASP_Amb, buf.data(), &cb);
            case Call::ProjNbf:
                return RasGetProjectionInfoA(handle, RASP_PppNbf, buf.data(), &cb);
            case Call::ProjIpx:
                return RasGetProjectionInfoA(handle, RASP_PppIpx, buf.data(), &cb);
            case Call::ProjIp:
                return RasGetProjectionInfoA(handle, RASP_PppIp, buf.data(), &cb);
        }
        return 0;
    }

    void SetUp() override {
        // All four protocols are named so that each projection structure has a result to read on
        // this one connection.
        root.write("rasphone.pbk",
                   "[Work]\nPhoneNumber=5550101\nDevice=Modem\n"
                   "Protocols=IP, IPX, NBF, AMB\n");
        const DialResult d = dialAsync("Work");
        ASSERT_EQ(d.code, 0u);
        // Stored before the wait, so TearDown hangs the call up even if it never reaches the
        // connected state.
        handle = d.handle;
        ASSERT_EQ(waitSettled(handle).state, RASCS_Connected);
    }
    void TearDown() override { RasHangUpA(handle); }

    HRASCONN handle = 0;
};

TEST_P(StructSizes, SizeIsCheckedBeforeAnythingIsWritten) {
    const SizeCase c = GetParam();
    setPlatformNT(c.nt);
    // Accepted calls may read their input from the buffer, so they get zeros around the name;
    // refused ones get the fill, which shows up any write.
    std::vector<unsigned char> buf(kBuffer, c.expected == 0 ? 0 : kFill);
    if (c.call == Call::GetDialParams || c.call == Call::SetDialParams || c.call == Call::Dial) {
        // The entry's name sits where the layout of the size under test puts it.
        const auto& l = c.size == 736 ? kRasDialParamsNT : kRasDialParams95;
        if (c.expected == 0) win32::copyToField(fieldPtr(buf.data(), l.szEntryName), 21, "Work");
    }
    // 77 is a count that no enumeration here produces, so finding it afterwards means the call
    // left the counter alone.
    DWORD cb = static_cast<DWORD>(kBuffer), count = 77;
    // Larger than the largest projection structure (48), so only dwSize can make these calls fail.
    if (c.call >= Call::ProjAmb) cb = 64;
    const DWORD cbBefore = cb;
    const std::vector<unsigned char> before = buf;

    EXPECT_EQ(run(c, buf, cb, count), c.expected);
    if (c.expected == ERROR_INVALID_SIZE) {
        // Skips dwSize, which run() stored after the copy was taken.
        EXPECT_TRUE(std::equal(buf.begin() + 4, buf.end(), before.begin() + 4)) << "bytes written";
        // A refused size does not report a needed byte count either, unlike a buffer that is too
        // small.
        EXPECT_EQ(cb, cbBefore);
        EXPECT_EQ(count, 77u);
    } else if (c.call == Call::EnumEntries || c.call == Call::EnumConnections) {
        // SetUp left one phonebook entry and one connection, so cb falls from 4400 to a single
        // structure, for example 412.
        EXPECT_EQ(count, 1u);
        EXPECT_EQ(cb, c.size);
    }
}

constexpr DWORD kOk = 0;
constexpr DWORD kBad = ERROR_INVALID_SIZE;

// Refused sizes include zero, near misses such as 263 and 411, and sizes that belong to another
// structure: 32 is right for RASCONN on NT but wrong for RASENTRYNAME.
INSTANTIATE_TEST_SUITE_P(
    AllStructures, StructSizes,
    ::testing::Values(
        // RASENTRYNAME: NT 28, Windows 95 264.
        SizeCase{Call::EnumEntries, false, 264, kOk}, SizeCase{Call::EnumEntries, false, 28, kBad},
        SizeCase{Call::EnumEntries, false, 0, kBad}, SizeCase{Call::EnumEntries, false, 263, kBad},
        SizeCase{Call::EnumEntries, true, 264, kOk}, SizeCase{Call::EnumEntries, true, 28, kOk},
        SizeCase{Call::EnumEntries, true, 32, kBad}, SizeCase{Call::EnumEntries, true, 265, kBad},
        // RASCONN: NT 32, Windows 95 412.
        SizeCase{Call::EnumConnections, false, 412, kOk},
        SizeCase{Call::EnumConnections, false, 32, kBad},
        SizeCase{Call::EnumConnections, false, 411, kBad},
        SizeCase{Call::EnumConnections, true, 412, kOk},
        SizeCase{Call::EnumConnections, true, 32, kOk},
        SizeCase{Call::EnumConnections, true, 28, kBad},
        SizeCase{Call::EnumConnections, true, 0, kBad},
        // RASCONNSTATUS: NT 64, Windows 95 160.
        SizeCase{Call::ConnectStatus, false, 160, kOk},
        SizeCase{Call::ConnectStatus, false, 64, kBad},
        SizeCase{Call::ConnectStatus, false, 161, kBad},
        SizeCase{Call::ConnectStatus, true, 160, kOk}, SizeCase{Call::ConnectStatus, true, 64, kOk},
        SizeCase{Call::ConnectStatus, true, 68, kBad},
        // RASDIALPARAMS: NT 736, Windows 95 1052, in all three calls that take it.
        SizeCase{Call::GetDialParams, false, 1052, kOk},
        SizeCase{Call::GetDialParams, false, 736, kBad},
        SizeCase{Call::GetDialParams, true, 736, kOk},
        SizeCase{Call::GetDialParams, true, 1052, kOk},
        SizeCase{Call::GetDialParams, true, 1048, kBad},
        SizeCase{Call::SetDialParams, false, 1052, kOk},
        SizeCase{Call::SetDialParams, false, 736, kBad},
        SizeCase{Call::SetDialParams, true, 736, kOk},
        SizeCase{Call::SetDialParams, true, 740, kBad}, SizeCase{Call::Dial, false, 1052, kOk},
        SizeCase{Call::Dial, false, 736, kBad}, SizeCase{Call::Dial, true, 736, kOk},
        SizeCase{Call::Dial, true, 1052, kOk}, SizeCase{Call::Dial, true, 0, kBad},
        // Projection structures: one size each, on both platforms.
        SizeCase{Call::ProjAmb, false, 28, kOk}, SizeCase{Call::ProjAmb, true, 28, kOk},
        SizeCase{Call::ProjAmb, true, 32, kBad}, SizeCase{Call::ProjNbf, false, 48, kOk},
        SizeCase{Call::ProjNbf, true, 48, kOk}, SizeCase{Call::ProjNbf, false, 44, kBad},
        SizeCase{Call::ProjIpx, false, 32, kOk}, SizeCase{Call::ProjIpx, true, 32, kOk},
        SizeCase{Call::ProjIpx, true, 28, kBad}, SizeCase{Call::ProjIp, false, 40, kOk},
        SizeCase{Call::ProjIp, true, 40, kOk}, SizeCase{Call::ProjIp, false, 36, kBad},
        SizeCase{Call::ProjIp, true, 0, kBad}));

// Arrays and buffers that are too small: 603 and the bytes needed.
struct ShortCase {
    // cb is the room the caller claims, and needed is what the call must leave in cb.
    Call call;
    DWORD size;
    DWORD cb;
    DWORD needed;
};

// Inherits the parameter interface but runs as TEST_F, so its tests must not call GetParam().
class ShortBuffers : public StructSizes {};

TEST_F(ShortBuffers, GiveTheByteCountNeeded) {
    // Replaces the phonebook while SetUp's call stays up; two entries need 2 * 264 = 528 bytes.
    root.write("rasphone.pbk",
               "[Work]\nPhoneNumber=5550101\nProtocols=IP, IPX, NBF, AMB\n"
               "[Home]\nPhoneNumber=5550102\n");
    // With SetUp's call this makes two connections, 2 * 412 = 824 bytes. It is counted without
    // waiting for it to settle.
    const DialResult second = dialAsync("Home");
    ASSERT_EQ(second.code, 0u);
    // Room for one whole structure out of two (264 of 528, 412 of 824) is still too small; a
    // partial list does not count as success.
    const ShortCase cases[] = {
        {Call::EnumEntries, 264, 264, 528},
        {Call::EnumEntries, 264, 0, 528},
        {Call::EnumConnections, 412, 411, 824},
        {Call::EnumConnections, 412, 412, 824},
        {Call::ProjAmb, 28, 27, 28},
        {Call::ProjNbf, 48, 0, 48},
        {Call::ProjIpx, 32, 31, 32},
        {Call::ProjIp, 40, 39, 40},
    };
    for (const ShortCase& s : cases) {
        SCOPED_TRACE(name(s.call));
        std::vector<unsigned char> buf(kBuffer, 0);
        DWORD cb = s.cb, count = 0;
        // run() ignores the nt and expected members, so the platform is not switched here; the
        // sizes used are ones accepted on both.
        EXPECT_EQ(run({s.call, false, s.size, 0}, buf, cb, count), ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cb, s.needed);
    }
    // TearDown hangs up only the fixture's own handle.
    RasHangUpA(second.handle);
}

TEST_F(ShortBuffers, NullCountPointersGive87) {
    std::vector<unsigned char> buf(kBuffer, 0);
    // dwSize is valid before each group of calls, so the null pointer is the only thing wrong and
    // 632 cannot hide the 87.
    writeDword(buf.data(), win32::kRasDwSize, 412);
    DWORD cb = 412, n = 0;
    EXPECT_EQ(RasEnumConnectionsA(buf.data(), nullptr, &n), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RasEnumConnectionsA(buf.data(), &cb, nullptr), ERROR_INVALID_PARAMETER);
    writeDword(buf.data(), win32::kRasDwSize, 264);
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), nullptr, &n), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, nullptr), ERROR_INVALID_PARAMETER);
    writeDword(buf.data(), win32::kRasDwSize, 40);
    EXPECT_EQ(RasGetProjectionInfoA(handle, RASP_PppIp, buf.data(), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST_F(ShortBuffers, LongNamesAreCutToTheField) {
    const std::string longName(200, 'N');
    root.write("rasphone.pbk", "[" + longName + "]\nPhoneNumber=5550101\n");
    setPlatformNT(true);
    // Room for four elements although one is expected, so a write past the first lands on the 0xEE
    // marker.
    std::vector<unsigned char> buf(28 * 4, 0xEE);
    writeDword(buf.data(), win32::kRasDwSize, 28);
    DWORD cb = 28 * 4, n = 0;
    ASSERT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), 0u);
    ASSERT_EQ(n, 1u);
    // Reads up to the terminator: the 21-byte field after dwSize holds 20 characters and a zero,
    // so 200 become 20.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 4)), std::string(20, 'N'));
    EXPECT_EQ(buf[28], 0xEE) << "wrote past the element";

    // The full name is accepted for dialling; the cut shows only when the connection is read back.
    const DialResult d = dialAsync(longName);
    ASSERT_EQ(d.code, 0u);
    std::vector<Conn> conns;
    // 32 selects the NT layout of RASCONN, whose name field is the short one.
    ASSERT_EQ(enumConnections(conns, 32), 0u);
    // Searched by handle, because SetUp's "Work" call is in the list as well.
    bool found = false;
    for (const Conn& c : conns)
        found = found || (c.handle == d.handle && c.entryName == std::string(20, 'N'));
    EXPECT_TRUE(found);
    RasHangUpA(d.handle);
}

}  // namespace
