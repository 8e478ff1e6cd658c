// SPDX-License-Identifier: GPL-3.0-or-later
// Writes of the phonebook and the credential store that cannot or do not complete: cut short
// at the write, the flush or the rename, refused by a read-only store, and the temporary files
// of a writer that died. The old file stays whole, nothing secret is left outside the store,
// and the modes and links the user gave the files survive every save.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/kernel/FileWriteFaults.h"
#include "platform/rasapi/CredentialStore.h"
#include "platform/rasapi/Phonebook.h"
#include "platform/rasapi/RasFunctions.h"
#include "platform/win32/Ansi.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/RasLayouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/RasFixture.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using kernel::faults::WriteStep;
using testing_support::TempSystemRoot;

// The leading note is no entry or key. Comparing whole files against this text shows that a save
// keeps such lines too.
const std::string kPhonebook = "; the user's own note\n[Work]\nPhoneNumber=5550101\nDevice=Modem\n";

// Follows links, so it gives the mode of the target. The mask drops the file type and keeps the
// permission, set-id and sticky bits; a failed stat leaves the zeroed struct and gives 0.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

// Names starting with a dot are kept, since temporary and lock files have such names. A folder
// that cannot be opened gives an empty set.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") names.insert(n);
        }
        ::closedir(d);
    }
    return names;
}

// Every regular file below `dir` whose bytes hold `text`.
std::vector<std::string> filesHolding(const std::string& dir, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir)) {
        if (e.is_regular_file() &&
            testing_support::readFile(e.path()).find(text) != std::string::npos) {
            found.push_back(e.path().string());
        }
    }
    return found;
}

// RasSetEntryDialParamsA for "Work": the password goes to the store, a new number to the
// phonebook.
DWORD setDialParams(const std::string& password, const std::string& number = "5550101") {
    // The default number is the one kPhonebook already holds, so a call without a number brings
    // nothing new for the phonebook.
    const auto& l = win32::kRasDialParams95;
    std::vector<unsigned char> dp(l.size, 0);
    win32::writeDword(dp.data(), l.dwSize, l.size);
    win32::writeFieldText(dp.data(), l.szEntryName, "Work");
    win32::writeFieldText(dp.data(), l.szPhoneNumber, number);
    win32::writeFieldText(dp.data(), l.szUserName, "alice");
    win32::writeFieldText(dp.data(), l.szPassword, password);
    return RasSetEntryDialParamsA(nullptr, dp.data(), 0);
}

std::string storedPassword() {
    const auto& l = win32::kRasDialParams95;
    std::vector<unsigned char> dp(l.size, 0);
    win32::writeDword(dp.data(), l.dwSize, l.size);
    win32::writeFieldText(dp.data(), l.szEntryName, "Work");
    BOOL saved = 0;
    // The marker matches no password used here, so a failed read shows up as a mismatch instead of
    // passing for an empty password.
    if (RasGetEntryDialParamsA(nullptr, dp.data(), &saved) != 0) return "<error>";
    return win32::readFieldText(dp.data(), l.szPassword);
}

class WriteCutShort : public ::testing::TestWithParam<WriteStep> {
protected:
    void SetUp() override { root.write("rasphone.pbk", kPhonebook); }
    testing_support::StateReset reset_;  // the write fault disarmed again
    TempSystemRoot root;
};

// The number is changed in memory, the first save fails at the chosen step, and the second save
// uses the same object without loading again. The change must therefore survive the failure in
// memory, and the fault must hit one write only.
TEST_P(WriteCutShort, ThePhonebookStaysWholeAndTheNextSaveWorks) {
    rasapi::Phonebook pb;
    ASSERT_EQ(pb.load(), 0u);
    pb.setPhoneNumber("Work", "5559999");
    kernel::faults::failNextWrite(GetParam());
    EXPECT_EQ(pb.save(), ERROR_CANNOT_WRITE_PHONEBOOK);
    EXPECT_EQ(root.read("rasphone.pbk"), kPhonebook);
    // 5559999 occurs only in the new content, so finding it in any file would mean a leftover
    // temporary copy.
    EXPECT_TRUE(filesHolding(root.path(), "5559999").empty()) << "no half-written copy left";

    EXPECT_EQ(pb.save(), 0u);
    EXPECT_EQ(root.read("rasphone.pbk"),
              "; the user's own note\n[Work]\nPhoneNumber=5559999\nDevice=Modem\n");
}

// The first save must come before the fault is armed, so that there is an old secret to keep. The
// second differs from it in the password alone.
TEST_P(WriteCutShort, TheCredentialStoreKeepsTheOldSecretAndNoCopyOfTheNewOne) {
    ASSERT_EQ(setDialParams("first-Secret-1"), 0u);
    const std::string before = root.read("credentials/dialparams");
    kernel::faults::failNextWrite(GetParam());
    EXPECT_EQ(setDialParams("second-Secret-2"), ERROR_CANNOT_WRITE_PHONEBOOK);
    EXPECT_EQ(root.read("credentials/dialparams"), before);
    EXPECT_TRUE(filesHolding(root.path(), "second-Secret-2").empty());
    EXPECT_EQ(storedPassword(), "first-Secret-1");
}

INSTANTIATE_TEST_SUITE_P(Steps, WriteCutShort,
                         ::testing::Values(WriteStep::Write, WriteStep::Flush, WriteStep::Rename),
                         [](const auto& info) {
                             // Each step needs a name of its own, as the test framework rejects
                             // duplicates. A new WriteStep added to the list without a case here
                             // would also be called Rename.
                             switch (info.param) {
                                 case WriteStep::Write:
                                     return "Write";
                                 case WriteStep::Flush:
                                     return "Flush";
                                 default:
                                     return "Rename";
                             }
                         });

TEST(PhonebookSave, WritesThroughASymbolicLinkAndKeepsAPrivateMode) {
    TempSystemRoot root;
    root.write("elsewhere/book.pbk", kPhonebook);
    ASSERT_EQ(::chmod(root.file("elsewhere/book.pbk").c_str(), 0600), 0);
    // The relative target is resolved from the folder of the link, not from the working directory
    // of the test.
    ASSERT_EQ(::symlink("elsewhere/book.pbk", root.file("rasphone.pbk").c_str()), 0);

    ASSERT_EQ(setDialParams("pw", "5550111"), 0u);
    struct stat st {};
    // lstat describes the link itself; stat would follow it and could not tell a link from a file
    // put in its place.
    ASSERT_EQ(::lstat(root.file("rasphone.pbk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced by a file";
    EXPECT_NE(root.read("elsewhere/book.pbk").find("PhoneNumber=5550111"), std::string::npos);
    EXPECT_EQ(modeOf(root.file("elsewhere/book.pbk")), 0600u);
    // The folder of the target must hold the book alone, so a temporary file made beside it has to
    // be gone after the save.
    EXPECT_EQ(namesIn(root.file("elsewhere")), std::set<std::string>{"book.pbk"});

    // A plain 0600 phonebook too.
    std::filesystem::remove(root.file("rasphone.pbk"));
    // The link was removed first because writing through it would only change its target again,
    // and the plain file would never be tested.
    root.write("rasphone.pbk", kPhonebook);
    ASSERT_EQ(::chmod(root.file("rasphone.pbk").c_str(), 0600), 0);
    ASSERT_EQ(setDialParams("pw", "5550122"), 0u);
    EXPECT_NE(root.read("rasphone.pbk").find("PhoneNumber=5550122"), std::string::npos);
    EXPECT_EQ(modeOf(root.file("rasphone.pbk")), 0600u);
}

// Renaming over a file needs write permission on its folder, not on the file. A 0400 store could
// thus be replaced without any error from the system, so the save has to respect the file's own
// mode.
TEST(CredentialStoreSave, AReadOnlyStoreOrFolderFailsAndStaysByteIdentical) {
    const struct {
        const char* what;
        const char* path;
        unsigned mode;
    } cases[] = {
        {"readOnlyFile", "credentials/dialparams", 0400},
        {"readOnlyFolder", "credentials", 0500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempSystemRoot root;
        root.write("rasphone.pbk", kPhonebook);
        // This save creates the store and its folder; the mode can only be taken away afterwards.
        ASSERT_EQ(setDialParams("kept-Secret"), 0u);
        const std::string before = root.read("credentials/dialparams");
        ASSERT_EQ(::chmod(root.file(c.path).c_str(), c.mode), 0);

        EXPECT_EQ(setDialParams("new-Secret"), ERROR_CANNOT_WRITE_PHONEBOOK);
        EXPECT_EQ(modeOf(root.file(c.path)), c.mode) << "made writable again";
        EXPECT_EQ(root.read("credentials/dialparams"), before);
        EXPECT_TRUE(filesHolding(root.path(), "new-Secret").empty());
        // Both modes still allow reading, so the old password must remain available after the
        // refused save.
        EXPECT_EQ(storedPassword(), "kept-Secret");
        ::chmod(root.file(c.path).c_str(), 0700);
    }
}

// A crash during a save leaves the new content under a temporary name: today's writer's and
// the one an earlier version used. The pid of the dead writer.
std::string plantCrashedSave(const TempSystemRoot& root) {
    const std::string dead = std::to_string(testing_support::endedPid());
    root.write("credentials/.dialparams.tmp-" + dead + "-3", "crashed-Secret");
    root.write("credentials/dialparams.Xa9bQ2", "crashed-Secret");
    return dead;
}

TEST(CredentialStoreSave, RemovesTheSecretsAWriterLeftBehindWhenItDied) {
    TempSystemRoot root;
    root.write("rasphone.pbk", kPhonebook);
    ASSERT_EQ(setDialParams("pw"), 0u);
    const std::string dead = plantCrashedSave(root);
    root.write(".rasphone.pbk.tmp-" + dead + "-0", "[Work]\nPhoneNumber=crashed\n");

    ASSERT_EQ(setDialParams("pw2", "5550133"), 0u);
    EXPECT_TRUE(filesHolding(root.path(), "crashed").empty());
    EXPECT_EQ(namesIn(root.file("credentials")), (std::set<std::string>{".lock", "dialparams"}));
}

// A save killed in the middle leaves the new password under a temporary name; it is gone the
// next time the store is opened at all: read by another program, or loaded for a change.
TEST(CredentialStoreSave, RemovesTheSecretsAWriterLeftBehindWhenTheStoreIsNextOpened) {
    struct Case {
        const char* name;
        std::function<void()> open;
    };
    const Case cases[] = {
        {"read by another program",
         [] {
             testing_support::probe({"read", "Work"});
         }},
        {"loaded for a change",
         [] {
             rasapi::CredentialStore store;
             EXPECT_EQ(store.load(), 0u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempSystemRoot root;
        root.write("rasphone.pbk", kPhonebook);
        ASSERT_EQ(setDialParams("pw"), 0u);
        plantCrashedSave(root);
        c.open();
        EXPECT_TRUE(filesHolding(root.path(), "crashed").empty());
        std::set<std::string> names = namesIn(root.file("credentials"));
        names.erase(".lock");  // made by a save, not by a read
        EXPECT_EQ(names, (std::set<std::string>{"dialparams"}));
    }
}

}  // namespace
