// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged files of the system and of the program: random bytes, a file cut short, a NUL in a
// line, a line of 1 MB. Whatever the damage, the reader answers (a clear "damaged" code where
// nothing can be trusted, the readable rest otherwise), no field is overrun, and no write
// through the same API replaces the damaged file behind the user's back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "settings/Settings.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/support/Environment.h"
#include "tests/support/RasFixture.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

// The seed is fixed and the output of std::mt19937 is set by the C++ standard, so a failing case
// sees the same bytes on every run.
std::string randomBytes(std::size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

// 1 << 20 is 1,048,576 characters. It must stay above kDamages, whose initialiser copies it:
// globals of one source file are initialised from top to bottom.
const std::string kMegabyte(1 << 20, '7');

struct Damage {
    const char* name;
    std::string content;
    DWORD phonebookCode;  // what reading it as the phonebook gives
};
// GoogleTest finds this by argument-dependent lookup, so a failure shows the case's name instead
// of a dump of the structure.
void PrintTo(const Damage& d, std::ostream* os) { *os << d.name; }

// A header cut at "[Ho" condemns the whole phonebook, while a last line cut at "PhoneNum" leaves
// the rest readable. The NUL case gives its length because a plain C string would end after "555",
// and splits the literal because "\0" followed by digits would be read as a longer octal escape.
const std::vector<Damage> kDamages = {
    {"randomBytes", randomBytes(4096, 7), ERROR_CORRUPT_PHONEBOOK},
    {"cutInAHeader", "[Work]\nPhoneNumber=5550101\n[Ho", ERROR_CORRUPT_PHONEBOOK},
    {"cutInAValue", "[Work]\nPhoneNumber=5550101\n[Home]\nPhoneNum", ERROR_SUCCESS},
    {"nulInALine",
     std::string("[Work]\nPhoneNumber=555\0"
                 "0101\n",
                 26),
     ERROR_CORRUPT_PHONEBOOK},
    {"megabyteLine", "[Work]\nPhoneNumber=" + kMegabyte + "\n[Home]\nPhoneNumber=1\n",
     ERROR_SUCCESS},
};

// The structure is zeroed and followed by 16 guard bytes of 0x5A, which guardIntact checks after
// the call. dwSize tells the callee only l.size, so it has no business in the guard.
std::vector<unsigned char> dialParams(const std::string& entry) {
    const auto& l = win32::kRasDialParams95;
    std::vector<unsigned char> b(l.size + 16, 0x5A);
    std::fill(b.begin(), b.begin() + l.size, 0);
    win32::writeDword(b.data(), win32::kRasDwSize, l.size);
    win32::writeFieldText(b.data(), l.szEntryName, entry);
    return b;
}

bool guardIntact(const std::vector<unsigned char>& b) {
    for (std::size_t i = win32::kRasDialParams95.size; i < b.size(); ++i) {
        if (b[i] != 0x5A) return false;
    }
    return true;
}

// GoogleTest builds a new fixture for each test and parameter, so no case sees files another one
// left.
class DamagedFile : public ::testing::TestWithParam<Damage> {
protected:
    TempSystemRoot root;
};

TEST_P(DamagedFile, ThePhonebookIsReportedOrReadAndNeverRewritten) {
    const Damage& d = GetParam();
    root.write("rasphone.pbk", d.content);
    // Room for four entries of 264 bytes, so cb starts at 1056. Only the first entry carries its
    // dwSize.
    std::vector<unsigned char> names(264 * 4, 0);
    win32::writeDword(names.data(), win32::kRasDwSize, 264);
    DWORD cb = static_cast<DWORD>(names.size()), n = 0;
    EXPECT_EQ(RasEnumEntriesA(nullptr, nullptr, names.data(), &cb, &n), d.phonebookCode);

    auto p = dialParams("Work");
    BOOL saved = 0;
    const DWORD got = RasGetEntryDialParamsA(nullptr, p.data(), &saved);
    EXPECT_TRUE(guardIntact(p));
    if (d.phonebookCode == ERROR_SUCCESS) {
        EXPECT_EQ(got, 0u);
        const auto& l = win32::kRasDialParams95;
        // Strictly less than the width, because the terminating NUL needs a place in the field
        // too. The megabyte number can only pass if it was shortened.
        EXPECT_LT(win32::readFieldText(p.data(), l.szPhoneNumber).size(), l.szPhoneNumber.width);
    } else {
        EXPECT_EQ(got, d.phonebookCode);
        // Keeping a password in a phonebook that cannot be read must not rewrite it.
        win32::writeFieldText(p.data(), win32::kRasDialParams95.szPassword, "pw");
        EXPECT_EQ(RasSetEntryDialParamsA(nullptr, p.data(), 0), d.phonebookCode);
        // The refused call must not leave the password in a newly made store either.
        EXPECT_FALSE(root.exists("credentials/dialparams"));
    }
    EXPECT_EQ(root.read("rasphone.pbk"), d.content);

    // The code has a text a user can read.
    char text[256] = {};
    EXPECT_EQ(RasGetErrorStringA(ERROR_CORRUPT_PHONEBOOK, text, sizeof text), 0u);
    // The buffer starts zeroed, so a call that reported success without writing a text would fail
    // here with length 0.
    EXPECT_GT(std::string(text).size(), 10u);
}

// The phonebook is sound here, so the error can only come from the store. The store is stricter
// than the phonebook: even the megabyte line, which a phonebook survives, must be reported, so
// phonebookCode is not used.
TEST_P(DamagedFile, TheCredentialStoreIsReportedAndNeverRewritten) {
    const Damage& d = GetParam();
    // The name is a const char*, and comparing it without std::string would compare addresses.
    if (std::string(d.name) == "cutInAValue") GTEST_SKIP() << "a phonebook shape, not a store's";
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\n");
    root.write("credentials/dialparams", d.content);
    auto p = dialParams("Work");
    BOOL saved = 1;
    EXPECT_EQ(RasGetEntryDialParamsA(nullptr, p.data(), &saved), ERROR_CORRUPT_PHONEBOOK);
    EXPECT_TRUE(guardIntact(p));
    win32::writeFieldText(p.data(), win32::kRasDialParams95.szPassword, "pw");
    EXPECT_EQ(RasSetEntryDialParamsA(nullptr, p.data(), 0), ERROR_CORRUPT_PHONEBOOK);
    EXPECT_EQ(root.read("credentials/dialparams"), d.content);
    // The call that sets a password also carries a phone number for the phonebook, so both files
    // are checked after the refusal.
    EXPECT_EQ(root.read("rasphone.pbk"), "[Work]\nPhoneNumber=5550101\n");
}

TEST_P(DamagedFile, TheHiveReadsAsEmptyAndIsNeverRewritten) {
    const Damage& d = GetParam();
    // The signature line is valid, so the reader accepts the format and meets the damage from the
    // second line on.
    const std::string hive = "REGEDIT4\n" + d.content;
    root.write("user.reg", hive);
    const std::string folder = ReadRegistryString(
        "Software\\microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", "StartUp");
    EXPECT_EQ(folder, "");
    EXPECT_EQ(root.read("user.reg"), hive);
}

TEST_P(DamagedFile, TelvaneIniReadsWhatItCanAndAWriteKeepsEveryDamagedByte) {
    const Damage& d = GetParam();
    testing_support::TempDir program;
    // The folder is switched before initPaths so that strIniFile lies in the temporary folder.
    // Declared after program, it is also destroyed first, before that folder goes.
    testing_support::ScopedProgramFolder programFolder(program.path());
    initPaths();
    testing_support::writeFile(strIniFile, d.content);
    const std::string number = ReadIniValue(strIniFile, "Work", "PhoneNumber");
    // A value is cut to 254 characters: the 1,048,576 sevens come back as exactly 254.
    EXPECT_LE(number.size(), 254u);
    EXPECT_EQ(number.find('\0'), std::string::npos);
    if (std::string(d.name) == "megabyteLine") {
        EXPECT_EQ(number, std::string(254, '7'));
    }
    if (std::string(d.name) == "nulInALine") {
        EXPECT_EQ(number, "555");
    }
    EXPECT_EQ(testing_support::readFile(strIniFile), d.content) << "a read writes nothing";

    // Start-up writes "Auto" when it reads as empty: every damaged byte stays, in its place.
    WriteIniValue(strIniFile, "Structure", "Auto", "True");
    const std::string after = testing_support::readFile(strIniFile);
    // Only the first d.content.size() bytes are compared, so the new section may follow the damage
    // but not precede or alter it.
    EXPECT_EQ(after.compare(0, d.content.size(), d.content), 0);
    // Shows that an unfinished last line such as "[Ho" did not swallow the section added after it.
    EXPECT_EQ(ReadIniValue(strIniFile, "Structure", "Auto"), "True");
}

// The names become part of the test names, so each must be unique and hold only letters, digits or
// underscores.
INSTANTIATE_TEST_SUITE_P(Cases, DamagedFile, ::testing::ValuesIn(kDamages),
                         [](const auto& info) { return std::string(info.param.name); });

// A FIFO (or any other file that is not a regular one) in place of a data file is damage: a
// reader that opened it without O_NONBLOCK would wait for a writer that never comes.
bool isFifo(const std::string& path) {
    // lstat does not follow links, so a link to a FIFO does not count. A missing path gives false.
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

using namespace std::chrono_literals;

// Listing entries needs only the phonebook, so it succeeds with a damaged store. Reading or
// setting dial parameters fails in both cases.
TEST(FifoInPlaceOfAFile, ThePhonebookAndTheStoreAreDamagedAndNoReaderWaits) {
    struct Case {
        const char* file;
        DWORD enumCode, dialParamsCode;
    } cases[] = {
        {"rasphone.pbk", ERROR_CORRUPT_PHONEBOOK, ERROR_CORRUPT_PHONEBOOK},
        {"credentials/dialparams", ERROR_SUCCESS, ERROR_CORRUPT_PHONEBOOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TempSystemRoot root;
        root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\n");
        // Creates the credentials folder, without which mkfifo could not make the store's FIFO.
        root.write("credentials/placeholder", "");
        ::unlink(root.file(c.file).c_str());
        // mkfifo fails on an existing path, hence the unlink before it. In the store's case there
        // is nothing to remove.
        ASSERT_EQ(::mkfifo(root.file(c.file).c_str(), 0600), 0);
        // The lambda owns its buffers and captures nothing, so a call that outlives the limit
        // cannot touch this frame.
        const auto enumerated = reliabilitytest::withinLimit(10s, [] {
            std::vector<unsigned char> names(264 * 4, 0);
            win32::writeDword(names.data(), win32::kRasDwSize, 264);
            DWORD cb = static_cast<DWORD>(names.size()), n = 0;
            return RasEnumEntriesA(nullptr, nullptr, names.data(), &cb, &n);
        });
        EXPECT_EQ(enumerated, std::optional<DWORD>(c.enumCode));
        const auto read = reliabilitytest::withinLimit(10s, [] {
            auto p = dialParams("Work");
            BOOL saved = 0;
            return RasGetEntryDialParamsA(nullptr, p.data(), &saved);
        });
        EXPECT_EQ(read, std::optional<DWORD>(c.dialParamsCode));
        const auto written = reliabilitytest::withinLimit(10s, [] {
            auto p = dialParams("Work");
            win32::writeFieldText(p.data(), win32::kRasDialParams95.szPassword, "pw");
            return RasSetEntryDialParamsA(nullptr, p.data(), 0);
        });
        EXPECT_EQ(written, std::optional<DWORD>(ERROR_CORRUPT_PHONEBOOK));
        // A save that renames a new file over the old one would turn the FIFO into a regular file.
        EXPECT_TRUE(isFifo(root.file(c.file))) << "replaced";
    }
}

TEST(FifoInPlaceOfAFile, TelvaneIniReadsAsEmptyAndIsNotReplaced) {
    TempSystemRoot root;
    testing_support::TempDir program;
    testing_support::ScopedProgramFolder programFolder(program.path());
    initPaths();
    ASSERT_EQ(::mkfifo(strIniFile.c_str(), 0600), 0);
    const auto value = reliabilitytest::withinLimit(
        10s, [] { return ReadIniValue(strIniFile, "Structure", "Auto"); });
    // An optional holding "" means the read returned an empty value, which differs from an
    // optional holding nothing.
    EXPECT_EQ(value, std::optional<std::string>(""));
    const auto wrote = reliabilitytest::withinLimit(10s, [] {
        WriteIniValue(strIniFile, "Structure", "Auto", "True");
        // The value only marks that the write came back. Whether it stored anything is judged by
        // the FIFO check below.
        return true;
    });
    EXPECT_TRUE(wrote.has_value());
    EXPECT_TRUE(isFifo(strIniFile));
}

TEST(FifoInPlaceOfAFile, TheServiceDialsOnTheDefaultExchangeAndKeepsAnswering) {
    TempSystemRoot root;
    root.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=Modem\n");
    ASSERT_EQ(::mkfifo(root.file("exchange.ini").c_str(), 0600), 0);
    // The second round shows that the service survived meeting the FIFO in the first. Each round
    // hangs up, so the next one starts without a standing call.
    for (int call = 0; call < 2; ++call) {
        SCOPED_TRACE(call);
        const auto dialled = testing_support::dialAsync("Work");
        ASSERT_EQ(dialled.code, 0u);
        const auto s = testing_support::waitSettled(dialled.handle, 15000);
        EXPECT_EQ(s.code, 0u) << "the service stopped answering";
        EXPECT_EQ(s.error, 0u);
        EXPECT_EQ(s.state, static_cast<DWORD>(RASCS_Connected));
        EXPECT_EQ(RasHangUpA(dialled.handle), 0u);
    }
    EXPECT_TRUE(isFifo(root.file("exchange.ini")));
}

}  // namespace
