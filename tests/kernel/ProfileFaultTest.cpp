// SPDX-License-Identifier: GPL-3.0-or-later
// A write that cannot or does not complete leaves the old file whole: read-only files and
// folders (also for root), and faults at the write, flush or rename step.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "platform/kernel/AtomicFile.h"
#include "platform/kernel/FileWriteFaults.h"
#include "platform/kernel/Library.h"
#include "platform/kernel/Profile.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::TempSystemRoot;

// The comment and the CRLF breaks are there so that any rewriting beyond the one value shows up in
// a byte comparison.
const std::string kBefore = "; keep me\r\n[Structure]\r\nAuto=False\r\n";

// Counts all entries but the two dot ones, so a leftover temporary file shows whatever its name.
// The folder must exist and be readable.
int filesIn(const std::string& dir) {
    int n = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = ::readdir(d)) {
        if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
    }
    ::closedir(d);
    return n;
}

TEST(ProfileFaults, AReadOnlyFileIsLeftByteIdentical) {
    TempSystemRoot root;
    root.write("cfg/t.ini", kBefore);
    // Renaming a new file over this one would need write permission on the folder only, so the
    // file's own mode has to be respected separately.
    ASSERT_EQ(::chmod(root.file("cfg/t.ini").c_str(), 0444), 0);
    // Cleared first, so that the code read below can only come from this call.
    SetLastError(0);
    EXPECT_EQ(
        WritePrivateProfileStringA("Structure", "Auto", "True", root.file("cfg/t.ini").c_str()), 0);
    EXPECT_EQ(GetLastError(), 5u);
    EXPECT_EQ(root.read("cfg/t.ini"), kBefore);
    struct stat st {};
    ::stat(root.file("cfg/t.ini").c_str(), &st);
    // The mask drops the file type and keeps the permission and special bits, so a changed mode
    // would show.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(filesIn(root.file("cfg")), 1) << "no temporary file left behind";
}

TEST(ProfileFaults, AReadOnlyFolderFailsForExistingAndNewFiles) {
    TempSystemRoot root;
    root.write("cfg/t.ini", kBefore);
    // The file itself stays writable here; it is the folder that refuses new entries, and with
    // them both a temporary file and new.ini.
    ASSERT_EQ(::chmod(root.file("cfg").c_str(), 0555), 0);
    EXPECT_EQ(
        WritePrivateProfileStringA("Structure", "Auto", "True", root.file("cfg/t.ini").c_str()), 0);
    EXPECT_EQ(GetLastError(), 5u);
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", root.file("cfg/new.ini").c_str()), 0);
    EXPECT_EQ(root.read("cfg/t.ini"), kBefore);
    EXPECT_FALSE(root.exists("cfg/new.ini"));
    EXPECT_EQ(filesIn(root.file("cfg")), 1);
}

// The parameter is the step at which the write is made to fail, so each test below runs once for
// each step.
class ProfileFaultStep : public ::testing::TestWithParam<kernel::faults::WriteStep> {};

TEST_P(ProfileFaultStep, LeavesTheOldFileWholeAndNoTemporaryFile) {
    TempSystemRoot root;
    root.write("cfg/t.ini", kBefore);
    // Arms a single failure, which the next write uses up; it has to be set after root.write() has
    // prepared the file.
    kernel::faults::failNextWrite(GetParam());
    SetLastError(0);
    EXPECT_EQ(
        WritePrivateProfileStringA("Structure", "Auto", "True", root.file("cfg/t.ini").c_str()), 0);
    // Only a non-zero code is asked for, as this test runs for several kinds of failure.
    EXPECT_NE(GetLastError(), 0u);
    EXPECT_EQ(root.read("cfg/t.ini"), kBefore);
    EXPECT_EQ(filesIn(root.file("cfg")), 1);
    // The fault was one-shot: the next write succeeds.
    EXPECT_NE(
        WritePrivateProfileStringA("Structure", "Auto", "True", root.file("cfg/t.ini").c_str()), 0);
    // Only False has become True; the comment, the header and the CRLF breaks are as before.
    EXPECT_EQ(root.read("cfg/t.ini"), "; keep me\r\n[Structure]\r\nAuto=True\r\n");
}

TEST_P(ProfileFaultStep, ANewFileIsNotCreatedHalfWay) {
    TempSystemRoot root;
    // This file gives the folder its one entry, so a count of 1 afterwards means that neither
    // t.ini nor a temporary file was added.
    root.write("cfg/other", "x");
    kernel::faults::failNextWrite(GetParam());
    EXPECT_EQ(WritePrivateProfileStringA("S", "k", "v", root.file("cfg/t.ini").c_str()), 0);
    EXPECT_FALSE(root.exists("cfg/t.ini"));
    EXPECT_EQ(filesIn(root.file("cfg")), 1);
}

INSTANTIATE_TEST_SUITE_P(Steps, ProfileFaultStep,
                         ::testing::Values(kernel::faults::WriteStep::Write,
                                           kernel::faults::WriteStep::Flush,
                                           kernel::faults::WriteStep::Rename),
                         [](const auto& info) {
                             // These names become part of the test names, which gtest wants
                             // unique. A further step needs a case of its own, or it would be
                             // called Rename as well.
                             switch (info.param) {
                                 case kernel::faults::WriteStep::Write:
                                     return "Write";
                                 case kernel::faults::WriteStep::Flush:
                                     return "Flush";
                                 default:
                                     return "Rename";
                             }
                         });

TEST(AtomicFile, WriteFaultReportsAFullDisk) {
    TempSystemRoot root;
    root.write("f", "old");
    kernel::faults::failNextWrite(kernel::faults::WriteStep::Write);
    // replaceFile() returns the Windows error code itself, 0 for success; 39 is the one for a full
    // disk.
    EXPECT_EQ(kernel::replaceFile(root.file("f"), "new content"), 39u);
    EXPECT_EQ(root.read("f"), "old");
}

TEST(AtomicFile, NewFileGetsTheRequestedModeLessUmask) {
    TempSystemRoot root;
    // A usual umask such as 022 takes nothing from 0600, so the mode can be compared exactly. A
    // umask that removes owner bits would make this fail.
    EXPECT_EQ(kernel::replaceFile(root.file("secret"), "s", 0600), 0u);
    struct stat st {};
    ASSERT_EQ(::stat(root.file("secret").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

}  // namespace
