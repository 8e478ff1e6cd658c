// SPDX-License-Identifier: GPL-3.0-or-later
// GetPrivateProfileStringA on real files in a temporary system root.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "platform/kernel/Profile.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

// Reads one value through the real call and returns it as a string. The result ends at the first
// NUL, so this helper does not suit lists of names, which have NULs between them.
std::string read(const std::string& file, const char* section, const char* key,
                 const char* def = "", DWORD size = 256) {
    // The filling of X makes a missing terminator visible: strlen would then run on through the X
    // bytes to the string's own NUL and no longer agree with the returned count.
    std::string buf(size + 8, 'X');
    const DWORD n = GetPrivateProfileStringA(section, key, def, buf.data(), size, file.c_str());
    EXPECT_EQ(n, std::strlen(buf.c_str())) << "result is the length copied";
    return buf.c_str();
}

// The text is a C string and ends at its first NUL, so files with NUL bytes are tested separately
// below.
struct ReadCase {
    const char* name;
    const char* text;
    const char* section;
    const char* key;
    const char* expected;
};

// gtest finds this function by the argument's type and uses it in messages; otherwise it would
// print the struct as raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, FindsTheValueAsWindowsWould) {
    const ReadCase& c = GetParam();
    TempSystemRoot root;
    root.write("t.ini", c.text);
    // The default is a word of its own, so that a missing key, which gives "dflt", is told apart
    // from an empty value, which gives "".
    EXPECT_EQ(read(root.file("t.ini"), c.section, c.key, "dflt"), c.expected);
}

// Blanks are trimmed before quotes are removed, so blanks inside the quotes stay. Quotes go only
// as a matching pair: "x' keeps both, and a lone quote is not a pair with itself. When a section
// name occurs twice, the first block alone is searched, so b=3 under the second [s] is not found.
// Bytes that are not valid UTF-8 come back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(
        ReadCase{"plain", "[S]\nk=v\n", "S", "k", "v"},
        ReadCase{"sectionCase", "[Structure]\nAuto=True\n", "STRUCTURE", "auto", "True"},
        ReadCase{"keyCase", "[s]\nDeFaUlT=Net\n", "S", "default", "Net"},
        ReadCase{"blanksAroundKeyAndValue", "[S]\n  key \t=  a b  \t\n", "S", "key", "a b"},
        ReadCase{"blanksInHeader", "  [  My Net  ]  \nk=1\n", "my net", "k", "1"},
        ReadCase{"callerNamesTrimmed", "[S]\nk=1\n", "  S ", " k  ", "1"},
        ReadCase{"doubleQuotes", "[S]\nk=\"  quoted  \"\n", "S", "k", "  quoted  "},
        ReadCase{"singleQuotes", "[S]\nk='x'\n", "S", "k", "x"},
        ReadCase{"mismatchedQuotes", "[S]\nk=\"x'\n", "S", "k", "\"x'"},
        ReadCase{"loneQuote", "[S]\nk=\"\n", "S", "k", "\""},
        ReadCase{"emptyQuotes", "[S]\nk=\"\"\n", "S", "k", ""},
        ReadCase{"emptyValue", "[S]\nk=\n", "S", "k", ""},
        ReadCase{"valueWithEquals", "[S]\nk=a=b\n", "S", "k", "a=b"},
        ReadCase{"missingKey", "[S]\nk=v\n", "S", "other", "dflt"},
        ReadCase{"missingSection", "[S]\nk=v\n", "T", "k", "dflt"},
        ReadCase{"commentIsNotAKey", "[S]\n;k=v\n", "S", ";k", "dflt"},
        ReadCase{"lineWithoutEquals", "[S]\nlonely\n", "S", "lonely", "dflt"},
        ReadCase{"firstSectionWins", "[S]\na=1\n[s]\na=2\nb=3\n", "S", "a", "1"},
        ReadCase{"secondSectionNotSearched", "[S]\na=1\n[s]\nb=3\n", "S", "b", "dflt"},
        ReadCase{"firstKeyWins", "[S]\na=1\nA=2\n", "S", "a", "1"},
        ReadCase{"keyBeforeAnySection", "k=v\n[S]\n", "S", "k", "dflt"},
        ReadCase{"crlf", "[S]\r\nk=v\r\nj=w\r\n", "S", "j", "w"},
        ReadCase{"crOnly", "[S]\rk=v\rj=w\r", "S", "j", "w"},
        ReadCase{"noFinalLineBreak", "[S]\nk=v", "S", "k", "v"},
        ReadCase{"headerWithTrailingText", "[S] junk\nk=v\n", "S", "k", "v"},
        ReadCase{"unclosedHeaderIsNotASection", "[S\nk=v\n", "S", "k", "dflt"},
        ReadCase{"utf8Names", "[Réseau]\nclé=été\n", "Réseau", "clé", "été"},
        ReadCase{"invalidUtf8", "[S]\nk=\xff\xfe\xc3\n", "S", "k", "\xff\xfe\xc3"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileReadBuffer, CutsToSizeLessOneAndReturnsThatCount) {
    TempSystemRoot root;
    root.write("t.ini", "[S]\nk=abcdef\n");
    const std::string f = root.file("t.ini");
    struct {
        DWORD size;
        // The size counts the closing NUL: 7 holds all of "abcdef", 6 leaves room for five
        // characters, and 1 holds nothing but the NUL, with a count of 0.
        const char* expected;
    } cases[] = {{7, "abcdef"}, {6, "abcde"}, {2, "a"}, {1, ""}, {100, "abcdef"}};
    for (const auto& c : cases) {
        char buf[128];
        std::memset(buf, 'X', sizeof buf);
        const DWORD n = GetPrivateProfileStringA("S", "k", "", buf, c.size, f.c_str());
        EXPECT_STREQ(buf, c.expected) << c.size;
        EXPECT_EQ(n, std::strlen(c.expected)) << c.size;
        // The first byte after the stated size must still be X. The array has 128 bytes, so this
        // index is valid even for size 100.
        EXPECT_EQ(buf[c.size], 'X') << "nothing written past the buffer, size " << c.size;
    }
}

TEST(ProfileReadBuffer, SizeZeroCopiesNothing) {
    TempSystemRoot root;
    root.write("t.ini", "[S]\nk=abc\n");
    char buf[4] = {'X', 'X', 'X', 'X'};
    // With no room at all, not even the closing NUL is written.
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, 0, root.file("t.ini").c_str()), 0u);
    EXPECT_EQ(buf[0], 'X');
}

TEST(ProfileReadBuffer, CutsOnACharacterBoundary) {
    TempSystemRoot root;
    root.write("t.ini", "[S]\nk=ab\xC3\xA9\n");
    char buf[8];
    // Size 4 leaves three bytes for text, which would split the two-byte character after "ab". It
    // is dropped whole, so the count is 2 and not size less one.
    EXPECT_EQ(GetPrivateProfileStringA("S", "k", "", buf, 4, root.file("t.ini").c_str()), 2u);
    EXPECT_STREQ(buf, "ab");
}

TEST(ProfileReadDefault, TrailingBlanksRemovedNullIsEmptyAndCut) {
    TempSystemRoot root;
    // The file is never made, so each read below falls back to its default.
    const std::string f = root.file("missing.ini");
    // Only blanks at the end are removed, here two spaces and a tab; those in front stay. The
    // default is cut to the buffer like a value, so size 4 gives "abc".
    EXPECT_EQ(read(f, "S", "k", "  dflt  \t"), "  dflt");
    EXPECT_EQ(read(f, "S", "k", nullptr), "");
    EXPECT_EQ(read(f, "S", "k", "abcdef", 4), "abc");
    EXPECT_FALSE(root.exists("missing.ini")) << "a read creates nothing";
}

TEST(ProfileReadPath, BackslashesAndBareNames) {
    TempSystemRoot root;
    root.write("dir/t.ini", "[S]\nk=v\n");
    // The same path with each slash turned into a backslash has to reach the same file.
    std::string windows = root.file("dir/t.ini");
    for (char& c : windows) {
        if (c == '/') c = '\\';
    }
    EXPECT_EQ(read(windows, "S", "k"), "v");
    root.write("bare.ini", "[S]\nk=in root\n");
    // A name without a folder is looked up in the system root, not in the current folder of the
    // process.
    EXPECT_EQ(read("bare.ini", "S", "k"), "in root");
}

TEST(ProfileReadRobust, NulByteEndsTheValueAndNeverCrashes) {
    TempSystemRoot root;
    // The length, 20, keeps the NUL and what follows it. The NUL ends the value but not the line:
    // "cd" is lost, and j on the next line is still found.
    root.write("t.ini", std::string("[S]\nk=ab\0cd\nj=after\n", 20));
    EXPECT_EQ(read(root.file("t.ini"), "S", "k"), "ab");
    EXPECT_EQ(read(root.file("t.ini"), "S", "j"), "after");
}

TEST(ProfileReadRobust, AMegabyteLineIsReadAndCut) {
    TempSystemRoot root;
    const std::string big(1 << 20, 'z');
    root.write("t.ini", "[S]\nk=" + big + "\nj=after\n");
    // The helper's buffer has 256 bytes, so 255 of the 1048576 characters arrive. The key after
    // the long line shows that the line was read to its end.
    EXPECT_EQ(read(root.file("t.ini"), "S", "k"), std::string(255, 'z'));
    EXPECT_EQ(read(root.file("t.ini"), "S", "j"), "after");
}

TEST(ProfileReadRobust, ADirectoryReadsAsMissing) {
    TempSystemRoot root;
    // Writing a file below d.ini makes d.ini itself a folder.
    root.write("d.ini/x", "");
    EXPECT_EQ(read(root.file("d.ini"), "S", "k", "dflt"), "dflt");
}

TEST(ProfileReadLists, SectionAndKeyNames) {
    TempSystemRoot root;
    root.write("t.ini", "[A]\nx=1\n;c\ny=2\n[B]\n[a]\nz=3\n");
    const std::string f = root.file("t.ini");
    char buf[64];
    // A null section asks for the section names. Each name ends in a NUL and one more closes the
    // list; the count leaves out that last one. Here it is 4, and n + 1 bytes take in the whole
    // list, with [a] not listed again.
    DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("A\0B\0", 5));
    // A null key asks for the key names of the first matching section, so z from the later [a] is
    // absent, as is the comment.
    n = GetPrivateProfileStringA("a", nullptr, "", buf, sizeof buf, f.c_str());
    EXPECT_EQ(std::string(buf, n + 1), std::string("x\0y\0", 5));
    // Cut: size-2 returned, two NULs at the end.
    n = GetPrivateProfileStringA("a", nullptr, "", buf, 4, f.c_str());
    EXPECT_EQ(n, 2u);
    // The full list needs five bytes. In four, "x" and its NUL are kept and the other two bytes
    // are NULs, so a caller walking the list still finds its end.
    EXPECT_EQ(std::string(buf, 4), std::string("x\0y\0", 4).substr(0, 2) + std::string(2, '\0'));
}

TEST(ProfileReadScale, ManySectionsStayFast) {
    TempSystemRoot root;
    std::string text;
    for (int s = 0; s < 256; ++s) {
        text += "[Entry " + std::to_string(s) + "]\nPrefix=9\n";
        for (int k = 0; k < 10; ++k) text += std::to_string(k) + "=555-" + std::to_string(k) + "\n";
    }
    root.write("t.ini", text);
    const std::string f = root.file("t.ini");
    // Steps of 17 sample sixteen sections from first to last, as 15 times 17 is 255.
    for (int s = 0; s < 256; s += 17) {
        // The name differs in case from the file's, and key 9 is the last in its section, so the
        // search has to fold names and pass all the other keys. The 9 in Prefix=9 is a value and
        // must not match.
        EXPECT_EQ(read(f, ("entry " + std::to_string(s)).c_str(), "9"), "555-9");
    }
}

}  // namespace
