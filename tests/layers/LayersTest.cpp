// SPDX-License-Identifier: GPL-3.0-or-later
// The include rules of the layers: every #include of the tree against the one layer table
// (cmake/layers.txt), which ARCHITECTURE.md quotes as it stands. The checker itself is shown on
// small fixture trees laid out like ours: a clean one passes, and each include planted up or
// sideways fails with its file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/layers/LayerTable.h"
#include "tests/support/TempSystemRoot.h"

namespace layerstest {
namespace {

namespace fs = std::filesystem;

// Holds the repository's own includes to its layer table, then tries the checker itself on
// temporary trees. The LayerTree tests read the real table from the source directory;
// includeFaults returns the offending includes as text, so an empty list is a pass. The
// LayerChecker and PlantedInclude tests build a FixtureTree from a table, append includes to its
// files and run the same includeFaults over the result. A tree is complete once constructed, so
// plants are appended after that, and the table it was built from has to outlive it.
const fs::path kSourceDir = TELVANE_SOURCE_DIR;

LayerTable realTable() { return LayerTable::read(kSourceDir / "cmake/layers.txt"); }

std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(LayerTree, EveryIncludeFollowsTheTable) {
    const std::vector<std::string> faults = includeFaults(kSourceDir, realTable());
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

TEST(LayerTree, EveryFolderAndPartOfTheTableExists) {
    const LayerTable table = realTable();
    for (const std::string& folder : table.folders())
        EXPECT_TRUE(fs::is_directory(kSourceDir / folder)) << folder;
    // A part is keyed by its folder and a bracketed name, as in platform/rasman[wire]; cutting at
    // the bracket leaves platform/rasman, the folder where its headers must lie.
    for (const auto& [part, names] : table.parts()) {
        const fs::path folder = kSourceDir / part.substr(0, part.find('['));
        for (const std::string& name : names)
            EXPECT_TRUE(fs::exists(folder / (name + ".h"))) << part << ": " << name;
        // FixtureTree walks arrows() alone, so a part without an entry there would get no fixture
        // files and its rules would go untried.
        EXPECT_TRUE(table.arrows().count(part)) << part << " has no arrows";
    }
}

TEST(LayerTree, ArchitectureQuotesTheTableAsItStands) {
    std::ifstream in(kSourceDir / "ARCHITECTURE.md");
    std::vector<std::string> quoted;
    bool inSection = false;
    bool inBlock = false;
    for (std::string line; std::getline(in, line);) {
        // Every level-two heading decides anew, so the section ends at the next one. A "### "
        // heading does not match the prefix and leaves the section open.
        if (line.rfind("## ", 0) == 0) inSection = line == "## Layers and arrows";
        if (!inSection) continue;
        if (line.rfind("```", 0) == 0) {
            // The first fence opens the block and is not quoted itself; the second ends the
            // reading, so later blocks of the section do not count. Only the three backticks are
            // compared, so an opening fence may carry a language name.
            if (inBlock) break;
            inBlock = true;
            continue;
        }
        if (inBlock) quoted.push_back(line);
    }
    // Compared as one text, so the order of the lines counts too. A missing document or heading
    // leaves the quote empty, which fails against a table that has lines.
    EXPECT_EQ(joined(quoted), joined(realTable().lines()));
}

// A tree with one source in every layer of the table, each including a header of every layer
// the table lets it reach, directly or through other layers; nothing else.
class FixtureTree {
public:
    explicit FixtureTree(const LayerTable& table) : table_(table) {
        for (const auto& [layer, to] : table.arrows()) {
            // A layer whose arrows hold `*` gets no generated files, and the inner loop leaves it
            // out as a target for the same reason: no header of it would exist.
            if (to.count("*")) continue;
            std::string includes;
            for (const auto& [other, unused] : table.arrows()) {
                // mayInclude answers for chains as well as single arrows, so a source here also
                // includes headers its layer reaches only through another layer.
                if (other != layer && !table.arrows().at(other).count("*") &&
                    table.mayInclude(layer, other))
                    includes += "#include \"" + headerOf(other) + "\"\n";
            }
            write(headerOf(layer), "#pragma once\n");
            write(sourceOf(layer), "#include <string>\n" + includes);
        }
        // Written by hand, since the loop makes nothing for layers with `*`. It takes a header of
        // ui/main and a Qt header, and a clean tree has to pass with both.
        write("tests/support/Fixture.cpp", "#include \"ui/main/Fixture.h\"\n#include <QString>\n");
    }

    fs::path root() const { return dir_.path(); }

    // A header of `layer`: Fixture.h of its folder, or the first file of a part.
    std::string headerOf(const std::string& layer) const { return fileOf(layer) + ".h"; }
    std::string sourceOf(const std::string& layer) const { return fileOf(layer) + ".cpp"; }

    // Creates the folders on the way and replaces a file that is already there.
    void write(const std::string& file, const std::string& text) const {
        fs::create_directories((root() / file).parent_path());
        std::ofstream(root() / file) << text;
    }
    // Creates the file if need be but not its folder: in a missing folder the stream fails to open
    // and the line is lost without a word. PlantedInclude therefore makes core before it appends
    // there.
    void append(const std::string& file, const std::string& line) const {
        std::ofstream(root() / file, std::ios::app) << line << "\n";
    }

private:
    // A part is known by its file names, so it takes the first name of its list; a file called
    // Fixture in that folder would count as the folder's own layer instead.
    std::string fileOf(const std::string& layer) const {
        const auto part = table_.parts().find(layer);
        if (part == table_.parts().end()) return layer + "/Fixture";
        return layer.substr(0, layer.find('[')) + "/" + *part->second.begin();
    }

    // A reference, not a copy: the table must be a named object that lives as long as the tree,
    // never a temporary such as realTable() passed straight in.
    const LayerTable& table_;
    testing_support::TempDir dir_;
};

TEST(LayerChecker, PassesATreeThatUsesEveryArrowAndEveryChainOfArrows) {
    const LayerTable table = realTable();
    FixtureTree tree(table);
    std::ifstream main(tree.root() / "ui/main/Fixture.cpp");
    std::string text((std::istreambuf_iterator<char>(main)), std::istreambuf_iterator<char>());
    // Makes sure the fixture really holds an include that goes through several arrows; without
    // one, the empty fault list below would say nothing about chains.
    ASSERT_NE(text.find("platform/win32/Fixture.h"), std::string::npos) << "a chain of arrows";
    const std::vector<std::string> faults = includeFaults(tree.root(), table);
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

struct Planted {
    const char* name;
    const char* file;     // the file of the fixture that gets the include
    const char* include;  // the directive's argument, quotes or brackets included
    const char* why;      // what the fault says
};

// Lets GoogleTest print a failing parameter by its name instead of as raw bytes.
std::ostream& operator<<(std::ostream& os, const Planted& p) { return os << p.name; }

// Each row adds one include to an otherwise clean tree. The bare "Fixture.h" shows that a name
// without a folder is looked up beside the including file: from the wire part it reaches the
// header of platform/rasman. In the last row the folder core exists but the header does not, so
// the fault has to come from the path alone.
const Planted kPlanted[] = {
    {"KernelIncludesShell", "platform/kernel/Fixture.cpp", "\"platform/shell/Fixture.h\"",
     "platform/kernel may not include platform/shell"},
    {"ModemIncludesTheRasClient", "platform/modem/Fixture.cpp", "\"platform/rasapi/Fixture.h\"",
     "platform/modem may not include platform/rasapi"},
    {"DialerIncludesTheMainWindow", "app/dial/Fixture.cpp", "\"ui/main/Fixture.h\"",
     "app/dial may not include ui/main"},
    {"TraylarkIncludesTheDialer", "app/traylark/Fixture.cpp", "\"app/dial/Fixture.h\"",
     "app/traylark may not include app/dial"},
    {"DialogsIncludeTheMainWindow", "ui/dialogs/Fixture.cpp", "\"ui/main/Fixture.h\"",
     "ui/dialogs may not include ui/main"},
    {"ModemIncludesItsSiblingShell", "platform/modem/Fixture.cpp", "\"platform/shell/Fixture.h\"",
     "platform/modem may not include platform/shell"},
    {"ClientIncludesTheServiceBeyondItsWire", "platform/rasapi/Fixture.cpp",
     "\"platform/rasman/Fixture.h\"", "platform/rasapi may not include platform/rasman"},
    {"WireIncludesTheServiceByItsBareName", "platform/rasman/CallLogLine.cpp", "\"Fixture.h\"",
     "platform/rasman[wire] may not include platform/rasman"},
    {"ObjectModelIncludesQt", "ras/Fixture.cpp", "<QString>", "ras includes no Qt"},
    {"ProgramIncludesATest", "ui/common/Fixture.cpp", "\"tests/support/Fixture.h\"",
     "ui/common may not include tests"},
    {"FolderOfNoLayer", "core/Fixture.cpp", "\"platform/win32/Fixture.h\"",
     "lies in no layer of the table"},
    {"IncludeOfAFolderOfNoLayer", "settings/Fixture.cpp", "\"core/Fixture.h\"",
     "lies in no layer of the table"},
};

class PlantedInclude : public ::testing::TestWithParam<Planted> {};

TEST_P(PlantedInclude, FailsWithItsFileAndLine) {
    const Planted& p = GetParam();
    const LayerTable table = realTable();
    FixtureTree tree(table);
    fs::create_directories(tree.root() / "core");  // a folder of the tree that no line names
    tree.append(p.file, std::string("#include ") + p.include);
    const std::vector<std::string> faults = includeFaults(tree.root(), table);
    // Exactly one fault: the plant is found once, and nothing else in the tree is blamed along
    // with it.
    ASSERT_EQ(faults.size(), 1u) << joined(faults);
    EXPECT_EQ(faults[0].rfind(p.file, 0), 0u) << faults[0];
    EXPECT_NE(faults[0].find(p.why), std::string::npos) << faults[0];
}

INSTANTIATE_TEST_SUITE_P(UpOrSideways, PlantedInclude, ::testing::ValuesIn(kPlanted),
                         [](const auto& info) { return std::string(info.param.name); });

// A new layer is one line of the table: the folder gets its users and what it uses, and
// nothing more.
TEST(LayerChecker, ANewLayerIsOneLine) {
    std::ifstream in(kSourceDir / "cmake/layers.txt");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The added line reads from left to right as users, the new layer with its Qt rule, and what
    // it uses. The text read before it has to end in a newline, or the two would run together.
    const LayerTable table = LayerTable::parse(
        text + "ui/common, app/dial -> core (no Qt) -> settings, platform/kernel, platform/win32\n");
    FixtureTree tree(table);
    ASSERT_TRUE(includeFaults(tree.root(), table).empty()) << joined(includeFaults(tree.root(), table));
    tree.append("ui/dial/Fixture.cpp", "#include \"core/Fixture.h\"");  // through ui/common
    tree.append("core/Fixture.cpp", "#include \"platform/registry/Fixture.h\"");  // through settings
    EXPECT_TRUE(includeFaults(tree.root(), table).empty()) << joined(includeFaults(tree.root(), table));

    tree.append("core/Fixture.cpp", "#include \"ui/common/Fixture.h\"");
    tree.append("core/Fixture.cpp", "#include <QObject>");
    tree.append("ras/Fixture.cpp", "#include \"core/Fixture.h\"");
    const std::vector<std::string> faults = includeFaults(tree.root(), table);
    // The two allowed includes appended earlier are still in the tree, so three faults mean that
    // only the later three were refused. The texts are searched in the joined list because their
    // order is not part of the test.
    ASSERT_EQ(faults.size(), 3u) << joined(faults);
    EXPECT_NE(joined(faults).find("core may not include ui/common"), std::string::npos);
    EXPECT_NE(joined(faults).find("core includes no Qt"), std::string::npos);
    EXPECT_NE(joined(faults).find("ras may not include core"), std::string::npos);
}

TEST(LayerTableText, RefusesALineItCannotRead) {
    // Among these are a line without an arrow, an arrow to nothing, `*` as the user, a part with
    // no files, and files given to a plain folder. Each is parsed alone, so no other line can
    // cause the throw.
    for (const char* line : {"app", "app -> ", "App -> ui", "app -> ui/main -> *, -> ras",
                             "* -> app", "app[part] =", "app = Main"}) {
        SCOPED_TRACE(line);
        EXPECT_THROW(LayerTable::parse(line), std::runtime_error);
    }
}

}  // namespace
}  // namespace layerstest
