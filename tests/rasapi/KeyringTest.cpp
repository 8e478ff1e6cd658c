// SPDX-License-Identifier: GPL-3.0-or-later
// The credential store over a real desktop keyring: gnome-keyring-daemon, unlocked, on a
// private session bus of this process (PrivateKeyring.h). A kept password lives in the keyring
// and not in the 0600 file, a dial through the real service uses it, a password the file held
// moves to the keyring on the next save, and removed or renamed entries leave no item behind.
#include <gtest/gtest.h>

#include <string>

#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/SecretService.h"
#include "tests/support/PrivateKeyring.h"
#include "tests/support/RasFixture.h"

using namespace testing_support;

namespace {

// One keyring for every test of the process: libsecret keeps its connection to the bus it
// first found. Each test's own system root keeps its items apart.
PrivateKeyring* keyringOfProcess = nullptr;

class KeyringEnvironment : public ::testing::Environment {
public:
    void SetUp() override { keyringOfProcess = new PrivateKeyring(true); }
    void TearDown() override {
        delete keyringOfProcess;
        keyringOfProcess = nullptr;
    }
};

const auto* const registered = ::testing::AddGlobalTestEnvironment(new KeyringEnvironment);

class Keyring : public RasFixture {
protected:
    void SetUp() override {
        if (!keyringOfProcess->ready())
            GTEST_SKIP() << "no private keyring on this machine: " << keyringOfProcess->problem();
        ASSERT_TRUE(rasapi::keyring::available());
    }

    DWORD keep(const std::string& entry, const std::string& user, const std::string& password,
               BOOL removePassword = 0) {
        const auto& l = win32::kRasDialParams95;
        std::vector<unsigned char> dp(l.size, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, l.size);
        win32::writeFieldText(dp.data(), l.szEntryName, entry);
        win32::writeFieldText(dp.data(), l.szPhoneNumber, "5550101");
        win32::writeFieldText(dp.data(), l.szUserName, user);
        win32::writeFieldText(dp.data(), l.szPassword, password);
        return RasSetEntryDialParamsA(nullptr, dp.data(), removePassword);
    }
    struct Kept {
        DWORD code;
        BOOL saved;
        std::string user, password;
    };
    Kept kept(const std::string& entry) {
        const auto& l = win32::kRasDialParams95;
        std::vector<unsigned char> dp(l.size, 0);
        win32::writeDword(dp.data(), win32::kRasDwSize, l.size);
        win32::writeFieldText(dp.data(), l.szEntryName, entry);
        Kept k{};
        k.code = RasGetEntryDialParamsA(nullptr, dp.data(), &k.saved);
        k.user = win32::readFieldText(dp.data(), l.szUserName);
        k.password = win32::readFieldText(dp.data(), l.szPassword);
        return k;
    }
    std::string inKeyring(const std::string& entry, const std::string& user) {
        std::string password;
        if (!rasapi::keyring::lookup({rasapi::CredentialStore::folder(), entry, user}, password))
            return "(none)";
        return password;
    }
    std::string storeFile() const { return root.read("credentials/dialparams"); }
};

TEST_F(Keyring, AKeptPasswordLivesInTheKeyringAndDialsThroughTheService) {
    writeExchange("5550101=answer\n[Accounts]\nalice=Keyring-Pw-1\n");
    ASSERT_EQ(keep("Work", "alice", "Keyring-Pw-1"), 0u);

    EXPECT_EQ(storeFile().find("Keyring-Pw-1"), std::string::npos) << storeFile();
    EXPECT_NE(storeFile().find("Work\talice\t\t\t2\tWork\n"), std::string::npos) << storeFile();
    EXPECT_EQ(inKeyring("Work", "alice"), "Keyring-Pw-1");
    const Kept k = kept("work");  // names match without regard to letter case
    EXPECT_EQ(k.code, 0u);
    EXPECT_EQ(k.saved, 1);
    EXPECT_EQ(k.user, "alice");
    EXPECT_EQ(k.password, "Keyring-Pw-1");

    // Without an account given, RAS dials with the kept one, read from the keyring.
    const DialResult d = dialAsync("Work");
    ASSERT_EQ(d.code, 0u);
    const Status s = waitSettled(d.handle);
    EXPECT_EQ(s.error, 0u);
    EXPECT_EQ(s.state, static_cast<DWORD>(RASCS_Connected));
    EXPECT_EQ(RasHangUpA(d.handle), 0u);
}

TEST_F(Keyring, APasswordInTheFileMovesToTheKeyringOnTheNextSave) {
    root.write("credentials/dialparams", "telvane-credentials 1\nHome\tbob\t\t\t1\tFile-Pw-2\n");
    ::chmod(root.file("credentials/dialparams").c_str(), 0600);
    EXPECT_EQ(kept("Home").password, "File-Pw-2");

    ASSERT_EQ(keep("Work", "alice", "Keyring-Pw-1"), 0u);
    EXPECT_EQ(storeFile(),
              "telvane-credentials 1\nHome\tbob\t\t\t2\tHome\nWork\talice\t\t\t2\tWork\n");
    EXPECT_EQ(inKeyring("Home", "bob"), "File-Pw-2");
    EXPECT_EQ(kept("Home").password, "File-Pw-2");
    EXPECT_EQ(kept("Home").saved, 1);
}

TEST_F(Keyring, ReplacedRemovedAndRenamedEntriesLeaveNoItemBehind) {
    ASSERT_EQ(keep("Work", "alice", "Old-Pw"), 0u);
    ASSERT_EQ(keep("Work", "carol", "New-Pw"), 0u);
    EXPECT_EQ(inKeyring("Work", "alice"), "(none)");
    EXPECT_EQ(inKeyring("Work", "carol"), "New-Pw");
    ASSERT_EQ(keep("Work", "carol", "Newer-Pw"), 0u);
    EXPECT_EQ(inKeyring("Work", "carol"), "Newer-Pw");

    // The password removed: the user stays, the item goes.
    ASSERT_EQ(keep("Work", "carol", "", 1), 0u);
    EXPECT_EQ(inKeyring("Work", "carol"), "(none)");
    EXPECT_EQ(kept("Work").saved, 0);
    EXPECT_EQ(kept("Work").user, "carol");

    // A renamed entry takes its password to its new name.
    ASSERT_EQ(keep("Home", "bob", "Home-Pw"), 0u);
    {
        rasapi::CredentialStore store;
        ASSERT_EQ(store.load(), 0u);
        store.rename("Home", "Cottage");
        ASSERT_EQ(store.save(), 0u);
    }
    EXPECT_EQ(inKeyring("Home", "bob"), "(none)");
    EXPECT_EQ(inKeyring("Cottage", "bob"), "Home-Pw");
    {
        rasapi::CredentialStore store;
        ASSERT_EQ(store.load(), 0u);
        EXPECT_EQ(store.get("cottage")->password, "Home-Pw");
        store.remove("Cottage");
        ASSERT_EQ(store.save(), 0u);
    }
    EXPECT_EQ(inKeyring("Cottage", "bob"), "(none)");
    EXPECT_EQ(storeFile(), "telvane-credentials 1\nWork\tcarol\t\t\t0\t\n");
}

// A SIM PIN goes to the keyring as a password does, under an item of its own that a password
// of the same entry never meets; a forgotten one leaves no item behind.
TEST_F(Keyring, ASimPinLivesInTheKeyringApartFromThePassword) {
    ASSERT_EQ(keep("Work", "", "Pw-Of-Work"), 0u);
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Work", "8642", RASEMS_SavePin), 0u);
    EXPECT_EQ(storeFile(), "telvane-credentials 1\nWork\t\t\t\t2\tWork\t2\tWork\n");
    std::string pin;
    ASSERT_TRUE(rasapi::keyring::lookup({rasapi::CredentialStore::folder(), "Work", {}, true}, pin));
    EXPECT_EQ(pin, "8642");
    EXPECT_EQ(inKeyring("Work", ""), "Pw-Of-Work");
    {
        rasapi::CredentialStore store;
        ASSERT_EQ(store.load(), 0u);
        EXPECT_EQ(store.simPin("Work")->pin, "8642");
    }
    ASSERT_EQ(RasSetEntryMobileA(nullptr, "Work", nullptr, RASEMS_ForgetPin), 0u);
    EXPECT_FALSE(
        rasapi::keyring::lookup({rasapi::CredentialStore::folder(), "Work", {}, true}, pin));
    EXPECT_EQ(inKeyring("Work", ""), "Pw-Of-Work");
}

// Each system root keeps its own: the same entry and user of another root is another item.
TEST_F(Keyring, TwoSystemRootsNeverShareAPassword) {
    ASSERT_EQ(keep("Work", "alice", "Root-One"), 0u);
    {
        testing_support::TempSystemRoot other;
        other.write("rasphone.pbk", "[Work]\nPhoneNumber=5550101\nDevice=Modem\n");
        EXPECT_EQ(kept("Work").saved, 0);
        ASSERT_EQ(keep("Work", "alice", "Root-Two"), 0u);
        EXPECT_EQ(kept("Work").password, "Root-Two");
    }
    EXPECT_EQ(kept("Work").password, "Root-One");
}

}  // namespace
