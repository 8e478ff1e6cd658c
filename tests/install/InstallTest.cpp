// SPDX-License-Identifier: GPL-3.0-or-later
// The installed copy, as a newcomer gets it from `cmake --install` or the Debian package: the
// GNU layout, the desktop's validators, every program's --help and --version without a
// display, and the installed Telvane and telvane-dial running on a fresh system root with the
// installed service, the help files and the settings of share/telvane.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/Programs.h"
#include "ras/RASEngine.h"
#include "ras/RasApi.h"
#include "ras/SharedState.h"
#include "tests/install/InstalledCopy.h"
#include "tests/support/ActiveConnections.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/StateReset.h"
#include "tests/support/TempSystemRoot.h"

namespace {

namespace fs = std::filesystem;
using testing_support::activeConnectionNames;
using testing_support::ChildProcess;
using testing_support::Ran;
using testing_support::TempDir;
using testing_support::TempSystemRoot;

using installtest::contains;
using installtest::InstalledCopy;
using installtest::run;
using installtest::runWith;

// Every file and folder below `folder`: its kind, mode and content.
std::map<std::string, std::string> treeOf(const std::string& folder) {
    std::map<std::string, std::string> tree;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::string what = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + " ";
        if (S_ISREG(st.st_mode)) what += testing_support::readFile(e.path().string());
        tree[fs::relative(e.path(), folder).string()] = what;
    }
    return tree;
}

TEST_F(InstalledCopy, LaysOutProgramsServiceAndDataInTheGnuLayout) {
    ASSERT_TRUE(installed);
    struct Expected {
        const char* path;
        bool executable;
    };
    const Expected files[] = {
        {"bin/Telvane", true},
        {"bin/Traylark", true},
        {"bin/telvane-dial", true},
        {"libexec/telvane/telvane-rasman", true},
        {"libexec/telvane/telvane-logon", true},
        {"share/telvane/Using Telvane.txt", false},
        {"share/telvane/Telvane on Linux.txt", false},
        {"share/telvane/translations/telvane_de.qm", false},
        {"share/telvane/translations/telvane_en.qm", false},
        {"share/applications/org.telvane.Telvane.desktop", false},
        {"share/applications/org.telvane.Traylark.desktop", false},
        {"share/icons/hicolor/scalable/apps/org.telvane.Telvane.svg", false},
        {"share/icons/hicolor/scalable/apps/org.telvane.Traylark.svg", false},
        {"share/metainfo/org.telvane.Telvane.metainfo.xml", false},
        {"share/man/man1/Telvane.1.gz", false},
        {"share/man/man1/Traylark.1.gz", false},
        {"share/man/man1/telvane-dial.1.gz", false},
        {"share/man/man1/telvane-rasman.1.gz", false},
        {"share/man/man1/telvane-logon.1.gz", false},
    };
    for (const Expected& f : files) {
        struct stat st {};
        ASSERT_EQ(::stat(usr(f.path).c_str(), &st), 0) << f.path;
        EXPECT_TRUE(S_ISREG(st.st_mode)) << f.path;
        EXPECT_EQ((st.st_mode & 0111) != 0, f.executable) << f.path;
        EXPECT_EQ(st.st_mode & 0022, 0u) << f.path << " is writable by others";
    }
    // Nothing of the build's tests or benchmarks comes along.
    for (const auto& e : fs::recursive_directory_iterator(dest.path())) {
        const std::string name = e.path().filename().string();
        EXPECT_EQ(name.find("test"), std::string::npos) << e.path();
        EXPECT_EQ(name.find("bench"), std::string::npos) << e.path();
    }
}

TEST_F(InstalledCopy, DesktopFilesPassTheDesktopsValidators) {
    ASSERT_TRUE(installed);
    for (const char* entry : {"org.telvane.Telvane.desktop", "org.telvane.Traylark.desktop"}) {
        const std::string file = usr(std::string("share/applications/") + entry);
        const Ran r = run("/usr/bin/desktop-file-validate", {file});
        EXPECT_EQ(r.status, 0) << entry << ": " << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "") << entry;
        const std::string text = testing_support::readFile(file);
        EXPECT_TRUE(contains(text, "\nCategories=Network;Dialup;Qt;\n")) << text;
        // The menu shows a German desktop the German name, comment and search words.
        for (const char* key : {"\nName[de]=", "\nComment[de]=", "\nKeywords[de]="})
            EXPECT_TRUE(contains(text, key)) << entry << " lacks " << key + 1;
    }
    const std::string metainfo = usr("share/metainfo/org.telvane.Telvane.metainfo.xml");
    const Ran meta = run("/usr/bin/appstreamcli", {"validate", "--no-net", metainfo});
    EXPECT_EQ(meta.status, 0) << meta.out << meta.err;
    const std::string metaText = testing_support::readFile(metainfo);
    for (const std::string& part :
         {std::string("<release version=\"") + TELVANE_VERSION + "\"",
          std::string("<project_license>GPL-3.0-or-later</project_license>"),
          std::string("<metadata_license>CC0-1.0</metadata_license>"),
          std::string("<summary xml:lang=\"de\">"), std::string("<p xml:lang=\"de\">")})
        EXPECT_TRUE(contains(metaText, part)) << part;

    for (const char* page :
         {"Telvane", "Traylark", "telvane-dial", "telvane-rasman", "telvane-logon"}) {
        const Ran r =
            runWith({"MANWIDTH=80", "MANPAGER=cat", "MANROFFSEQ="}, "/usr/bin/man",
                    {"--warnings=w", "-l", usr(std::string("share/man/man1/") + page + ".1.gz")});
        EXPECT_EQ(r.status, 0) << page << ": " << r.err;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_TRUE(contains(r.out, "NAME")) << page;
        EXPECT_TRUE(contains(r.out, "SEE ALSO")) << page;
    }
}

struct ProgramAnswer {
    const char* path;
    const char* name;
};

class InstalledProgram : public InstalledCopy,
                         public ::testing::WithParamInterface<ProgramAnswer> {};

// Where there is no display at all: over ssh, in a package build.
TEST_P(InstalledProgram, AnswersHelpAndVersionWithoutADisplay) {
    ASSERT_TRUE(installed);
    const ProgramAnswer& p = GetParam();
    const Ran help = runWith({"QT_QPA_PLATFORM="}, usr(p.path), {"--help"}, 30000);
    EXPECT_EQ(help.status, 0) << help.out << help.err;
    EXPECT_TRUE(contains(help.out, "Usage: ")) << help.out;
    EXPECT_TRUE(contains(help.out, "--version")) << help.out;
    const Ran version = runWith({"QT_QPA_PLATFORM="}, usr(p.path), {"--version"}, 30000);
    EXPECT_EQ(version.status, 0) << version.err;
    EXPECT_EQ(version.out, std::string(p.name) + " " + TELVANE_VERSION + "\n");
    EXPECT_FALSE(root.exists("run/rasman.pid")) << "no service was started";

    // An unknown option is told once Qt has taken its own, which needs a platform.
    const Ran wrong =
        runWith({"QT_QPA_PLATFORM=offscreen"}, usr(p.path), {"--no-such-option"}, 30000);
    EXPECT_NE(wrong.status, 0);
    EXPECT_TRUE(contains(wrong.err, "no-such-option")) << wrong.err;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InstalledProgram,
    ::testing::Values(ProgramAnswer{"bin/Telvane", "Telvane"},
                      ProgramAnswer{"bin/Traylark", "Traylark"},
                      ProgramAnswer{"bin/telvane-dial", "telvane-dial"},
                      ProgramAnswer{"libexec/telvane/telvane-rasman", "telvane-rasman"},
                      ProgramAnswer{"libexec/telvane/telvane-logon", "telvane-logon"}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST_F(InstalledCopy, TelvaneListsItsHelpFilesAndDialsToConnected) {
    ASSERT_TRUE(installed);
    const Ran r = runTelvane({});
    // With Close on Connection the program ends itself once the call stands.
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "HELP &1 Telvane on Linux")) << r.out;
    EXPECT_TRUE(contains(r.out, "HELP &2 Using Telvane")) << r.out;
    EXPECT_TRUE(contains(r.out, "DIAL\n")) << r.out;
    EXPECT_EQ(runningService(), usr("libexec/telvane/telvane-rasman"));
    // The call stays up after the program's end; a fresh process sees it.
    const Ran list = run(usr("bin/telvane-dial"), {}, 30000);
    EXPECT_EQ(list.out, "Connected to:\nWork\n") << r.out << r.err << list.err;
}

// LANG (or LC_MESSAGES) chooses the language: the installed translations from
// share/telvane/translations for our own texts, the given captions unchanged, and the dial
// works the same.
TEST_F(InstalledCopy, TelvaneSpeaksTheLanguageOfLangAndKeepsTheGivenCaptions) {
    ASSERT_TRUE(installed);
    const Ran r = runTelvane({"LANG=de_DE.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    for (const char* line :
         {"MENU mnuConnHangUp A&uflegen\n", "MENU mnuConnHistory Anruf&verlauf…\n",
          "MENU mnuOptRedial &Wahlwiederholung...\n", "MENU mnuConnAdd &Add\n",
          "MENU mnuOptClose &Close on Connection\n", "MENU mnuExit E&xit\n"})
        EXPECT_TRUE(contains(r.out, line)) << line << " missing from\n" << r.out;
    EXPECT_TRUE(contains(r.out, "DIAL\n")) << r.out;
    const Ran english = runTelvane({"LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES="});
    EXPECT_TRUE(contains(english.out, "MENU mnuConnHangUp &Hang Up\n")) << english.out;
}

struct ProgramLanguage {
    const char* path;
    const char* name;
    const char* german;  // a line of the German help; the service's help stays English
};

class InstalledProgramLanguage : public InstalledCopy,
                                 public ::testing::WithParamInterface<ProgramLanguage> {};

TEST_P(InstalledProgramLanguage, HelpSpeaksTheLanguageOfLang) {
    ASSERT_TRUE(installed);
    const ProgramLanguage& p = GetParam();
    const Ran help = runWith(
        {"QT_QPA_PLATFORM=", "LANG=C.UTF-8", "LANGUAGE=", "LC_ALL=", "LC_MESSAGES=de_DE.UTF-8"},
        usr(p.path), {"--help"}, 30000);
    EXPECT_EQ(help.status, 0) << help.out << help.err;
    EXPECT_TRUE(contains(help.out, p.german)) << help.out;
    EXPECT_TRUE(contains(help.out, "--version")) << help.out;
}

INSTANTIATE_TEST_SUITE_P(
    Programs, InstalledProgramLanguage,
    ::testing::Values(
        // Qt's own words ("Aufruf:", "Optionen:") come from the system's Qt translations.
        ProgramLanguage{"bin/Telvane", "Telvane", "Telvane wählt die DFÜ-Verbindungen"},
        ProgramLanguage{"bin/Traylark", "Traylark", "Traylark, der Begleiter von Telvane"},
        ProgramLanguage{"bin/telvane-dial", "telvane-dial", "Die Verbindung: der Name"},
        ProgramLanguage{"libexec/telvane/telvane-logon", "telvane-logon",
                        "Startet die Verknüpfungen"},
        ProgramLanguage{"libexec/telvane/telvane-rasman", "telvane-rasman", "Usage: "}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& c : name)
            if (c == '-') c = '_';
        return name;
    });

TEST_F(InstalledCopy, TelvaneDialUsesTheInstalledServiceAndSettings) {
    ASSERT_TRUE(installed);
    testing_support::writeFile(usr("share/telvane/Telvane.ini"),
                               "[Work]\nPrefix=9,\n0=555-0100\n1=555-0101\n");
    const Ran r = run(usr("bin/telvane-dial"), {"Work"}, 60000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Dialing: 9, 555-0100\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Dialing: 9, 555-0101\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Connected\n")) << r.out;
    EXPECT_EQ(runningService(), usr("libexec/telvane/telvane-rasman"));

    const Ran down = run(usr("bin/telvane-dial"), {"Work", "/DISCONNECT"}, 30000);
    EXPECT_EQ(down.status, 0) << down.err;
    EXPECT_TRUE(activeConnectionNames().empty());
}

// An installed copy whose program folder the user cannot write keeps its settings in the
// user's configuration folder: a number added in the installed Telvane is there, seeded from
// the installed Telvane.ini, and a fresh telvane-dial dials it. A settings folder in the way
// makes the same Add say that the number could not be saved, and where.
TEST_F(InstalledCopy, SettingsSurviveInTheUsersConfigurationFolder) {
    ASSERT_TRUE(installed);
    const std::string installedIni = "[Structure]\nAuto=True\nDefault=Work\n[Work]\n0=555-0100\n";
    testing_support::writeFile(usr("share/telvane/Telvane.ini"), installedIni);
    ASSERT_EQ(::chmod(usr("share/telvane").c_str(), 0555), 0);
    TempDir config, decoy;
    const std::vector<std::string> env = {
        "QT_QPA_PLATFORM=offscreen", std::string("QT_PLUGIN_PATH=") + TELVANE_PROBE_DIR,
        "QT_QPA_GENERIC_PLUGINS=telvaneprobe", "TELVANE_PROBE_ADD=555-0101",
        "XDG_CONFIG_HOME=" + config.path()};
    const std::string kept = config.file("telvane/Telvane.ini");

    fs::create_directory_symlink(decoy.path(), config.file("telvane"));
    const Ran refused = runWith(env, usr("bin/Telvane"), {}, 60000);
    EXPECT_EQ(refused.status, 0) << refused.out << refused.err;
    EXPECT_TRUE(contains(refused.out,
                         "MESSAGE 555-0101 could not be saved: Telvane could not "
                         "write its settings file " +
                             kept + ".||"))
        << refused.out;
    EXPECT_FALSE(contains(refused.out, "has been added")) << refused.out;
    EXPECT_TRUE(fs::is_empty(decoy.path()));
    fs::remove(config.file("telvane"));

    const Ran added = runWith(env, usr("bin/Telvane"), {}, 60000);
    EXPECT_EQ(added.status, 0) << added.out << added.err;
    EXPECT_TRUE(
        contains(added.out, "PROMPT 555-0101 has been added.||Enter New Phone Number for 'Work'"))
        << added.out;
    EXPECT_TRUE(contains(added.out, "EXIT")) << added.out;
    EXPECT_EQ(testing_support::readFile(usr("share/telvane/Telvane.ini")), installedIni);
    EXPECT_EQ(testing_support::readFile(kept), installedIni + "1=555-0101\n");
    struct stat st {};
    ASSERT_EQ(::lstat(config.file("telvane").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);

    // A fresh process reads the kept settings: 555-0100 is busy, the added number answers.
    const Ran r =
        runWith({"XDG_CONFIG_HOME=" + config.path()}, usr("bin/telvane-dial"), {"Work"}, 60000);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(contains(r.out, "Dialing: 555-0101\n")) << r.out;
    EXPECT_TRUE(contains(r.out, "Connected to Work.\n")) << r.out;
    ::chmod(usr("share/telvane").c_str(), 0755);
}

// The Debian package of the build, made in `out` as a newcomer makes it: its path, or "" with
// what cpack said in `log`.
std::string makePackage(const TempDir& out, std::string& log) {
    ChildProcess cpack(
        TELVANE_CPACK,
        {"--config", std::string(TELVANE_BUILD_DIR) + "/CPackConfig.cmake", "-B", out.path()});
    cpack.closeInput();
    const bool made = cpack.finish(240000) == 0;
    log = cpack.out() + cpack.err();
    const std::string deb = out.file(std::string("telvane_") + TELVANE_VERSION + "_amd64.deb");
    return made && fs::exists(deb) ? deb : std::string();
}

// How the copy under test came into its DESTDIR: by the install rules, or unpacked from the
// Debian package as dpkg unpacks it.
enum class Route { InstallRules, DebianPackage };

class InstalledRun : public InstalledCopy, public ::testing::WithParamInterface<Route> {};

// The installed program folder belongs to the package. Run by root (as the tests run here) or
// by whoever may write it, Telvane and telvane-dial leave it as installed: the first start's
// settings, a number added and the dial that reads it all go to the configuration folder.
TEST_P(InstalledRun, LeavesTheProgramFolderAsInstalled) {
    ASSERT_TRUE(installed);
    if (GetParam() == Route::DebianPackage) {
        TempDir out;
        std::string log;
        const std::string deb = makePackage(out, log);
        ASSERT_FALSE(deb.empty()) << log;
        fs::remove_all(dest.path() + "/usr");
        const Ran unpacked = run("/usr/bin/dpkg-deb", {"-x", deb, dest.path()});
        ASSERT_EQ(unpacked.status, 0) << unpacked.err;
    }
    const std::string folder = usr("share/telvane");
    ASSERT_EQ(::access(folder.c_str(), W_OK), 0) << "the run could write the program folder";
    const auto before = treeOf(folder);
    const std::string kept = home.path() + "/config/telvane/Telvane.ini";

    const Ran added =
        runWith({"QT_QPA_PLATFORM=offscreen", std::string("QT_PLUGIN_PATH=") + TELVANE_PROBE_DIR,
                 "QT_QPA_GENERIC_PLUGINS=telvaneprobe", "TELVANE_PROBE_ADD=555-0101"},
                usr("bin/Telvane"), {}, 60000);
    EXPECT_EQ(added.status, 0) << added.out << added.err;
    EXPECT_TRUE(contains(added.out, "PROMPT 555-0101 has been added.")) << added.out;
    EXPECT_EQ(testing_support::readFile(kept), "[Structure]\nAuto=True\n\n[Work]\n0=555-0101\n");

    const Ran dialled = run(usr("bin/telvane-dial"), {"Work"}, 60000);
    EXPECT_EQ(dialled.status, 0) << dialled.out << dialled.err;
    EXPECT_TRUE(contains(dialled.out, "Dialing: 555-0101\n")) << dialled.out;
    const Ran down = run(usr("bin/telvane-dial"), {"Work", "/DISCONNECT"}, 30000);
    EXPECT_EQ(down.status, 0) << down.err;

    EXPECT_EQ(treeOf(folder), before);
    EXPECT_FALSE(fs::exists(folder + "/Telvane.ini"));
}

INSTANTIATE_TEST_SUITE_P(Routes, InstalledRun,
                         ::testing::Values(Route::InstallRules, Route::DebianPackage),
                         [](const auto& info) {
                             return info.param == Route::InstallRules ? "InstallRules"
                                                                      : "DebianPackage";
                         });

// The rule by which a program knows it is installed, on folders laid out here.
TEST(ProgramFolderRule, AnInstalledFolderIsBinOrLibexecBesideShareTelvane) {
    TempDir t;
    for (const char* folder : {"usr/bin", "usr/libexec/telvane", "usr/share/telvane", "opt/bin",
                               "build/bin", "share/telvane", "bin"})
        fs::create_directories(t.file(folder));
    struct Case {
        std::string folder;
        std::string prefix;
    };
    const Case cases[] = {
        {t.file("usr/bin"), t.file("usr")},
        {t.file("usr/bin/"), t.file("usr")},
        {t.file("usr/libexec/telvane"), t.file("usr")},
        // No share/telvane beside: the program folder is the executable's, as in a build.
        {t.file("opt/bin"), ""},
        {t.file("build/bin"), ""},
        {t.file("bin"), t.path()},
        {t.file("usr/libexec"), ""},
        {t.file("usr/share/telvane"), ""},
        {t.file("usr"), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(win32::installPrefixOf(c.folder), c.prefix) << c.folder;
}

// A package build leaves the tests out: it configures where GoogleTest and Google Benchmark
// cannot be found, asks for no Qt Test, and has no target of the tests or benchmarks.
TEST(BuildWithoutTests, NeedsNoTestFrameworkAndHasNoTestTarget) {
    TempDir build;
    const Ran configured =
        run(TELVANE_CMAKE,
            {"-S", TELVANE_SOURCE_DIR, "-B", build.path(), "-G", "Ninja", "-DBUILD_TESTING=OFF",
             "-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON", "-DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON"});
    ASSERT_EQ(configured.status, 0) << configured.out << configured.err;
    const std::string cache = testing_support::readFile(build.file("CMakeCache.txt"));
    EXPECT_FALSE(contains(cache, "Qt6Test_DIR")) << "Qt Test was looked for";
    const Ran targets = run(TELVANE_CMAKE, {"--build", build.path(), "--target", "help"});
    ASSERT_EQ(targets.status, 0) << targets.err;
    EXPECT_TRUE(contains(targets.out, "Telvane: phony")) << targets.out;
    std::istringstream lines(targets.out);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_FALSE(contains(line, "test")) << line;
        EXPECT_FALSE(contains(line, "bench")) << line;
    }
}

// The Debian package, made once for the tests below as a newcomer makes it.
class Package : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        out_ = new TempDir;
        deb_ = makePackage(*out_, log_);
    }
    static void TearDownTestSuite() {
        delete out_;
        out_ = nullptr;
    }
    void SetUp() override { ASSERT_FALSE(deb_.empty()) << log_; }
    static const std::string& deb() { return deb_; }

private:
    static inline TempDir* out_ = nullptr;
    static inline std::string deb_;
    static inline std::string log_;
};

TEST_F(Package, HasTheLayoutItsDependenciesAndWhoAnswersForIt) {
    const Ran info = run("/usr/bin/dpkg-deb", {"--info", deb()});
    ASSERT_EQ(info.status, 0) << info.err;
    const std::string fields[] = {" Package: telvane\n",
                                  std::string(" Version: ") + TELVANE_VERSION + "\n",
                                  " Section: net\n",
                                  " Recommends: xdg-utils\n",
                                  " Suggests: qt6-translations-l10n\n",
                                  " Maintainer: Telvane Maintainers <maintainers@telvane.org>\n",
                                  " Homepage: https://telvane.org/\n"};
    for (const std::string& field : fields)
        EXPECT_TRUE(contains(info.out, field)) << field << " missing from\n" << info.out;
    std::string depends;
    if (const auto at = info.out.find(" Depends: "); at != std::string::npos)
        depends = info.out.substr(at, info.out.find('\n', at) - at);
    for (const char* library : {"libc6", "libstdc++6", "libqt6core6", "libqt6gui6",
                                "libqt6widgets6", "libqt6network6", "libqt6dbus6", "ppp"})
        EXPECT_TRUE(contains(depends, library)) << library << " missing from" << depends;

    const Ran contents = run("/usr/bin/dpkg-deb", {"--contents", deb()});
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const char* path :
         {" ./usr/bin/Telvane\n", " ./usr/bin/Traylark\n", " ./usr/bin/telvane-dial\n",
          " ./usr/libexec/telvane/telvane-rasman\n", " ./usr/libexec/telvane/telvane-logon\n",
          " ./usr/share/telvane/Using Telvane.txt\n", " ./usr/share/telvane/Telvane on Linux.txt\n",
          " ./usr/share/telvane/translations/telvane_de.qm\n",
          " ./usr/share/telvane/translations/telvane_en.qm\n",
          " ./usr/share/applications/org.telvane.Telvane.desktop\n",
          " ./usr/share/applications/org.telvane.Traylark.desktop\n",
          " ./usr/share/icons/hicolor/scalable/apps/org.telvane.Telvane.svg\n",
          " ./usr/share/metainfo/org.telvane.Telvane.metainfo.xml\n",
          " ./usr/share/man/man1/telvane-dial.1.gz\n", " ./usr/share/doc/telvane/copyright\n",
          " ./usr/share/doc/telvane/changelog.gz\n"})
        EXPECT_TRUE(contains(contents.out, path)) << path << contents.out;
    EXPECT_FALSE(contains(contents.out, "./usr/local/")) << contents.out;
    // pppd's options for a user who is not root, in /etc where pppd reads them, as a
    // conffile that an upgrade does not overwrite once the administrator changed it.
    EXPECT_TRUE(contains(contents.out, "-rw-r--r-- root/root")) << contents.out;
    EXPECT_TRUE(contains(contents.out, " ./etc/ppp/peers/telvane\n")) << contents.out;
    EXPECT_FALSE(contains(contents.out, "./usr/etc/")) << contents.out;
    TempDir control;
    ASSERT_EQ(run("/usr/bin/dpkg-deb", {"--control", deb(), control.path()}).status, 0);
    EXPECT_EQ(testing_support::readFile(control.file("conffiles")), "/etc/ppp/peers/telvane\n");
    EXPECT_TRUE(contains(contents.out, "-rwxr-xr-x root/root")) << contents.out;
}

// Debian's own checker finds no error and no warning, pedantic included; what it still says
// is only what this package does on purpose.
TEST_F(Package, LintianFindsNoErrorOrWarning) {
#if defined(TELVANE_DEBUG_BUILD)
    GTEST_SKIP() << "a Debug build is not optimised, so it has no _FORTIFY_SOURCE, which "
                    "lintian asks of a package: the default preset's package is checked";
#endif
    if (::access("/usr/bin/lintian", X_OK) != 0)
        GTEST_SKIP() << "lintian is not installed (tools/install-deps installs it)";
    // lintian leaves its caches in its temporary folder: one of the test's own.
    TempDir scratch;
    const Ran r = runWith({"TMPDIR=" + scratch.path()}, "/usr/bin/lintian",
                          {"--display-info", "--pedantic", "--no-tag-display-limit", deb()});
    std::vector<std::string> tags;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (line.size() > 3 && line[0] != 'N' && line[1] == ':' && line[2] == ' ')
            tags.push_back(line);
    // The help text files lie in the program folder because the Help menu lists the *.txt
    // files found there. telvane-rasman and telvane-logon lie in libexec, off PATH: the other
    // programs and the desktop session start them, and their pages are for whoever meets
    // them in a process list or an autostart entry.
    const std::vector<std::string> expected = {
        "I: telvane: package-contains-documentation-outside-usr-share-doc "
        "[usr/share/telvane/Telvane on Linux.txt]",
        "I: telvane: package-contains-documentation-outside-usr-share-doc "
        "[usr/share/telvane/Using Telvane.txt]",
        "I: telvane: spare-manual-page [usr/share/man/man1/telvane-logon.1.gz]",
        "I: telvane: spare-manual-page [usr/share/man/man1/telvane-rasman.1.gz]",
    };
    EXPECT_EQ(tags, expected) << r.out << r.err;
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

}  // namespace
