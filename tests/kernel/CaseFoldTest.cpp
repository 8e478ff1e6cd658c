// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's one rule for names that match without regard to letter case: simple case
// folding of UTF-8 text, whatever the user's locale, with broken bytes compared as themselves.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/kernel/CaseFold.h"
#include "platform/kernel/IniText.h"

namespace {

struct FoldCase {
    const char* what;
    std::string a, b;
    bool equal;
};

const FoldCase kCases[] = {
    {"ascii", "Structure", "sTRUCTURE", true},
    {"germanUmlauts",
     "B\xC3\x9C"
     "RO",
     "b\xC3\xBCro", true},                                       // BÜRO / büro
    {"umlautIsNotItsBaseLetter", "B\xC3\xBCro", "Buro", false},  // büro / buro
    {"sharpSIsItself",
     "Stra\xC3\x9F"
     "e",
     "STRA\xC3\x9F"
     "E",
     true},  // ß stays ß
    {"sharpSIsNotSs",
     "Stra\xC3\x9F"
     "e",
     "STRASSE", false},                                                 // no full folding
    {"capitalSharpS", "\xE1\xBA\x9E", "\xC3\x9F", true},                // ẞ / ß
    {"sigmaAndSmallSigma", "\xCE\xA3", "\xCF\x83", true},               // Σ / σ
    {"sigmaAndFinalSigma", "\xCE\xA3", "\xCF\x82", true},               // Σ / ς
    {"smallAndFinalSigma", "\xCF\x83", "\xCF\x82", true},               // σ / ς
    {"greekWord", "\xCE\x91\xCE\x98\xCE\x97\xCE\x9D\xCE\x91",           // ΑΘΗΝΑ
     "\xCE\xB1\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1", true},                 // αθηνα
    {"greekTonos", "\xCE\x86", "\xCE\xAC", true},                       // Ά / ά
    {"cyrillic", "\xD0\x9C\xD0\x9E\xD0\xA1\xD0\x9A\xD0\x92\xD0\x90",    // МОСКВА
     "\xD0\xBC\xD0\xBE\xD1\x81\xD0\xBA\xD0\xB2\xD0\xB0", true},         // москва
    {"cyrillicYo", "\xD0\x81", "\xD1\x91", true},                       // Ё / ё
    {"dottedCapitalIStaysApart", "\xC4\xB0", "i", false},               // İ / i
    {"dottedCapitalIIsNotI", "\xC4\xB0", "I", false},                   // İ / I
    {"dotlessSmallIStaysApart", "\xC4\xB1", "I", false},                // ı / I
    {"dotlessSmallIIsNoti", "\xC4\xB1", "i", false},                    // ı / i
    {"dottedAndDotless", "\xC4\xB0", "\xC4\xB1", false},                // İ / ı
    {"kelvinSign", "\xE2\x84\xAA", "k", true},                          // K (Kelvin) / k
    {"fourByteLetters", "\xF0\x90\x90\x80", "\xF0\x90\x90\xA8", true},  // 𐐀 / 𐐨
    {"sameInvalidBytes",
     "a\xFF"
     "b",
     "A\xFF"
     "B",
     true},
    {"differentInvalidBytes", "\xFE", "\xFF", false},
    {"invalidByteIsNotALetter", "\xC3", "\xC3\xA4", false},
    {"overlongSlashIsNotASlash", "\xC0\xAF", "/", false},
    {"brokenSequenceIsNotItsLetter", "\xC3\x28", "\xC3\xA8", false},
    {"lengthDiffers", "abc", "abcd", false},
    {"empty", "", "", true},
};

class CaseFolding : public ::testing::TestWithParam<FoldCase> {};

TEST_P(CaseFolding, NamesMatchAsSimpleCaseFoldingHasThem) {
    const FoldCase& c = GetParam();
    EXPECT_EQ(kernel::namesEqual(c.a, c.b), c.equal);
    EXPECT_EQ(kernel::namesEqual(c.b, c.a), c.equal);
    EXPECT_EQ(kernel::foldName(c.a) == kernel::foldName(c.b), c.equal);
    EXPECT_EQ(kernel::foldedCodePoints(c.a) == kernel::foldedCodePoints(c.b), c.equal);
    // The INI document follows the same rule for sections and keys.
    const auto doc = kernel::IniDocument::parse("[" + c.a + "x]\n" + c.a + "k=1\n");
    EXPECT_EQ(doc.hasSection(c.b + "x"), c.equal);
    EXPECT_EQ(doc.value(c.a + "x", c.b + "k").has_value(), c.equal);
}

INSTANTIATE_TEST_SUITE_P(Cases, CaseFolding, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(CaseFolding, DoesNotDependOnTheUsersLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    for (const char* locale : {"C", "C.UTF-8"}) {
        if (!std::setlocale(LC_ALL, locale)) continue;
        EXPECT_TRUE(kernel::namesEqual("\xC3\x84", "\xC3\xA4")) << locale;
        EXPECT_FALSE(kernel::namesEqual("\xC4\xB1", "i")) << locale;
    }
    std::setlocale(LC_ALL, before.c_str());
}

TEST(CaseFolding, FoldedTextKeepsBrokenBytesAndIsValidElsewhere) {
    EXPECT_EQ(kernel::foldName("A\xFF\xC3\x84"), "a\xFF\xC3\xA4");
    EXPECT_EQ(kernel::foldName("\xE2\x84\xAA"), "k");  // a shorter character
}

TEST(CaseFolding, PrefixOfCharsCountsCharactersNotBytes) {
    const struct {
        std::string text;
        std::size_t chars, bytes;
    } cases[] = {
        {"abc", 2, 2},
        {"abc", 5, 3},
        {"\xC3\xA4\xC3\xB6", 1, 2},
        {"\xF0\x90\x90\x80"
         "a",
         1, 4},
        {"\xFF\xFE"
         "a",
         2, 2},              // each broken byte is one character
        {"\xE2\x82", 1, 1},  // a sequence cut short is broken bytes
        {"", 3, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(kernel::prefixOfChars(c.text, c.chars), c.bytes) << c.text;
    }
}

}  // namespace
