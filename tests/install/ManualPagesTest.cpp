// SPDX-License-Identifier: GPL-3.0-or-later
// The manual pages of the installed copy and the programs they describe stay in step: every
// option a program's --help lists is in its page's OPTIONS and the other way round, and each
// page's FILES section names the files the program uses, both those a user must know of (the
// settings in the configuration folder, the call history, the keyring) and every one of ours
// that the program opens while it runs (noted by a library preloaded into it).
#include <fnmatch.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/install/InstalledCopy.h"

namespace {

using installtest::contains;
using installtest::InstalledCopy;
using installtest::Ran;
using installtest::runWith;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The options and switches named in `text`: "-h", "--help-all", "--idle-exit-ms", "/PHONE:",
// "/D".
std::set<std::string> optionsIn(const std::string& text) {
    static const std::regex option(R"((?:^|[\s,(\[])(--?[A-Za-z][A-Za-z0-9-]*|/[A-Z]+:?))");
    std::set<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), option), end; it != end; ++it)
        found.insert((*it)[1]);
    return found;
}

std::size_t indentOf(const std::string& line) {
    const std::size_t first = line.find_first_not_of(' ');
    return first == std::string::npos ? line.size() : first;
}

// The options of a program's --help: its lines under "Options:" and "Arguments:" that begin
// with an option, each with its description (where an alias such as "(also /D)" stands).
std::set<std::string> helpOptions(const std::string& help) {
    std::set<std::string> found;
    bool inList = false;
    for (const std::string& line : linesOf(help)) {
        if (line == "Options:" || line == "Arguments:") {
            inList = true;
        } else if (indentOf(line) == 0) {
            inList = false;
        } else if (inList && indentOf(line) == 2 && (line[2] == '-' || line[2] == '/')) {
            const auto more = optionsIn(line);
            found.insert(more.begin(), more.end());
        }
    }
    return found;
}

// A section of a rendered page: its lines up to the next heading.
std::vector<std::string> sectionOf(const std::string& page, const std::string& heading) {
    std::vector<std::string> section;
    bool in = false;
    for (const std::string& line : linesOf(page)) {
        if (!line.empty() && indentOf(line) == 0) {
            in = line == heading;
        } else if (in) {
            section.push_back(line);
        }
    }
    return section;
}

// The tags of a section's tagged paragraphs (.TP): lines at the section's indent whose next
// line is indented further.
std::vector<std::string> tagsOf(const std::vector<std::string>& section) {
    std::vector<std::string> tags;
    for (std::size_t i = 0; i + 1 < section.size(); ++i) {
        if (indentOf(section[i]) == 7 && section[i].size() > 7 && indentOf(section[i + 1]) > 7 &&
            section[i + 1].size() > indentOf(section[i + 1]))
            tags.push_back(section[i].substr(7));
    }
    return tags;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

template <typename C>
std::string listed(const C& items) {
    std::string text;
    for (const auto& item : items) text += "\n  " + item;
    return text;
}

class ManualPages : public InstalledCopy {
protected:
    // The page as man shows it, wide enough that no tag wraps, hyphenation and all.
    std::string page(const std::string& name) const {
        const Ran r = runWith({"MANWIDTH=250", "MANPAGER=cat", "MANROFFSEQ=", "LANG=C.UTF-8"},
                              "/usr/bin/man", {"-l", usr("share/man/man1/" + name + ".1.gz")});
        EXPECT_EQ(r.status, 0) << name << ": " << r.err;
        return r.out;
    }

    // The FILES entries of a page, one path each ("a, b" tags give two).
    std::vector<std::string> filesOf(const std::string& name) const {
        std::vector<std::string> paths;
        for (const std::string& tag : tagsOf(sectionOf(page(name), "FILES"))) {
            std::size_t from = 0;
            for (std::size_t comma; (comma = tag.find(", ", from)) != std::string::npos;
                 from = comma + 2)
                paths.push_back(tag.substr(from, comma - from));
            paths.push_back(tag.substr(from));
        }
        return paths;
    }

    // A path the program opened as its page writes it, or "" for one that is no file of
    // Telvane's own (a library, a font, the test's plugin, the program itself).
    std::string asTheManualWritesIt(std::string path) const {
        // A replacement in the making is the file it replaces (".Telvane.ini.tmp-<pid>-<n>").
        static const std::regex temporary(R"((.*/)\.(.+)\.tmp-[0-9]+-[0-9]+$)");
        path = std::regex_replace(path, temporary, "$1$2");
        const auto below = [&path](const std::string& folder, std::string& rest) {
            if (path == folder) {
                rest.clear();
                return true;
            }
            if (path.rfind(folder + "/", 0) != 0) return false;
            rest = path.substr(folder.size() + 1);
            return true;
        };
        std::string rest;
        // A folder opened itself (to lock it, or to list it) is written without its slash.
        const auto in = [&rest](const std::string& folder) {
            return rest.empty() ? folder : folder + "/" + rest;
        };
        if (below(dest.path() + "/usr", rest)) {
            if (rest.rfind("bin/", 0) == 0 || rest.rfind("libexec/", 0) == 0) return {};
            return in("PREFIX");
        }
        if (below(root.path() + "/run", rest)) return in("$XDG_RUNTIME_DIR/telvane");
        if (below(root.path(), rest)) return in("~/.local/share/telvane/system");
        if (below(home.path() + "/config", rest)) {
            // Qt's and the desktop's own files in the configuration folder are not ours.
            if (rest.rfind("telvane", 0) != 0 && rest.rfind("autostart", 0) != 0) return {};
            return in("~/.config");
        }
        return {};
    }
};

// A page's entry names `path`: the path itself, a folder entry ("credentials/") the path lies
// in or is, a pattern ("*.txt") it fits, or the folder that holds an entry (listed to find it).
bool named(const std::vector<std::string>& entries, const std::string& path) {
    return std::any_of(entries.begin(), entries.end(), [&path](const std::string& entry) {
        if (entry == path) return true;
        if (entry.back() == '/' &&
            (path.rfind(entry, 0) == 0 || path == entry.substr(0, entry.size() - 1)))
            return true;
        if (entry.find('*') != std::string::npos &&
            ::fnmatch(entry.c_str(), path.c_str(), FNM_PATHNAME) == 0)
            return true;
        return entry.rfind(path + "/", 0) == 0;
    });
}

struct Program {
    const char* name;  // the page and the program's own name
    const char* path;  // below the prefix
    // What its FILES section must name, whether or not the test's run touches it.
    std::vector<std::string> mustName;
};

const std::vector<Program>& programs() {
    static const std::vector<Program> all = {
        {"Telvane",
         "bin/Telvane",
         {"~/.config/telvane/Telvane.ini", "PREFIX/share/telvane/Telvane.ini",
          "~/.local/share/telvane/system/calls.log", "~/.local/share/telvane/system/credentials/",
          "keyring", "~/.local/share/telvane/system/rasphone.pbk",
          "~/.config/autostart/telvane-logon.desktop"}},
        {"Traylark", "bin/Traylark", {"~/.local/share/telvane/system/calls.log"}},
        {"telvane-dial",
         "bin/telvane-dial",
         {"~/.config/telvane/Telvane.ini", "~/.local/share/telvane/system/credentials/", "keyring",
          "~/.local/share/telvane/system/rasphone.pbk"}},
        {"telvane-rasman",
         "libexec/telvane/telvane-rasman",
         {"~/.local/share/telvane/system/calls.log", "$XDG_RUNTIME_DIR/telvane/",
          "~/.local/share/telvane/system/exchange.ini"}},
        {"telvane-logon",
         "libexec/telvane/telvane-logon",
         {"~/.local/share/telvane/system/user.reg", "~/.config/autostart/telvane-logon.desktop"}},
    };
    return all;
}

TEST_F(ManualPages, OptionsOfEachPageAreTheOptionsItsProgramLists) {
    ASSERT_TRUE(installed);
    for (const Program& p : programs()) {
        const Ran help = runWith({"QT_QPA_PLATFORM="}, usr(p.path), {"--help"}, 30000);
        ASSERT_EQ(help.status, 0) << p.name << help.err;
        const std::set<std::string> listed = helpOptions(help.out);
        EXPECT_TRUE(listed.count("--help")) << p.name << " lists no options:\n" << help.out;
        const std::set<std::string> documented =
            optionsIn(joined(tagsOf(sectionOf(page(p.name), "OPTIONS"))));
        std::vector<std::string> undocumented, unknown;
        std::set_difference(listed.begin(), listed.end(), documented.begin(), documented.end(),
                            std::back_inserter(undocumented));
        std::set_difference(documented.begin(), documented.end(), listed.begin(), listed.end(),
                            std::back_inserter(unknown));
        EXPECT_TRUE(undocumented.empty())
            << p.name << ": --help lists, the page lacks" << ::listed(undocumented);
        EXPECT_TRUE(unknown.empty())
            << p.name << ": the page has, --help lacks" << ::listed(unknown);
    }
}

// Every program runs as a user would run it (Telvane dials and adds a number, telvane-dial
// dials and hangs up, Traylark finds no tray, telvane-logon runs the Startup folder), with a
// library that notes every file it opens; each file of ours it opened is named in its page's
// FILES, and so is each file the page must name.
TEST_F(ManualPages, FilesOfEachPageNameWhatItsProgramUses) {
    ASSERT_TRUE(installed);
    const std::string log = home.path() + "/opened.log";
    const std::vector<std::string> noted = {
        std::string("LD_PRELOAD=") + TELVANE_OPENLOG, "TELVANE_OPEN_LOG=" + log,
        // A program built with the address sanitizer takes another library before its own.
        "ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0"};
    std::vector<Ran> runs;
    runs.push_back(runTelvane(noted));
    std::vector<std::string> adding = noted;
    adding.push_back("TELVANE_PROBE_ADD=555-0199");
    runs.push_back(runTelvane(adding));
    const std::pair<const char*, std::vector<std::string>> commands[] = {
        {"bin/telvane-dial", {"Work", "/DISCONNECT"}},
        {"bin/telvane-dial", {"Work"}},
        {"bin/telvane-dial", {"Work", "/DISCONNECT"}},
        {"libexec/telvane/telvane-logon", {}},
    };
    for (const auto& [program, args] : commands) runs.push_back(runWith(noted, usr(program), args));
    std::vector<std::string> traylark = noted;
    traylark.push_back("QT_QPA_PLATFORM=offscreen");
    runs.push_back(runWith(traylark, usr("bin/Traylark"), {}, 30000));
    root.stopService();
    for (const Ran& r : runs) EXPECT_NE(r.status, -1) << r.out << r.err;

    std::map<std::string, std::set<std::string>> opened;
    for (const std::string& line : linesOf(testing_support::readFile(log))) {
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string path = asTheManualWritesIt(line.substr(tab + 1));
        if (!path.empty()) opened[line.substr(0, tab)].insert(path);
    }
    ASSERT_FALSE(opened["Telvane"].empty()) << "nothing noted: is the library loaded?";
    EXPECT_TRUE(opened["Telvane"].count("~/.config/telvane/Telvane.ini"))
        << "the number added is kept in the configuration folder" << listed(opened["Telvane"]);
    EXPECT_TRUE(opened["telvane-rasman"].count("~/.local/share/telvane/system/calls.log"))
        << listed(opened["telvane-rasman"]);

    for (const Program& p : programs()) {
        const std::vector<std::string> entries = filesOf(p.name);
        const std::string files = joined(sectionOf(page(p.name), "FILES"));
        for (const std::string& path : opened[p.name])
            EXPECT_TRUE(named(entries, path))
                << p.name << " opens " << path
                << ", which its page's FILES does not name:" << listed(entries);
        for (const std::string& path : p.mustName)
            EXPECT_TRUE(path.find('/') == std::string::npos ? contains(files, path)
                                                            : named(entries, path))
                << p.name << "'s FILES lacks " << path << ":\n"
                << files;
    }
}

}  // namespace
