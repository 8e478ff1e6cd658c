// SPDX-License-Identifier: GPL-3.0-or-later
// Our own texts as a Linux user reads them: every program's --help (in English and in German),
// the man pages, the help file on using Telvane and every translated text. They speak of
// logging in and of the panel's notification area, and never of Windows, a taskbar or a tray,
// except where they quote the program's fixed dialog texts, which stay as they stand.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempSystemRoot.h"

namespace {

using testing_support::Ran;

// The program's fixed texts that name Windows or its taskbar; a quotation of one is fine.
const char* const kFixedTexts[] = {
    "When Windows starts I would like Telvane:",
    "not to start but have an Icon in the Taskbar Tray*",
    "*The Taskbar tray is the rectangle on the right hand side of the Task bar where the clock "
    "and sometimes other icons can be found.",
    "Would you like to have an Icon in the Taskbar tray now?",
    "Could not determine Windows version on this machine",
};

// Words of Windows' desktop; "logon" only as a word of its own, not in telvane-logon.
const std::regex kWindowsWords(
    R"((^|[^-\w])(windows|taskbar|task bar|taskleiste|tray|system tray|log ?on)\b)",
    std::regex::icase);

std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The line of `text` around `at`.
std::string lineAround(const std::string& text, std::size_t at) {
    const std::size_t begin = text.rfind('\n', at);
    const std::size_t end = text.find('\n', at);
    const std::size_t from = begin == std::string::npos ? 0 : begin + 1;
    return text.substr(from, end == std::string::npos ? std::string::npos : end - from);
}

// Every line of `text` that speaks of Windows' desktop outside a quoted fixed text (or one of
// the `kept` phrases).
std::vector<std::string> windowsWordsIn(std::string text,
                                        const std::vector<std::string>& kept = {}) {
    std::vector<std::string> allowed(std::begin(kFixedTexts), std::end(kFixedTexts));
    allowed.insert(allowed.end(), kept.begin(), kept.end());
    for (const std::string& fixed : allowed) {
        for (std::size_t at = text.find(fixed); at != std::string::npos; at = text.find(fixed))
            text.replace(at, fixed.size(), "[fixed text]");
    }
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kWindowsWords);
         it != std::sregex_iterator(); ++it) {
        found.push_back(lineAround(text, static_cast<std::size_t>(it->position(2))));
    }
    return found;
}

void expectLinuxWords(const std::string& where, const std::string& text,
                      const std::vector<std::string>& kept = {}) {
    for (const std::string& line : windowsWordsIn(text, kept))
        ADD_FAILURE() << where << ": " << line;
}

TEST(Wording, TheCheckFindsWindowsWordsAndLetsFixedTextsAndProgramNamesPass) {
    struct Case {
        const char* text;
        bool found;
    };
    const Case cases[] = {
        {"Starts the shortcuts, as the Windows shell does.", true},
        {"an icon in the system tray", true},
        {"Telvane's tray companion", true},
        {"Start nothing at logon", true},
        {"when you log on", true},
        {"wie es die Windows-Shell tut", true},
        {"in der Taskleiste", true},
        {"runs telvane-logon when you log in", false},
        {".B telvane\\-logon", false},
        {"an icon in the panel's notification area; Traylark shows it", false},
        {"The label reads \"When Windows starts I would like Telvane:\".", false},
        {"Windows", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!windowsWordsIn(c.text).empty(), c.found) << c.text;
}

struct Language {
    const char* name;
    std::vector<std::string> env;
};

const Language kLanguages[] = {
    {"English", {"LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="}},
    {"German", {"LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=de_DE.UTF-8"}},
};

class ProgramHelp : public ::testing::TestWithParam<const char*> {};

// Both help options answer with the help and end; neither starts the program (a window, a
// dial, the Startup folder's programs).
TEST_P(ProgramHelp, SpeaksOfLinuxInEveryLanguageAndOnlyHelps) {
    // A program that runs instead of helping runs here, and no further.
    testing_support::TempSystemRoot root;
    testing_support::PrivateHome home;
    const std::string program = testing_support::buildProgram(GetParam());
    for (const Language& language : kLanguages) {
        std::vector<std::string> env = language.env;
        env.insert(env.end(), {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM=offscreen"});
        const Ran help = testing_support::run({.argv = {program, "--help"}, .env = env}, 30000);
        ASSERT_EQ(help.status, 0) << language.name << help.out << help.err;
        ASSERT_NE(help.out.find("--version"), std::string::npos) << language.name << help.out;
        expectLinuxWords(std::string(GetParam()) + " --help, " + language.name, help.out);
        if (help.out.find("--help-all") == std::string::npos) continue;

        const Ran all = testing_support::run({.argv = {program, "--help-all"}, .env = env}, 10000);
        EXPECT_EQ(all.status, 0) << language.name << all.out << all.err;
        EXPECT_NE(all.out.find("--version"), std::string::npos)
            << language.name << " --help-all did not answer with the help: " << all.out
            << all.err;
        expectLinuxWords(std::string(GetParam()) + " --help-all, " + language.name, all.out);
    }
    EXPECT_EQ(root.servicePid(), 0) << "the help started the connection manager";
}

INSTANTIATE_TEST_SUITE_P(Programs, ProgramHelp,
                         ::testing::Values("Telvane", "Traylark", "telvane-dial", "telvane-rasman",
                                           "telvane-logon"),
                         [](const auto& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (c == '-') c = '_';
                             return name;
                         });

TEST(Wording, ManPagesSpeakOfLinux) {
    for (const char* page :
         {"Telvane", "Traylark", "telvane-dial", "telvane-rasman", "telvane-logon"}) {
        const std::string text =
            readAll(std::string(TELVANE_BUILD_DIR) + "/data/man/" + page + ".1");
        ASSERT_FALSE(text.empty()) << page;
        expectLinuxWords(std::string("man page ") + page, text, {"[Windows]"});
    }
}

// The help files: the one on Linux may tell where Telvane comes from and name the section
// of system.ini, and nothing more of Windows.
TEST(Wording, TheHelpFilesSpeakOfLinux) {
    const std::string folder = std::string(TELVANE_SOURCE_DIR) + "/help/";
    const std::string using_ = readAll(folder + "Using Telvane.txt");
    ASSERT_FALSE(using_.empty());
    expectLinuxWords("help/Using Telvane.txt", using_);
    const std::string linux_ = readAll(folder + "Telvane on Linux.txt");
    ASSERT_FALSE(linux_.empty());
    expectLinuxWords("help/Telvane on Linux.txt", linux_,
                     {"Telvane was made for Windows Dial-Up Networking.", "[Windows]"});
}

// Every text of our own that goes through the translations, in English and in German: the
// --help texts, Traylark's, the messages of the windows added on Linux.
TEST(Wording, EveryTranslatedTextSpeaksOfLinux) {
    const std::string ts = readAll(std::string(TELVANE_SOURCE_DIR) + "/translations/telvane_de.ts");
    ASSERT_FALSE(ts.empty());
    const std::regex element(R"(<(source|translation)[^>]*>([^<]*)</(source|translation)>)");
    int texts = 0;
    for (auto it = std::sregex_iterator(ts.begin(), ts.end(), element);
         it != std::sregex_iterator(); ++it, ++texts) {
        expectLinuxWords("telvane_de.ts", (*it)[2].str());
    }
    EXPECT_GT(texts, 100) << "the translations were not read";
}

}  // namespace
