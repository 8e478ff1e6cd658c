// SPDX-License-Identifier: GPL-3.0-or-later
// The one parsed-file cache against writers it cannot see coming: whether it vouches for a
// file by its watches or, where a link on the path rules them out, by the file's status, a
// change made behind its back is read on the next refresh, and an unchanged file is not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/kernel/FileSnapshot.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using kernel::FileSnapshot;
using State = kernel::FileSnapshot::State;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::writeFile;

timespec modified(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mtim;
}

void setModified(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// Where the file lies: `path` is what the snapshot reads, `real` the file behind it.
struct Layout {
    const char* what;
    std::function<void(const TempDir&)> make;
    const char* path;
    const char* real;
};

struct Change {
    const char* what;
    std::function<void(const std::string& real)> make;
    State state;       // of the refresh after it
    const char* text;  // text() then, when the state keeps one
};

TEST(FileSnapshot, AChangeBehindItsBackIsReadWhereverTheFileLies) {
    using T = const TempDir&;
    const Layout layouts[] = {
        {"a file in a folder", [](T t) { writeFile(t.file("d/f"), "one"); }, "d/f", "d/f"},
        {"a link to a file elsewhere",
         [](T t) {
             writeFile(t.file("real/f"), "one");
             fs::create_directories(t.file("d"));
             fs::create_symlink(t.file("real/f"), t.file("d/f"));
         },
         "d/f", "real/f"},
        {"a file behind a linked folder",
         [](T t) {
             writeFile(t.file("real/f"), "one");
             fs::create_symlink(t.file("real"), t.file("d"));
         },
         "d/f", "real/f"},
    };
    const Change changes[] = {
        {"rewritten in place, same size, modification time put back",
         [](const std::string& real) {
             const timespec before = modified(real);
             const int fd = ::open(real.c_str(), O_WRONLY);
             ASSERT_EQ(::pwrite(fd, "two", 3, 0), 3);
             ::close(fd);
             setModified(real, before);
         },
         State::Changed, "two"},
        {"replaced by another file",
         [](const std::string& real) {
             writeFile(real + ".new", "three!");
             fs::rename(real + ".new", real);
         },
         State::Changed, "three!"},
        {"removed", [](const std::string& real) { fs::remove(real); }, State::Missing, ""},
    };
    for (const bool settled : {false, true}) {
        for (const Layout& l : layouts) {
            for (const Change& c : changes) {
                SCOPED_TRACE(std::string(l.what) + ", " + c.what +
                             (settled ? ", settled file" : ", fresh file"));
                TempDir t;
                l.make(t);
                const std::string path = t.file(l.path), real = t.file(l.real);
                if (settled) {
                    timespec old = modified(real);
                    old.tv_sec -= 60;
                    setModified(real, old);
                }
                FileSnapshot snapshot;
                ASSERT_EQ(snapshot.refresh(path), State::Changed);
                EXPECT_EQ(snapshot.text(), "one");
                EXPECT_EQ(snapshot.refresh(path), State::Unchanged);
                c.make(real);
                EXPECT_EQ(snapshot.refresh(path), c.state);
                EXPECT_EQ(snapshot.text(), c.text);
                EXPECT_EQ(snapshot.refresh(path),
                          c.state == State::Changed ? State::Unchanged : c.state);
                EXPECT_EQ(snapshot.text(), c.text);
            }
        }
    }
}

// A missing file stays missing without a read until someone makes it, also when the folder
// it would lie in is missing too.
TEST(FileSnapshot, AMissingFileIsReadOnceMadeEvenWithItsFolder) {
    for (const char* relative : {"f", "d/f", "d/e/f"}) {
        SCOPED_TRACE(relative);
        TempDir t;
        const std::string path = t.file(relative);
        FileSnapshot snapshot;
        EXPECT_EQ(snapshot.refresh(path), State::Missing);
        EXPECT_EQ(snapshot.refresh(path), State::Missing);
        writeFile(path, "made");
        EXPECT_EQ(snapshot.refresh(path), State::Changed);
        EXPECT_EQ(snapshot.text(), "made");
        EXPECT_EQ(readFile(path), "made");
    }
}

// The credential store's kind of snapshot takes the group's and others' bits from what it
// reads, and still reads what is written after that.
TEST(FileSnapshot, PrivateBitsAreTakenAndTheFileIsStillWatched) {
    TempDir t;
    const std::string path = t.file("store");
    writeFile(path, "secret");
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                              fs::perms::others_read);
    FileSnapshot snapshot(true, 077);
    ASSERT_EQ(snapshot.refresh(path), State::Changed);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(snapshot.refresh(path), State::Unchanged);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_EQ(::pwrite(fd, "SECRET", 6, 0), 6);
    ::close(fd);
    EXPECT_EQ(snapshot.refresh(path), State::Changed);
    EXPECT_EQ(snapshot.text(), "SECRET");
}

}  // namespace
