// SPDX-License-Identifier: GPL-3.0-or-later
// The settings module: its paths, ReadIniValue / WriteIniValue on a real Telvane.ini, and the
// registry procedures over a real hive, each in a fresh system root.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ostream>
#include <string>

#include "platform/registry/Registry.h"
#include "settings/Settings.h"
#include "tests/settings/SettingsFixture.h"
#include "tests/support/Environment.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

using settingstest::SettingsFile;

// The folder "/" already ends in the separator, so it stays "/" and never becomes "//".
// "/opt/telvane" gains one slash, and "/opt/telvane/" is left as it is. The ini path is then the
// application path with the file name put straight after it.
TEST(SettingsPaths, SeparatorAppendedOnceAndIniBesideTheProgram) {
    struct {
        const char* folder;
        const char* app;
        const char* ini;
    } cases[] = {{"/", "/", "/Telvane.ini"},
                 {"/opt/telvane", "/opt/telvane/", "/opt/telvane/Telvane.ini"},
                 {"/opt/telvane/", "/opt/telvane/", "/opt/telvane/Telvane.ini"}};
    for (const auto& c : cases) {
        // The folder has to be in force before initPaths() runs, because strAppPath and strIniFile
        // are globals that keep their last value until the next call.
        testing_support::ScopedProgramFolder programFolder(c.folder);
        initPaths();
        EXPECT_EQ(strAppPath, c.app);
        EXPECT_EQ(strIniFile, c.ini);
    }
}

// No ScopedProgramFolder is set here, so initPaths() has to find the folder by itself.
TEST(SettingsPaths, DefaultIsTheFolderOfTheRunningExecutable) {
    initPaths();
    ASSERT_FALSE(strAppPath.empty());
    EXPECT_EQ(strAppPath.back(), '/');
    struct stat st {};
    // This ties the test to an executable named test_settings: renaming the build target breaks
    // the check. The name is appended without a slash because strAppPath ends in one.
    EXPECT_EQ(::stat((strAppPath + "test_settings").c_str(), &st), 0) << strAppPath;
    EXPECT_EQ(strIniFile, strAppPath + "Telvane.ini");
}

// The name becomes the suffix of the generated test, so it has to be unique and made of letters,
// digits or underscores. The texts that cases build at run time are std::string; the others are
// literals.
struct ReadCase {
    const char* name;
    std::string ini;
    const char* section;
    const char* key;
    std::string expected;
};

// GoogleTest finds this overload through the argument's type and uses it for the parameter in its
// messages, so a failing case shows its name and not a dump of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// The count is of copies, not bytes: repeat("\xC3\xBC", 254) is 254 characters in 508 bytes. A
// count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class ReadIni : public SettingsFile, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReadIni, GivesTheValueAsPart21Says) {
    writeIni(GetParam().ini);
    EXPECT_EQ(ReadIniValue(strIniFile, GetParam().section, GetParam().key), GetParam().expected);
}

// The limit under test is 254 characters. The 300 Greek letters take 600 bytes in the file and
// come back as 508, and the 260 four-byte letters take 1040 and come back as 1016, so a limit
// counted in bytes would fail both.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadIni,
    ::testing::Values(
        ReadCase{"plain", "[Structure]\nAuto=True\n", "Structure", "Auto", "True"},
        ReadCase{"emptyNumberKeyEndsTheList", "[Net]\n0=555\n1=666\n2=\n3=777\n", "Net", "2", ""},
        ReadCase{"missingNumberKey", "[Net]\n0=555\n", "Net", "1", ""},
        ReadCase{"sectionCase", "[my net]\nprefix=9\n", "My Net", "Prefix", "9"},
        ReadCase{"blanksDropped", "[Net]\n0 =   555 1234   \n", "Net", "0", "555 1234"},
        ReadCase{"300Gives254", "[Net]\n0=" + std::string(300, 'x') + "\n", "Net", "0",
                 std::string(254, 'x')},
        ReadCase{"254Exactly", "[Net]\n0=" + std::string(254, 'y') + "\n", "Net", "0",
                 std::string(254, 'y')},
        ReadCase{"253", "[Net]\n0=" + std::string(253, 'y') + "\n", "Net", "0",
                 std::string(253, 'y')},
        // The cut falls after a blank: the blank is the value's, not the buffer's.
        ReadCase{"blankAtTheCut", "[Net]\n0=" + std::string(253, 'a') + " b\n", "Net", "0",
                 std::string(253, 'a') + " "},
        // The buffer counts characters, not bytes: a 254-character value comes back whole and a
        // longer one as its first 254 characters, whatever the letters.
        ReadCase{"utf8AtTheCut", "[Net]\n0=" + std::string(253, 'x') + "\xC3\xA9\n", "Net", "0",
                 std::string(253, 'x') + "\xC3\xA9"},
        ReadCase{"utf8PastTheCut", "[Net]\n0=" + std::string(254, 'x') + "\xC3\xA9\n", "Net", "0",
                 std::string(254, 'x')},
        ReadCase{"254Umlauts", "[Net]\n0=" + repeat("\xC3\xBC", 254) + "\n", "Net", "0",
                 repeat("\xC3\xBC", 254)},
        ReadCase{"300GreekGive254", "[Net]\n0=" + repeat("\xCE\xA3", 300) + "\n", "Net", "0",
                 repeat("\xCE\xA3", 254)},
        ReadCase{"fourByteLetters", "[Net]\n0=" + repeat("\xF0\x90\x90\x80", 260) + "\n", "Net",
                 "0", repeat("\xF0\x90\x90\x80", 254)},
        // A byte that is not UTF-8 counts as one character.
        ReadCase{"invalidBytes", "[Net]\n0=" + repeat("\xFF", 300) + "\n", "Net", "0",
                 repeat("\xFF", 254)},
        ReadCase{"innerBlanksKept", "[Net]\n0=a   b\n", "Net", "0", "a   b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SettingsFile, AMissingFileReadsEmptyAndIsNotCreated) {
    for (const char* key : {"Auto", "Default", "0", "Prefix"}) {
        EXPECT_EQ(ReadIniValue(strIniFile, "Structure", key), "");
    }
    // Checked after the reads, since a read that created the file would still have returned the
    // empty strings expected above.
    EXPECT_FALSE(root_.exists("Program/Telvane.ini"));
}

TEST_F(SettingsFile, WriteIniValueTakesFileSectionKeyValue) {
    WriteIniValue(strIniFile, "Structure", "Auto", "True");
    WriteIniValue(strIniFile, "My Net", "0", "555-1234");
    WriteIniValue(strIniFile, "My Net", "Prefix", "9");
    WriteIniValue(strIniFile, "Structure", "Default", "My Net");
    // Default was written after the My Net section existed, yet it lands at the end of Structure,
    // ahead of the blank line that separates the sections.
    EXPECT_EQ(ini(), "[Structure]\nAuto=True\nDefault=My Net\n\n[My Net]\n0=555-1234\nPrefix=9\n");
    EXPECT_EQ(ReadIniValue(strIniFile, "structure", "default"), "My Net");
    // An empty value keeps the key with nothing after "=".
    WriteIniValue(strIniFile, "My Net", "0", "");
    EXPECT_EQ(ini(), "[Structure]\nAuto=True\nDefault=My Net\n\n[My Net]\n0=\nPrefix=9\n");
    // A missing key reads as empty too, so only the comparison of the file's text above shows that
    // the key is still there.
    EXPECT_EQ(ReadIniValue(strIniFile, "My Net", "0"), "");
}

// The return value is not looked at, so the unchanged file is the evidence. The CRLF line ends
// would also reveal a rewrite that normalised them.
TEST_F(SettingsFile, AFailedWriteIsSilentAndChangesNothing) {
    writeIni("[Structure]\r\nAuto=False\r\n");
    ASSERT_EQ(::chmod(root_.file("Program/Telvane.ini").c_str(), 0444), 0);
    WriteIniValue(strIniFile, "Structure", "Auto", "True");
    EXPECT_EQ(ini(), "[Structure]\r\nAuto=False\r\n");
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Auto"), "False");
}

// Folding only ASCII letters would not match these names: ü is C3 BC and Ü is C3 9C, while Σ (CE
// A3) and σ (CF 83) differ even in their first byte.
TEST_F(SettingsFile, SectionsMatchWhateverTheLettersCase) {
    // A connection renamed only in letter case keeps its numbers and prefix, in one section.
    const struct {
        const char* written;
        const char* renamed;
    } cases[] = {
        {"B\xC3\xBCro", "B\xC3\x9CRO"},                            // Büro / BÜRO
        {"\xCE\xA3\xCF\x80\xCE\xAF\xCF\x84\xCE\xB9",               // Σπίτι
         "\xCF\x83\xCE\xA0\xCE\x8A\xCE\xA4\xCE\x99"},              // σΠΊΤΙ
        {"\xD0\x94\xD0\xBE\xD0\xBC", "\xD0\x94\xD0\x9E\xD0\x9C"},  // Дом / ДОМ
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        const std::string before = std::string("[") + c.written + "]\n0=555\nPrefix=9,\n";
        writeIni(before);
        EXPECT_EQ(ReadIniValue(strIniFile, c.renamed, "0"), "555");
        EXPECT_EQ(ReadIniValue(strIniFile, c.renamed, "prefix"), "9,");
        WriteIniValue(strIniFile, c.renamed, "1", "666");
        // The section is the last one in the file, so the new key must follow directly after the
        // old text. A failed match would have added a second header before it.
        EXPECT_EQ(ini(), before + "1=666\n") << "a second section";
    }
}

TEST_F(SettingsFile, EveryReadSeesTheLastWriteOfAnyWriter) {
    // Another writer rewrites the file in place, with the same size, within one tick of the
    // clock and again after putting the old modification time back: each read sees it.
    const std::string path = root_.file("Program/Telvane.ini");
    // One digit per round keeps the file size the same. An eleventh round would write "Net 10" and
    // change it.
    for (int i = 0; i < 10; ++i) {
        writeIni("[Structure]\nDefault=Net " + std::to_string(i) + "\n");
        EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Default"), "Net " + std::to_string(i));
    }
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    // This read happens with the old time in place. "Net X" is then written at the same length and
    // given the same time again, so neither size nor modification time tells the two contents
    // apart.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Default"), "Net 9");
    writeIni("[Structure]\nDefault=Net X\n");
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Default"), "Net X");
    // And our own writes, of course.
    WriteIniValue(strIniFile, "Structure", "Default", "Net Y");
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Default"), "Net Y");
}

const std::string kShellFolders =
    "Software\\microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// The expected path starts with the root's own folder, so the value has to come from the hive this
// root seeded.
TEST(RegistrySettings, ReadRegistryStringOfTheSeededStartupFolder) {
    TempSystemRoot root;
    EXPECT_EQ(ReadRegistryString(kShellFolders, "StartUp"),
              root.path() + "/Start Menu/Programs/Startup");
}

TEST(RegistrySettings, ReadRegistryStringTable) {
    TempSystemRoot root;
    ASSERT_EQ(registry::setDword("Software\\Telvane", "Five", 5), 0);
    // The stored value is unsigned, but it reads back as a signed 32-bit number: 0xFFFFFFFF gives
    // "-1".
    ASSERT_EQ(registry::setDword("Software\\Telvane", "Minus", 0xFFFFFFFFu), 0);
    ASSERT_EQ(registry::setString("Software\\Telvane", "Text", "abc"), 0);
    ASSERT_EQ(registry::setString("Software\\Telvane", "Empty", ""), 0);
    // The line is added to the hive's text, where a value belongs to the last key header before
    // it. The Telvane key therefore has to be the last one in the file.
    root.write("user.reg", root.read("user.reg") + "\"Bin\"=hex:01,02\n");
    // An empty text, a missing value, a missing key and a binary value all read as "". The
    // QueryRegistryValue test below tells a missing value from a binary one by the return code.
    struct {
        const char* subKey;
        const char* name;
        const char* expected;
    } cases[] = {{"Software\\Telvane", "Five", "5"},   {"software\\telvane", "FIVE", "5"},
                 {"Software\\Telvane", "Minus", "-1"}, {"Software\\Telvane", "Text", "abc"},
                 {"Software\\Telvane", "Empty", ""},   {"Software\\Telvane", "Missing", ""},
                 {"Software\\NoSuchKey", "Five", ""},  {"Software\\Telvane", "Bin", ""}};
    for (const auto& c : cases) {
        EXPECT_EQ(ReadRegistryString(c.subKey, c.name), c.expected) << c.subKey << " " << c.name;
    }
}

TEST(RegistrySettings, QueryRegistryValueKeepsTheNulAndTheVariant) {
    TempSystemRoot root;
    ASSERT_EQ(registry::setString("Software\\Telvane", "Text", "abc"), 0);
    ASSERT_EQ(registry::setDword("Software\\Telvane", "N", 7), 0);
    root.write("user.reg", root.read("user.reg") + "\"Bin\"=hex:01\n");
    HKEY h = 0;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Telvane", 0, 0x3F, &h), 0);
    RegValue v;
    EXPECT_EQ(QueryRegistryValue(h, "Text", v), 0);
    // The length 4 is needed: without it the string would be built only up to the NUL, and the
    // comparison would fail.
    EXPECT_EQ(std::get<std::string>(v), std::string("abc\0", 4));
    EXPECT_EQ(QueryRegistryValue(h, "N", v), 0);
    // std::get throws if the variant holds another type, so this also checks that the earlier
    // string was replaced by an integer.
    EXPECT_EQ(std::get<std::int32_t>(v), 7);
    RegValue untouched = std::string("keep");
    // A type that is not supported gives -1, while a missing value gives Win32 code 2 (file not
    // found) and a zero handle gives 6 (invalid handle). In the first two cases the caller's
    // variant is checked to be unchanged.
    EXPECT_EQ(QueryRegistryValue(h, "Bin", untouched), -1);
    EXPECT_EQ(std::get<std::string>(untouched), "keep");
    EXPECT_EQ(QueryRegistryValue(h, "Missing", untouched), 2);
    EXPECT_EQ(std::get<std::string>(untouched), "keep");
    EXPECT_EQ(QueryRegistryValue(0, "Text", untouched), 6);
    EXPECT_EQ(RegCloseKey(h), 0);
}

}  // namespace
