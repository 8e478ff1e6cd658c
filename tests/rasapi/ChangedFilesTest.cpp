// SPDX-License-Identifier: GPL-3.0-or-later
// The client functions keep the phonebook and the credential store they last parsed; these
// cases pin that a change made between two reads is read: by another writer in place, by
// replacement, by another process through the functions, by this process's own writes, and
// that a damaged file goes on being reported, untouched, until it is mended.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>

#include "tests/support/RasFixture.h"

using namespace testing_support;
using namespace win32;

namespace {

namespace fs = std::filesystem;

struct Params {
    DWORD code = 0;
    BOOL saved = 0;
    std::string phone, user, password;
};

Params readParams(const std::string& entry) {
    const auto& l = kRasDialParams95;
    std::vector<unsigned char> dp(l.size, 0);
    writeDword(dp.data(), win32::kRasDwSize, l.size);
    win32::writeFieldText(dp.data(), l.szEntryName, entry);
    Params p;
    p.code = RasGetEntryDialParamsA(nullptr, dp.data(), &p.saved);
    p.phone = win32::readFieldText(dp.data(), l.szPhoneNumber);
    p.user = win32::readFieldText(dp.data(), l.szUserName);
    p.password = win32::readFieldText(dp.data(), l.szPassword);
    return p;
}

DWORD keepParams(const std::string& entry, const std::string& phone, const std::string& user,
                 const std::string& password) {
    const auto& l = kRasDialParams95;
    std::vector<unsigned char> dp(l.size, 0);
    writeDword(dp.data(), win32::kRasDwSize, l.size);
    win32::writeFieldText(dp.data(), l.szEntryName, entry);
    win32::writeFieldText(dp.data(), l.szPhoneNumber, phone);
    win32::writeFieldText(dp.data(), l.szUserName, user);
    win32::writeFieldText(dp.data(), l.szPassword, password);
    return RasSetEntryDialParamsA(nullptr, dp.data(), 0);
}

std::vector<std::string> entryNames(DWORD* code = nullptr) {
    std::vector<unsigned char> buf(264 * 16, 0);
    writeDword(buf.data(), win32::kRasDwSize, 264);
    DWORD cb = static_cast<DWORD>(buf.size()), n = 0;
    const DWORD r = RasEnumEntriesA(nullptr, nullptr, buf.data(), &cb, &n);
    if (code) *code = r;
    std::vector<std::string> names;
    for (DWORD i = 0; r == 0 && i < n; ++i)
        names.emplace_back(reinterpret_cast<char*>(buf.data() + i * 264 + 4));
    return names;
}

timespec modified(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mtim;
}

void setModified(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Writes `text` over the file in place (same inode) and puts its modification time back, so
// that only its status-change time and its bytes tell of the write.
void rewriteKeepingTime(const testing_support::TempSystemRoot& root, const std::string& relative,
                        const std::string& text) {
    const timespec before = modified(root.file(relative));
    root.write(relative, text);
    setModified(root.file(relative), before);
}

// Ages a file, so that it counts as settled: its status alone then vouches for it.
void age(const testing_support::TempSystemRoot& root, const std::string& relative) {
    timespec old = modified(root.file(relative));
    old.tv_sec -= 60;
    setModified(root.file(relative), old);
}

constexpr const char* kBook = "[Work]\nPhoneNumber=5550101\n[Home]\nPhoneNumber=5550102\n";

struct PhonebookChange {
    const char* what;
    std::function<void(const testing_support::TempSystemRoot&)> change;
    DWORD code;                      // RasGetEntryDialParamsA for Work afterwards
    const char* phone;               // its number when 0
    std::vector<std::string> names;  // RasEnumEntriesA afterwards (when it succeeds)
};

std::vector<PhonebookChange> phonebookChanges() {
    using Root = const testing_support::TempSystemRoot&;
    return {
        {"same size, in place",
         [](Root r) {
             r.write("rasphone.pbk", "[Work]\nPhoneNumber=5550909\n[Home]\nPhoneNumber=5550102\n");
         },
         0,
         "5550909",
         {"Work", "Home"}},
        {"same size, in place, modification time put back",
         [](Root r) {
             rewriteKeepingTime(r, "rasphone.pbk",
                                "[Work]\nPhoneNumber=5550808\n[Mine]\nPhoneNumber=5550102\n");
         },
         0,
         "5550808",
         {"Work", "Mine"}},
        {"replaced by another file",
         [](Root r) {
             r.write("rasphone.new", "[Home]\nPhoneNumber=1\n[Work]\nPhoneNumber=5550707\n");
             fs::rename(r.file("rasphone.new"), r.file("rasphone.pbk"));
         },
         0,
         "5550707",
         {"Home", "Work"}},
        {"grown by an entry",
         [](Root r) { r.write("rasphone.pbk", std::string(kBook) + "[Night]\nPhoneNumber=3\n"); },
         0,
         "5550101",
         {"Work", "Home", "Night"}},
        {"entry removed",
         [](Root r) { r.write("rasphone.pbk", "[Home]\nPhoneNumber=5550102\n"); },
         ERROR_CANNOT_FIND_PHONEBOOK_ENTRY,
         "",
         {"Home"}},
        {"file removed",
         [](Root r) { fs::remove(r.file("rasphone.pbk")); },
         ERROR_CANNOT_FIND_PHONEBOOK_ENTRY,
         "",
         {}},
        {"damaged, same size",
         [](Root r) {
             r.write("rasphone.pbk", "PhoneNumber=5550101\n[Work]\n[Home]\nPhoneNumber=5550102\n");
         },
         ERROR_CORRUPT_PHONEBOOK,
         "",
         {}},
        {"made a folder",
         [](Root r) {
             fs::remove(r.file("rasphone.pbk"));
             fs::create_directory(r.file("rasphone.pbk"));
         },
         ERROR_CANNOT_OPEN_PHONEBOOK,
         "",
         {}},
    };
}

class ChangedFiles : public RasFixture {};

// Every change, once on a file just written and once on a settled one, after both functions
// have read (and kept) the phonebook as it was.
TEST_F(ChangedFiles, PhonebookChangedByAnotherWriterIsRead) {
    for (const bool settled : {false, true}) {
        for (const PhonebookChange& c : phonebookChanges()) {
            SCOPED_TRACE(std::string(c.what) + (settled ? ", settled file" : ", fresh file"));
            fs::remove_all(root.file("rasphone.pbk"));
            root.write("rasphone.pbk", kBook);
            if (settled) age(root, "rasphone.pbk");
            ASSERT_EQ(readParams("Work").phone, "5550101");
            ASSERT_EQ(entryNames(), (std::vector<std::string>{"Work", "Home"}));

            c.change(root);
            const Params p = readParams("Work");
            EXPECT_EQ(p.code, c.code);
            if (c.code == 0) {
                EXPECT_EQ(p.phone, c.phone);
            }
            DWORD code = 0;
            const auto names = entryNames(&code);
            EXPECT_EQ(code, c.code == ERROR_CANNOT_FIND_PHONEBOOK_ENTRY ? 0 : c.code);
            EXPECT_EQ(names, c.names);
        }
    }
}

TEST_F(ChangedFiles, CredentialStoreChangedByAnotherWriterIsRead) {
    ASSERT_EQ(keepParams("Work", "5550101", "alice", "pw-one"), 0u);
    ASSERT_EQ(readParams("Work").password, "pw-one");

    // Another process, through the functions (the store is replaced).
    EXPECT_EQ(probe({"keep", "Work", "5550101", "alice", "pw-two"}), "0\n");
    EXPECT_EQ(readParams("Work").password, "pw-two");

    // Another writer in place, the same size, with the modification time put back; then the
    // same on a settled store.
    const std::string store = "credentials/dialparams";
    const std::string text = root.read(store);
    const auto at = text.find("pw-two");
    ASSERT_NE(at, std::string::npos);
    for (const char* password : {"pw-666", "pw-777"}) {
        SCOPED_TRACE(password);
        std::string changed = text;
        changed.replace(at, 6, password);
        rewriteKeepingTime(root, store, changed);
        EXPECT_EQ(readParams("Work").password, password);
        age(root, store);
        EXPECT_EQ(readParams("Work").password, password);
    }

    fs::remove(root.file(store));
    const Params gone = readParams("Work");
    EXPECT_EQ(gone.code, 0u);
    EXPECT_EQ(gone.saved, 0);
    EXPECT_EQ(gone.user, "");
}

// Rapid writes through the functions, each read straight back: no read sees the write before.
TEST_F(ChangedFiles, WritesThroughTheFunctionsAreReadAtOnce) {
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(10 + i);
        SCOPED_TRACE(n);
        ASSERT_EQ(keepParams("Home", "55501" + n, "user" + n, "pw-" + n), 0u);
        const Params p = readParams("Home");
        EXPECT_EQ(p.code, 0u);
        EXPECT_EQ(p.phone, "55501" + n);
        EXPECT_EQ(p.user, "user" + n);
        EXPECT_EQ(p.password, "pw-" + n);
        EXPECT_EQ(p.saved, 1);
        EXPECT_EQ(readParams("Work").phone, "5550101");
    }
}

TEST_F(ChangedFiles, DamagedFilesStayReportedAndUntouched) {
    struct Case {
        const char* file;
        std::string damaged;
    } cases[] = {
        {"rasphone.pbk", "[Work\nPhoneNumber=5550101\n"},
        {"rasphone.pbk", std::string("[Work]\nPhone\0Number=1\n", 22)},
        {"credentials/dialparams", "telvane-credentials 1\nWork\tbad line\n"},
        {"credentials/dialparams", "not a store\n"},
    };
    const std::string good = root.read("rasphone.pbk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        root.write("rasphone.pbk", good);
        fs::remove(root.file("credentials/dialparams"));
        ASSERT_EQ(readParams("Work").code, 0u);
        root.write(c.file, c.damaged);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(readParams("Work").code, ERROR_CORRUPT_PHONEBOOK);
            EXPECT_EQ(keepParams("Work", "5550101", "u", "p"), ERROR_CORRUPT_PHONEBOOK);
            if (i == 1) age(root, c.file);
        }
        EXPECT_EQ(root.read(c.file), c.damaged);
        fs::remove(root.file(c.file));
        if (std::string(c.file) == "rasphone.pbk") root.write(c.file, good);
        EXPECT_EQ(readParams("Work").code, 0u);
    }
}

}  // namespace
