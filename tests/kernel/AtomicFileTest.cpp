// SPDX-License-Identifier: GPL-3.0-or-later
// The file layer's reader and writer on real files: what a reader takes for a data file, and
// what the one writer keeps (the mode, a symbolic link), refuses, and cleans up.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/kernel/AtomicFile.h"
#include "platform/win32/ErrorCodes.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using kernel::ReadResult;
using testing_support::TempSystemRoot;

// Runs kernel::readWholeFile, kernel::replaceFile and kernel::FileLock on real files, links,
// fifos, sockets and folders. Each test builds its own TempSystemRoot, so none sees what another
// left. The writer tests look at the result code and then at the disk: content, mode, and through
// namesIn the full list of names in a folder, which shows up a leftover temporary file as well as
// a lost one. "." and ".." are left out of that list so that it can be compared with a plain set.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
    return names;
}

// lstat reports on the path itself, so a symbolic link would give its own mode and not its
// target's. The mask drops the file type and keeps the permission, set-id and sticky bits.
unsigned modeOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

TEST(FileReader, TakesOnlyRegularFilesAndNeverWaitsOnAFifo) {
    TempSystemRoot root;
    root.write("plain", "text");
    ::mkdir(root.file("folder").c_str(), 0700);
    ASSERT_EQ(::mkfifo(root.file("fifo").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(root.file("plain").c_str(), root.file("link").c_str()), 0);
    // Binding a Unix socket is what creates its file; nothing has to listen on it.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = root.file("sock");
    // sun_path is a short fixed array, and the copy below takes size() + 1 bytes with the null, so
    // a long temporary path must stop the test here.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::memcpy(addr.sun_path, sockPath.c_str(), sockPath.size() + 1);
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);

    // Missing covers a path that runs through a plain file ("plain/below") as well as an absent
    // name. A folder gives Failed, while a fifo, a socket and a device give Damaged.
    const struct {
        std::string path;
        ReadResult result;
        std::string content;
    } cases[] = {
        {root.file("plain"), ReadResult::Ok, "text"},
        {root.file("link"), ReadResult::Ok, "text"},
        {root.file("missing"), ReadResult::Missing, ""},
        {root.file("plain/below"), ReadResult::Missing, ""},
        {root.file("folder"), ReadResult::Failed, ""},
        {root.file("fifo"), ReadResult::Damaged, ""},  // would block a reader without O_NONBLOCK
        {root.file("sock"), ReadResult::Damaged, ""},
        {"/dev/zero", ReadResult::Damaged, ""},  // would never end
    };
    for (const auto& c : cases) {
        // The old text proves that the reader clears its output when it fails, so that a caller
        // can't take stale content for the file's.
        std::string out = "stale";
        EXPECT_EQ(kernel::readWholeFile(c.path, out), c.result) << c.path;
        EXPECT_EQ(out, c.content) << c.path;
    }
    ::close(sock);
}

TEST(FileWriter, WritesThroughASymbolicLinkAndKeepsTheMode) {
    TempSystemRoot root;
    root.write("real/target.pbk", "old");
    ASSERT_EQ(::chmod(root.file("real/target.pbk").c_str(), 0600), 0);
    ASSERT_EQ(::symlink(root.file("real/target.pbk").c_str(), root.file("link.pbk").c_str()), 0);

    // The 0644 differs from the target's 0600 on purpose: the mode argument counts for new files,
    // and an existing one keeps its own.
    EXPECT_EQ(kernel::replaceFile(root.file("link.pbk"), "new", 0644), 0u);
    struct stat st {};
    ASSERT_EQ(::lstat(root.file("link.pbk").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
    EXPECT_EQ(root.read("real/target.pbk"), "new");
    EXPECT_EQ(modeOf(root.file("real/target.pbk")), 0600u) << "not the mode for new files";
    // The target stands alone in its folder, so no temporary file was left beside it.
    EXPECT_EQ(namesIn(root.file("real")), std::set<std::string>{"target.pbk"});

    // None of these equals the 0600 passed below, so a writer that applied its argument to an
    // existing file would fail each round.
    for (const unsigned mode : {0640u, 0604u, 0700u}) {
        ASSERT_EQ(::chmod(root.file("real/target.pbk").c_str(), mode), 0);
        EXPECT_EQ(kernel::replaceFile(root.file("real/target.pbk"), "again", 0600), 0u);
        EXPECT_EQ(modeOf(root.file("real/target.pbk")), mode);
    }
}

TEST(FileWriter, RefusesWhatIsNotARegularFileAndLeavesItAlone) {
    TempSystemRoot root;
    ASSERT_EQ(::mkfifo(root.file("fifo").c_str(), 0600), 0);
    ::mkdir(root.file("folder").c_str(), 0700);
    for (const char* name : {"fifo", "folder"}) {
        // A rename would put a regular file in the fifo's place without any error, so the refusal
        // has to come from the writer's own check of the file type.
        EXPECT_EQ(kernel::replaceFile(root.file(name), "x"), ERROR_ACCESS_DENIED) << name;
    }
    struct stat st {};
    ASSERT_EQ(::lstat(root.file("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // The refusal leaves no temporary file behind either.
    EXPECT_EQ(namesIn(root.path()), (std::set<std::string>{"fifo", "folder"}));
}

TEST(FileWriter, RemovesTheTemporaryFilesOfAWriterThatDiedAndNoOthers) {
    TempSystemRoot root;
    root.write("cfg/t.ini", "old");
    const std::string dead = std::to_string(testing_support::endedPid());
    // The parent process waits for this test, so its pid belongs to a process that is running,
    // other than the test itself.
    const std::string live = std::to_string(::getppid());
    const std::string self = std::to_string(::getpid());
    const std::set<std::string> kept = {
        ".t.ini.tmp-" + live + "-0",      // a writer that still runs may still rename it
        ".t.ini.tmp-" + self + "-999",    // ours: another thread's write in flight
        ".other.ini.tmp-" + dead + "-0",  // another file's, removed by that file's next write
        ".t.ini.tmp-x-0",                 // not a name the writer gives
        "t.ini.bak",
    };
    for (const std::string& name : kept) root.write("cfg/" + name, "keep");
    // This name differs from the first kept one in its pid and its counter: the writer of t.ini is
    // gone, so nobody will rename or remove the file.
    root.write("cfg/.t.ini.tmp-" + dead + "-7", "password=half a secret");

    EXPECT_EQ(kernel::replaceFile(root.file("cfg/t.ini"), "new"), 0u);
    // The five kept names and t.ini make six; the dead writer's "-7" file must be the only one
    // gone.
    std::set<std::string> expected = kept;
    expected.insert("t.ini");
    EXPECT_EQ(namesIn(root.file("cfg")), expected);
    EXPECT_EQ(root.read("cfg/t.ini"), "new");
}

TEST(FileWriter, ANewFileIsNeverWiderThanItsModeEvenWhileItIsWritten) {
    TempSystemRoot root;
    // With a umask of 0 the system takes no bits away, so a file created too wide would show. The
    // umask belongs to the whole process and is put back before the checks go on.
    const mode_t old = ::umask(0);
    EXPECT_EQ(kernel::replaceFile(root.file("secret"), "s", 0600), 0u);
    ::umask(old);
    EXPECT_EQ(modeOf(root.file("secret")), 0600u);
}

TEST(FileLock, LocksALockFileOrAFolderAndNeverFollowsALink) {
    TempSystemRoot root;
    {
        // The lock file doesn't exist yet, so taking the lock creates it, with the mode 0600
        // checked below. The folder's lock is taken while this one is held, and both end with the
        // block.
        const kernel::FileLock file(root.file(".lock"));
        EXPECT_TRUE(file.held());
        const kernel::FileLock folder(root.path());
        EXPECT_TRUE(folder.held());
    }
    EXPECT_EQ(modeOf(root.file(".lock")), 0600u);
    // The link's target doesn't exist: a lock that followed the link would create "elsewhere",
    // which the last check rules out.
    ASSERT_EQ(::symlink(root.file("elsewhere").c_str(), root.file("planted").c_str()), 0);
    const kernel::FileLock planted(root.file("planted"));
    EXPECT_FALSE(planted.held());
    EXPECT_FALSE(root.exists("elsewhere"));
}

}  // namespace
