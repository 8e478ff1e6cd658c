// SPDX-License-Identifier: GPL-3.0-or-later
// The [Redial] options of Telvane.ini on a real file: what each stored text reads as (a value
// missing, not a number or out of bounds is the default), what a write leaves in the file, and
// a write the file does not take.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "platform/kernel/FileWriteFaults.h"
#include "settings/RedialSettings.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsFixture.h"

namespace {

using RedialFile = settingstest::SettingsFile;

// One row of the read table: `section` is written under a [Redial] header in a real file, the file
// is read back, and the result is compared as a whole with `expected`. Keys a row leaves out must
// therefore appear in `expected` with their defaults.
struct ReadCase {
    const char* name;
    const char* section;  // the lines of [Redial]
    RedialSettings expected;
};

// Found by googletest through the namespace of ReadCase; without it a failing row would be shown
// as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// WithParamInterface adds only the parameter, because the fixture already brings the googletest
// base class that TestWithParam would bring a second time.
class ReadRedial : public RedialFile, public ::testing::WithParamInterface<ReadCase> {};

// Numbers and switches treat size differently: 99999999999999999999 makes Attempts fall back to 0
// but turns Reconnect on. A sign is refused for both, so AskOnReject=-0 stays at its default, on,
// rather than reading as off.
TEST_P(ReadRedial, GivesTheStoredValueOrTheDefault) {
    writeIni(std::string("[Structure]\nAuto=True\n\n[Redial]\n") + GetParam().section);
    EXPECT_EQ(ReadRedialSettings(strIniFile), GetParam().expected);
}

// Attempts, Pause, Reconnect, AskOnReject; the defaults are 0, 0, off, off.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadRedial,
    ::testing::Values(
        ReadCase{"NoKeys", "", {0, 0, false, false}},
        ReadCase{
            "AllSet", "Attempts=10\nPause=8\nReconnect=1\nAskOnReject=0\n", {10, 8, true, false}},
        ReadCase{"KeysInAnyCaseAndBlanks", "attempts =  7 \nPAUSE= 30\n", {7, 30, false, false}},
        ReadCase{"Bounds", "Attempts=999\nPause=3600\n", {999, 3600, false, false}},
        ReadCase{"LeadingZeros", "Attempts=007\nPause=0000\nReconnect=00\n", {7, 0, false, false}},
        ReadCase{"PastTheBounds", "Attempts=1000\nPause=3601\n", {0, 0, false, false}},
        ReadCase{"Negative",
                 "Attempts=-3\nPause=-1\nReconnect=-1\nAskOnReject=-0\n",
                 {0, 0, false, false}},
        ReadCase{"Huge",
                 "Attempts=99999999999999999999\nReconnect=99999999999999999999\n",
                 {0, 0, true, false}},
        ReadCase{"NotNumbers",
                 "Attempts=ten\nPause=8s\nReconnect=True\nAskOnReject=no\n",
                 {0, 0, false, false}},
        ReadCase{"Fractions", "Attempts=2.5\nPause=1e3\nReconnect=0.0\n", {0, 0, false, false}},
        ReadCase{"SignedOrSpaced", "Attempts=+5\nPause=1 0\n", {0, 0, false, false}},
        ReadCase{"Empty", "Attempts=\nPause=\nReconnect=\nAskOnReject=\n", {0, 0, false, false}},
        ReadCase{"AnyNumberButZeroIsOn", "Reconnect=2\nAskOnReject=0\n", {0, 0, true, false}},
        ReadCase{"AskOnRejectOnlyWhenSet", "AskOnReject=1\n", {0, 0, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

// Nothing calls writeIni here, so the read meets no file at all.
TEST_F(RedialFile, AMissingFileGivesTheDefaultsAndIsNotCreated) {
    EXPECT_EQ(ReadRedialSettings(strIniFile), RedialSettings{});
    EXPECT_FALSE(root_.exists("Program/Telvane.ini"));
}

TEST_F(RedialFile, WriteStoresAllFourInTheirSectionAndReadsBack) {
    writeIni("[Structure]\nAuto=True\n");
    const RedialSettings s{12, 45, true, false};
    WriteRedialSettings(strIniFile, s);
    EXPECT_EQ(ini(),
              "[Structure]\nAuto=True\n\n[Redial]\nAttempts=12\nPause=45\nReconnect=1\n"
              "AskOnReject=0\n");
    EXPECT_EQ(ReadRedialSettings(strIniFile), s);
    // Rewritten in place, every other line as it was.
    WriteRedialSettings(strIniFile, RedialSettings{});
    EXPECT_EQ(ini(),
              "[Structure]\nAuto=True\n\n[Redial]\nAttempts=0\nPause=0\nReconnect=0\n"
              "AskOnReject=0\n");
}

// A save that does not take says so, with the file and the code; the file keeps what it held.
TEST_F(RedialFile, AWriteThatDoesNotTakeIsReportedAndChangesNothing) {
    const std::string before = "[Structure]\nAuto=True\n\n[Redial]\nAttempts=4\n";
    const RedialSettings s{12, 45, true, true};
    struct Fault {
        const char* name;
        bool readOnly;  // else the disk fills up in the middle of the write
    };
    for (const Fault& f : {Fault{"read-only file", true}, Fault{"full disk", false}}) {
        SCOPED_TRACE(f.name);
        writeIni(before);
        if (f.readOnly) {
            ASSERT_EQ(::chmod(strIniFile.c_str(), 0444), 0);
        } else {
            kernel::faults::failNextWrite(kernel::faults::WriteStep::Write);
        }
        const IniWriteOutcome outcome = WriteRedialSettings(strIniFile, s);
        kernel::faults::clear();
        EXPECT_FALSE(outcome.saved());
        EXPECT_NE(outcome.error, 0u);
        EXPECT_EQ(outcome.file, strIniFile);
        EXPECT_EQ(ini(), before);
        ASSERT_EQ(::chmod(strIniFile.c_str(), 0644), 0);
    }
    // Once the file takes them, the same call stores all four and says so.
    const IniWriteOutcome outcome = WriteRedialSettings(strIniFile, s);
    EXPECT_TRUE(outcome.saved());
    EXPECT_EQ(ReadRedialSettings(strIniFile), s);
}

TEST(RedialNumber, TakesWholeNumbersWithinTheBoundOnly) {
    const struct {
        const char* text;
        // Inclusive: with 999, the text 999 passes and 1000 is refused. "1,000" gets 3600 so that
        // the comma, not the bound, is what refuses it.
        int max;
        int expected;  // -1: refused
    } cases[] = {{"0", 999, 0},
                 {"999", 999, 999},
                 {"1000", 999, -1},
                 {" 12 ", 999, 12},
                 {"\t3", 999, 3},
                 {"", 999, -1},
                 {"  ", 999, -1},
                 {"-1", 999, -1},
                 {"+1", 999, -1},
                 {"1.0", 999, -1},
                 {"1,000", 3600, -1},
                 {"0x10", 999, -1},
                 {"12a", 999, -1},
                 {"2147483648", 2147483647, -1},
                 {"2147483647", 2147483647, 2147483647}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<int> n = ParseRedialNumber(c.text, c.max);
        // An empty result becomes -1, which no accepted row expects. 2147483648 is one past the
        // largest 32-bit int, so a parser that wrapped would give a different negative number and
        // fail here.
        EXPECT_EQ(n.value_or(-1), c.expected);
    }
}

}  // namespace
