// SPDX-License-Identifier: GPL-3.0-or-later
// The program's Telvane.ini of an installed copy, or in a program folder that cannot be written:
// its writes and the reads after them go to the user's configuration folder, seeded from the
// program folder's copy; nothing else is redirected, and a folder in the way that someone
// could have planted is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/Programs.h"
#include "tests/support/Environment.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::TempSystemRoot;
using testing_support::ScopedEnv;

const char* const kInstalled = "; as installed\n[Structure]\nAuto=True\n[Work]\n0=555-0100\n";

std::string read(const char* section, const char* key, const std::string& file) {
    char buffer[256];
    GetPrivateProfileStringA(section, key, "-", buffer, sizeof buffer, file.c_str());
    return buffer;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// An installed program folder holding Telvane.ini, made read-only once filled, and the user's
// configuration folder.
class ProfileRedirect : public ::testing::Test {
protected:
    ProfileRedirect() : config_("XDG_CONFIG_HOME", config.path() + "/xdg") {
        testing_support::writeFile(program.file("Telvane.ini"), kInstalled);
        win32::overrideProgramFolder(program.path());
    }
    ~ProfileRedirect() override {
        win32::overrideProgramFolder("");
        ::chmod(program.path().c_str(), 0755);
    }
    void lockProgramFolder() const { ASSERT_EQ(::chmod(program.path().c_str(), 0555), 0); }
    std::string settings() const { return program.file("Telvane.ini"); }
    std::string redirected() const { return config.path() + "/xdg/telvane/Telvane.ini"; }

    TempSystemRoot root;
    TempDir program;
    TempDir config;

private:
    ScopedEnv config_;
};

TEST_F(ProfileRedirect, WritesOfAnInstalledCopyGoToTheConfigFolderSeededFromItsCopy) {
    lockProgramFolder();
    EXPECT_EQ(kernel::profileWritePath(settings().c_str()), redirected());
    // Before the first write the program folder's copy is read.
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");

    ASSERT_NE(WritePrivateProfileStringA("Work", "1", "555-0777", settings().c_str()), 0);
    EXPECT_EQ(testing_support::readFile(settings()), kInstalled) << "the installed copy stays";
    EXPECT_EQ(testing_support::readFile(redirected()), std::string(kInstalled) + "1=555-0777\n");
    EXPECT_EQ(modeOf(config.path() + "/xdg"), 0700u);
    EXPECT_EQ(modeOf(config.path() + "/xdg/telvane"), 0700u);

    // Later reads and writes take the redirected file, in whatever letter case the name comes.
    EXPECT_EQ(read("Work", "1", settings()), "555-0777");
    ASSERT_NE(WritePrivateProfileStringA("Work", "0", nullptr, settings().c_str()), 0);
    EXPECT_EQ(read("Work", "0", program.path() + "/TELVANE.INI"), "-");
    EXPECT_EQ(read("Structure", "Auto", program.path() + "//Telvane.ini"), "True");
    ASSERT_NE(
        WritePrivateProfileStringA("Work", "2", "x", (program.path() + "/telvane.ini").c_str()), 0);
    EXPECT_EQ(testing_support::readFile(redirected()),
              "; as installed\n[Structure]\nAuto=True\n[Work]\n1=555-0777\n2=x\n");
    EXPECT_EQ(testing_support::readFile(settings()), kInstalled);
}

TEST_F(ProfileRedirect, AWritableProgramFolderIsWrittenInPlace) {
    ASSERT_NE(WritePrivateProfileStringA("Work", "1", "555-0777", settings().c_str()), 0);
    EXPECT_EQ(testing_support::readFile(settings()), std::string(kInstalled) + "1=555-0777\n");
    EXPECT_FALSE(fs::exists(config.path() + "/xdg"));
    EXPECT_EQ(kernel::profileWritePath(settings().c_str()), settings());
}

// An installed copy's program folder belongs to the package: whoever may write it (root, or
// its owner), the settings go to the configuration folder, and nothing new lands beside the
// installed files.
TEST_F(ProfileRedirect, AnInstalledCopyNeverWritesItsProgramFolderEvenWhereItMay) {
    win32::overrideProgramFolder(program.path(), true);
    ASSERT_EQ(::access(program.path().c_str(), W_OK), 0) << "the folder can be written";
    EXPECT_EQ(kernel::profileWritePath(settings().c_str()), redirected());
    ASSERT_NE(WritePrivateProfileStringA("Structure", "Default", "Work", settings().c_str()), 0);
    EXPECT_EQ(testing_support::readFile(settings()), kInstalled);
    EXPECT_EQ(testing_support::readFile(redirected()),
              "; as installed\n[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n");
    EXPECT_EQ(read("Structure", "Default", settings()), "Work");
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(program.path()))
        names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"Telvane.ini"});
}

// What a read takes is kept between reads only while nothing changed: the folder made
// read-only or writable again, or a copy another process put into the settings folder.
TEST_F(ProfileRedirect, ReadsFollowTheFolderAndTheCopyAsTheyChange) {
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");
    lockProgramFolder();
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");
    fs::create_directories(config.path() + "/xdg/telvane");
    ::chmod((config.path() + "/xdg").c_str(), 0700);
    ::chmod((config.path() + "/xdg/telvane").c_str(), 0700);
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");
    testing_support::writeFile(config.path() + "/xdg/telvane/new", "[Work]\n0=555-0999\n");
    fs::rename(config.path() + "/xdg/telvane/new", redirected());
    EXPECT_EQ(read("Work", "0", settings()), "555-0999");
    ::chmod(program.path().c_str(), 0755);
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");
    lockProgramFolder();
    EXPECT_EQ(read("Work", "0", settings()), "555-0999");
}

// Only the program's own settings file moves; every other write keeps its rule.
TEST_F(ProfileRedirect, OtherFilesAndAReadOnlySettingsFileAreNotRedirected) {
    testing_support::writeFile(program.file("Other.ini"), "[S]\nk=1\n");
    TempDir elsewhere;
    testing_support::writeFile(elsewhere.file("Telvane.ini"), "[S]\nk=1\n");
    ::chmod(elsewhere.path().c_str(), 0555);
    lockProgramFolder();
    for (const std::string& file : {program.file("Other.ini"), elsewhere.file("Telvane.ini")}) {
        SetLastError(0);
        EXPECT_EQ(WritePrivateProfileStringA("S", "k", "2", file.c_str()), 0) << file;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << file;
    }
    ::chmod(elsewhere.path().c_str(), 0755);

    // A read-only file in a writable program folder is a failed write, as it always was.
    ::chmod(program.path().c_str(), 0755);
    ::chmod(settings().c_str(), 0444);
    SetLastError(0);
    EXPECT_EQ(WritePrivateProfileStringA("Work", "1", "555-0777", settings().c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(testing_support::readFile(settings()), kInstalled);
    EXPECT_FALSE(fs::exists(config.path() + "/xdg"));
}

// A settings folder another user could have planted or can change is never written, nor
// read: the write fails and says why, and reads keep the installed copy.
struct Planted {
    const char* name;
    void (*plant)(const std::string& folder, const std::string& decoy);
};

class ProfileRedirectRefuses : public ProfileRedirect,
                               public ::testing::WithParamInterface<Planted> {};

TEST_P(ProfileRedirectRefuses, AFolderInTheWay) {
    const std::string folder = config.path() + "/xdg/telvane";
    TempDir decoy;
    testing_support::writeFile(decoy.file("Telvane.ini"), "[Work]\n0=planted\n");
    fs::create_directories(config.path() + "/xdg");
    GetParam().plant(folder, decoy.path());
    lockProgramFolder();

    win32::clearFailureDetail();
    SetLastError(0);
    EXPECT_EQ(WritePrivateProfileStringA("Work", "1", "555-0777", settings().c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_NE(win32::failureDetail().find(folder), std::string::npos) << win32::failureDetail();
    EXPECT_EQ(testing_support::readFile(decoy.file("Telvane.ini")), "[Work]\n0=planted\n");
    EXPECT_EQ(read("Work", "0", settings()), "555-0100");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRedirectRefuses,
    ::testing::Values(Planted{"symbolicLink",
                              [](const std::string& folder, const std::string& decoy) {
                                  fs::create_directory_symlink(decoy, folder);
                              }},
                      Planted{"writableByOthers",
                              [](const std::string& folder, const std::string& decoy) {
                                  fs::create_directory(folder);
                                  fs::copy_file(decoy + "/Telvane.ini", folder + "/Telvane.ini");
                                  fs::remove(decoy + "/Telvane.ini");
                                  fs::create_hard_link(folder + "/Telvane.ini",
                                                       decoy + "/Telvane.ini");
                                  ::chmod(folder.c_str(), 0777);
                              }},
                      Planted{"aFileInItsPlace",
                              [](const std::string& folder, const std::string&) {
                                  testing_support::writeFile(folder, "not a folder");
                              }}),
    [](const auto& info) { return std::string(info.param.name); });

// The XDG rule: a relative XDG_CONFIG_HOME is no configuration folder; ~/.config serves.
TEST_F(ProfileRedirect, ARelativeConfigHomeIsIgnoredForTheHomeFolder) {
    TempDir home;
    const ScopedEnv relative("XDG_CONFIG_HOME", "relative/config");
    const ScopedEnv homeVar("HOME", home.path());
    lockProgramFolder();
    ASSERT_NE(WritePrivateProfileStringA("Work", "1", "555-0777", settings().c_str()), 0);
    EXPECT_EQ(testing_support::readFile(home.file(".config/telvane/Telvane.ini")),
              std::string(kInstalled) + "1=555-0777\n");
    EXPECT_FALSE(fs::exists("relative"));
}

}  // namespace
