// SPDX-License-Identifier: GPL-3.0-or-later
// The parent of the runtime folder and of the settings folder: a parent that another user may
// write to without the sticky bit (or that another user owns) could have the folder renamed or
// replaced under the user, so neither folder is made or used there. A parent writable by all but
// sticky, as /tmp is, and one only its owner writes, serve.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "platform/win32/ErrorCodes.h"
#include "platform/win32/FailureDetail.h"
#include "platform/win32/SystemRoot.h"
#include "tests/support/Environment.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::ScopedEnv;
using testing_support::TempDir;

struct ParentCase {
    const char* name;
    mode_t mode;
    uid_t owner;  // 0: the test's own user
    bool used;
};

std::ostream& operator<<(std::ostream& os, const ParentCase& c) { return os << c.name; }

// A user id no account of the test has.
constexpr uid_t kAnotherUser = 65534;

const ParentCase kParents[] = {
    {"groupWritable0775", 0775, 0, false},
    {"othersWritable0757", 0757, 0, false},
    {"allWritable0777", 0777, 0, false},
    {"stickyAllWritable01777", 01777, 0, true},
    {"ownerWritable0755", 0755, 0, true},
    {"anotherUsers0755", 0755, kAnotherUser, false},
};

class ParentFolder : public ::testing::TestWithParam<ParentCase> {
protected:
    ParentFolder() {
        parentPath = parent.path() + "/parent";
        fs::create_directory(parentPath);
        ::chmod(parentPath.c_str(), GetParam().mode);
        if (GetParam().owner != 0) {
            if (::chown(parentPath.c_str(), GetParam().owner, static_cast<gid_t>(-1)) != 0)
                ownerSet = false;
        }
    }
    ~ParentFolder() override {
        ::chmod(parentPath.c_str(), 0700);
        fs::remove_all(parentPath);
    }

    // What a refusal says: the folder, and its parent with the reason.
    void expectRefusal(const std::string& sentence, const std::string& folder) const {
        EXPECT_NE(sentence.find(folder), std::string::npos) << sentence;
        EXPECT_NE(sentence.find("its parent " + parentPath), std::string::npos) << sentence;
    }

    TempDir parent;
    std::string parentPath;
    bool ownerSet = true;
};

mode_t modeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST_P(ParentFolder, DecidesWhetherTheRuntimeFolderIsMadeInIt) {
    if (!ownerSet) GTEST_SKIP() << "only root can give the parent to another user";
    const ScopedEnv noRoot("TELVANE_SYSTEM_ROOT", nullptr);
    const ScopedEnv runtime("XDG_RUNTIME_DIR", parentPath.c_str());
    std::string dir, problem;
    const bool used = win32::checkedRuntimeDir(dir, problem);
    EXPECT_EQ(dir, parentPath + "/telvane");
    EXPECT_EQ(used, GetParam().used) << problem;
    if (GetParam().used) {
        EXPECT_EQ(modeOf(dir), 0700u);
    } else {
        expectRefusal(problem, dir);
        EXPECT_FALSE(fs::exists(dir)) << "made in a parent others may change";
    }
}

TEST_P(ParentFolder, DecidesWhetherTheSettingsFolderIsMadeInIt) {
    if (!ownerSet) GTEST_SKIP() << "only root can give the parent to another user";
    testing_support::TempSystemRoot root;
    TempDir program;
    testing_support::writeFile(program.file("Telvane.ini"), "[Work]\n0=555-0100\n");
    const testing_support::ScopedProgramFolder programFolder(program.path());
    const ScopedEnv config("XDG_CONFIG_HOME", parentPath.c_str());
    ASSERT_EQ(::chmod(program.path().c_str(), 0555), 0);  // an installed copy: redirected
    const std::string settings = program.file("Telvane.ini");
    const std::string folder = parentPath + "/telvane";

    win32::clearFailureDetail();
    SetLastError(0);
    const BOOL wrote = WritePrivateProfileStringA("Work", "1", "555-0777", settings.c_str());
    ::chmod(program.path().c_str(), 0755);
    if (GetParam().used) {
        EXPECT_NE(wrote, 0) << win32::failureDetail();
        EXPECT_EQ(modeOf(folder), 0700u);
        EXPECT_EQ(testing_support::readFile(folder + "/Telvane.ini"),
                  "[Work]\n0=555-0100\n1=555-0777\n");
    } else {
        EXPECT_EQ(wrote, 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
        expectRefusal(win32::failureDetail(), folder);
        EXPECT_FALSE(fs::exists(folder)) << "made in a parent others may change";
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, ParentFolder, ::testing::ValuesIn(kParents),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
