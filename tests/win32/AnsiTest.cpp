// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstring>

#include "platform/win32/Ansi.h"

namespace {

// `width` counts the terminating NUL, so at most `width` - 1 bytes of `text` can remain. It must
// not exceed the 16 bytes of the buffer the case is copied into.
struct CutCase {
    const char* text;
    std::size_t width;
    const char* expected;
};

class CopyToField : public ::testing::TestWithParam<CutCase> {};

TEST_P(CopyToField, CutsAtWidthLessOneOnACharacterBoundary) {
    const auto& c = GetParam();
    char field[16];
    // The filler makes a write past the width visible, and a copy that left out its NUL would read
    // on into the X's and fail the comparison.
    std::memset(field, 'X', sizeof field);
    win32::copyToField(field, c.width, c.text);
    EXPECT_STREQ(field, c.expected);
    // Nothing past the field was touched.
    for (std::size_t i = c.width; i < sizeof field; ++i) EXPECT_EQ(field[i], 'X');
}

// With "ab\xC3\xA9" and width 4 there is room for three bytes; the third would be half a
// character, so only "ab" stays. Width 1 has room for the NUL alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, CopyToField,
    ::testing::Values(CutCase{"abc", 4, "abc"}, CutCase{"abcd", 4, "abc"}, CutCase{"", 1, ""},
                      CutCase{"ab\xC3\xA9", 4, "ab"},  // é would need bytes 2..3
                      CutCase{"a\xE2\x82\xAC"
                              "b",
                              5, "a\xE2\x82\xAC"},  // € fits exactly
                      CutCase{"\xE2\x82\xAC", 3, ""}));

struct LengthCase {
    const char* text;
    std::size_t characters;
};

class Utf8Length : public ::testing::TestWithParam<LengthCase> {};

TEST_P(Utf8Length, CountsCharactersAndBrokenBytesOneByOne) {
    EXPECT_EQ(win32::utf8Length(GetParam().text), GetParam().characters);
}

// A sequence cut short counts once per byte, not once as a whole: "\xE2\x82" gives 2, while the
// complete three bytes of € give 1.
INSTANTIATE_TEST_SUITE_P(Cases, Utf8Length,
                         ::testing::Values(LengthCase{"", 0}, LengthCase{"abc", 3},
                                           LengthCase{"Z\xC3\xBCrich", 6},  // ü: 2 bytes
                                           LengthCase{"\xE2\x82\xAC\xF0\x9F\x98\x80",
                                                      2},                // €, then 4 bytes
                                           LengthCase{"\x80\x80", 2},    // lone continuations
                                           LengthCase{"\xC3z", 2},       // a lead without its byte
                                           LengthCase{"\xE2\x82", 2}));  // cut short at the end

TEST(FieldText, StopsAtFirstNulOrFieldEnd) {
    const char f[4] = {'a', 'b', 0, 'c'};
    EXPECT_EQ(win32::fieldText(f, 4), "ab");
    const char g[3] = {'x', 'y', 'z'};
    EXPECT_EQ(win32::fieldText(g, 3), "xyz");
    // The raw bytes keep the NUL and what follows it. The expected string needs its explicit
    // length, as it would otherwise end at "ab".
    EXPECT_EQ(win32::fieldBytes(f, 4), std::string("ab\0c", 4));
}

}  // namespace
