// SPDX-License-Identifier: GPL-3.0-or-later
// The in-memory INI document that the profile functions and the other stand-ins share.
#include <gtest/gtest.h>

#include <string>

#include "platform/kernel/IniText.h"

namespace {

using kernel::IniDocument;

// Parsing keeps the raw bytes of each line, its break included, so text() of an unedited document
// gives back its input exactly, even for blank lines, stray breaks and unclosed headers.
TEST(IniText, RoundTripsAnyBytes) {
    // The sample with a NUL passes its length, 3, because a plain literal would stop at the first
    // NUL and turn into an empty string.
    const std::string texts[] = {"",
                                 "\n",
                                 "\r\n\r\n",
                                 "a",
                                 "[S]\r\nk=v\n\rx",
                                 std::string("\0\xff\r", 3),
                                 "[unclosed\n=novalue\n   \n"};
    for (const std::string& t : texts) EXPECT_EQ(IniDocument::parse(t).text(), t);
}

TEST(IniText, ListsSectionsOnceAndEntriesInOrder) {
    // [B] and [b] are one name, listed once in its first spelling. Only the first block answers
    // for it, so z=3 under [b] is neither an entry nor a value of B. The comment and the line
    // without an equals sign are passed over.
    const auto doc = IniDocument::parse("[B]\nx=1\n; c\nother\ny = \"2\"\n[A]\n[b]\nz=3\n");
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"B", "A"}));
    const auto e = doc.entries("b");
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0], (std::pair<std::string, std::string>{"x", "1"}));
    EXPECT_EQ(e[1], (std::pair<std::string, std::string>{"y", "2"}));
    // entries() strips the surrounding quotes, while rawValue() hands them back.
    EXPECT_EQ(doc.rawValue("B", "y"), "\"2\"");
    EXPECT_FALSE(doc.value("B", "z").has_value());
}

// The same name asked of several documents in turn, of one changed in between, of a copy and
// of the document a copy moved into: each answers from its own sections.
TEST(IniText, RepeatedLookupsAnswerFromTheDocumentAsked) {
    // The two documents hold x and y in opposite order: x is first in a and second in b. A
    // position remembered from one document would therefore pick the wrong section in the other.
    auto a = IniDocument::parse("[x]\nk=a-x\n[y]\nk=a-y\n");
    const auto b = IniDocument::parse("[y]\nk=b-y\n[x]\nk=b-x\n[z]\nk=b-z\n");
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(a.value("x", "k"), "a-x");
        EXPECT_EQ(b.value("x", "k"), "b-x");
        EXPECT_EQ(a.value("X", "k"), "a-x");
        EXPECT_EQ(a.value("z", "k"), std::nullopt);
        EXPECT_EQ(b.value("z", "k"), "b-z");
    }
    EXPECT_EQ(a.value("y", "k"), "a-y");
    // Taking out x moves y from second to first place, so a position kept from the lookup just
    // before would now be stale.
    ASSERT_TRUE(a.removeSection("x"));
    EXPECT_EQ(a.value("y", "k"), "a-y");
    EXPECT_EQ(a.value("x", "k"), std::nullopt);
    // Setting a value in a section that is gone creates the section again.
    a.setValue("x", "k", "new");
    EXPECT_EQ(a.value("x", "k"), "new");
    IniDocument copy = b;
    EXPECT_EQ(copy.value("z", "k"), "b-z");
    // Removing y shifts z in the copy only; b must still find z at its old place.
    copy.removeSection("y");
    EXPECT_EQ(copy.value("z", "k"), "b-z");
    EXPECT_EQ(b.value("z", "k"), "b-z");
    IniDocument moved = std::move(copy);
    EXPECT_EQ(moved.value("x", "k"), "b-x");
}

TEST(IniText, EditsKeepOtherLines) {
    // The last line has no break on purpose. Adding c=3 must first end b=2 with the document's own
    // CRLF, and the new section U is set off by a blank line.
    auto doc = IniDocument::parse("[S]\r\na=1\r\n[T]\r\nb=2");
    doc.setValue("T", "c", "3");
    doc.setValue("S", "a", "x");
    doc.setValue("U", "d", "4");
    EXPECT_EQ(doc.text(), "[S]\r\na=x\r\n[T]\r\nb=2\r\nc=3\r\n\r\n[U]\r\nd=4\r\n");
    // The blank line before [U] counts as part of T, so it goes when T is removed.
    EXPECT_TRUE(doc.removeSection("t"));
    EXPECT_TRUE(doc.removeKey("U", "D"));
    EXPECT_FALSE(doc.removeKey("U", "D"));
    EXPECT_EQ(doc.text(), "[S]\r\na=x\r\n[U]\r\n");
}

}  // namespace

namespace {

// The text is a std::string so that it can hold NUL bytes; damaged is what the strict reading has
// to report.
struct StrictCase {
    const char* what;
    std::string text;
    bool damaged;
};

// The NUL samples give their full lengths, 10 and 7 bytes. Before the first section, a line with
// an equals sign is damage even if its key is empty, while a comment or plain noise is not.
const StrictCase kStrictCases[] = {
    {"empty", "", false},
    {"entries", "; comment\n\n[Work]\nPhoneNumber=1\nnoise\n[Home]\n", false},
    {"commentBeforeTheFirstSection", "; k=v\n[S]\n", false},
    {"lineWithoutEqualsBeforeTheFirstSection", "noise\n[S]\n", false},
    {"textAfterTheHeader", "[Work] ; my provider\nk=v\n", false},
    {"nulByte", std::string("[S]\nk=v\0w\n", 10), true},
    {"nulByteInAComment", std::string("[S]\n;\0\n", 7), true},
    {"unclosedHeader", "[Work]\nk=v\n[Ho", true},
    {"emptyHeader", "[Work]\n[ ]\n", true},
    {"keyBeforeTheFirstSection", "k=v\n[S]\n", true},
    {"emptyKeyBeforeTheFirstSection", "=v\n[S]\n", true},
};

class StrictIniText : public ::testing::TestWithParam<StrictCase> {};

TEST_P(StrictIniText, ReportsDamageWhereThePhonebookCannotBeTrusted) {
    const StrictCase& c = GetParam();
    EXPECT_EQ(IniDocument::parse(c.text, IniDocument::Mode::Strict).damaged(), c.damaged);
    // The lenient reading never reports damage and keeps every byte.
    const auto lenient = IniDocument::parse(c.text);
    EXPECT_FALSE(lenient.damaged());
    EXPECT_EQ(lenient.text(), c.text);
}

INSTANTIATE_TEST_SUITE_P(Cases, StrictIniText, ::testing::ValuesIn(kStrictCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(StrictIniText, TakesASectionNameToTheFirstBracketAndEditsLikeTheLenientOne) {
    auto doc =
        IniDocument::parse("[Work]]\r\nPhoneNumber=1\r\n[Home]\r\n", IniDocument::Mode::Strict);
    ASSERT_FALSE(doc.damaged());
    EXPECT_EQ(doc.sectionNames(), (std::vector<std::string>{"Work", "Home"}));
    // The lenient reading takes the name up to the last bracket instead, so the same header gives
    // "Work]".
    EXPECT_EQ(IniDocument::parse("[Work]]\n").sectionNames(), (std::vector<std::string>{"Work]"}));

    // The rename writes the header anew, which also drops the second bracket. The lookup after it
    // ignores case but returns the stored spelling.
    EXPECT_TRUE(doc.renameSection("WORK", "B\xC3\xBCro"));
    EXPECT_EQ(doc.sectionName("b\xC3\x9Cro"), "B\xC3\xBCro");
    // appendSection() puts no blank line before the header, unlike a section that setValue()
    // creates.
    doc.appendSection("Away");
    doc.setValue("away", "PhoneNumber", "2");
    EXPECT_FALSE(doc.renameSection("Nowhere", "X"));
    EXPECT_EQ(doc.text(),
              "[B\xC3\xBCro]\r\nPhoneNumber=1\r\n[Home]\r\n[Away]\r\nPhoneNumber=2\r\n");
}

}  // namespace
