// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "platform/registry/Registry.h"
#include "platform/shell/LogonRunner.h"
#include "platform/shell/ShellLink.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace fs = std::filesystem;
using shelltest::waitForFile;
using shelltest::writeRecorder;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::TempSystemRoot;
using testing_support::writeFile;

namespace {

// Writes the text straight to disk, so it can make shortcuts whose target does not exist. Nothing
// is escaped: quotes in the arguments reach the file as they are.
void writeLink(const std::string& path, const std::string& target, const std::string& args) {
    writeFile(path, "[Shortcut]\r\nTarget=" + target + "\r\nArguments=" + args + "\r\n");
}

TEST(LogonRunner, StartsEveryShortcutAndSkipsBrokenOnes) {
    TempDir dir;
    const std::string startup = dir.file("Startup");
    writeRecorder(dir.file("bin/first"), dir.file("first.out"));
    writeRecorder(dir.file("bin/Second"), dir.file("second.out"));
    writeRecorder(dir.file("bin/hidden"), dir.file("hidden.out"));
    writeLink(startup + "/First.lnk", dir.file("bin/first"), "");
    // A Windows-style target: the shell finds "Second" for "SECOND.EXE".
    writeLink(startup + "/second.LNK", dir.path() + "\\bin\\SECOND.EXE", "\"two words\" x");
    writeLink(startup + "/Broken.lnk", dir.file("bin/missing.exe"), "");
    // Has no Target line, so there is nothing to start; it counts as skipped, just like the
    // shortcut whose program is missing.
    writeFile(startup + "/Empty.lnk", "[Shortcut]\n");
    writeLink(startup + "/.Hidden.lnk", dir.file("bin/hidden"), "");
    writeLink(startup + "/Other.txt", dir.file("bin/hidden"), "");

    std::ostringstream log;
    const shell::LogonResult result = shell::runStartupFolder(startup, log);

    // First.lnk and second.LNK start, Broken.lnk and Empty.lnk are skipped. The hidden shortcut
    // and Other.txt enter neither count, because they are not taken for shortcuts to start at all.
    EXPECT_EQ(result.started, 2);
    EXPECT_EQ(result.skipped, 2);
    EXPECT_NE(waitForFile(dir.file("first.out")), "");
    const std::string second = waitForFile(dir.file("second.out"));
    // The quoted pair arrives as a single argument without its quotes, and x as the next one, each
    // on its own line.
    EXPECT_NE(second.find("\n/dev/null\ntwo words\nx\n"), std::string::npos) << second;
    EXPECT_NE(log.str().find("Broken.lnk"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("missing.exe was not found"), std::string::npos) << log.str();
    EXPECT_NE(log.str().find("Empty.lnk"), std::string::npos) << log.str();
    EXPECT_EQ(log.str().find("Hidden"), std::string::npos) << log.str();
    // Both .Hidden.lnk and Other.txt point to this recorder, so one check covers the two. It comes
    // after the waits for the other programs, which gives a wrongly started one time to write.
    EXPECT_FALSE(fs::exists(dir.file("hidden.out")));
}

// A folder that does not exist is not a failure: both counts stay 0.
TEST(LogonRunner, MissingFolderStartsNothing) {
    TempDir dir;
    std::ostringstream log;
    const shell::LogonResult result = shell::runStartupFolder(dir.file("none"), log);
    EXPECT_EQ(result.started, 0);
    EXPECT_EQ(result.skipped, 0);
}

TEST(LogonRunner, AFolderThatCannotBeListedIsNamedInTheLogAndStartsNothing) {
    TempDir dir;
    // A link to itself exists but cannot be listed, which has to be told apart from a missing
    // folder. The counts are the same, so the log alone shows the difference.
    ASSERT_EQ(::symlink("loop", dir.file("loop").c_str()), 0);
    std::ostringstream log;
    const shell::LogonResult result = shell::runStartupFolder(dir.file("loop"), log);
    EXPECT_EQ(result.started, 0);
    EXPECT_EQ(result.skipped, 0);
    EXPECT_NE(log.str().find("cannot list the Startup folder " + dir.file("loop")),
              std::string::npos)
        << log.str();
}

// Runs the built telvane-logon as the session would, without TELVANE_SYSTEM_ROOT in its
// environment; its exit status and what it wrote.
testing_support::Ran runLogonProgram(std::vector<std::string> arguments) {
    // The program's path has to come first, as argv[0]. The vector was passed by value, so the
    // caller's list is not changed.
    arguments.insert(arguments.begin(), testing_support::buildProgram("telvane-logon"));
    return testing_support::run({.argv = arguments, .env = {"TELVANE_SYSTEM_ROOT"}});
}

constexpr const char* kShellFolders =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

TEST(LogonProgram, StartsTheShortcutsOfTheFolderTheRegistryNames) {
    TempSystemRoot root;
    // Creating a link in \Startup also writes an autostart entry, which must land in this private
    // home and not in that of the user running the tests.
    testing_support::PrivateHome home;
    TempDir work;
    // The Startup folder as the registry names it, in a letter case of its own.
    registry::setString(kShellFolders, "StartUp", root.file("START MENU/programs/startup"));
    writeRecorder(work.file("Telvane"), work.file("telvane.out"));
    // The target says Telvane.exe while the file is called Telvane, so the start also depends on
    // the look-up that drops the extension.
    ASSERT_EQ(fCreateShellLink("\\Startup", "Telvane", work.path() + "\\Telvane.exe", ""), 1);
    ASSERT_EQ(fCreateShellLink("\\Startup", "Broken", work.path() + "\\Gone.exe", ""), 1);

    const testing_support::Ran logon = runLogonProgram({"--system-root", root.path()});
    // One broken shortcut is enough for exit status 1, yet the good one must still have been
    // started.
    EXPECT_EQ(logon.status, 1);
    EXPECT_NE(waitForFile(work.file("telvane.out")), "");
    EXPECT_NE(logon.err.find("Broken.lnk"), std::string::npos) << logon.err;
}

TEST(LogonProgram, WithoutAStartupFolderSaysSoAndEndsWell) {
    TempSystemRoot root;
    registry::deleteValue(kShellFolders, "StartUp");
    const testing_support::Ran logon = runLogonProgram({"--system-root", root.path()});
    // Having no Startup folder is a normal state, so the program explains itself on the error
    // stream but still ends with 0.
    EXPECT_EQ(logon.status, 0);
    EXPECT_NE(logon.err.find("no Startup folder"), std::string::npos) << logon.err;
}

struct SplitCase {
    const char* line;
    std::vector<std::string> expected;
};

class ArgumentSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ArgumentSplitting, FollowsTheCommandLineRules) {
    EXPECT_EQ(shell::splitArguments(GetParam().line), GetParam().expected);
}

// An empty line gives no arguments, while a pair of quotes gives one empty argument. \" yields a
// plain quote: say\"hi becomes say"hi. The last row shows that no shell is involved: its special
// characters are ordinary text, and only the blanks split it, into three words.
INSTANTIATE_TEST_SUITE_P(Cases, ArgumentSplitting,
                         ::testing::Values(SplitCase{"", {}}, SplitCase{"  a \t b  ", {"a", "b"}},
                                           SplitCase{"\"a b\" c", {"a b", "c"}},
                                           SplitCase{"\"\"", {""}},
                                           SplitCase{"say\\\"hi", {"say\"hi"}},
                                           SplitCase{"$(rm -rf x);|&", {"$(rm", "-rf", "x);|&"}}));

}  // namespace
