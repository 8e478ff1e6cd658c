// SPDX-License-Identifier: GPL-3.0-or-later
// A line of the call history: whatever an entry, number or sentence holds, it stays one line
// and reads back as it was written; a damaged line reads as none, never as a guess.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <string>

#include "platform/rasman/CallLogLine.h"

namespace {

using rasman::CallLogLine;
using rasman::formatCallLogLine;
using rasman::parseCallLogLine;

// The zone of the process for the life of the object.
class TimeZone {
public:
    // old_ takes a copy before setenv(), which may overwrite or free the text getenv() points to.
    // The comma puts both assignments under the if, so had_ stays false when TZ was not set.
    // tzset() is needed because localtime_r() need not take up a changed TZ by itself.
    explicit TimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // A TZ that was not set is removed again rather than set to an empty text, because the C
    // library treats an empty TZ differently from none.
    ~TimeZone() {
        if (had_) {
            ::setenv("TZ", old_.c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

private:
    std::string old_;
    bool had_ = false;
};

CallLogLine sample() {
    CallLogLine l;
    l.startedAt = 1714552325;  // 2024-05-01 08:32:05 UTC
    l.entryName = "Northwind Online";
    l.phoneNumber = "9, 555-0103";
    l.device = "Modem";
    l.code = 0;
    l.text = "Connected";
    // 18727 seconds, which the formatter writes as 5:12:07: hours without a leading zero, minutes
    // and seconds with two digits.
    l.durationSeconds = 5 * 3600 + 12 * 60 + 7;
    return l;
}

TEST(CallLogLine, IsWrittenInTheLocalTimeWithItsOffsetAndReadBackToTheSameMoment) {
    // In a POSIX zone text the offset counts west of Greenwich, so CET-1 is one hour ahead of UTC.
    // Summer time runs from the last Sunday of March to the last of October, so on 1 May 08:32:05
    // UTC becomes 10:32:05 +0200.
    const TimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const std::string text = formatCallLogLine(sample());
    EXPECT_EQ(text,
              "2024-05-01 10:32:05 +0200\tNorthwind Online\t9, 555-0103\tModem\t0\tConnected\t"
              "5:12:07\t\n");
    const auto back = parseCallLogLine(text.substr(0, text.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, sample());
    // The same moment written elsewhere reads the same.
    EXPECT_EQ(
        parseCallLogLine("2024-04-30 22:02:05 -1030\tNorthwind Online\t9, 555-0103\tModem\t0\t"
                         "Connected\t5:12:07\t")
            ->startedAt,
        sample().startedAt);
}

struct AwkwardField {
    const char* name;
    // A std::string rather than a C string, so that a value can hold a NUL byte.
    std::string value;
};

class AwkwardFields : public ::testing::TestWithParam<AwkwardField> {};

// The same value goes into five text fields, so a tab or newline left bare in one of them would
// add a field or a line and fail the test.
TEST_P(AwkwardFields, StayOnOneLineAndReadBackExactly) {
    CallLogLine l = sample();
    l.entryName = GetParam().value;
    l.phoneNumber = GetParam().value;
    l.device = GetParam().value;
    l.code = 692;
    l.text = GetParam().value;
    l.detail = GetParam().value;
    const std::string text = formatCallLogLine(l);
    ASSERT_EQ(text.back(), '\n');
    const std::string line = text.substr(0, text.size() - 1);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(line.find('\r'), std::string::npos);
    const auto back = parseCallLogLine(line);
    ASSERT_TRUE(back) << line;
    EXPECT_EQ(*back, l);
}

// The length 3 keeps the byte after the NUL, where the bare literal would end as "a". The
// backslash value holds \n and \t as two characters each, so a writer that left backslashes bare
// would have them read back as a newline and a tab.
INSTANTIATE_TEST_SUITE_P(
    Fields, AwkwardFields,
    ::testing::Values(AwkwardField{"Empty", ""}, AwkwardField{"Tab", "a\tb"},
                      AwkwardField{"LineBreaks", "one\ntwo\r\nthree"},
                      AwkwardField{"Backslashes", "C:\\new\\t\\\\"},
                      AwkwardField{"ControlBytes", std::string("x\x01y\x7f", 4)},
                      AwkwardField{"Utf8", "Caf\xc3\xa9 \xe2\x80\x94 \xf0\x9f\x93\x9e"},
                      AwkwardField{"InvalidUtf8", "\xff\xfe name"},
                      AwkwardField{"Nul", std::string("a\0b", 3)}),
    [](const auto& info) { return std::string(info.param.name); });

struct Damaged {
    const char* name;
    std::string line;
};

class DamagedLines : public ::testing::TestWithParam<Damaged> {};

TEST_P(DamagedLines, ReadAsNone) { EXPECT_FALSE(parseCallLogLine(GetParam().line)); }

const std::string kGood =
    "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t676\tThe line is busy.\t0:00:00\t";

// The first 40 characters of kGood end right after Modem, so that cut leaves four whole fields.
// 4294967296 is 2 to the 32nd, one more than a 32-bit code can hold, and 2023-02-29 is refused
// because 2023 is no leap year. An empty ninth field is damage too, since the formatter leaves
// that field out when there is no transcript.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedLines,
    ::testing::Values(
        Damaged{"Empty", ""}, Damaged{"Blank", "   "},
        Damaged{"SevenFields", "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t0:00:00"},
        Damaged{"NineFields", kGood + "\textra"}, Damaged{"CutInTheMiddle", kGood.substr(0, 40)},
        Damaged{"TenFields", kGood + "\t20240501-083205-4242-7\t"},
        Damaged{"EmptyTranscriptField", kGood + "\t"},
        Damaged{"TranscriptWithAPath", kGood + "\t../../etc/passwd"},
        Damaged{"NoTime", "\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"TimeWithoutOffset", "2024-05-01 10:32:05\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"Month13", "2024-13-01 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"February30", "2023-02-29 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"Hour24", "2024-05-01 24:00:00 +0200\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"OffsetPast14Hours",
                "2024-05-01 10:32:05 +1500\tWork\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"CodeNotANumber",
                "2024-05-01 10:32:05 +0200\tWork\t555\tModem\tbusy\tbusy\t0:00:00\t"},
        Damaged{"CodeTooLarge",
                "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t4294967296\tbusy\t0:00:00\t"},
        Damaged{"NegativeCode", "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t-1\tbusy\t0:00:00\t"},
        Damaged{"DurationMinutes60",
                "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t0:60:00\t"},
        Damaged{"DurationSeconds", "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t12\t"},
        Damaged{"BadEscape",
                "2024-05-01 10:32:05 +0200\tWo\\qrk\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"EscapeAtTheEnd",
                "2024-05-01 10:32:05 +0200\tWork\\\t555\tModem\t676\tbusy\t0:00:00\t"},
        Damaged{"ShortHexEscape",
                "2024-05-01 10:32:05 +0200\tWork\t555\tModem\t676\tbusy\t0:00:00\t\\x4"},
        Damaged{
            "RawControlByte",
            std::string("2024-05-01 10:32:05 +0200\tWo\x01rk\t555\tModem\t676\tbusy\t0:00:00\t")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallLogLine, TheGoodLineOfTheDamagedOnesReadsAndACarriageReturnBeforeTheEndIsAllowed) {
    // If kGood itself did not read, the damaged lines built from it would be refused for the wrong
    // reason.
    ASSERT_TRUE(parseCallLogLine(kGood));
    const auto l = parseCallLogLine(kGood + "\r");
    ASSERT_TRUE(l);
    EXPECT_EQ(l->code, 676u);
    EXPECT_EQ(l->text, "The line is busy.");
    // The carriage return must be dropped, not kept as the text of the empty last field.
    EXPECT_EQ(l->detail, "");
}

// A line of a call that kept its line transcript names it in a ninth field; a line without
// one has the eight fields it always had, so the lines written before read as they did.
TEST(CallLogLine, NamesTheCallsTranscriptInANinthFieldOnlyWhenItHasOne) {
    CallLogLine l = sample();
    l.code = 676;
    l.transcript = "20240501-083205-4242-7";
    const std::string text = formatCallLogLine(l);
    // 24 characters: the tab, the 22 of the name and the newline.
    EXPECT_EQ(text.substr(text.size() - 24), "\t20240501-083205-4242-7\n");
    const auto back = parseCallLogLine(text.substr(0, text.size() - 1));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, l);
    l.transcript.clear();
    const std::string without = formatCallLogLine(l);
    // Seven tabs separate eight fields; an empty ninth would show as an eighth tab.
    EXPECT_EQ(std::count(without.begin(), without.end(), '\t'), 7);
    EXPECT_EQ(parseCallLogLine(kGood)->transcript, "");
}

}  // namespace
