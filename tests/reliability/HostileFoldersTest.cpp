// SPDX-License-Identifier: GPL-3.0-or-later
// Folders another local user could plant or change: a runtime folder made first by someone
// else, a link in its place, one the user owns but left open, and a system root that is
// another user's or writable by others. None is used: the RAS call gives 711, the sentence
// names the folder and the fix, and nothing is written through what was planted. A missing
// HOME never lands the system root in a shared folder.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "platform/rasapi/ServiceClient.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/SystemRoot.h"
#include "tests/reliability/ReliabilitySupport.h"
#include "tests/reliability/SecondUser.h"
#include "tests/support/RasFixture.h"

namespace {

namespace fs = std::filesystem;
using reliabilitytest::SecondUser;
using testing_support::readFile;
using testing_support::ScopedEnv;
using testing_support::TempDir;
using testing_support::writeFile;

DWORD enumerate() {
    std::vector<testing_support::Conn> conns;
    return testing_support::enumConnections(conns);
}

std::string mode(unsigned m) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", m);
    return text;
}

class HostileFolders : public testing_support::RasFixture {
protected:
    HostileFolders() { testing_support::becomeSubreaper(); }

    // The call is refused with 711 and a sentence holding every one of `words`.
    void expectRefused(const std::vector<std::string>& words) {
        rasapi::ServiceClient::instance().disconnect();
        EXPECT_EQ(enumerate(), ERROR_RASMAN_CANNOT_INITIALIZE);
        const std::string said = win32::failureDetail();
        for (const auto& w : words) EXPECT_NE(said.find(w), std::string::npos) << said;
    }
};

// A runtime folder in a parent every user may write to (as /tmp is), planted by another user
// before the victim's first call.
TEST_F(HostileFolders, ARuntimeFolderPlantedByAnotherUserIsRefusedAndNothingIsWrittenThrough) {
    SecondUser attacker;
    if (!attacker.available()) GTEST_SKIP() << "no second user: " << attacker.whyNot();
    TempDir shared, data, mine;
    ASSERT_EQ(::chmod(shared.path().c_str(), 01777), 0);
    const std::string precious = mine.file("precious.txt");
    writeFile(precious, "the victim's own words\n");
    ASSERT_EQ(::chmod(mine.path().c_str(), 0755), 0);  // the attacker may name, not change it
    const std::string planted = shared.file("telvane");

    struct Case {
        const char* name;
        std::string plant;  // run as the attacker
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"a folder open to all, with links for the pid file, its temporary and the lock",
         "mkdir " + planted + " && chmod 0777 " + planted + " && ln -s " + precious + " " +
             planted + "/rasman.pid.tmp && ln -s " + precious + " " + planted +
             "/rasman.pid && ln -s " + precious + " " + planted + "/rasman.lock",
         {planted, "another user", "XDG_RUNTIME_DIR"}},
        {"a link to a folder of the attacker's",
         "mkdir -m 0700 " + shared.file("att") + " && ln -s " + shared.file("att") + " " + planted,
         {planted, "symbolic link"}},
    };
    const ScopedEnv noRoot("TELVANE_SYSTEM_ROOT", nullptr);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", shared.path().c_str());
    const ScopedEnv dataHome("XDG_DATA_HOME", data.path().c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(attacker.shell(c.plant), 0);
        expectRefused(c.words);
        EXPECT_EQ(readFile(precious), "the victim's own words\n");
        EXPECT_FALSE(fs::exists(shared.file("att/rasman.sock")));
        fs::remove_all(planted);
        fs::remove_all(shared.file("att"));
    }
    // With the plant gone the first call makes the folder itself, private, and is served.
    rasapi::ServiceClient::instance().disconnect();
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
    struct stat st {};
    ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::getuid());
    rasapi::ServiceClient::instance().disconnect();
    const std::string pid = readFile(planted + "/rasman.pid");
    if (!pid.empty()) testing_support::killAndWait(std::atoi(pid.c_str()), SIGTERM);
}

// The user's own runtime folder in a shape that lets others in is not taken over either.
TEST_F(HostileFolders, AnOwnRuntimeFolderThatIsNotPrivateIsRefusedUntilFixed) {
    const std::string run = root.file("run");
    TempDir elsewhere;
    struct Case {
        const char* name;
        std::function<void()> make;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"readable by all",
         [&] {
             ASSERT_EQ(::mkdir(run.c_str(), 0755), 0);
             ASSERT_EQ(::chmod(run.c_str(), 0755), 0);
         },
         {run, "0755", "chmod 700"}},
        {"writable by all",
         [&] {
             ASSERT_EQ(::mkdir(run.c_str(), 0700), 0);
             ASSERT_EQ(::chmod(run.c_str(), 0777), 0);
         },
         {run, "0777"}},
        {"a link to a private folder",
         [&] { ASSERT_EQ(::symlink(elsewhere.path().c_str(), run.c_str()), 0); },
         {run, "symbolic link"}},
        {"a file", [&] { writeFile(run, "x"); }, {run, "not a folder"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make();
        expectRefused(c.words);
        EXPECT_FALSE(fs::exists(elsewhere.file("rasman.sock")));
        fs::remove_all(run);
    }
    rasapi::ServiceClient::instance().disconnect();
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
}

TEST_F(HostileFolders, ASystemRootWritableByOthersIsRefusedAndOneOf0755IsUsed) {
    struct Case {
        unsigned mode;
        bool used;
    };
    for (const Case c : {Case{0775, false}, Case{0757, false}, Case{0777, false}, Case{0755, true},
                         Case{0700, true}}) {
        SCOPED_TRACE(mode(c.mode));
        ASSERT_EQ(::chmod(root.path().c_str(), c.mode), 0);
        if (c.used) {
            rasapi::ServiceClient::instance().disconnect();
            EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
            EXPECT_EQ(win32::systemPath("rasphone.pbk"), root.file("rasphone.pbk"));
        } else {
            expectRefused({root.path(), mode(c.mode), "chmod go-w"});
            // Every stand-in that only joins names to the root fails closed.
            EXPECT_EQ(win32::systemPath("rasphone.pbk").rfind(win32::kRefusedFolder, 0), 0u);
            EXPECT_NE(testing_support::dial({"Work", "", "", "", true}).code, 0u);
        }
    }
    ASSERT_EQ(::chmod(root.path().c_str(), 0700), 0);
}

TEST_F(HostileFolders, ASystemRootOfAnotherUserIsRefused) {
    SecondUser other;
    if (!other.available()) GTEST_SKIP() << "no second user: " << other.whyNot();
    ASSERT_EQ(::chmod(root.path().c_str(), 0755), 0);
    ASSERT_EQ(::chown(root.path().c_str(), other.uid(), other.gid()), 0);
    expectRefused({root.path(), "another user", "credential store"});
    ASSERT_EQ(::chown(root.path().c_str(), ::getuid(), ::getgid()), 0);
    rasapi::ServiceClient::instance().disconnect();
    EXPECT_EQ(enumerate(), 0u) << win32::failureDetail();
}

// Without HOME the home folder comes from the password database; a user without an entry
// gets a sentence, never a root in /tmp.
TEST_F(HostileFolders, WithoutHomeTheSystemRootIsThePasswordDatabasesHomeOrRefused) {
    TempDir home;
    SecondUser user(home.path());
    if (!user.available()) GTEST_SKIP() << "no second user: " << user.whyNot();
    ASSERT_EQ(::chown(home.path().c_str(), user.uid(), user.gid()), 0);
    const std::string probe = testing_support::testTool("telvane_ras_probe");
    struct Case {
        const char* name;
        uid_t uid;
        gid_t gid;
        std::string root;     // expected, or "" when refused
        std::string refusal;  // a word of the sentence when refused
    };
    const Case cases[] = {
        {"a user in the password database", user.uid(), user.gid(),
         home.path() + "/.local/share/telvane/system", ""},
        {"a user id without an entry", 61234, 61234, "", "No home folder is known"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An environment of nothing but PATH: no HOME, no system root, no runtime folder.
        const std::string out =
            testing_support::run({.argv = reliabilitytest::asUser(c.uid, c.gid, {probe, "folders"}),
                                  .env = {"PATH=/usr/bin:/bin"},
                                  .emptyEnvironment = true,
                                  .err = testing_support::Output::discard()})
                .out;
        const std::string root = out.substr(0, out.find('\n'));
        EXPECT_NE(root, "/tmp/.local/share/telvane/system") << out;
        if (c.root.empty()) {
            EXPECT_TRUE(root.empty()) << out;
            EXPECT_NE(out.find(c.refusal), std::string::npos) << out;
        } else {
            EXPECT_EQ(root, c.root) << out;
        }
    }
    fs::remove_all("/tmp/telvane-61234");
    fs::remove_all("/tmp/telvane-" + std::to_string(user.uid()));
}

}  // namespace
