// SPDX-License-Identifier: GPL-3.0-or-later
// WritePrivateProfileStringA: what a write changes and what it keeps, byte for byte.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

// Checks what WritePrivateProfileStringA leaves on disk by comparing whole files, so an unwanted
// change anywhere in them shows. The table of cases runs through one parameterized test that seeds
// a file, makes a single write and compares the bytes. The tests after it cover what one row can't
// express: several writes in a row, file mode, symbolic links, refused arguments with their error
// codes, and processes writing at the same time. Each test works in its own TempSystemRoot, so no
// file carries over from one to the next.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// WriteCase. Without it a failing case would be printed as the raw bytes of its pointers.
void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class ProfileWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWrite, ChangesOnlyWhatItMust) {
    const WriteCase& c = GetParam();
    TempSystemRoot root;
    // A null `before` leaves the file missing, while "" creates an empty one. The cases
    // createsTheFile and emptyFile keep the two apart, and both expect the new section without a
    // blank line before it.
    if (c.before) root.write("t.ini", c.before);
    // Success is expected in every row, also when the key to delete doesn't exist.
    EXPECT_NE(WritePrivateProfileStringA(c.section, c.key, c.value, root.file("t.ini").c_str()), 0);
    EXPECT_EQ(root.read("t.ini"), c.after);
}

// Section and key match in any letter case, but the file's own spelling stays: writing KEY=new
// over "  Key = old  " gives "Key=new", with the blanks around name and value gone. A new key goes
// behind the last key of its section, before any blank line or comment that follows: new=x lands
// right after b=2, not after "; about T". Where names repeat, only the first match is used. The
// lambda turns each case name into part of a test name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWrite,
    ::testing::Values(
        WriteCase{"createsTheFile", nullptr, "Structure", "Auto", "True",
                  "[Structure]\nAuto=True\n"},
        WriteCase{"replacesInPlaceKeepingTheFilesKeyName", "; top\n[S]\n  Key = old  \nz=1\n", "s",
                  "KEY", "new", "; top\n[S]\nKey=new\nz=1\n"},
        WriteCase{"leadingBlanksOfTheValueDropped", "[S]\nk=1\n", "S", "k", "  v ", "[S]\nk=v \n"},
        WriteCase{"emptyValueWritesKeyEquals", "[S]\nk=1\n", "S", "k", "", "[S]\nk=\n"},
        WriteCase{"addsKeyAfterTheLastKeyOfItsSection", "[S]\na=1\nb=2\n\n; about T\n[T]\nc=3\n",
                  "S", "new", "x", "[S]\na=1\nb=2\nnew=x\n\n; about T\n[T]\nc=3\n"},
        WriteCase{"addsKeyRightAfterAnEmptySectionsHeader", "[S]\n\n[T]\n", "S", "k", "v",
                  "[S]\nk=v\n\n[T]\n"},
        WriteCase{"addsKeyToTheLastSectionWithoutFinalLineBreak", "[S]\na=1", "S", "b", "2",
                  "[S]\na=1\nb=2\n"},
        WriteCase{"addsSectionAtTheEndAfterABlankLine", "[S]\na=1\n", "T", "k", "v",
                  "[S]\na=1\n\n[T]\nk=v\n"},
        WriteCase{"addsSectionWithoutDoublingABlankLine", "[S]\na=1\n\n", "T", "k", "v",
                  "[S]\na=1\n\n[T]\nk=v\n"},
        WriteCase{"emptyFile", "", "T", "k", "v", "[T]\nk=v\n"},
        WriteCase{"keepsCrlfAndUsesItForNewLines", "[S]\r\na=1\r\n;note\r\n[T]\r\nb=2\r\n", "S",
                  "c", "3", "[S]\r\na=1\r\nc=3\r\n;note\r\n[T]\r\nb=2\r\n"},
        WriteCase{"keepsMixedEndingsOfOtherLines", "[S]\r\na=1\nb=2\r\n", "S", "a", "9",
                  "[S]\r\na=9\nb=2\r\n"},
        WriteCase{"writesIntoTheFirstOfDuplicateSections", "[S]\na=1\n[s]\nb=2\n", "S", "b", "3",
                  "[S]\na=1\nb=3\n[s]\nb=2\n"},
        WriteCase{"replacesTheFirstOfDuplicateKeys", "[S]\na=1\na=2\n", "S", "A", "3",
                  "[S]\na=3\na=2\n"},
        WriteCase{"nullValueDeletesTheKey", "[S]\na=1\nb=2\n", "S", "a", nullptr, "[S]\nb=2\n"},
        WriteCase{"nullKeyDeletesTheSection", "[S]\na=1\n;in S\n[T]\nb=2\n", "s", nullptr, nullptr,
                  "[T]\nb=2\n"},
        WriteCase{"deletingWhatIsMissingChangesNothing", "[S]\na=1\n", "S", "zz", nullptr,
                  "[S]\na=1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWriteKeeps, CommentsUnknownLinesAndOddBytesByteForByte) {
    TempSystemRoot root;
    // The explicit length of 21 carries the zero byte into the string; built from the literal
    // alone, it would end after "bytes". The text mixes CRLF and LF and ends without a line break,
    // so a writer that normalizes endings or stops at a zero byte fails the comparison.
    const std::string before = std::string("\xEF\xBB\xBF; Telvane settings\r\n") +
                               "garbage line without equals\n" + "[Structure]\r\n" +
                               "   Auto   =   False   \r\n" + "\t; indented comment\n" +
                               std::string("weird\xff\xfe=bytes\0inside\r", 21) + "[Net]\n" +
                               "0=555\n" + "1=\n" + "Prefix=9";
    root.write("t.ini", before);
    ASSERT_NE(WritePrivateProfileStringA("net", "prefix", "8", root.file("t.ini").c_str()), 0);
    std::string expected = before;
    // "Prefix=9" is the last 8 bytes. Replacing a value on an unterminated last line adds no line
    // break, unlike adding a key after such a line.
    expected.replace(expected.size() - 8, 8, "Prefix=8");
    EXPECT_EQ(root.read("t.ini"), expected);
    ASSERT_NE(WritePrivateProfileStringA("Structure", "Auto", "True", root.file("t.ini").c_str()),
              0);
    const std::string::size_type at = expected.find("   Auto   =   False   ");
    // The 22 characters are the line with its blanks (3+4+3+1+3+5+3) but without its CRLF, which
    // has to survive the write.
    expected.replace(at, 22, "Auto=True");
    EXPECT_EQ(root.read("t.ini"), expected);
}

TEST(ProfileWriteKeeps, ReadsBackWhatItWrote) {
    TempSystemRoot root;
    const std::string f = root.file("t.ini");
    // The first write creates the file and the others extend it. Keys such as "1" and "10" share a
    // beginning, so a lookup that compared only a prefix would overwrite the wrong one.
    for (int i = 0; i < 20; ++i) {
        ASSERT_NE(WritePrivateProfileStringA("Net", std::to_string(i).c_str(),
                                             ("555-" + std::to_string(i)).c_str(), f.c_str()),
                  0);
    }
    char buf[64];
    for (int i = 0; i < 20; ++i) {
        GetPrivateProfileStringA("NET", std::to_string(i).c_str(), "", buf, sizeof buf, f.c_str());
        EXPECT_EQ(std::string(buf), "555-" + std::to_string(i));
    }
}

TEST(ProfileWriteKeeps, TheFileModeAcrossARewrite) {
    TempSystemRoot root;
    root.write("t.ini", "[S]\na=1\n");
    // 0640 is set explicitly because a file newly created during the rewrite would otherwise take
    // its mode from the umask.
    ASSERT_EQ(::chmod(root.file("t.ini").c_str(), 0640), 0);
    ASSERT_NE(WritePrivateProfileStringA("S", "a", "2", root.file("t.ini").c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(root.file("t.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(root.read("t.ini"), "[S]\na=2\n");
}

TEST(ProfileWriteRejects, NamesThatWouldBreakTheFile) {
    TempSystemRoot root;
    root.write("t.ini", "[S]\na=1\n");
    const std::string f = root.file("t.ini");
    // Each row would yield a file that reads back differently: a line break starts a new line, "="
    // in a key moves the split, and a leading "[" or ";" turns the key into a header or comment.
    // Blank or missing names leave nothing to look up.
    struct {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {{"S", "a", "x\ny"}, {"S", "a\r", "x"}, {"S\n[T]", "a", "x"},
                 {"S", "a=b", "x"},  {"S", "[a]", "x"}, {"S", ";a", "x"},
                 {"S", "  ", "x"},   {"", "a", "x"},    {nullptr, "a", "x"}};
    for (const auto& c : cases) {
        // Cleared on each pass, so that the 87 (ERROR_INVALID_PARAMETER) of the previous row can't
        // satisfy this one.
        SetLastError(0);
        EXPECT_EQ(WritePrivateProfileStringA(c.section, c.key, c.value, f.c_str()), 0);
        EXPECT_EQ(GetLastError(), 87u);
    }
    EXPECT_EQ(root.read("t.ini"), "[S]\na=1\n");
}

TEST(ProfileWriteRejects, AMissingFolder) {
    TempSystemRoot root;
    SetLastError(0);
    EXPECT_EQ(WritePrivateProfileStringA("S", "a", "1", root.file("no/such/t.ini").c_str()), 0);
    // 3 is ERROR_PATH_NOT_FOUND. The write must not create the missing folders either.
    EXPECT_EQ(GetLastError(), 3u);
    EXPECT_FALSE(root.exists("no"));
}

TEST(ProfileWriteKeeps, ASymbolicLinkAndWritesItsTarget) {
    TempSystemRoot root;
    root.write("real.ini", "[S]\na=1\n");
    ASSERT_EQ(::symlink(root.file("real.ini").c_str(), root.file("link.ini").c_str()), 0);
    ASSERT_NE(WritePrivateProfileStringA("S", "a", "2", root.file("link.ini").c_str()), 0);
    struct stat st {};
    // lstat looks at the link itself. Renaming a finished copy onto the link's path would turn it
    // into a regular file and leave real.ini with the old value.
    ASSERT_EQ(::lstat(root.file("link.ini").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(root.read("real.ini"), "[S]\na=2\n");
}

}  // namespace

namespace {

// Four processes add 25 distinct keys each to one file. A write reads the file, changes it and
// stores it again, so two that overlap without exclusion would drop each other's keys.
TEST(ProfileWriteConcurrency, ProcessesWritingOneFileLoseNoKey) {
    testing_support::TempSystemRoot root;
    const std::string f = root.file("t.ini");
    constexpr int kProcesses = 4, kKeys = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int k = 0; k < kKeys; ++k) {
                const std::string key = std::to_string(p) + "-" + std::to_string(k);
                if (!WritePrivateProfileStringA("S", key.c_str(), "v", f.c_str())) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    // All children must have ended before the keys are counted; a key missing earlier might just
    // not be written yet.
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    char buf[8];
    for (int p = 0; p < kProcesses; ++p) {
        for (int k = 0; k < kKeys; ++k) {
            const std::string key = std::to_string(p) + "-" + std::to_string(k);
            // The return value is the length copied without the terminator: 1 for "v", and 0 when
            // a lost key falls back to the empty default.
            EXPECT_EQ(GetPrivateProfileStringA("S", key.c_str(), "", buf, sizeof buf, f.c_str()),
                      1u)
                << key;
        }
    }
}

}  // namespace
