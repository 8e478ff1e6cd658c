// SPDX-License-Identifier: GPL-3.0-or-later
// The credential store: what the dial-parameter calls keep, where they keep it, and that no
// secret ever reaches the phonebook.
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "platform/rasapi/CredentialStore.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

// Fills a dial-parameter buffer, hands it to the RAS calls and compares three things: what the
// calls give back, what lands in the store file, and what stays out of the phonebook. A test first
// sets credentials with a buffer from params, then asks for them through read, which sends blank
// fields so that the account text it returns is the library's answer. The SIM PIN tests further
// down build on the same helpers but also load, rename, save and parse a CredentialStore directly.
// The temporary root of the fixture holds both files, so steps within a test build on one another.
class Credentials : public RasFixture {
protected:
    std::vector<unsigned char> params(const std::string& entry, const std::string& user,
                                      const std::string& password, const std::string& domain = "",
                                      const std::string& callback = "") {
        std::vector<unsigned char> dp(1052, 0);
        // The size field tells the call which layout the buffer has. 1052 goes with the
        // kRasDialParams95 offsets used below, so the two must change together.
        writeDword(dp.data(), win32::kRasDwSize, 1052);
        const auto& l = kRasDialParams95;
        win32::copyToField(fieldPtr(dp.data(), l.szEntryName), 257, entry);
        win32::copyToField(fieldPtr(dp.data(), l.szPhoneNumber), 129, "5550101");
        win32::copyToField(fieldPtr(dp.data(), l.szUserName), 257, user);
        win32::copyToField(fieldPtr(dp.data(), l.szPassword), 257, password);
        win32::copyToField(fieldPtr(dp.data(), l.szDomain), 16, domain);
        win32::copyToField(fieldPtr(dp.data(), l.szCallbackNumber), 129, callback);
        return dp;
    }
    struct Read {
        DWORD code;
        BOOL saved;
        std::string user, password, domain, callback, phone;
    };
    // Names only the entry and leaves user, password, domain and callback empty. The result is
    // zeroed first, so saved reads 0 if the call fails before setting it; the text fields are
    // copied out whatever the code, so check code first.
    Read read(const std::string& entry) {
        auto dp = params(entry, "", "");
        Read r{};
        r.code = RasGetEntryDialParamsA(nullptr, dp.data(), &r.saved);
        const auto& l = kRasDialParams95;
        r.user = fieldPtr(dp.data(), l.szUserName);
        r.password = fieldPtr(dp.data(), l.szPassword);
        r.domain = fieldPtr(dp.data(), l.szDomain);
        r.callback = fieldPtr(dp.data(), l.szCallbackNumber);
        r.phone = fieldPtr(dp.data(), l.szPhoneNumber);
        return r;
    }
    // The mask keeps the permission bits and drops the file type: a directory with mode 040700
    // gives 0700, a regular file with 0100600 gives 0600. The structure starts zeroed, so a
    // missing path does not pass for either.
    static unsigned modeOf(const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return st.st_mode & 07777;
    }
};

TEST_F(Credentials, KeptInAPrivateStoreAndNeverInThePhonebook) {
    auto dp = params("Work", "alice.user", "pw-Secret-1", "CORPDOM", "5559999");
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    const std::string pbk = root.read("rasphone.pbk");
    // The user name, domain and callback number count as secrets here too, not just the password.
    for (const char* secret : {"alice.user", "pw-Secret-1", "CORPDOM", "5559999"}) {
        EXPECT_EQ(pbk.find(secret), std::string::npos) << secret;
    }
    EXPECT_EQ(modeOf(root.file("credentials")), 0700u);
    EXPECT_EQ(modeOf(root.file("credentials/dialparams")), 0600u);
    const Read r = read("Work");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.saved, 1);
    EXPECT_EQ(r.user, "alice.user");
    EXPECT_EQ(r.password, "pw-Secret-1");
    EXPECT_EQ(r.domain, "CORPDOM");
    EXPECT_EQ(r.callback, "5559999");
}

TEST_F(Credentials, PasswordFlagFollowsWhatIsKept) {
    struct Case {
        const char* password;
        BOOL remove;
        BOOL savedAfter;
        const char* readBack;
    } cases[] = {
        {"first-pw", 0, 1, "first-pw"},
        {"", 0, 1, ""},  // an empty password is kept, as empty
        {"second-pw", 0, 1, "second-pw"},
        {"ignored-pw", 1, 0, ""},  // the flag removes it
    };
    // The order of the cases matters, since all of them act on one entry: the empty password has
    // to replace first-pw, and the flag has to remove second-pw. The saved flag is what tells a
    // password kept as empty (1) from none kept (0), as both read back as empty text. The user
    // survives even the removal.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.password);
        auto dp = params("Home", "bob", c.password);
        ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), c.remove), 0u);
        const Read r = read("Home");
        EXPECT_EQ(r.saved, c.savedAfter);
        EXPECT_EQ(r.password, c.readBack);
        EXPECT_EQ(r.user, "bob");
    }
}

TEST_F(Credentials, UnknownEntryAndUnreadablePhonebook) {
    auto dp = params("Nowhere", "u", "p");
    EXPECT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    EXPECT_EQ(read("Nowhere").code, ERROR_CANNOT_FIND_PHONEBOOK_ENTRY);
    // A key ahead of the first section header belongs to no entry, which makes the whole phonebook
    // corrupt even though a Work section follows.
    root.write("rasphone.pbk", "PhoneNumber=1\n[Work]\n");
    EXPECT_EQ(read("Work").code, ERROR_CORRUPT_PHONEBOOK);
    // The length is given because the literal holds a NUL, where a plain conversion would stop
    // after "Phone". It counts 7 bytes for the header line, 5 for "Phone", 1 for the NUL and 9 for
    // the rest: 22.
    root.write("rasphone.pbk", std::string("[Work]\nPhone\0Number=1\n", 22));
    EXPECT_EQ(read("Work").code, ERROR_CORRUPT_PHONEBOOK);
    // A directory under the phonebook's name exists but cannot be read as a file, which is a
    // different error from damaged contents. The file has to go first, or the directory could not
    // be created.
    std::filesystem::remove(root.file("rasphone.pbk"));
    std::filesystem::create_directory(root.file("rasphone.pbk"));
    EXPECT_EQ(read("Work").code, ERROR_CANNOT_OPEN_PHONEBOOK);
}

TEST_F(Credentials, EntryWithoutCredentialsReadsEmpty) {
    const Read r = read("Work");
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.saved, 0);
    EXPECT_EQ(r.user, "");
    EXPECT_EQ(r.phone, "5550101");
}

TEST_F(Credentials, SecretsWithAnyBytesRoundTrip) {
    // Tabs separate the fields of the store file, so a tab inside a value must not split it. The
    // domain D%0A checks the opposite direction: text that looks like an escape must come back as
    // those four characters, not as a line break.
    const std::string odd = "p%w\tx=y;[z]\"q\" \xC3\xA9";
    auto dp = params("Work", "user\twith tab", odd, "D%0A");
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    const Read r = read("work");
    EXPECT_EQ(r.password, odd);
    EXPECT_EQ(r.user, "user\twith tab");
    EXPECT_EQ(r.domain, "D%0A");
}

}  // namespace

// A mobile-broadband entry's SIM PIN lives in the store beside its account: a change of the
// account leaves it, the mark that the SIM refused it survives a reload, a rename takes it
// along, a deleted entry leaves none, and it never reaches the phonebook.
namespace {

struct SimPinFixture : Credentials {
    // Loads a new store for each question, so the answer does not come from an object the test has
    // changed itself. The result is empty when the entry has no PIN, so use -> only where one is
    // expected.
    std::optional<rasapi::SimPin> pinOf(const std::string& entry) {
        rasapi::CredentialStore store;
        EXPECT_EQ(store.load(), 0u);
        return store.simPin(entry);
    }
};

TEST_F(SimPinFixture, ThePinIsKeptBesideTheAccountAndGoesWithItsEntry) {
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Work", "4711", RASEMS_SavePin), 0u);
    EXPECT_EQ(pinOf("work")->pin, "4711");
    EXPECT_FALSE(pinOf("Work")->refused);
    // The account changes; the PIN stays.
    auto dp = params("Work", "alice", "pw");
    ASSERT_EQ(RasSetEntryDialParamsA(nullptr, dp.data(), 0), 0u);
    EXPECT_EQ(pinOf("Work")->pin, "4711");
    EXPECT_EQ(read("Work").user, "alice");
    // Refused, and still refused once read again from the file.
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Work", nullptr, RASEMS_MarkPinRefused), 0u);
    rasapi::CredentialStore::forgetCurrent();
    EXPECT_TRUE(pinOf("Work")->refused);
    // After the header, the tab-separated fields are entry, user, two empty ones, 1 for a password
    // kept in the file, the password, the PIN's mark and the PIN. In 1r the r records the refusal;
    // marking it passed a null PIN, yet 4711 is still there.
    EXPECT_EQ(root.read("credentials/dialparams"),
              "telvane-credentials 1\nWork\talice\t\t\t1\tpw\t1r\t4711\n");
    EXPECT_EQ(root.read("rasphone.pbk").find("4711"), std::string::npos);
    {
        rasapi::CredentialStore store;
        ASSERT_EQ(store.load(), 0u);
        store.rename("Work", "Office");
        ASSERT_EQ(store.save(), 0u);
    }
    EXPECT_FALSE(pinOf("Work"));
    EXPECT_EQ(pinOf("Office")->pin, "4711");
    // The rename went through the credential store alone, so the phonebook is given an Office
    // entry for the delete call to work on.
    root.write("rasphone.pbk", "[Office]\nPhoneNumber=1\nDevice=Modem\n");
    ASSERT_EQ(RasDeleteEntryA(nullptr, "Office"), 0u);
    EXPECT_EQ(root.read("credentials/dialparams").find("4711"), std::string::npos);
}

// What the file's PIN fields may hold; anything else is damage, never read around.
TEST_F(SimPinFixture, APinFieldThatIsNoneOfItsFormsIsDamage) {
    // The last two fields are the PIN's mark and its value. Marks 1 and 2, with or without r, are
    // known and 3 is not; a mark without a value, an empty PIN and a ninth field are damage as
    // well.
    const struct {
        const char* line;
        bool damaged;
    } cases[] = {
        {"Work\t\t\t\t0\t\t1\t1234", false},
        {"Work\t\t\t\t0\t\t2r\tWork", false},
        {"Work\t\t\t\t0\t\t3\t1234", true},
        {"Work\t\t\t\t0\t\t1\t", true},
        {"Work\t\t\t\t0\t\t1", true},
        {"Work\t\t\t\t0\t\t1\t1234\textra", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        rasapi::CredentialStore store;
        EXPECT_EQ(store.parse(std::string("telvane-credentials 1\n") + c.line + "\n"),
                  c.damaged ? ERROR_CORRUPT_PHONEBOOK : ERROR_SUCCESS);
    }
}

}  // namespace
