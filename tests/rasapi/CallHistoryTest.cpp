// SPDX-License-Identifier: GPL-3.0-or-later
// The call history through the real service: one line per attempt in calls.log of the system
// root with how it ended, never a password; read back by RasEnumCallsA (a damaged line left
// out) and emptied by RasClearCallHistory.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <sstream>

#include "platform/rasman/CallLogLine.h"
#include "platform/rasman/ErrorText.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// A last piece without a newline still counts as a line and an empty text gives none, so a log
// with nothing in it has a size of 0.
std::vector<std::string> fileLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// Both entries share one number and device. Bare differs only by its empty Protocols, which is
// what makes its dial fail where the same number connects for Work.
class History : public RasFixture {
protected:
    History() {
        root.write("rasphone.pbk",
                   "[Work]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=IP\n"
                   "[Bare]\nPhoneNumber=5550101\nDevice=Modem\nProtocols=\n");
    }
    std::string log() const { return root.read("calls.log"); }
    // Waits until calls.log holds `n` lines.
    bool waitForLines(std::size_t n) {
        // Polls up to 500 times, 5 ms apart, so it gives up after roughly 2.5 seconds. More than
        // `n` lines also pass, so a test that needs an exact number must check the size itself.
        for (int i = 0; i < 500; ++i) {
            if (fileLines(log()).size() >= n) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

// `code` is the error the settled call must report. With `hangUpWhileDialling` set it is not used
// as the expected code: the log must then show ERROR_USER_DISCONNECTION.
struct Outcome {
    const char* name;
    const char* entry;
    const char* number;
    DWORD code;
    bool hangUpWhileDialling = false;
};
// GoogleTest finds this operator when it prints a parameter, so a failing case shows its name and
// not the raw bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Outcome& o) { return os << o.name; }

class Outcomes : public History, public ::testing::WithParamInterface<Outcome> {};

TEST_P(Outcomes, EachAttemptWritesOneLineWithItsCodeAndText) {
    const Outcome& o = GetParam();
    // Slows the exchange down so that the hang-up below, made without waiting for the call to
    // settle, still lands in the middle of the dial.
    if (o.hangUpWhileDialling) writeExchange("", 2000);
    const std::time_t before = std::time(nullptr);
    const DialResult d = dialAsync(o.entry, o.number);
    ASSERT_NE(d.handle, 0u);
    if (!o.hangUpWhileDialling) {
        // Asking for the status must succeed even for a call that failed. The outcome of the call
        // itself is in `error`.
        const Status s = waitSettled(d.handle);
        ASSERT_EQ(s.code, 0u);
        ASSERT_EQ(s.error, o.code);
    }
    // The outcome of a failure is known, and written, before anyone hangs up.
    if (o.code != 0 && !o.hangUpWhileDialling) {
        EXPECT_TRUE(waitForLines(1)) << "at the failure";
    }
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
    // A call that connected has its line only once it is hung up, so this wait matters for it. For
    // a failed call the line is already there, and the exact size below rejects a second one.
    ASSERT_TRUE(waitForLines(1));
    const std::vector<std::string> lines = fileLines(log());
    ASSERT_EQ(lines.size(), 1u) << log();
    const auto line = rasman::parseCallLogLine(lines[0]);
    ASSERT_TRUE(line) << lines[0];
    EXPECT_EQ(line->entryName, o.entry);
    EXPECT_EQ(line->phoneNumber, o.number);
    EXPECT_EQ(line->device, "Modem");
    const DWORD expected = o.hangUpWhileDialling ? ERROR_USER_DISCONNECTION : o.code;
    EXPECT_EQ(line->code, expected);
    // Code 0 has the fixed word Connected as its text; every other code must carry the text that
    // rasErrorText gives for it.
    EXPECT_EQ(line->text, expected == 0 ? std::string("Connected")
                                        : std::string(rasman::rasErrorText(expected)));
    EXPECT_GE(line->startedAt, before);
    // time() reads the kernel's coarse clock, a tick behind the service's: the upper bound is
    // read from the precise one.
    EXPECT_LE(line->startedAt, std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()));
    EXPECT_EQ(line->durationSeconds, 0u) << "none stood connected for a second";
}

// For Work the dialled number alone picks the outcome: 5550199 is busy, 5550177 does not answer.
// The last case dials the number that connects, and only its flag makes it end differently. The
// names become test names, so they must be unique and hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Exchange, Outcomes,
    ::testing::Values(Outcome{"Connected", "Work", "5550101", 0},
                      Outcome{"Busy", "Work", "5550199", ERROR_LINE_BUSY},
                      Outcome{"NoAnswer", "Work", "5550177", ERROR_NO_ANSWER},
                      Outcome{"NoCarrier", "Work", "5550166", ERROR_NO_CARRIER},
                      Outcome{"NoDialTone", "Work", "5550155", ERROR_NO_DIALTONE},
                      Outcome{"AuthFail", "Work", "5550133", ERROR_AUTHENTICATION_FAILURE},
                      Outcome{"NoProtocols", "Bare", "5550101", ERROR_PPP_NO_PROTOCOLS_CONFIGURED},
                      Outcome{"MissingEntry", "Nowhere", "", ERROR_CANNOT_FIND_PHONEBOOK_ENTRY},
                      Outcome{"HungUpWhileDialling", "Work", "5550101", 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(History, ACallThatStoodGivesItsTimeOnlineAndOneThatDroppedItsCode) {
    writeExchange("", 5);
    const DialResult up = dialAsync("Work", "5550101");
    ASSERT_EQ(waitSettled(up.handle).state, RASCS_Connected);
    // The log counts whole seconds, so the call must stand for longer than one: 1100 ms gives a
    // duration of at least 1.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(RasHangUpA(up.handle), 0u);
    ASSERT_TRUE(waitForLines(1));
    EXPECT_GE(rasman::parseCallLogLine(fileLines(log())[0])->durationSeconds, 1u);

    // Connected, then the line fails a little later: its code, and the time it stood.
    root.write("exchange.ini", "[Numbers]\n5550144=hwfail\n[Timing]\nStage=5\nHwFailAfter=1100\n");
    const DialResult drop = dialAsync("Work", "5550144");
    // waitSettled would return as soon as the call connects, before the fault. This waits for an
    // error instead, within 5 seconds, which leaves room for the 1100 ms the line stands.
    const Status s = waitStatus(
        drop.handle, [](const Status& st) { return st.code != 0 || st.error != 0; }, 5000);
    EXPECT_EQ(s.error, ERROR_HARDWARE_FAILURE);
    // The line of the first call is still in the file, so the dropped call is the second, and it
    // must be written before anyone hangs up.
    ASSERT_TRUE(waitForLines(2));
    const auto line = rasman::parseCallLogLine(fileLines(log())[1]);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->code, ERROR_HARDWARE_FAILURE);
    EXPECT_GE(line->durationSeconds, 1u);
    EXPECT_EQ(RasHangUpA(drop.handle), 0u);
    // Waiting for a line cannot prove that none comes, so a late one gets 50 ms to appear before
    // the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(fileLines(log()).size(), 2u) << "the hang-up of a failed call adds nothing";
}

// Nobody hangs up here: ending the service has to write the line. The file is read without
// polling, so the line must be there once stopService returns.
TEST_F(History, ACallStillUpWhenTheServiceEndsIsWrittenAsClosed) {
    const DialResult d = dialAsync("Work", "5550101");
    ASSERT_EQ(waitSettled(d.handle).state, RASCS_Connected);
    root.stopService();
    const auto line = rasman::parseCallLogLine(fileLines(log()).at(0));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->code, ERROR_DISCONNECTION);
}

TEST_F(History, NoPasswordOrUserNameEverReachesTheFile) {
    const std::string password = "Zq8-unique-passphrase";
    const std::string user = "user-name-not-logged";
    writeExchange("[Accounts]\n" + user + "=" + password + "\n");
    // One that connects with the password, one the exchange refuses, one on a busy line.
    for (const char* number : {"5550101", "5550133", "5550199"}) {
        // Three numbers with two passwords each make the six lines awaited below. The wrong
        // password contains the right one, so a single search finds either of them in the text.
        for (const std::string& given : {password, std::string("wrong-") + password}) {
            const DialResult d = dial({"Work", number, user, given, true});
            waitSettled(d.handle);
            RasHangUpA(d.handle);
        }
    }
    ASSERT_TRUE(waitForLines(6));
    // The older file is searched as well, so nothing moved there escapes the check.
    const std::string text = log() + root.read("calls.log.1");
    EXPECT_EQ(text.find(password), std::string::npos) << text;
    EXPECT_EQ(text.find(user), std::string::npos) << text;
    struct stat st {};
    ASSERT_EQ(::stat(root.file("calls.log").c_str(), &st), 0);
    // The mask keeps the permission bits together with set-user-ID, set-group-ID and sticky, so
    // the mode must be exactly read and write for the owner.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(History, ReadsBothFilesOldestFirstAndLeavesOutWhatCannotBeRead) {
    // Eight fields parted by tabs: start with its zone, entry, number, device, code, text, time
    // online and detail. The closing tab stands before an empty detail and must stay.
    const std::string good1 =
        "2024-05-01 10:32:05 +0200\tWork\t555-0101\tModem\t676\tThe line is busy.\t0:00:00\t";
    const std::string good2 =
        "2024-05-01 10:40:00 +0200\tHome\t555-0102\t/dev/ttyUSB0\t692\tThe port or the device "
        "attached to it has a fault.\t0:00:00\tthe modem did not answer ATZ within 5000 ms";
    const std::string good3 =
        "2024-05-02 09:00:00 +0200\tWork\t555-0101\tModem\t0\tConnected\t1:02:03\t";
    root.write("calls.log.1", good1 + "\n");
    // Four lines here must be skipped: the garbage, good1 cut after 30 characters (just behind the
    // entry name), the empty line, and a whole good1 that lacks only its newline. With the older
    // file's one line, three calls remain.
    root.write("calls.log", "garbage that is no line\n" + good2 + "\n" + good1.substr(0, 30) +
                                "\n\n" + good3 + "\n" + good1);  // the last one is unfinished
    std::vector<HistoryCall> calls;
    ASSERT_EQ(enumCalls(calls), 0u);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].entry, "Work");
    EXPECT_EQ(calls[0].code, ERROR_LINE_BUSY);
    // 10:32:05 at +0200 is 08:32:05 UTC, which is 1714552325 seconds since 1970, given here in
    // milliseconds.
    EXPECT_EQ(calls[0].startedMs, 1714552325000u);
    EXPECT_EQ(calls[1].device, "/dev/ttyUSB0");
    EXPECT_EQ(calls[1].detail, "the modem did not answer ATZ within 5000 ms");
    EXPECT_EQ(calls[2].code, 0u);
    // 1:02:03 is 3600 + 120 + 3 = 3723 seconds.
    EXPECT_EQ(calls[2].duration, 3723u);
    EXPECT_EQ(calls[2].number, "555-0101");

    // Too small an array: the room and the number needed.
    std::vector<unsigned char> one(RasCallLayout::size, 0);
    writeDword(one.data(), kRasDwSize, RasCallLayout::size);
    DWORD cb = RasCallLayout::size, n = 0;
    EXPECT_EQ(RasEnumCallsA(one.data(), &cb, &n), ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(cb, 3 * RasCallLayout::size);
    EXPECT_EQ(n, 3u);
    // `cb` still claims room for three records from the call before, so the refusal comes from the
    // record size of 100 and not from a lack of room.
    writeDword(one.data(), kRasDwSize, 100);
    EXPECT_EQ(RasEnumCallsA(one.data(), &cb, &n), ERROR_INVALID_SIZE);
    EXPECT_EQ(RasEnumCallsA(nullptr, &cb, &n), ERROR_INVALID_PARAMETER);
}

TEST_F(History, ClearEmptiesBothFilesAndTheNextCallIsWrittenAgain) {
    root.write("calls.log.1", "old\n");
    root.write("calls.log", "newer\n");
    EXPECT_EQ(RasClearCallHistory(), 0u);
    EXPECT_FALSE(root.exists("calls.log.1"));
    EXPECT_EQ(log(), "");
    std::vector<HistoryCall> calls;
    ASSERT_EQ(enumCalls(calls), 0u);
    EXPECT_TRUE(calls.empty());
    EXPECT_EQ(RasClearCallHistory(), 0u) << "nothing to clear is fine";

    // A call after clearing must be logged afresh, and as the only one: neither the old text nor
    // the clearing may leave a record behind.
    const DialResult d = dialAsync("Work", "5550199");
    waitSettled(d.handle);
    RasHangUpA(d.handle);
    ASSERT_TRUE(waitForLines(1));
    ASSERT_EQ(enumCalls(calls), 0u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].code, ERROR_LINE_BUSY);
}

// The link is refused with an error instead of being followed, so clearing the history cannot
// empty a file that merely stands behind the name calls.log.
TEST_F(History, ClearLeavesALinkInThePlaceOfTheFileAndWhatItNamesAlone) {
    const std::string target = root.file("elsewhere");
    testing_support::writeFile(target, "keep me\n");
    ASSERT_EQ(::symlink(target.c_str(), root.file("calls.log").c_str()), 0);
    EXPECT_EQ(RasClearCallHistory(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(testing_support::readFile(target), "keep me\n");
}

}  // namespace
