// SPDX-License-Identifier: GPL-3.0-or-later
// The connection reads as a caller sees them: every byte of its structure after dwSize
// written and none past it, texts cut to the field on a character boundary, reads in other
// threads that outlive the service, and the service of the system root named now.
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "platform/rasapi/ServiceClient.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// One structure a read fills: how to make the call on a buffer whose first DWORD is `size`.
struct Filled {
    const char* name;
    DWORD size;
    DWORD count;  // structures in the buffer (an enumeration fills one per connection)
    bool nt;
    DWORD (*call)(HRASCONN handle, unsigned char* buffer, DWORD bytes);
};

DWORD status(HRASCONN h, unsigned char* b, DWORD) { return RasGetConnectStatusA(h, b); }
template <DWORD Projection>
DWORD projection(HRASCONN h, unsigned char* b, DWORD bytes) {
    DWORD cb = bytes;
    return RasGetProjectionInfoA(h, Projection, b, &cb);
}
DWORD enumeration(HRASCONN, unsigned char* b, DWORD bytes) {
    DWORD cb = bytes, n = 0;
    return RasEnumConnectionsA(b, &cb, &n);
}

class StatusReads : public RasFixture {
protected:
    StatusReads() {
        root.write("rasphone.pbk",
                   "[Work]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP, IPX, NBF, AMB\n"
                   "[Home]\nPhoneNumber=5550102\nDevice=Modem\nProtocols=IP\n");
    }
    HRASCONN connected(const std::string& entry) {
        const DialResult d = dialAsync(entry);
        EXPECT_EQ(d.code, 0u);
        EXPECT_EQ(waitSettled(d.handle).state, RASCS_Connected);
        handles.push_back(d.handle);
        return d.handle;
    }
    void TearDown() override {
        for (HRASCONN h : handles) RasHangUpA(h);
    }
    std::vector<HRASCONN> handles;
};

TEST_F(StatusReads, EveryByteAfterDwSizeIsWrittenAndNoneBeyond) {
    const HRASCONN h = connected("Work");
    connected("Home");
    const Filled cases[] = {
        {"RASCONNSTATUS 95", 160, 1, false, status},
        {"RASCONNSTATUS NT", 64, 1, true, status},
        {"RASAMB", 28, 1, false, projection<RASP_Amb>},
        {"RASPPPNBF", 48, 1, false, projection<RASP_PppNbf>},
        {"RASPPPIPX", 32, 1, false, projection<RASP_PppIpx>},
        {"RASPPPIP", 40, 1, false, projection<RASP_PppIp>},
        {"RASCONN 95", 412, 2, false, enumeration},
        {"RASCONN NT", 32, 2, true, enumeration},
    };
    for (const Filled& c : cases) {
        SCOPED_TRACE(c.name);
        setPlatformNT(c.nt);
        // The same call over two fillings: a byte that the call left alone differs between
        // them, and past the structures each must still hold its filling.
        const DWORD bytes = c.size * c.count;
        std::vector<unsigned char> out[2];
        for (int f = 0; f < 2; ++f) {
            const unsigned char fill = f == 0 ? 0xAB : 0x5C;
            out[f].assign(bytes + 64, fill);
            for (DWORD i = 0; i < c.count; ++i)
                writeDword(out[f].data() + i * c.size, kRasDwSize, c.size);
            ASSERT_EQ(c.call(h, out[f].data(), bytes), 0u);
            for (std::size_t i = bytes; i < out[f].size(); ++i) {
                ASSERT_EQ(out[f][i], fill) << "wrote byte " << i << " past the structures";
            }
        }
        for (DWORD i = 0; i < bytes; ++i) {
            EXPECT_EQ(out[0][i], out[1][i])
                << "byte " << i % c.size << " of structure " << i / c.size << " left as it was";
        }
    }
}

// A text as the record holds it, and what each form of a field gives of it.
struct Cut {
    std::string text;
    std::string narrow;  // into the NT form's field
    std::string wide;    // into the Windows 95 form's field
};

std::string repeat(char c, std::size_t n) { return std::string(n, c); }

TEST_F(StatusReads, EntryNamesAreCutToTheFieldOnACharacterBoundary) {
    // RASCONN's szEntryName: 21 bytes in the NT form, 257 in the Windows 95 form. The lengths
    // lie either side of one and two whole words and of the narrow field's end.
    const Cut cases[] = {
        {"A", "A", "A"},
        {repeat('x', 7), repeat('x', 7), repeat('x', 7)},
        {repeat('x', 8), repeat('x', 8), repeat('x', 8)},
        {repeat('x', 15), repeat('x', 15), repeat('x', 15)},
        {repeat('x', 16), repeat('x', 16), repeat('x', 16)},
        {repeat('x', 20), repeat('x', 20), repeat('x', 20)},
        {repeat('x', 21), repeat('x', 20), repeat('x', 21)},
        {repeat('a', 19) + "\xC3\xA9", repeat('a', 19), repeat('a', 19) + "\xC3\xA9"},
        {repeat('a', 18) + "\xE2\x82\xAC", repeat('a', 18), repeat('a', 18) + "\xE2\x82\xAC"},
        {repeat('y', 100), repeat('y', 20), repeat('y', 100)},
        {repeat('z', 256), repeat('z', 20), repeat('z', 256)},
    };
    setPlatformNT(true);
    for (const Cut& c : cases) {
        // An entry the phonebook does not have still leaves a call with its name (623).
        const DialResult d = dialAsync(c.text);
        ASSERT_EQ(d.code, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
        handles.push_back(d.handle);
    }
    for (const DWORD size : {kRasConnNT.size, kRasConn95.size}) {
        const bool narrow = size == kRasConnNT.size;
        const Field field = narrow ? kRasConnNT.szEntryName : kRasConn95.szEntryName;
        std::vector<unsigned char> b(std::size_t(size) * 16, 0xEE);
        for (int i = 0; i < 16; ++i) writeDword(b.data() + i * size, kRasDwSize, size);
        DWORD cb = static_cast<DWORD>(b.size()), n = 0;
        ASSERT_EQ(RasEnumConnectionsA(b.data(), &cb, &n), 0u);
        ASSERT_EQ(n, std::size(cases));
        for (DWORD i = 0; i < n; ++i) {
            const unsigned char* e = b.data() + std::size_t(i) * size;
            const Cut& c = cases[i];  // in the order they were dialled
            SCOPED_TRACE(std::to_string(c.text.size()) + " bytes into " + std::to_string(size));
            EXPECT_EQ(readDword(e, kRasConn95.hrasconn), handles[i]);
            const std::string want = narrow ? c.narrow : c.wide;
            EXPECT_EQ(fieldBytes(fieldPtr(e, field), field.width),
                      want + std::string(field.width - want.size(), '\0'))
                << "text, then zeros to the end of the field";
        }
    }
}

TEST_F(StatusReads, DeviceNamesAreCutToTheStatusFieldOnACharacterBoundary) {
    // RASCONNSTATUS's szDeviceName: 33 bytes in the NT form, 129 in the Windows 95 form; the
    // record keeps at most 131. A long name is a path (the simulated modem is "Modem" alone),
    // whose call fails at OpenPort but is read all the same.
    const std::string dev = "/dev/";
    const Cut cases[] = {
        {"Modem", "Modem", "Modem"},
        {dev + repeat('d', 35), dev + repeat('d', 27), dev + repeat('d', 35)},
        {dev + repeat('d', 122) + "\xC3\xA9", dev + repeat('d', 27), dev + repeat('d', 122)},
        {dev + repeat('d', 195), dev + repeat('d', 27), dev + repeat('d', 123)},
    };
    setPlatformNT(true);
    for (const Cut& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " bytes");
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=" + c.text + "\n");
        const DialResult d = dialAsync("Work");
        ASSERT_EQ(d.code, 0u);
        const HRASCONN h = d.handle;
        handles.push_back(h);
        EXPECT_EQ(waitSettled(h).error, c.text == "Modem" ? 0u : ERROR_DEVICE_DOES_NOT_EXIST);
        for (const DWORD size : {DWORD(64), DWORD(160)}) {
            const Status s = testing_support::status(h, size);
            ASSERT_EQ(s.code, 0u);
            EXPECT_EQ(s.deviceName, size == 64 ? c.narrow : c.wide);
            EXPECT_EQ(s.deviceType, "modem");
        }
    }
}

TEST_F(StatusReads, ReadsInOtherThreadsOutliveTheServiceDying) {
    const HRASCONN h = connected("Work");
    const pid_t service = root.servicePid();
    ASSERT_GT(service, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> answered{0}, unknown{0}, backToLife{0};
    std::atomic<int> ok{0}, dead{0}, gone{0};
    auto reader = [&] {
        bool ended = false;  // this thread has seen the call end
        std::vector<unsigned char> conns(412 * 4);
        while (!stop.load()) {
            const Status s = testing_support::status(h);
            writeDword(conns.data(), kRasDwSize, 412);
            DWORD cb = static_cast<DWORD>(conns.size()), n = 0;
            const DWORD listed = RasEnumConnectionsA(conns.data(), &cb, &n);
            for (const DWORD code : {s.code, listed}) {
                if (code == 0) {
                    ++ok;
                } else if (code == ERROR_RASMAN_CANNOT_INITIALIZE) {
                    ++dead;
                } else if (code == ERROR_INVALID_HANDLE) {
                    ++gone;
                } else {
                    ++unknown;
                }
            }
            if (s.code == 0 && (s.state != RASCS_Connected || s.deviceName != "Modem")) ++unknown;
            if (s.code != 0) ended = true;
            if (ended && s.code == 0) ++backToLife;
            ++answered;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i) readers.emplace_back(reader);
    while (answered.load() < 2000) std::this_thread::yield();
    ASSERT_EQ(::kill(service, SIGKILL), 0);
    // Until the readers have met the next service, or the time is up.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (gone.load() < 100 && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    for (auto& t : readers) t.join();

    EXPECT_GT(ok.load(), 0);
    EXPECT_GT(dead.load(), 0) << "the death was told as 711";
    EXPECT_GT(gone.load(), 0) << "the next service does not hold the old call";
    EXPECT_EQ(unknown.load(), 0) << "an answer other than 0, 6 or 711, or a wrong record";
    EXPECT_EQ(backToLife.load(), 0) << "a thread read the call again after it had ended";
    handles.clear();
}

TEST_F(StatusReads, ReadsInOtherThreadsSurviveTheLineBeingDroppedUnderThem) {
    // Each drop lays zero pages over the mapping and the next read maps the table again,
    // while the other threads read on through the view they took before.
    const HRASCONN h = connected("Work");
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0}, wrong{0};
    auto reader = [&] {
        while (!stop.load()) {
            const Status s = testing_support::status(h);
            if (s.code != 0 || s.state != RASCS_Connected || s.deviceName != "Modem") ++wrong;
            ++reads;
        }
    };
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i) readers.emplace_back(reader);
    for (int i = 0; i < 2000; ++i) {
        rasapi::ServiceClient::instance().disconnect();
        const long before = reads.load();
        while (reads.load() < before + 3) std::this_thread::yield();
    }
    stop = true;
    for (auto& t : readers) t.join();
    EXPECT_EQ(wrong.load(), 0) << "the service held the call all along";
}

TEST_F(StatusReads, TheServiceOfTheRootNamedNowAnswers) {
    const HRASCONN mine = connected("Work");
    const std::string first = root.path();
    {
        testing_support::TempSystemRoot other;  // names itself as the system root
        other.write("rasphone.pbk", "[Elsewhere]\nPhoneNumber=5550101\n");
        other.write("exchange.ini", "[Timing]\nStage=5\n");
        std::vector<Conn> conns;
        ASSERT_EQ(enumConnections(conns), 0u);
        EXPECT_TRUE(conns.empty()) << "another root's service holds none of this root's calls";
        EXPECT_EQ(testing_support::status(mine).code, ERROR_INVALID_HANDLE);
        ::setenv("TELVANE_SYSTEM_ROOT", first.c_str(), 1);
        EXPECT_EQ(testing_support::status(mine).code, 0u) << "back to the first root's service";
        ::setenv("TELVANE_SYSTEM_ROOT", other.path().c_str(), 1);
        EXPECT_EQ(testing_support::status(mine).code, ERROR_INVALID_HANDLE);
    }
    EXPECT_EQ(testing_support::status(mine).code, 0u);
    std::vector<Conn> listed;
    ASSERT_EQ(enumConnections(listed), 0u);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].handle, mine);
}

}  // namespace
