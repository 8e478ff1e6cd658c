// SPDX-License-Identifier: GPL-3.0-or-later
// The watches that let the file layer and the system root skip asking the file system: every
// kind of change a writer can make is reported on the next look, a path with a link on it is
// refused (so the caller keeps asking the file system), one look serves a whole call, and a
// child after fork trusts nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/win32/ChangeWatch.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::TempDir;
using testing_support::writeFile;
using win32::ChangeWatch;
using win32::PathWatch;
using Kind = win32::ChangeWatch::Kind;

// Writes over the first bytes in place: same inode, same size.
void overwriteInPlace(const std::string& path, const std::string& bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

// Watches are given only on file systems whose every change this kernel makes; elsewhere
// (a temporary folder on a network or user-space file system) the callers ask the file
// system themselves and these cases have nothing to watch.
class ChangeWatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        struct statfs fs {};
        ASSERT_EQ(::statfs(fs::temp_directory_path().c_str(), &fs), 0);
        switch (static_cast<unsigned long>(fs.f_type)) {
            case EXT4_SUPER_MAGIC:
            case XFS_SUPER_MAGIC:
            case BTRFS_SUPER_MAGIC:
            case F2FS_SUPER_MAGIC:
            case TMPFS_MAGIC:
            case OVERLAYFS_SUPER_MAGIC:
                break;
            default:
                GTEST_SKIP() << "the temporary folder lies on a file system without watches";
        }
    }
};

struct Change {
    const char* what;
    std::function<void(const TempDir&)> make;
    bool reported;
};

// A file "up/d/f" and its neighbour "up/d/other", watched as the file layer watches a file it
// read: the name in its folder, every folder above, and the file itself.
TEST_F(ChangeWatchTest, EveryChangeOfAWatchedFileIsReportedAndANeighboursIsNot) {
    using T = const TempDir&;
    const Change changes[] = {
        {"written in place, same size", [](T t) { overwriteInPlace(t.file("up/d/f"), "B"); }, true},
        {"truncated", [](T t) { ASSERT_EQ(::truncate(t.file("up/d/f").c_str(), 0), 0); }, true},
        {"mode changed", [](T t) { fs::permissions(t.file("up/d/f"), fs::perms::owner_read); },
         true},
        {"times put back",
         [](T t) {
             const timespec times[2] = {{1, 0}, {1, 0}};
             ASSERT_EQ(::utimensat(AT_FDCWD, t.file("up/d/f").c_str(), times, 0), 0);
         },
         true},
        {"replaced by a rename",
         [](T t) {
             writeFile(t.file("up/d/new"), "A");
             fs::rename(t.file("up/d/new"), t.file("up/d/f"));
         },
         true},
        {"removed", [](T t) { fs::remove(t.file("up/d/f")); }, true},
        {"moved away", [](T t) { fs::rename(t.file("up/d/f"), t.file("up/d/g")); }, true},
        {"made a link to another file",
         [](T t) {
             fs::remove(t.file("up/d/f"));
             fs::create_symlink(t.file("up/d/other"), t.file("up/d/f"));
         },
         true},
        {"its folder's mode changed",
         [](T t) { fs::permissions(t.file("up/d"), fs::perms::owner_all); }, true},
        {"its folder moved and another put in its place",
         [](T t) {
             fs::rename(t.file("up/d"), t.file("up/old"));
             writeFile(t.file("up/d/f"), "A");
         },
         true},
        {"a folder above moved and another put in its place",
         [](T t) {
             fs::rename(t.file("up"), t.file("was-up"));
             writeFile(t.file("up/d/f"), "A");
         },
         true},
        {"the neighbour written", [](T t) { writeFile(t.file("up/d/other"), "xyz"); }, false},
        {"a file made beside it", [](T t) { writeFile(t.file("up/d/third"), "x"); }, false},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        TempDir t;
        writeFile(t.file("up/d/f"), "A");
        writeFile(t.file("up/d/other"), "A");
        PathWatch w;
        struct stat placed {};
        ASSERT_TRUE(w.watch(t.file("up/d"), Kind::Name, "f"));
        ASSERT_TRUE(w.add(t.file("up/d/f"), Kind::File, &placed));
        struct stat now {};
        ASSERT_EQ(::stat(t.file("up/d/f").c_str(), &now), 0);
        EXPECT_EQ(placed.st_ino, now.st_ino);  // the status of what is watched
        EXPECT_FALSE(w.changed());
        c.make(t);
        EXPECT_EQ(w.changed(), c.reported);
        // A change once reported stays reported.
        if (c.reported) {
            EXPECT_TRUE(w.changed());
        }
    }
}

// A missing file is vouched for through the nearest folder there: its making is reported,
// also when its folder has to be made first.
TEST_F(ChangeWatchTest, TheMakingOfAMissingFileOrFolderIsReported) {
    TempDir t;
    PathWatch name;
    ASSERT_TRUE(name.watch(t.path(), Kind::Name, "f"));
    PathWatch folder;
    ASSERT_TRUE(folder.watch(t.path(), Kind::Name, "d"));
    EXPECT_FALSE(name.changed());
    EXPECT_FALSE(folder.changed());
    writeFile(t.file("d/f"), "A");
    EXPECT_FALSE(name.changed());  // another name
    EXPECT_TRUE(folder.changed());
    writeFile(t.file("f"), "A");
    EXPECT_TRUE(name.changed());
}

// A link anywhere on the path could be turned to point elsewhere without an event on what
// the watch sees, so nothing is watched and the caller asks the file system.
TEST_F(ChangeWatchTest, APathWithALinkOnItIsRefused) {
    TempDir t;
    writeFile(t.file("real/d/f"), "A");
    fs::create_symlink(t.file("real"), t.file("link"));
    fs::create_symlink(t.file("real/d/f"), t.file("real/d/linked"));
    struct Case {
        const char* what;
        std::string folder, file;
    } cases[] = {
        {"the file is a link", t.file("real/d"), t.file("real/d/linked")},
        {"a folder above is a link", t.file("link/d"), t.file("link/d/f")},
        {"an unusual name", t.file("real/./d"), t.file("real/./d/f")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PathWatch w;
        const bool folder = w.watch(c.folder, Kind::Name, fs::path(c.file).filename().string());
        EXPECT_FALSE(folder && w.add(c.file, Kind::File));
    }
    ChangeWatch single;
    EXPECT_FALSE(single.watch(t.file("real/d/linked"), Kind::File));
    EXPECT_TRUE(single.changed());  // nothing watched vouches for nothing
}

// Within one call the files are taken as they were when it began; the next call sees what
// happened meanwhile.
TEST_F(ChangeWatchTest, OneLookServesACallAndTheNextCallLooksAgain) {
    TempDir t;
    writeFile(t.file("f"), "A");
    PathWatch w;
    ASSERT_TRUE(w.watch(t.path(), Kind::Name, "f"));
    ASSERT_TRUE(w.add(t.file("f"), Kind::File));
    {
        const win32::LookOnce call;
        EXPECT_FALSE(w.changed());
        overwriteInPlace(t.file("f"), "B");
        EXPECT_FALSE(w.changed());
        {
            const win32::LookOnce nested;
            EXPECT_FALSE(w.changed());
        }
        EXPECT_FALSE(w.changed());
    }
    EXPECT_TRUE(w.changed());
}

// A child of fork shares the parent's queue: it must neither take the parent's events nor
// trust its own copy of the watches.
TEST_F(ChangeWatchTest, AChildAfterForkTrustsNoWatchAndLeavesTheParentsEvents) {
    TempDir t;
    writeFile(t.file("f"), "A");
    PathWatch w;
    ASSERT_TRUE(w.watch(t.path(), Kind::Name, "f"));
    ASSERT_TRUE(w.add(t.file("f"), Kind::File));
    ASSERT_FALSE(w.changed());
    overwriteInPlace(t.file("f"), "B");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PathWatch fresh;
        const bool trusted = !w.changed() || fresh.watch(t.path(), Kind::Name, "g");
        ::_exit(trusted ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE(w.changed());
}

}  // namespace
