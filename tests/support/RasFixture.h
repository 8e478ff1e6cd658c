// SPDX-License-Identifier: GPL-3.0-or-later
// Shared pieces of the RAS stand-in tests: a fresh system root with a phonebook and a fast
// exchange, and small wrappers over the client functions that speak in values.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasConstants.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace testing_support {

// Wraps the raw RAS client calls so that tests handle plain values instead of byte blocks. A
// reading wrapper builds a zeroed block, writes the block's size into it, makes the call and
// copies the fields out by the matching layout. The handle that dial() yields goes into status(),
// the waiting functions and readDetails(), while enumConnections() and enumCalls() read whole
// lists. RasFixture writes the phonebook and exchange files that the calls are to work on.
struct Status {
    DWORD code = 0;
    DWORD state = 0;
    DWORD error = 0;
    std::string deviceType;
    std::string deviceName;
};

// A size of 64 selects the NT layout and any other size the 95 one. The fields are read even when
// the call fails, so look at `code` before trusting a zero state or error.
inline Status status(HRASCONN h, DWORD size = 160) {
    std::vector<unsigned char> b(size, 0);
    win32::writeDword(b.data(), win32::kRasDwSize, size);
    Status s;
    s.code = RasGetConnectStatusA(h, b.data());
    const auto& l = size == 64 ? win32::kRasConnStatusNT : win32::kRasConnStatus95;
    s.state = win32::readDword(b.data(), l.rasconnstate);
    s.error = win32::readDword(b.data(), l.dwError);
    s.deviceType = win32::readFieldText(b.data(), l.szDeviceType);
    s.deviceName = win32::readFieldText(b.data(), l.szDeviceName);
    return s;
}

// The handle may be set although `code` reports a failure, so a test that dials in vain can still
// have something to hang up.
struct DialResult {
    DWORD code = 0;
    HRASCONN handle = 0;
};

// A size of 736 selects the NT layout of the dial parameters; any other value is written by the 95
// layout, whose size is 1052.
struct DialArgs {
    std::string entry;
    std::string number;
    std::string user;
    std::string password;
    bool async = true;
    DWORD size = 1052;
};

inline DialResult dial(const DialArgs& a) {
    const auto& l = a.size == 736 ? win32::kRasDialParamsNT : win32::kRasDialParams95;
    std::vector<unsigned char> dp(a.size, 0);
    win32::writeDword(dp.data(), win32::kRasDwSize, a.size);
    win32::writeFieldText(dp.data(), l.szEntryName, a.entry);
    win32::writeFieldText(dp.data(), l.szPhoneNumber, a.number);
    win32::writeFieldText(dp.data(), l.szUserName, a.user);
    win32::writeFieldText(dp.data(), l.szPassword, a.password);
    DialResult r;
    // Static, so that its address stays valid after dial() returns, while an asynchronous call may
    // still be going on.
    static int window = 0;
    r.code = RasDialA(nullptr, nullptr, dp.data(), a.async ? RASNOTIFIER_HWND : 0,
                      a.async ? &window : nullptr, &r.handle);
    return r;
}

inline DialResult dialAsync(const std::string& entry, const std::string& number = "") {
    return dial({entry, number, "", "", true});
}

// Polls until `done` holds for the status, or the time runs out; the last status read.
inline Status waitStatus(HRASCONN h, const std::function<bool(const Status&)>& done,
                         int timeoutMs = 5000) {
    // The steady clock keeps the deadline right when the system time is changed during the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    Status s = status(h);
    // The status was read once before the loop, so a timeout of 0 still gives a real reading.
    // Running out of time is not reported; the caller must check the status it gets.
    while (!done(s) && std::chrono::steady_clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        s = status(h);
    }
    return s;
}

// Settled means that the query itself failed, that the connection reports an error, or that it is
// connected; the caller has to tell which.
inline Status waitSettled(HRASCONN h, int timeoutMs = 5000) {
    return waitStatus(
        h,
        [](const Status& s) { return s.code != 0 || s.error != 0 || s.state == RASCS_Connected; },
        timeoutMs);
}

// A call's RASCONNDETAILS, read whole: the code of the query and the fields as it left them.
struct DetailsBlock {
    DWORD code = 0;
    std::vector<unsigned char> block;
    DWORD dword(win32::Field f) const { return win32::readDword(block.data(), f); }
    std::uint64_t qword(win32::Field f) const { return win32::readQword(block.data(), f); }
    std::string text(win32::Field f) const { return win32::readFieldText(block.data(), f); }
};

inline DetailsBlock readDetails(HRASCONN h) {
    using D = win32::RasConnDetailsLayout;
    DetailsBlock d;
    d.block.assign(D::size, 0);
    // The block is zeroed apart from its size, so fields that the call leaves alone read as zero
    // or empty text.
    win32::writeDword(d.block.data(), win32::kRasDwSize, D::size);
    d.code = RasGetConnectDetailsA(h, d.block.data());
    return d;
}

struct Conn {
    HRASCONN handle;
    std::string entryName;
};

// `size` is both the structure version and the distance between elements, and `capacity` counts
// elements: the defaults offer 412 * 256 = 105472 bytes. `out` is emptied even when the call
// fails.
inline DWORD enumConnections(std::vector<Conn>& out, DWORD size = 412, DWORD capacity = 256,
                             DWORD* cbOut = nullptr) {
    // The four spare bytes leave room for the size field when `capacity` is 0, while `cb` still
    // tells the call that there is no space.
    std::vector<unsigned char> b(std::size_t(size) * capacity + 4, 0);
    win32::writeDword(b.data(), win32::kRasDwSize, size);
    DWORD cb = size * capacity, n = 0;
    const DWORD r = RasEnumConnectionsA(b.data(), &cb, &n);
    // Handed out before the error return, so that a test can read the size asked for by a call
    // that found the buffer too small.
    if (cbOut) *cbOut = cb;
    out.clear();
    if (r != 0) return r;
    const auto& l = size == 32 ? win32::kRasConnNT : win32::kRasConn95;
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* e = b.data() + std::size_t(i) * size;
        out.push_back({win32::readDword(e, l.hrasconn), win32::readFieldText(e, l.szEntryName)});
    }
    return r;
}

// One attempt of the call history, as RasEnumCallsA gives it.
struct HistoryCall {
    DWORD code = 0;
    std::uint64_t startedMs = 0;
    DWORD duration = 0;
    std::string entry, number, device, detail, transcript;
};

// The call history, asked for its size first and then whole.
inline DWORD enumCalls(std::vector<HistoryCall>& out) {
    using L = win32::RasCallLayout;
    out.clear();
    std::vector<unsigned char> one(L::size, 0);
    win32::writeDword(one.data(), win32::kRasDwSize, L::size);
    // With `cb` at 0 the first call only asks for the size. Too small is the expected answer when
    // there is history; an empty one may succeed at once.
    DWORD cb = 0, n = 0;
    DWORD r = RasEnumCallsA(one.data(), &cb, &n);
    if (r != 0 && r != ERROR_BUFFER_TOO_SMALL) return r;
    // At least one structure long, so that the size field can be written even when the history is
    // empty.
    std::vector<unsigned char> all(std::max<DWORD>(cb, L::size), 0);
    win32::writeDword(all.data(), win32::kRasDwSize, L::size);
    cb = static_cast<DWORD>(all.size());
    // If the history has grown since the size was asked for, this call can fail; its code is then
    // returned and `out` stays empty.
    r = RasEnumCallsA(all.data(), &cb, &n);
    if (r != 0) return r;
    for (DWORD i = 0; i < n; ++i) {
        const unsigned char* e = all.data() + std::size_t(i) * L::size;
        HistoryCall c;
        c.code = win32::readDword(e, L::dwError);
        c.startedMs = win32::unixMsFromFileTime(win32::readQword(e, L::ftStarted));
        c.duration = win32::readDword(e, L::dwDuration);
        c.entry = win32::readFieldText(e, L::szEntryName);
        c.number = win32::readFieldText(e, L::szPhoneNumber);
        c.device = win32::readFieldText(e, L::szDeviceName);
        c.detail = win32::readFieldText(e, L::szFailureDetail);
        c.transcript = win32::readFieldText(e, L::szTranscriptId);
        out.push_back(std::move(c));
    }
    return 0;
}

// The call history; a failed read fails the test.
inline std::vector<HistoryCall> callHistory() {
    std::vector<HistoryCall> calls;
    // EXPECT rather than ASSERT, because ASSERT returns without a value and so cannot be used in a
    // function that returns one.
    EXPECT_EQ(enumCalls(calls), 0u);
    return calls;
}

// A system root with three entries and an exchange whose stages take `stageMs`; the process's
// state (the client's line to the service among it) back to the start around each test.
class RasFixture : public ::testing::Test {
    // Declared before `root`, so it is constructed before the temporary root and destroyed after
    // it.
    StateReset reset_;

protected:
    explicit RasFixture(int stageMs = 5) {
        root.write("rasphone.pbk",
                   "[Work]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n"
                   "[Home]\nPhoneNumber=5550102\nDevice=Modem\nProtocols=IP, IPX, NBF\n"
                   "[Busy Line]\nPhoneNumber=5550199\nDevice=Modem\n");
        writeExchange("", stageMs);
    }
    // Replaces the whole file. `extra` lands at the end of [Numbers], so a plain "5550123=busy\n"
    // adds a number, while text with its own header opens a new section. A call without `stageMs`
    // puts the stage time back to 5.
    void writeExchange(const std::string& extra, int stageMs = 5) {
        root.write("exchange.ini",
                   "[Numbers]\n5550199=busy\n5550177=noanswer\n"
                   "5550166=nocarrier\n5550155=nodialtone\n5550144=hwfail\n"
                   "5550133=authfail\n" +
                       extra + "[Timing]\nStage=" + std::to_string(stageMs) + "\nHwFailAfter=30\n");
    }
    void setPlatformNT(bool nt) {
        root.write("system.ini", nt ? "[Windows]\nPlatform=NT\n" : "[Windows]\nPlatform=95\n");
    }
    TempSystemRoot root;
};

// Runs the second-process probe (telvane_ras_probe, beside the test) with `args`; what it
// printed.
inline std::string probe(std::vector<std::string> args) {
    args.insert(args.begin(), testTool("telvane_ras_probe"));
    // The probe's error output goes to the test's own, so its messages show in the log; only
    // standard output is returned.
    return run({.argv = std::move(args), .err = Output::inherit()}).out;
}

}  // namespace testing_support
