// SPDX-License-Identifier: GPL-3.0-or-later
// The system root is checked once and then kept while the environment names the same folder
// and nothing happened to it: a root named anew is used at once, and a kept root that is
// opened to others, removed, or swapped through a folder above is checked again on the next
// call.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32/FailureDetail.h"
#include "platform/win32/SystemRoot.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;

unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

class NamedRoot {
public:
    explicit NamedRoot(const std::string& path) {
        if (const char* p = std::getenv("TELVANE_SYSTEM_ROOT")) previous_ = p;
        ::setenv("TELVANE_SYSTEM_ROOT", path.c_str(), 1);
    }
    ~NamedRoot() {
        if (previous_.empty()) {
            ::unsetenv("TELVANE_SYSTEM_ROOT");
        } else {
            ::setenv("TELVANE_SYSTEM_ROOT", previous_.c_str(), 1);
        }
    }

private:
    std::string previous_;
};

TEST(SystemRoot, ARootNamedAnewIsUsedAtOnce) {
    TempDir a, b;
    for (int round = 0; round < 2; ++round) {
        for (const TempDir* t : {&a, &b}) {
            const NamedRoot named(t->file("root"));
            EXPECT_EQ(win32::systemRoot(), t->file("root"));
            EXPECT_EQ(win32::systemPath("rasphone.pbk"), t->file("root/rasphone.pbk"));
        }
    }
}

TEST(SystemRoot, AKeptRootIsCheckedAgainAfterAnythingHappensToIt) {
    struct Case {
        const char* what;
        std::function<void(const TempDir&)> make;
        bool used;      // the next call gives the root
        unsigned mode;  // of the root afterwards, when used
    };
    using T = const TempDir&;
    const Case cases[] = {
        {"opened to others", [](T t) { fs::permissions(t.file("up/root"), fs::perms::all); }, false,
         0},
        {"removed", [](T t) { fs::remove_all(t.file("up/root")); }, true, 0700},
        {"moved away and a folder open to others put in its place",
         [](T t) {
             fs::rename(t.file("up/root"), t.file("up/old"));
             fs::create_directory(t.file("up/root"));
             fs::permissions(t.file("up/root"), fs::perms::all);
         },
         false, 0},
        {"a folder above moved away and an open root put in its place",
         [](T t) {
             fs::rename(t.file("up"), t.file("old-up"));
             fs::create_directories(t.file("up/root"));
             fs::permissions(t.file("up/root"), fs::perms::all);
         },
         false, 0},
        {"made private again",
         [](T t) { fs::permissions(t.file("up/root"), fs::perms::owner_all); }, true, 0700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir t;
        const NamedRoot named(t.file("up/root"));
        ASSERT_EQ(win32::systemRoot(), t.file("up/root"));
        ASSERT_EQ(win32::systemRoot(), t.file("up/root"));  // kept
        c.make(t);
        win32::clearFailureDetail();
        const std::string root = win32::systemRoot();
        if (c.used) {
            EXPECT_EQ(root, t.file("up/root"));
            EXPECT_EQ(modeOf(root), c.mode);
        } else {
            EXPECT_EQ(root, win32::kRefusedFolder);
            EXPECT_NE(win32::failureDetail().find("chmod go-w"), std::string::npos)
                << win32::failureDetail();
            fs::permissions(t.file("up/root"), fs::perms::owner_all);
            EXPECT_EQ(win32::systemRoot(), t.file("up/root"));
        }
    }
}

}  // namespace
