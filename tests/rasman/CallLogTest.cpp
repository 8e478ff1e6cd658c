// SPDX-License-Identifier: GPL-3.0-or-later
// The call history file: appended to, the user's alone, moved aside at 1 MiB with one older
// file kept, never written through a link or into what is not a file of the user's; and every
// line sent to the system log as well.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/rasman/CallLog.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using rasman::CallLog;
using rasman::CallLogLine;
using testing_support::readFile;
using testing_support::TempDir;

struct Sent {
    int priority;
    std::string text;
};
// One list for the whole process. The log is handed a plain function, which cannot carry a list of
// its own, so record() and the tests meet here.
std::vector<Sent>& sent() {
    static std::vector<Sent> s;
    return s;
}
void record(int priority, const std::string& text) { sent().push_back({priority, text}); }

// Code 0 makes a connected call of 75 seconds, another code a busy line of no duration. The start
// time is fixed, so formatting the same arguments again gives the very text expected in the file.
CallLogLine line(const std::string& entry, std::uint32_t code = 0) {
    CallLogLine l;
    l.startedAt = 1714552325;
    l.entryName = entry;
    l.phoneNumber = "555-0101";
    l.device = "Modem";
    l.code = code;
    l.text = code == 0 ? "Connected" : "The line is busy.";
    l.durationSeconds = code == 0 ? 75 : 0;
    return l;
}

// Uses lstat, so a link is reported as a link and not as its target. When nothing is there it
// returns 0, which passes none of the S_IS tests below.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode : 0;
}

class CallLogFile : public ::testing::Test {
protected:
    // Empties the shared list before each test, so the counts of sent lines don't depend on which
    // tests ran earlier.
    CallLogFile() { sent().clear(); }
    std::string path() const { return dir.file("calls.log"); }
    TempDir dir;
};

TEST_F(CallLogFile, AppendsOneLineAnAttemptReadableByTheUserAloneAndTellsTheSystemLog) {
    // Starts from a file that already exists with mode 0644: append has to keep its content and
    // also narrow the mode to 0600.
    testing_support::writeFile(path(), "an older line\n");
    ::chmod(path().c_str(), 0644);
    CallLog log(path(), &record);
    ASSERT_TRUE(log.append(line("Work")));
    // A second writer (a later service) appends too; nothing already there is touched.
    ASSERT_TRUE(CallLog(path(), &record).append(line("Home", 676)));
    const std::string text = readFile(path());
    EXPECT_EQ(text.rfind("an older line\n", 0), 0u);
    EXPECT_EQ(text, "an older line\n" + rasman::formatCallLogLine(line("Work")) +
                        rasman::formatCallLogLine(line("Home", 676)));
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear
    // too.
    EXPECT_EQ(modeOf(path()) & 07777, 0600u);

    // One message for each of the two appends, though they came from two CallLog objects. The size
    // is asserted first because the elements are indexed below.
    ASSERT_EQ(sent().size(), 2u);
    EXPECT_EQ(sent()[0].priority, LOG_INFO);
    EXPECT_EQ(sent()[0].text,
              "call to Work (number 555-0101, device Modem): 0 Connected, connected 0:01:15");
    EXPECT_EQ(sent()[1].priority, LOG_NOTICE) << "a failed call is worth a look";
    EXPECT_NE(sent()[1].text.find("676 The line is busy."), std::string::npos);
}

TEST_F(CallLogFile, ANewFileIsMadeWithMode0600) {
    ASSERT_TRUE(CallLog(path(), &record).append(line("Work")));
    EXPECT_EQ(modeOf(path()) & 07777, 0600u);
}

// The file starts 20 bytes short of the limit, and the time at the head of a line alone takes 25,
// so the append must move the file first. The earlier ".1" is replaced, not pushed on to a third
// file.
TEST_F(CallLogFile, MovesAsideAt1MiBKeepingOneOlderFile) {
    // Just under the limit: the next line would pass it.
    const std::string full(CallLog::kRotateBytes - 20, 'x');
    testing_support::writeFile(path(), full);
    testing_support::writeFile(path() + ".1", "the oldest lines\n");
    CallLog log(path(), &record);
    ASSERT_TRUE(log.append(line("Work")));
    EXPECT_EQ(readFile(path() + ".1"), full) << "the full file is the older one now";
    EXPECT_EQ(readFile(path()), rasman::formatCallLogLine(line("Work")));
    EXPECT_EQ(modeOf(path()) & 07777, 0600u);
    // Below the limit nothing moves.
    ASSERT_TRUE(log.append(line("Home")));
    EXPECT_EQ(readFile(path() + ".1"), full);
    EXPECT_EQ(readFile(path()),
              rasman::formatCallLogLine(line("Work")) + rasman::formatCallLogLine(line("Home")));
}

// Something at the older file's name that a rename cannot replace: the history keeps every
// line in the file it has, and says so once in the system log.
TEST_F(CallLogFile, AnObstacleToTheOlderFileIsReportedOnceAndNoLineIsLost) {
    const std::string full(CallLog::kRotateBytes - 20, 'x');
    testing_support::writeFile(path(), full);
    ASSERT_EQ(::mkdir((path() + ".1").c_str(), 0700), 0);
    testing_support::writeFile(path() + ".1/kept", "the user's");
    CallLog log(path(), &record);
    for (const char* entry : {"Work", "Home", "Travel"}) ASSERT_TRUE(log.append(line(entry)));
    EXPECT_EQ(readFile(path()), full + rasman::formatCallLogLine(line("Work")) +
                                    rasman::formatCallLogLine(line("Home")) +
                                    rasman::formatCallLogLine(line("Travel")));
    EXPECT_EQ(readFile(path() + ".1/kept"), "the user's");
    std::vector<std::string> warnings;
    for (const Sent& s : sent()) {
        if (s.priority == LOG_WARNING) warnings.push_back(s.text);
    }
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find(path() + ".1"), std::string::npos) << warnings[0];
    EXPECT_EQ(sent().size(), 4u);  // and each line, as always
}

// A refused file makes append return false, but the line has still gone to the system log once.
// The link stays in place and its target keeps its content.
TEST_F(CallLogFile, ALinkInItsPlaceIsNotFollowedAndTheSystemLogStillGetsTheLine) {
    const std::string target = dir.file("elsewhere");
    testing_support::writeFile(target, "not ours to write\n");
    ASSERT_EQ(::symlink(target.c_str(), path().c_str()), 0);
    EXPECT_FALSE(CallLog(path(), &record).append(line("Work")));
    EXPECT_EQ(readFile(target), "not ours to write\n");
    EXPECT_TRUE(S_ISLNK(modeOf(path())));
    EXPECT_EQ(sent().size(), 1u);
}

// Opening a FIFO to write normally waits for a reader, and there is none here, so an append that
// waited would hang the test. The FIFO is removed before mkdir because both use the same path.
TEST_F(CallLogFile, AFifoOrAFolderInItsPlaceIsLeftAloneWithoutWaiting) {
    ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
    EXPECT_FALSE(CallLog(path(), &record).append(line("Work")));
    EXPECT_TRUE(S_ISFIFO(modeOf(path())));
    ::unlink(path().c_str());
    ASSERT_EQ(::mkdir(path().c_str(), 0700), 0);
    EXPECT_FALSE(CallLog(path(), &record).append(line("Work")));
    EXPECT_TRUE(S_ISDIR(modeOf(path())));
}

// The entry name holds both a line break and a tab, and neither may reach the text. A detail that
// is not empty follows after "; ".
TEST_F(CallLogFile, TheSystemLogTextIsOneLineWhateverTheEntryIsCalled) {
    CallLogLine l = line("Evil\nname\twith breaks", 692);
    l.detail = "the modem did not answer ATZ within 5000 ms";
    const std::string text = CallLog::systemLogText(l);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find('\t'), std::string::npos);
    EXPECT_NE(text.find("; the modem did not answer ATZ within 5000 ms"), std::string::npos);
}

}  // namespace
