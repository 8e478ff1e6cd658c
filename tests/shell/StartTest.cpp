#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/shell/Start.h"
#include "tests/shell/ShellTestSupport.h"
#include "tests/support/TempSystemRoot.h"

using shell::startProgram;
using shell_testing::waitForFile;
using shell_testing::writeRecorder;
using shell_testing::writeScript;
using testing_support::TempDir;

namespace {

std::string lines(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p + "\n";
    return s;
}

// Restores an environment variable when the test ends.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        if (const char* v = std::getenv(name)) {
            had_ = true;
            value_ = v;
        }
    }
    ~EnvGuard() {
        if (had_) {
            ::setenv(name_, value_.c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    const char* name_;
    bool had_ = false;
    std::string value_;
};

}  // namespace

TEST(StartProgram, PassesEachArgumentWholeAndGivesTheProgramsPid) {
    TempDir dir;
    writeRecorder(dir.file("record"), dir.file("out"));
    const auto pid =
        startProgram(dir.path() + "/record", {"one argument with blanks", "", "$HOME;*"});
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitForFile(dir.file("out")),
              lines({std::to_string(pid), "/dev/null", "one argument with blanks", "", "$HOME;*"}));
}

TEST(StartProgram, WorksFromAProcessWhoseStandardInputAndOutputAreClosed) {
    TempDir dir;
    writeRecorder(dir.file("record"), dir.file("out"));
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
    EnvGuard path("PATH");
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

TEST(StartProgram, NotepadOpensTheFileInTheEditorNamedByVisual) {
    TempDir dir;
    EnvGuard visual("VISUAL");
    writeRecorder(dir.file("editor"), dir.file("out"));
    testing_support::writeFile(dir.file("Read Me.txt"), "help\n");
    ::setenv("VISUAL", (dir.file("editor") + " --new-window").c_str(), 1);

    // The file named as the Help command names it: backslash and another letter case.
    ASSERT_GT(startProgram("NOTEPAD.EXE", {dir.path() + "\\READ ME.TXT"}), 0);
    const std::string out = waitForFile(dir.file("out"));
    EXPECT_NE(out.find("\n--new-window\n" + dir.file("Read Me.txt") + "\n"), std::string::npos)
        << out;
}

TEST(StartProgram, NotepadCommandTextKeepsBlanksOfTheFileName) {
    TempDir dir;
    EnvGuard visual("VISUAL");
    writeRecorder(dir.file("editor"), dir.file("out"));
    testing_support::writeFile(dir.file("my help.txt"), "help\n");
    ::setenv("VISUAL", dir.file("editor").c_str(), 1);

    ASSERT_GT(startProgram("notepad.exe " + dir.file("my help.txt"), {}), 0);
    const std::string out = waitForFile(dir.file("out"));
    EXPECT_NE(out.find("\n" + dir.file("my help.txt") + "\n"), std::string::npos) << out;
}
