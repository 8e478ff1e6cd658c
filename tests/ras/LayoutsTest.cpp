// SPDX-License-Identifier: GPL-3.0-or-later
// TrimAtNul, the layout rule and the text fields of a structure block.
#include <gtest/gtest.h>

#include <string>

#include "ras/Layouts.h"
#include "ras/SharedState.h"
#include "ras/TrimAtNul.h"
#include "tests/support/StateReset.h"

namespace {

using namespace std::string_literals;

struct TrimCase {
    std::string text;
    std::string expected;
};

class TrimAtNulTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimAtNulTest, CutsAtTheFirstNul) {
    EXPECT_EQ(ras::TrimAtNul(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Texts, TrimAtNulTest,
                         ::testing::Values(TrimCase{"AB\0C"s, "AB"}, TrimCase{"\0AB"s, ""},
                                           TrimCase{"AB\0\0"s, "AB"},
                                           // No NUL at all: empty, not the text.
                                           TrimCase{"AB", ""}, TrimCase{"", ""},
                                           TrimCase{"Modem 1\0   "s, "Modem 1"}));

struct RuleCase {
    std::int32_t platformId;
    std::size_t entryName, conn, status, dialParams;
};

class LayoutRuleTest : public ::testing::TestWithParam<RuleCase> {
    testing_support::StateReset reset_;
};

// Every structure that carries an entry name takes the form that holds the whole name; the
// status alone follows the platform.
TEST_P(LayoutRuleTest, NameFormsOnEveryPlatformTheNtStatusOnlyForPlatformTwo) {
    ras::lngPlatformId = GetParam().platformId;
    EXPECT_EQ(ras::layout::rasEntryName().size, GetParam().entryName);
    EXPECT_EQ(ras::layout::rasConn().size, GetParam().conn);
    EXPECT_EQ(ras::layout::rasConnStatus().size, GetParam().status);
    EXPECT_EQ(ras::layout::rasDialParams().size, GetParam().dialParams);
    // A phonebook entry's own dial parameters are 1052 bytes on every platform.
    EXPECT_EQ(ras::layout::entryDialParams().size, 1052u);
}

INSTANTIATE_TEST_SUITE_P(Platforms, LayoutRuleTest,
                         ::testing::Values(RuleCase{0, 264, 412, 160, 1052},
                                           RuleCase{1, 264, 412, 160, 1052},
                                           RuleCase{2, 264, 412, 64, 1052}));

struct FieldCase {
    std::string value;
    std::string stored;
};

class TextFieldTest : public ::testing::TestWithParam<FieldCase> {};

// A five-byte field between bytes that must survive every write.
TEST_P(TextFieldTest, WritesAtMostWidthLessOneOnACharacterBoundary) {
    ras::Block block(16, 0xEE);
    const ras::Field field{4, 5};
    ras::writeText(block.data(), field, GetParam().value);
    const std::string bytes(reinterpret_cast<const char*>(block.data()) + 4, 5);
    EXPECT_EQ(bytes.substr(0, bytes.find('\0')), GetParam().stored);
    EXPECT_EQ(block[3], 0xEE);
    EXPECT_EQ(block[9], 0xEE);
    EXPECT_EQ(ras::readText(block.data(), field), GetParam().stored);
}

INSTANTIATE_TEST_SUITE_P(Values, TextFieldTest,
                         ::testing::Values(FieldCase{"", ""}, FieldCase{"abcd", "abcd"},
                                           FieldCase{"abcdefgh", "abcd"},
                                           // "é" is two bytes and does not fit after "abc".
                                           FieldCase{"abc\xC3\xA9", "abc"},
                                           FieldCase{"ab\xC3\xA9z", "ab\xC3\xA9"}));

TEST(TextField, ReadsTheWholeFieldAndAFieldWithoutNulGivesNothing) {
    ras::Block block(8, 'x');
    EXPECT_EQ(ras::readText(block.data(), ras::Field{0, 8}), "");
    block[3] = 0;
    EXPECT_EQ(ras::readText(block.data(), ras::Field{0, 8}), "xxx");
}

}  // namespace
