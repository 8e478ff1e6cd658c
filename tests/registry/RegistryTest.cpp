// SPDX-License-Identifier: GPL-3.0-or-later
// The registry stand-in over <root>/user.reg: seeding, the two-call protocol, names without
// regard to case, damaged hives.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <ostream>
#include <random>
#include <string>

#include "platform/registry/Hive.h"
#include "platform/registry/Registry.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

// Two layers of escaping meet here: the file holds backslashes and quotes escaped once more than
// the value, and C++ doubles them again. Path decodes to C:\Program Files\"Telvane". Blob runs on
// over a line ending in a backslash, and @ is the key's default value. Only the Telvane key is
// listed; Software exists merely as part of its path.
const std::string kHive =
    "REGEDIT4\r\n"
    "\r\n"
    "[HKEY_CURRENT_USER\\Software\\Telvane]\r\n"
    "\"Path\"=\"C:\\\\Program Files\\\\\\\"Telvane\\\"\"\r\n"
    "\"Count\"=dword:00000005\r\n"
    "\"Blob\"=hex:01,02,\\\r\n"
    "  03\r\n"
    "@=\"default\"\r\n"
    "\"Empty\"=\"\"\r\n";

// The handle starts as 0xDEAD so that a caller can tell whether a failed open really set it to 0.
// On success the caller has to close it. A wrong status is reported here but does not stop the
// test.
HKEY open(const std::string& subKey, LONG expected = 0) {
    HKEY h = 0xDEAD;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, subKey.c_str(), 0, 0x3F, &h), expected) << subKey;
    return h;
}

TEST(Registry, SeedsAMissingHiveWithTheStartupFolder) {
    TempSystemRoot root;
    // This open is the first registry call under the new root, so reading alone must create the
    // hive. The lower-case "microsoft" also checks that the seeded key is found without regard to
    // case.
    const HKEY h = open("Software\\microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");
    ASSERT_NE(h, 0u);
    DWORD type = 0, size = 0;
    // A null data pointer asks for type and size only and succeeds; the second call then fetches
    // the data into a buffer of that size.
    ASSERT_EQ(RegQueryValueExA(h, "StartUp", nullptr, &type, nullptr, &size), 0);
    EXPECT_EQ(type, REG_SZ);
    std::string data(size, 'X');
    ASSERT_EQ(
        RegQueryValueExA(h, "StartUp", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size),
        0);
    const std::string startup = root.path() + "/Start Menu/Programs/Startup";
    // The buffer was sized to include the terminator, so the comparison needs an explicit NUL. The
    // X filling would show if it had not been written.
    EXPECT_EQ(data, startup + '\0');
    EXPECT_EQ(size, startup.size() + 1);
    struct stat st {};
    // Seeding has to create the folder on disk as well as the value that names it.
    EXPECT_EQ(::stat(startup.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(RegCloseKey(h), 0);
    EXPECT_EQ(root.read("user.reg").rfind("REGEDIT4", 0), 0u);
}

TEST(Registry, TwoCallProtocolAndShortBuffers) {
    TempSystemRoot root;
    root.write("user.reg", kHive);
    const HKEY h = open("software\\TELVANE");
    DWORD type = 0, size = 0;
    ASSERT_EQ(RegQueryValueExA(h, "path", nullptr, &type, nullptr, &size), 0);
    const std::string expected = "C:\\Program Files\\\"Telvane\"";
    // The size counts decoded characters, not the escaped text in the file: 26 and the NUL make
    // 27.
    EXPECT_EQ(size, expected.size() + 1) << "REG_SZ counts its NUL";
    char small[4];
    DWORD cb = sizeof small;
    // Four bytes cannot hold 27: the call returns 234, more data, and replaces the 4 in cb with
    // the size needed, so a caller can allocate and try again.
    EXPECT_EQ(RegQueryValueExA(h, "Path", nullptr, &type, reinterpret_cast<BYTE*>(small), &cb),
              234);
    EXPECT_EQ(cb, size);
    std::string buf(size, 'X');
    cb = size;
    ASSERT_EQ(RegQueryValueExA(h, "PATH", nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb),
              0);
    EXPECT_EQ(buf, expected + '\0');

    std::int32_t n = 0;
    cb = sizeof n;
    ASSERT_EQ(RegQueryValueExA(h, "count", nullptr, &type, reinterpret_cast<BYTE*>(&n), &cb), 0);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(cb, 4u);
    EXPECT_EQ(n, 5);

    unsigned char blob[8];
    cb = sizeof blob;
    ASSERT_EQ(RegQueryValueExA(h, "Blob", nullptr, &type, blob, &cb), 0);
    EXPECT_EQ(type, REG_BINARY);
    // The third byte stands on the continuation line, so a size of 3 shows that both lines were
    // joined.
    ASSERT_EQ(cb, 3u);
    EXPECT_EQ(blob[2], 3);

    char def[16];
    cb = sizeof def;
    // A null value name reads the default value, the one written as @.
    ASSERT_EQ(RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(def), &cb), 0);
    EXPECT_STREQ(def, "default");
    ASSERT_EQ(RegQueryValueExA(h, "Empty", nullptr, &type, nullptr, &size), 0);
    // An empty string is still one byte long, its NUL; a size of 0 would make it look like no
    // data.
    EXPECT_EQ(size, 1u);
    EXPECT_EQ(RegCloseKey(h), 0);
}

TEST(Registry, NotFoundAndBadHandles) {
    TempSystemRoot root;
    root.write("user.reg", kHive);
    HKEY missing = open("Software\\Nothing", 2);
    EXPECT_EQ(missing, 0u);
    const HKEY parent = open("Software");  // exists because a key below it does
    DWORD size = 0;
    // Path exists only in the key below, and a query must not search subkeys. A missing value
    // gives 2, the same status as a missing key.
    EXPECT_EQ(RegQueryValueExA(parent, "Path", nullptr, nullptr, nullptr, &size), 2);
    HKEY child = 0;
    // The path is taken relative to the parent handle, again without regard to case.
    EXPECT_EQ(RegOpenKeyExA(parent, "telvane", 0, KEY_READ, &child), 0);
    EXPECT_EQ(RegQueryValueExA(child, "Nope", nullptr, nullptr, nullptr, &size), 2);
    // Zero, numbers that were never handed out and handles already closed all give 6, for queries
    // and closes alike. The child is closed first, and the parent must still close normally
    // afterwards.
    EXPECT_EQ(RegQueryValueExA(0, "Path", nullptr, nullptr, nullptr, &size), 6);
    EXPECT_EQ(RegQueryValueExA(0x12345, "Path", nullptr, nullptr, nullptr, &size), 6);
    EXPECT_EQ(RegCloseKey(child), 0);
    EXPECT_EQ(RegCloseKey(child), 6) << "closed twice";
    EXPECT_EQ(RegQueryValueExA(child, "Path", nullptr, nullptr, nullptr, &size), 6);
    EXPECT_EQ(RegCloseKey(0), 6);
    EXPECT_EQ(RegCloseKey(0x4242), 6);
    EXPECT_EQ(RegCloseKey(parent), 0);
}

TEST(Registry, SetValueWritesWhatQueriesRead) {
    TempSystemRoot root;
    ASSERT_EQ(registry::setString("Software\\Telvane\\Sub", "Name", "a\"b\\c"), 0);
    ASSERT_EQ(registry::setDword("Software\\Telvane\\Sub", "N", 0xA), 0);
    // The other spelling of key and value must replace the first string, not add a second one
    // beside it.
    ASSERT_EQ(registry::setString("software\\telvane\\sub", "name", "replaced"), 0);
    const std::string text = root.read("user.reg");
    // A dword is written as eight lower-case hex digits, so 0xA becomes 0000000a.
    EXPECT_NE(text.find("\"N\"=dword:0000000a"), std::string::npos) << text;
    EXPECT_NE(text.find("\"StartUp\"="), std::string::npos) << "seeded first";
    const HKEY h = open("Software\\Telvane\\Sub");
    char buf[32];
    DWORD cb = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueExA(h, "NAME", nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb), 0);
    EXPECT_STREQ(buf, "replaced");
    ASSERT_EQ(registry::deleteValue("Software\\Telvane\\Sub", "name"), 0);
    // The handle was opened before the deletion and still sees it, so a handle must not serve
    // values remembered from the time of opening.
    EXPECT_EQ(RegQueryValueExA(h, "NAME", nullptr, &type, nullptr, &cb), 2);
    RegCloseKey(h);
}

TEST(Registry, KeyAndValueNamesMatchWhateverTheLettersCase) {
    TempSystemRoot root;
    // The bytes are UTF-8: C3 BC and C3 9C are small and capital u umlaut, C3 B6 and C3 96 the
    // same for o. Folding ASCII letters alone would not match them. The literals are split before
    // the e because a hex escape takes in every hex digit that follows, and e is one.
    ASSERT_EQ(registry::setString("Software\\B\xC3\xBCro",
                                  "Gr\xC3\xB6\xC3\x9F"
                                  "e",
                                  "1"),
              0);
    ASSERT_EQ(registry::setString("SOFTWARE\\B\xC3\x9CRO",
                                  "GR\xC3\x96\xC3\x9F"
                                  "E",
                                  "2"),
              0);
    const std::string text = root.read("user.reg");
    // The key keeps the spelling it was created with; the capital form in the file would mean that
    // a second key had been made.
    EXPECT_EQ(text.find("B\xC3\x9CRO"), std::string::npos) << "a second key: " << text;
    const HKEY h = open("software\\b\xC3\xBCro");
    char buf[8];
    DWORD cb = sizeof buf, type = 0;
    ASSERT_EQ(RegQueryValueExA(h,
                               "gr\xC3\xB6\xC3\x9F"
                               "e",
                               nullptr, &type, reinterpret_cast<BYTE*>(buf), &cb),
              0);
    EXPECT_STREQ(buf, "2");
    RegCloseKey(h);
}

// cb goes in as the buffer's size and comes back as the length with the NUL, so the returned
// string ends in a NUL that callers must include when comparing. A value longer than 256 bytes
// fails the status check.
std::string queryString(const std::string& subKey, const char* name) {
    const HKEY h = open(subKey);
    std::string buf(256, '\0');
    DWORD cb = static_cast<DWORD>(buf.size()), type = 0;
    EXPECT_EQ(RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &cb),
              0);
    EXPECT_EQ(type, REG_SZ);
    RegCloseKey(h);
    return buf.substr(0, cb);
}

TEST(Registry, AStringWithLineBreaksCannotAddKeysOrValues) {
    TempSystemRoot root;
    // Written out raw, this text would end its own line and open a section called Evil with a
    // value in it. It holds a lone LF, a CRLF and a lone CR, and each must survive exactly.
    const std::string text = "line\n[HKEY_CURRENT_USER\\Evil]\r\n\"Injected\"=\"1\"\rend";
    ASSERT_EQ(registry::setString("Software\\Telvane", "Text", text), 0);
    EXPECT_EQ(queryString("Software\\Telvane", "Text"), text + '\0');
    HKEY evil = 0;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Evil", 0, 0x3F, &evil), 2);
    // A later write rewrites the hive from what it read: the string is still one value.
    ASSERT_EQ(registry::setDword("Software\\Telvane", "N", 1), 0);
    EXPECT_EQ(queryString("Software\\Telvane", "Text"), text + '\0');
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Evil", 0, 0x3F, &evil), 2);
}

TEST(Registry, NamesWithLineBreaksAreRefusedAndChangeNothing) {
    TempSystemRoot root;
    root.write("user.reg", kHive);
    // Unlike string data, names with a line break are refused with 87, be it an LF in the value
    // name or a CR in the key path.
    EXPECT_EQ(registry::setString("Software\\Telvane", "a\n[HKEY_CURRENT_USER\\Evil]", "x"), 87);
    EXPECT_EQ(registry::setString("Software\\Tel\rvane", "a", "x"), 87);
    // Comparing the whole file also rules out a rewrite that would keep the values but change the
    // layout.
    EXPECT_EQ(root.read("user.reg"), kHive);
}

TEST(Registry, AKeyWhosePathStartsWithADashSurvivesARewrite) {
    // "[-name]" is a deletion; such a key is written "[\-name]" so that it reads back.
    TempSystemRoot root;
    root.write("user.reg", "REGEDIT4\n[\\-loose]\n\"a\"=\"kept\"\n");
    // Writing to an unrelated key is enough to make the whole hive be written anew, the loose key
    // included.
    ASSERT_EQ(registry::setString("Software\\Telvane", "b", "also"), 0);
    const auto hive = registry::parseHive(root.read("user.reg"));
    ASSERT_TRUE(hive.has_value());
    const registry::HiveValue* kept = registry::findValue(*hive, "-loose", "a");
    ASSERT_NE(kept, nullptr) << root.read("user.reg");
    EXPECT_EQ(kept->data, std::string("kept") + '\0');
    EXPECT_EQ(queryString("Software\\Telvane", "b"), std::string("also") + '\0');
}

struct DamagedCase {
    // The name becomes part of the test's name, so it must be unique and made of letters, digits
    // or underscores.
    const char* name;
    std::string content;
};

// GoogleTest finds this by argument-dependent lookup; without it, a failure would print the raw
// bytes of the struct.
void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

std::string randomBytes() {
    std::mt19937 gen(1234);
    std::string s(4096, '\0');
    for (char& c : s) c = static_cast<char>(gen() & 0xFF);
    return s;
}

class DamagedHive : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedHive, ReadsAsMissingAndIsNotRewritten) {
    TempSystemRoot root;
    const std::string& content = GetParam().content;
    root.write("user.reg", content);
    HKEY h = 0xDEAD;
    // The same open would seed a missing hive; with a damaged file it must report the key as not
    // found and leave the disk alone.
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, kShellFolders, 0, 0x3F, &h), 2);
    EXPECT_EQ(h, 0u);
    DWORD type = 0, size = 0;
    // The predefined root key can be queried without being opened, and it too reads as empty.
    EXPECT_EQ(RegQueryValueExA(HKEY_CURRENT_USER, "StartUp", nullptr, &type, nullptr, &size), 2);
    EXPECT_EQ(registry::setString("Software", "x", "y"), 1009)
        << "a write refuses a hive it cannot read";
    EXPECT_EQ(root.read("user.reg"), content);
    EXPECT_FALSE(root.exists("Start Menu")) << "a damaged hive is not seeded again";
}

// The text stops inside the quoted string, with no closing quote or line end, as if the file had
// been cut off while being written.
const std::string kSeedLike =
    "REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell "
    "Folders]\n\"StartUp\"=\"/some/where/Startup";

// An existing file of zero bytes counts as damaged, not as missing. In noHeader everything but the
// first line is well formed, so the header alone decides. The NUL case gives its length because a
// plain literal would end at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedHive,
    ::testing::Values(DamagedCase{"randomBytes", randomBytes()}, DamagedCase{"empty", ""},
                      DamagedCase{"truncatedHeader", "REGE"},
                      DamagedCase{"noHeader", "[HKEY_CURRENT_USER\\x]\n\"a\"=\"b\"\n"},
                      DamagedCase{"nulBytes", std::string(64, '\0')}),
    [](const auto& info) { return std::string(info.param.name); });

// With a valid header the damage costs only the value it touches: the key still opens. The
// parameterised tests run as Cases/DamagedHive, so this plain suite does not clash with them.
TEST(DamagedHive, ATruncatedValueReadsAsMissingAndTheFileStays) {
    TempSystemRoot root;
    root.write("user.reg", kSeedLike);
    const HKEY h = open(kShellFolders);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(h, "StartUp", nullptr, nullptr, nullptr, &size), 2);
    RegCloseKey(h);
    EXPECT_EQ(root.read("user.reg"), kSeedLike);
}

TEST(DamagedHive, BadLinesAreSkippedOthersStillRead) {
    TempSystemRoot root;
    // In turn: a is not hex, b has half a byte, c is good, d has text after its closing quote. The
    // section line without a bracket ends K, so e must not be counted as a value of K.
    root.write("user.reg",
               "REGEDIT4\n[HKEY_CURRENT_USER\\K]\n\"a\"=dword:xyz\n\"b\"=hex:0\n\"c\"=\"ok\"\n"
               "garbage\n\"d\"=\"x\" trailing\n[broken\n\"e\"=\"in no key\"\n");
    const HKEY h = open("K");
    DWORD size = 0;
    for (const char* bad : {"a", "b", "d", "e"}) {
        EXPECT_EQ(RegQueryValueExA(h, bad, nullptr, nullptr, nullptr, &size), 2) << bad;
    }
    EXPECT_EQ(RegQueryValueExA(h, "c", nullptr, nullptr, nullptr, &size), 0);
    EXPECT_EQ(size, 3u);
    RegCloseKey(h);
}

TEST(Registry, QueryArgumentsChecked) {
    TempSystemRoot root;
    root.write("user.reg", kHive);
    const HKEY h = open("Software\\Telvane");
    DWORD reserved = 0, size = 0;
    char buf[4];
    // The reserved argument must be null; a pointer to a zero is refused too.
    EXPECT_EQ(RegQueryValueExA(h, "Path", &reserved, nullptr, nullptr, &size), 87);
    // A buffer without a size pointer is refused, since its length cannot be known.
    EXPECT_EQ(RegQueryValueExA(h, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), nullptr),
              87);
    EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, 0x3F, nullptr), 87);
    // The 5 shows that a failed open clears the result even when the parent handle itself is
    // invalid.
    HKEY r = 5;
    EXPECT_EQ(RegOpenKeyExA(0x777, "Software", 0, 0x3F, &r), 6);
    EXPECT_EQ(r, 0u);
    RegCloseKey(h);
}

}  // namespace
