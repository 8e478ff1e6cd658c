// SPDX-License-Identifier: GPL-3.0-or-later
#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/shell/Autostart.h"
#include "platform/shell/ShellLink.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace fs = std::filesystem;
using testing_support::PrivateHome;
using testing_support::readFile;
using testing_support::TempDir;
using testing_support::TempSystemRoot;
using testing_support::writeFile;

namespace {

// A system root, a private home, and a logon runner of known path first on PATH.
class ShellLinks : public ::testing::Test {
protected:
    // The stub must exist before anything looks for the runner. getenv gives null when PATH is not
    // set, so the new value falls back to "" instead of building a string from null.
    ShellLinks() {
        shelltest::writeScript(bin_.file("telvane-logon"), "exit 0\n");
        const char* path = std::getenv("PATH");
        ::setenv("PATH", (bin_.path() + ":" + (path ? path : "")).c_str(), 1);
    }

    std::string programs(const std::string& relative) const {
        return root.file("Start Menu/Programs/" + relative);
    }
    // Resolved to its real path, because that is the form the entry is compared with; a temporary
    // folder may itself be reached through a link. Throws if the stub is gone.
    std::string runner() const { return fs::canonical(bin_.file("telvane-logon")).string(); }
    // Every file below the root, to show that nothing else was written.
    std::vector<std::string> filesBelowRoot() const {
        // Folders are left out, so a folder made on the way does not count as something written. A
        // directory is walked in no fixed order, hence the sort, without which a comparison with a
        // fixed list could fail by chance.
        std::vector<std::string> files;
        for (const auto& e : fs::recursive_directory_iterator(root.path())) {
            if (e.is_regular_file()) files.push_back(fs::relative(e.path(), root.path()));
        }
        std::sort(files.begin(), files.end());
        return files;
    }

    TempSystemRoot root;
    PrivateHome home;

private:
    TempDir bin_;
    // Members are initialised before the constructor's body runs, so this is set up while PATH
    // still has its outside value.
    testing_support::ScopedEnv path_{"PATH"};
};

TEST_F(ShellLinks, StartupLinkNamesTargetAndArgumentsAndNothingElseIsLeft) {
    ASSERT_EQ(fCreateShellLink("\\Startup", "Telvane", "/opt/telvane\\Telvane.exe", ""), 1);
    shell::ShellLink link;
    ASSERT_TRUE(shell::readShellLink(programs("Startup/Telvane.lnk"), link));
    // The target is stored exactly as given, with its mixed separators; nothing is converted when
    // the link is written.
    EXPECT_EQ(link.target, "/opt/telvane\\Telvane.exe");
    EXPECT_EQ(link.arguments, "");
    EXPECT_EQ(filesBelowRoot(),
              (std::vector<std::string>{"Start Menu/Programs/Startup/Telvane.lnk"}));
    EXPECT_EQ(shell::startupFolder(), programs("Startup"));
}

TEST_F(ShellLinks, ExistingLinkInOtherCaseIsReplacedNotDoubled) {
    writeFile(programs("startup/telvane.LNK"), "[Shortcut]\nTarget=/old\n");
    ASSERT_EQ(fCreateShellLink("/STARTUP", "Telvane", "/new/Telvane.exe", "-x \"a b\""), 1);
    // Both the folder and the file keep the spelling they had on disk, although the call said
    // "/STARTUP" and "Telvane". A second file beside the old one would make the list longer.
    EXPECT_EQ(filesBelowRoot(),
              (std::vector<std::string>{"Start Menu/Programs/startup/telvane.LNK"}));
    shell::ShellLink link;
    ASSERT_TRUE(shell::readShellLink(programs("startup/telvane.LNK"), link));
    EXPECT_EQ(link.target, "/new/Telvane.exe");
    // The inner quotes survive writing and reading, so the arguments can still be split correctly
    // later.
    EXPECT_EQ(link.arguments, "-x \"a b\"");
}

TEST_F(ShellLinks, NestedFolderIsMadeAndGetsNoAutostartEntry) {
    // The folder is given without a leading separator, and neither of its two levels needs to
    // exist.
    ASSERT_EQ(fCreateShellLink("Telvane\\Tools", "Help", "/bin/true", ""), 1);
    EXPECT_TRUE(fs::exists(programs("Telvane/Tools/Help.lnk")));
    EXPECT_FALSE(fs::exists(home.autostartEntry()));
}

struct RefusedLink {
    const char* name;
    const char* folder;
    const char* link;
    const char* target;
};

class RefusedLinks : public ShellLinks, public ::testing::WithParamInterface<RefusedLink> {};

TEST_P(RefusedLinks, WriteNothing) {
    const RefusedLink& c = GetParam();
    EXPECT_EQ(fCreateShellLink(c.folder, c.link, c.target, ""), 0);
    EXPECT_TRUE(filesBelowRoot().empty());
    // The place the rows aim at, beside the root. From Start Menu/Programs, "..\\..\\.." passes
    // Start Menu and the root and ends one level above it; from Startup it takes four steps up.
    EXPECT_FALSE(fs::exists(root.path() + "/../evil.lnk"));
    EXPECT_FALSE(fs::exists(home.autostartEntry()));
}

// The rows try to leave the folder through the folder argument and through the link name, with
// both kinds of separator. The line break matters because the link is a text file of lines: it
// would add a second Target line.
INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedLinks,
    ::testing::Values(
        RefusedLink{"FolderUp", "..\\..\\..", "evil", "/bin/true"},
        RefusedLink{"FolderUpInside", "\\Startup\\..\\..\\..\\..", "evil", "/bin/true"},
        RefusedLink{"NameWithBackslash", "\\Startup", "..\\..\\..\\..\\evil", "/bin/true"},
        RefusedLink{"NameWithSlash", "\\Startup", "../../../../evil", "/bin/true"},
        RefusedLink{"NameDotDot", "\\Startup", "..", "/bin/true"},
        RefusedLink{"EmptyName", "\\Startup", "", "/bin/true"},
        RefusedLink{"WildcardName", "\\Startup", "*", "/bin/true"},
        RefusedLink{"LineBreakInTarget", "\\Startup", "Telvane", "/bin/true\nTarget=/bin/evil"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellLinks, StartupLinkWritesTheAutostartEntryOfTheRunner) {
    ASSERT_EQ(fCreateShellLink("\\Startup", "Traylark", "/x/Traylark.exe", ""), 1);
    const std::string entry = readFile(home.autostartEntry());
    EXPECT_EQ(entry, shell::logonEntryText(runner(), fs::canonical(root.path()).string()));
    EXPECT_EQ(entry.rfind("[Desktop Entry]\n", 0), 0u);
    EXPECT_NE(entry.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(entry.find("\nName="), std::string::npos);
    EXPECT_NE(entry.find("\nExec=" + runner() + " --system-root "), std::string::npos);
    EXPECT_NE(entry.find("\nTryExec=" + runner() + "\n"), std::string::npos);
}

// The desktop's own reader of autostart entries (GLib's, as GNOME's session and others use)
// takes the entry while the runner is there, reads its TryExec and Exec back as the runner's
// path, odd letters included, and passes over it once the runner is gone: a removed package leaves
// a quiet entry, not a failed start at every login.
TEST_F(ShellLinks, TheDesktopPassesOverTheEntryOnceTheRunnerIsGone) {
    TempDir odd;
    const std::string folder = odd.file(" odd\\folder\twith tab");
    fs::create_directories(folder);
    shelltest::writeScript(folder + "/telvane-logon", "exit 0\n");
    ::setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
    ASSERT_TRUE(shell::ensureLogonEntry()) << shell::logonEntryProblem();
    const std::string runnerPath = fs::canonical(folder + "/telvane-logon").string();

    const testing_support::Ran valid =
        testing_support::run({.argv = {"/usr/bin/desktop-file-validate", home.autostartEntry()}});
    EXPECT_EQ(valid.status, 0) << valid.out << valid.err;
    EXPECT_EQ(valid.out + valid.err, "");

    GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(home.autostartEntry().c_str());
    ASSERT_NE(info, nullptr) << readFile(home.autostartEntry());
    char* tryExec = g_desktop_app_info_get_string(info, "TryExec");
    EXPECT_EQ(std::string(tryExec ? tryExec : ""), runnerPath);
    g_free(tryExec);
    // Exec= unescaped, then split by its quoting rules (which the shell's quoting covers).
    char* exec = g_desktop_app_info_get_string(info, "Exec");
    gchar** argv = nullptr;
    ASSERT_TRUE(exec && g_shell_parse_argv(exec, nullptr, &argv, nullptr)) << exec;
    EXPECT_EQ(std::string(argv[0]), runnerPath);
    g_strfreev(argv);
    g_free(exec);
    g_object_unref(info);

    fs::remove(runnerPath);
    info = g_desktop_app_info_new_from_filename(home.autostartEntry().c_str());
    EXPECT_EQ(info, nullptr) << "the entry still counts without its runner";
    if (info) g_object_unref(info);
}

TEST_F(ShellLinks, StaleOrDamagedEntryIsRewrittenCurrentOneKept) {
    // Names a runner that is no longer there. The entry exists, but that alone must not be enough
    // to keep it.
    writeFile(home.autostartEntry(), "[Desktop Entry]\nExec=/moved/away/telvane-logon\n");
    ASSERT_TRUE(shell::ensureLogonEntry());
    const std::string current = readFile(home.autostartEntry());
    EXPECT_NE(current.find("Exec=" + runner()), std::string::npos);

    struct stat before {
    }, after{};
    ::stat(home.autostartEntry().c_str(), &before);
    ASSERT_TRUE(shell::ensureLogonEntry());
    ::stat(home.autostartEntry().c_str(), &after);
    EXPECT_EQ(before.st_ino, after.st_ino);  // a current entry is not written again
}

TEST_F(ShellLinks, NoEntryWithoutARunner) {
    ::setenv("PATH", "/nonexistent", 1);
    // An entry that starts nothing would be useless at login, so none is written, and the result
    // tells the caller.
    EXPECT_FALSE(shell::ensureLogonEntry());
    EXPECT_FALSE(fs::exists(home.autostartEntry()));
}

// The link itself is made whatever happens to the entry; why the entry is missing is kept,
// in a sentence that names the place and what to do, until the next entry is made.
struct EntryFailure {
    const char* name;
    // A plain function pointer, so the lambdas in the rows may capture nothing. The home is passed
    // in because it exists only once the fixture is built.
    void (*spoil)(const PrivateHome& home);
    const char* problemHas;
};

class LogonEntryFails : public ShellLinks, public ::testing::WithParamInterface<EntryFailure> {};

TEST_P(LogonEntryFails, TheLinkIsMadeAndTheProblemSaid) {
    const EntryFailure& c = GetParam();
    // Has to run after the fixture has set PATH and before the link is made, or the failure would
    // not occur.
    c.spoil(home);
    ASSERT_EQ(fCreateShellLink("\\Startup", "Telvane", "/x/Telvane.exe", ""), 1);
    EXPECT_TRUE(fs::exists(programs("Startup/Telvane.lnk")));
    EXPECT_FALSE(fs::is_regular_file(home.autostartEntry()));
    // Read before the repair below, because the next successful ensureLogonEntry empties it.
    const std::string problem = shell::logonEntryProblem();
    EXPECT_NE(problem.find(c.problemHas), std::string::npos) << problem;
    ::chmod((home.path() + "/config/autostart").c_str(), 0755);
    ::setenv("PATH", (fs::path(runner()).parent_path().string() + ":/usr/bin:/bin").c_str(), 1);
    // The repair undoes all three kinds of damage whichever row is running. Where there is nothing
    // to remove, fs::remove returns false and does not throw.
    fs::remove(home.path() + "/config/autostart");  // a file put in its place, or empty
    ASSERT_TRUE(shell::ensureLogonEntry());
    EXPECT_EQ(shell::logonEntryProblem(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogonEntryFails,
    ::testing::Values(
        EntryFailure{"NoRunner", [](const PrivateHome&) { ::setenv("PATH", "/nonexistent", 1); },
                     "telvane-logon, which starts the shortcuts of the Startup folder at login, "
                     "was found neither"},
        EntryFailure{
            "FolderCannotBeMade",
            [](const PrivateHome& home) { writeFile(home.path() + "/config/autostart", "a file"); },
            "/config/autostart cannot be made: "},
        EntryFailure{"EntryCannotBeWritten",
                     [](const PrivateHome& home) {
                         // The folder has to exist before its mode can be set to read-only.
                         fs::create_directories(home.path() + "/config/autostart");
                         ::chmod((home.path() + "/config/autostart").c_str(), 0555);
                     },
                     "/config/autostart/telvane-logon.desktop cannot be written: it or its "
                     "folder is read-only"}),
    [](const auto& info) { return std::string(info.param.name); });

struct QuoteCase {
    const char* argument;
    const char* expected;
};

class ExecQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(ExecQuoting, FollowsTheDesktopEntryRules) {
    EXPECT_EQ(shell::quoteExecArgument(GetParam().argument), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ExecQuoting,
    ::testing::Values(QuoteCase{"/usr/bin/telvane-logon", "/usr/bin/telvane-logon"},
                      QuoteCase{"/opt/My Apps/run", "\"/opt/My Apps/run\""},
                      QuoteCase{"/opt/$x`y\"z", "\"/opt/\\\\$x\\\\`y\\\\\"z\""},
                      QuoteCase{"/opt/a\\b", "\"/opt/a\\\\\\\\b\""},
                      QuoteCase{"/opt/100%", "/opt/100%%"},
                      QuoteCase{"/opt/a\tb", "\"/opt/a\\tb\""}));

}  // namespace
