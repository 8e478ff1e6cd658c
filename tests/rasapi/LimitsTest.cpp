// SPDX-License-Identifier: GPL-3.0-or-later
// More than 256 phonebook entries or connections do not fit the arrays the dialer passes:
// 603 and the byte count needed; a larger array takes them all.
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// Overfills first the phonebook and then the table of connections with 300 items. Each is
// enumerated with room for 256, which must fail and report the size for 300, and then with that
// size, which must return them in order. The connections are hung up at the end and must all be
// gone.
class Limits : public RasFixture {};

TEST_F(Limits, MoreThan256Entries) {
    std::string pbk;
    for (int i = 0; i < 300; ++i) pbk += "[Entry " + std::to_string(i) + "]\nPhoneNumber=1\n";
    root.write("rasphone.pbk", pbk);
    for (DWORD size : {DWORD(264), DWORD(28)}) {
        setPlatformNT(size == 28);
        std::vector<unsigned char> buf(std::size_t(size) * 300, 0);
        writeDword(buf.data(), win32::kRasDwSize, size);
        // With 264-byte records the call is offered 67584 bytes and must ask for 79200; with
        // 28-byte ones, 7168 and 8400.
        DWORD cb = size * 256, n = 0;
        EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(cb, size * 300);
        cb = size * 300;
        EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n), 0u);
        EXPECT_EQ(n, 300u);
        // The name follows the four-byte size field, so the last record's text starts at 299 *
        // size + 4.
        EXPECT_STREQ(reinterpret_cast<char*>(buf.data() + 299 * size + 4), "Entry 299");
    }
}

TEST_F(Limits, MoreThan256Connections) {
    writeExchange("", 0);
    std::vector<HRASCONN> handles;
    for (int i = 0; i < 300; ++i) {
        const DialResult d = dialAsync("Work");
        ASSERT_EQ(d.code, 0u);
        handles.push_back(d.handle);
    }
    std::vector<Conn> conns;
    DWORD cb = 0;
    EXPECT_EQ(enumConnections(conns, 412, 256, &cb), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cb, 412u * 300);
    EXPECT_EQ(enumConnections(conns, 412, 300), 0u);
    ASSERT_EQ(conns.size(), 300u);
    for (std::size_t i = 0; i < handles.size(); ++i) {
        EXPECT_EQ(conns[i].handle, handles[i]) << "enumeration keeps the order of the dials";
    }
    for (HRASCONN h : handles) EXPECT_EQ(RasHangUpA(h), 0u);
    EXPECT_EQ(enumConnections(conns), 0u);
    EXPECT_TRUE(conns.empty());
}

}  // namespace
