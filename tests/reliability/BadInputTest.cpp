// SPDX-License-Identifier: GPL-3.0-or-later
// Input longer or stranger than its fields: entry names with the characters that mean
// something in an INI file, names of every length and letter case; user names, passwords and
// numbers longer than their fields; numbers with line breaks and brackets. Nothing typed can
// overrun a field, or add a key or a section to Telvane.ini or to the phonebook.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/IniText.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/rasdlg/EntryDialog.h"
#include "platform/rasdlg/RasDlgFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "settings/Settings.h"
#include "tests/support/Environment.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

// Every (section, key) of an INI text, sections folded as the files fold them.
std::set<std::pair<std::string, std::string>> keysOf(const std::string& text) {
    const auto doc = kernel::IniDocument::parse(text);
    std::set<std::pair<std::string, std::string>> keys;
    for (const auto& s : doc.sectionNames()) {
        keys.insert({kernel::iniFoldName(s), ""});
        for (const auto& [k, v] : doc.entries(s)) keys.insert({kernel::iniFoldName(s), k});
    }
    return keys;
}

struct NameCase {
    const char* label;
    std::string name;
    bool accepted;
};
void PrintTo(const NameCase& c, std::ostream* os) { *os << c.label; }

const std::vector<NameCase> kNames = {
    {"closingBracket", "Work]x", false},
    {"openingBracket", "[Home", false},
    {"equals", "Dial=Up", true},
    {"semicolonInside", "My;ISP", true},
    {"semicolonFirst", ";ISP", false},
    {"doubleQuotes", "\"Quoted\"", true},
    {"singleQuotes", "'Quoted'", true},
    {"leadingDot", ".hidden", true},
    {"leadingBlank", " Work 2", false},
    {"lineBreak", "Evil\n[Structure]", false},
    {"name256", std::string(256, 'n'), true},
    {"name257", std::string(257, 'n'), false},
    {"nonAscii",
     "Caf\xC3\xA9 \xC3\x9Cnic\xC3\xB6"
     "de \xE6\x97\xA5\xE6\x9C\xAC",
     true},
    {"caseOfAnExistingName", "EXISTING", false},
    {"caseOfAnExistingNonAsciiName", "\xC3\x89T\xC3\x89", false},
};

class EntryNames : public ::testing::TestWithParam<NameCase> {
protected:
    void SetUp() override {
        root.write("rasphone.pbk",
                   "[Existing]\nPhoneNumber=1\n[\xC3\xA9t\xC3\xA9]\nPhoneNumber=2\n");
        initPaths();
        testing_support::writeFile(strIniFile, "[Structure]\nAuto=True\n[Existing]\n0=1\n");
    }
    void TearDown() override { rasdlg::setEntryDialogScript({}); }

    // Types the name into the new-entry dialog and presses OK, then Cancel when the dialog
    // refuses the name; whether it refused.
    bool typeName(const std::string& name) {
        bool refused = false;
        rasdlg::setEntryDialogScript([&](QDialog& d) {
            d.findChild<QLineEdit*>("txtEntryName")->setText(QString::fromUtf8(name.c_str()));
            d.findChild<QLineEdit*>("txtPhoneNumber")->setText("5550101");
            d.findChild<QPushButton*>("cmdOK")->click();
            if (d.isVisible()) {
                refused = !d.findChild<QLabel*>("lblError")->text().isEmpty();
                d.findChild<QPushButton*>("cmdCancel")->click();
            }
        });
        EXPECT_EQ(RasCreatePhonebookEntryA(0, nullptr), 0u);
        return refused;
    }

    TempSystemRoot root;
    testing_support::TempDir program;
    testing_support::ScopedProgramFolder programFolder{program.path()};
};

TEST_P(EntryNames, AreRefusedOrStoredAsExactlyOneEntryAndOneSection) {
    const NameCase& c = GetParam();
    const std::string pbBefore = root.read("rasphone.pbk");
    EXPECT_EQ(typeName(c.name), !c.accepted);
    const std::string pbAfter = root.read("rasphone.pbk");
    if (!c.accepted) {
        EXPECT_EQ(pbAfter, pbBefore);
        return;
    }
    // The phonebook gains the one entry, under exactly the typed name, and nothing else.
    auto want = keysOf(pbBefore);
    const std::string folded = kernel::iniFoldName(c.name);
    auto got = keysOf(pbAfter);
    for (const auto& k : got) {
        if (k.first != folded) {
            EXPECT_TRUE(want.count(k)) << k.first << " / " << k.second;
        }
    }
    std::vector<unsigned char> names(264 * 8, 0);
    win32::writeDword(names.data(), win32::kRasDwSize, 264);
    DWORD cb = static_cast<DWORD>(names.size()), n = 0;
    ASSERT_EQ(RasEnumEntriesA(nullptr, nullptr, names.data(), &cb, &n), 0u);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(win32::fieldText(reinterpret_cast<const char*>(names.data()) + 2 * 264 + 4, 257),
              c.name);

    // The dialer's settings for it: one section of that name, holding what was written.
    const std::string iniBefore = testing_support::readFile(strIniFile);
    WriteIniValue(strIniFile, c.name, "Prefix", "9");
    WriteIniValue(strIniFile, c.name, "0", "5550101");
    EXPECT_EQ(ReadIniValue(strIniFile, c.name, "Prefix"), "9");
    EXPECT_EQ(ReadIniValue(strIniFile, c.name, "0"), "5550101");
    auto iniWant = keysOf(iniBefore);
    iniWant.insert({folded, ""});
    iniWant.insert({folded, "Prefix"});
    iniWant.insert({folded, "0"});
    EXPECT_EQ(keysOf(testing_support::readFile(strIniFile)), iniWant);
}

INSTANTIATE_TEST_SUITE_P(Cases, EntryNames, ::testing::ValuesIn(kNames),
                         [](const auto& info) { return std::string(info.param.label); });

// Settings values a user typed: a line break or a bracket adds no key and no section.
struct ValueCase {
    const char* label;
    std::string value;
};
void PrintTo(const ValueCase& c, std::ostream* os) { *os << c.label; }

class TypedValues : public ::testing::TestWithParam<ValueCase> {};

TEST_P(TypedValues, AddNoKeyAndNoSectionToTelvaneIni) {
    TempSystemRoot root;
    testing_support::TempDir program;
    testing_support::ScopedProgramFolder programFolder(program.path());
    initPaths();
    const std::string before = "[Structure]\nAuto=True\n[Work]\nPrefix=9\n0=5550101\n";
    testing_support::writeFile(strIniFile, before);
    WriteIniValue(strIniFile, "Work", "1", GetParam().value);
    WriteIniValue(strIniFile, "Work", "Prefix", GetParam().value);
    auto want = keysOf(before);
    want.insert({"work", "1"});
    const auto got = keysOf(testing_support::readFile(strIniFile));
    for (const auto& k : got) EXPECT_TRUE(want.count(k)) << k.first << " / " << k.second;
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Auto"), "True");
}

INSTANTIATE_TEST_SUITE_P(Cases, TypedValues,
                         ::testing::Values(ValueCase{"lineFeed", "555\n[Structure]\nAuto=False"},
                                           ValueCase{"carriageReturn", "555\r[Evil]\rx=1"},
                                           ValueCase{"crLf", "9\r\n0=1"},
                                           ValueCase{"bracket", "[Evil]"},
                                           ValueCase{"bracketsAndEquals", "5[5]5=1"},
                                           ValueCase{"long", std::string(5000, '5')}),
                         [](const auto& info) { return std::string(info.param.label); });

// The dial parameters of an entry, written from fields longer than the structure's own.
TEST(LongFields, UserNamesPasswordsAndNumbersAreCutNeverOverrun) {
    TempSystemRoot root;
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\n");
    const auto& l = win32::kRasDialParams95;
    std::vector<unsigned char> p(l.size + 64, 0x5A);
    std::fill(p.begin(), p.begin() + l.size, 0);
    win32::writeDword(p.data(), win32::kRasDwSize, l.size);
    win32::writeFieldText(p.data(), l.szEntryName, "Work");
    // Every field filled to its last byte, without a terminator.
    for (const win32::Field f : {l.szPhoneNumber, l.szCallbackNumber, l.szUserName, l.szPassword}) {
        std::fill_n(win32::fieldPtr(p.data(), f), f.width, 'x');
    }
    std::fill_n(win32::fieldPtr(p.data(), l.szDomain), l.szDomain.width, 'd');
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, p.data(), 0), 0u);

    std::vector<unsigned char> back(l.size + 64, 0x5A);
    std::fill(back.begin(), back.begin() + l.size, 0);
    win32::writeDword(back.data(), win32::kRasDwSize, l.size);
    win32::writeFieldText(back.data(), l.szEntryName, "Work");
    BOOL saved = 0;
    ASSERT_EQ(RasGetEntryDialParamsA(nullptr, back.data(), &saved), 0u);
    for (std::size_t i = l.size; i < back.size(); ++i) ASSERT_EQ(back[i], 0x5A) << i;
    for (const win32::Field f :
         {l.szPhoneNumber, l.szCallbackNumber, l.szUserName, l.szPassword, l.szDomain}) {
        const std::string text = win32::readFieldText(back.data(), f);
        EXPECT_EQ(text.size(), f.width - 1) << "cut to the field, terminated";
    }
    // The phonebook still has its one entry and its keys.
    EXPECT_EQ(keysOf(root.read("rasphone.pbk")), (std::set<std::pair<std::string, std::string>>{
                                                     {"work", ""}, {"work", "PhoneNumber"}}));
}

}  // namespace
