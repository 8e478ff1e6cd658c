// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/shell/Start.h"
#include "platform/win32/Programs.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempSystemRoot.h"

using shell::startProgram;
using shelltest::waitForFile;
using shelltest::writeRecorder;
using shelltest::writeScript;
using testing_support::TempDir;

namespace {

// Builds the record a recorder is expected to leave. Its echo ends each item with a newline, so an
// empty argument still takes a line: {"7", "", "x"} gives "7\n\nx\n".
std::string lines(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p + "\n";
    return s;
}

}  // namespace

// Joining the arguments into shell text would split the first at its blanks, drop the empty one
// and expand $HOME; the record must show each on its own line instead.
TEST(StartProgram, PassesEachArgumentWholeAndGivesTheProgramsPid) {
    TempDir dir;
    writeRecorder(dir.file("record"), dir.file("out"));
    const auto pid =
        startProgram(dir.path() + "/record", {"one argument with blanks", "", "$HOME;*"});
    // Stops here without a pid, since waitForFile would otherwise poll its full ten seconds for
    // nothing.
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForFile(dir.file("out")),
              lines({std::to_string(pid), "/dev/null", "one argument with blanks", "", "$HOME;*"}));
}

// With descriptors 0 and 1 free, the next files opened get those very numbers, which can upset
// code that redirects a child's streams.
TEST(StartProgram, WorksFromAProcessWhoseStandardInputAndOutputAreClosed) {
    TempDir dir;
    writeRecorder(dir.file("record"), dir.file("out"));
    // Done in a forked child so that the test runner keeps its own streams; _exit skips the
    // runner's exit handlers and buffered output that the fork copied.
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(STDIN_FILENO);
        ::close(STDOUT_FILENO);
        ::_exit(startProgram(dir.file("record"), {"x"}) > 0 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    const std::string out = waitForFile(dir.file("out"));
    // Only the child knew the pid, so the search starts at the newline that ends the pid's line.
    EXPECT_NE(out.find("\n/dev/null\nx\n"), std::string::npos) << out;
}

TEST(StartProgram, ExeNameFindsTheInstalledExecutableWhateverItsCase) {
    TempDir dir;
    writeRecorder(dir.file("Traylark"), dir.file("out"));
    // A Windows path with backslashes and another letter case than the file on disk.
    ASSERT_GT(startProgram(dir.path() + "\\TRAYLARK.EXE", {}), 0);
    EXPECT_NE(waitForFile(dir.file("out")), "");
}

TEST(StartProgram, ExeNameWithoutFolderIsLookedUpOnPath) {
    TempDir dir;
    // The folder goes in front of the old PATH instead of replacing it, because the recorder
    // itself needs readlink and mv.
    testing_support::ScopedEnv path("PATH");
    writeRecorder(dir.file("lark-helper"), dir.file("out"));
    ::setenv("PATH", (dir.path() + ":" + std::getenv("PATH")).c_str(), 1);
    ASSERT_GT(startProgram("lark-helper.exe", {"x"}), 0);
    EXPECT_NE(waitForFile(dir.file("out")), "");
}

struct FailingStart {
    const char* name;
    const char* file;     // written below the folder, or nullptr
    const char* content;  // of that file
    unsigned mode;
    const char* program;  // started, relative to the folder
};

class StartProgramFails : public ::testing::TestWithParam<FailingStart> {};

TEST_P(StartProgramFails, GivesZero) {
    const FailingStart& c = GetParam();
    TempDir dir;
    if (c.file) {
        testing_support::writeFile(dir.file(c.file), c.content);
        ::chmod(dir.file(c.file).c_str(), c.mode);
    }
    EXPECT_EQ(startProgram(dir.path() + "/" + c.program, {"a"}), 0);
}

// "sub/file" is written only to make "sub" a folder; folders carry execute bits too, so a check of
// those alone would accept it.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartProgramFails,
    ::testing::Values(
        FailingStart{"MissingProgram", nullptr, "", 0, "nothing-here"},
        FailingStart{"MissingExe", nullptr, "", 0, "Nothing.exe"},
        FailingStart{"NotExecutable", "plain", "#!/bin/sh\ntrue\n", 0644, "plain"},
        // The file is executable but exec itself fails: its interpreter does not exist.
        FailingStart{"ExecFails", "broken", "#!/nonexistent/interpreter\n", 0755, "broken"},
        FailingStart{"Folder", "sub/file", "", 0644, "sub"}),
    [](const auto& info) { return std::string(info.param.name); });

// A PATH of the test's own: the programs it writes into bin/, and the two tools the recorder
// scripts use, so that the machine's own xdg-open, editors or terminals never take part.
class OwnPath {
public:
    explicit OwnPath(const TempDir& dir) : path_("PATH"), visual_("VISUAL"), editor_("EDITOR") {
        const std::string tools = dir.file("tools");
        std::filesystem::create_directories(tools);
        std::filesystem::create_directories(dir.file("bin"));
        // Linked while the old PATH still holds; afterwards PATH names only bin/ and tools/.
        for (const char* tool : {"readlink", "mv"})
            std::filesystem::create_symlink(win32::findExecutable(tool), tools + "/" + tool);
        ::setenv("PATH", (dir.file("bin") + ":" + tools).c_str(), 1);
        ::unsetenv("VISUAL");
        ::unsetenv("EDITOR");
    }

private:
    testing_support::ScopedEnv path_, visual_, editor_;
};

struct Opener {
    const char* name;
    std::vector<std::string> programs;  // recorders written into bin/
    const char* visual;                 // nullptr: unset; "NAME args" names a program of bin/
    const char* editor;
    const char* opens;                // the program expected to run, "" for none
    // An entry starting with "bin/" is compared as a full path in the test's folder, others as
    // they stand.
    std::vector<std::string> before;  // its arguments before the file
};

class NotepadOpener : public ::testing::TestWithParam<Opener> {};

// Which program opens a help file, and with what arguments.
TEST_P(NotepadOpener, IsTheFirstThatCanShowTheFile) {
    const Opener& c = GetParam();
    TempDir dir;
    // Must come before the setenv calls below, since its constructor unsets VISUAL and EDITOR.
    OwnPath own(dir);
    for (const std::string& p : c.programs)
        writeRecorder(dir.file("bin/" + p), dir.file("out-" + p));
    // A value without a slash gets the folder's bin/ in front, arguments included: in folder /t,
    // "gedit --new-window" becomes "/t/bin/gedit --new-window", while "/nonexistent/gedit" stays
    // as it is.
    auto inBin = [&](const char* value) {
        const std::string v = value;
        return v.find('/') == std::string::npos ? dir.file("bin/") + v : v;
    };
    if (c.visual) ::setenv("VISUAL", inBin(c.visual).c_str(), 1);
    if (c.editor) ::setenv("EDITOR", inBin(c.editor).c_str(), 1);
    testing_support::writeFile(dir.file("Read Me.txt"), "help\n");

    // The file named as the Help command names it: backslash and another letter case.
    const auto pid = startProgram("NOTEPAD.EXE", {dir.path() + "\\READ ME.TXT"});
    if (std::string(c.opens).empty()) {
        EXPECT_EQ(pid, 0);
        return;
    }
    ASSERT_GT(pid, 0);
    std::string expected = std::to_string(pid) + "\n/dev/null\n";
    for (const std::string& a : c.before)
        expected += (a.rfind("bin/", 0) == 0 ? dir.file(a) : a) + "\n";
    // The real name on disk is expected, not the spelling passed in.
    expected += dir.file("Read Me.txt") + "\n";
    EXPECT_EQ(waitForFile(dir.file(std::string("out-") + c.opens)), expected);
    // Each recorder has its own out- file, so a second program that also ran is named in the
    // failure.
    for (const std::string& p : c.programs) {
        if (p != c.opens) {
            EXPECT_FALSE(std::filesystem::exists(dir.file("out-" + p))) << p;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotepadOpener,
    ::testing::Values(
        // The desktop's own choice comes first, whatever the user's editor.
        Opener{"XdgOpenFirst", {"xdg-open", "gedit"}, "gedit", nullptr, "xdg-open", {}},
        Opener{"GraphicalVisualWithItsArguments",
               {"gedit", "mousepad"},
               "gedit --new-window",
               nullptr,
               "gedit",
               {"--new-window"}},
        Opener{"GraphicalEditorWhenVisualIsUnset", {"kate"}, nullptr, "kate", "kate", {}},
        // A terminal editor runs inside a terminal emulator, never without a window.
        Opener{"TerminalVisualInTheTerminalEmulator",
               {"vim", "x-terminal-emulator", "mousepad"},
               "vim",
               nullptr,
               "x-terminal-emulator",
               {"-e", "bin/vim"}},
        Opener{"TerminalEditorInGnomeTerminal",
               {"nano", "gnome-terminal"},
               nullptr,
               "nano",
               "gnome-terminal",
               {"--", "bin/nano"}},
        Opener{"TerminalEditorWithoutATerminalFallsToAKnownEditor",
               {"vim", "mousepad"},
               "vim",
               nullptr,
               "mousepad",
               {}},
        Opener{
            "VisualThatIsNotInstalled", {"leafpad"}, "/nonexistent/gedit", nullptr, "leafpad", {}},
        Opener{"Nothing", {"vim"}, "vim", "vim", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Splitting the command text at each blank would hand the editor a path ending in "my" and a
// separate "help.txt"; the record must hold the path as one line.
TEST(StartProgram, NotepadCommandTextKeepsBlanksOfTheFileName) {
    TempDir dir;
    OwnPath own(dir);
    writeRecorder(dir.file("bin/gedit"), dir.file("out"));
    testing_support::writeFile(dir.file("my help.txt"), "help\n");
    ::setenv("VISUAL", dir.file("bin/gedit").c_str(), 1);

    ASSERT_GT(startProgram("notepad.exe " + dir.file("my help.txt"), {}), 0);
    const std::string out = waitForFile(dir.file("out"));
    EXPECT_NE(out.find("\n" + dir.file("my help.txt") + "\n"), std::string::npos) << out;
}

// Only two fragments are checked, leaving the wording free.
TEST(StartProgram, MissingEditorAdviceNamesWhatToInstall) {
    const std::string advice = shell::missingEditorAdvice();
    EXPECT_NE(advice.find("xdg-utils"), std::string::npos);
    EXPECT_NE(advice.find("text editor"), std::string::npos);
}
