// The include rules of the layers, read from the sources themselves: app -> ui -> ras,
// settings -> platform -> platform/win32, no header of a layer above, the object model and the
// service on nothing of the RAS client, and the client on nothing of the service but the wire
// library it shares with it. A rule broken by a new include fails here with the file and line.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Include {
    std::string file;  // relative to the source folder
    int line;
    std::string header;  // as written, without the quotes or brackets
    bool system;         // <...>
};

std::vector<Include> includesBelow(const std::string& folder) {
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<Include> found;
    const fs::path root = TELVANE_SOURCE_DIR;
    for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
        std::ifstream in(entry.path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (std::regex_search(text, m, directive)) {
                found.push_back(
                    {fs::relative(entry.path(), root).generic_string(), line, m[2], m[1] == "<"});
            }
        }
    }
    return found;
}

bool startsWithAny(const std::string& text, const std::vector<std::string>& prefixes) {
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [&](const std::string& p) { return text.rfind(p, 0) == 0; });
}

struct Rule {
    const char* name;
    std::string folder;
    // The project headers the folder may include; empty: any but `forbidden`.
    std::vector<std::string> allowed;
    std::vector<std::string> forbidden;
    // Headers exempt from `forbidden`.
    std::vector<std::string> except;
    bool noQt = false;
    // Files the rule does not read.
    std::vector<std::string> exemptFiles = {};
};

std::ostream& operator<<(std::ostream& os, const Rule& r) { return os << r.name; }

// The wire library of telvane-rasman: what the client functions share with the service.
const std::vector<std::string> kWireLibrary = {
    "platform/rasman/CallLogLine.h",     "platform/rasman/ConnectionRecord.h",
    "platform/rasman/ConnectionTable.h", "platform/rasman/ErrorText.h",
    "platform/rasman/Paths.h",           "platform/rasman/Protocol.h",
    "platform/rasman/PublishedTable.h"};

const Rule kRules[] = {
    {"Win32TypesIncludeOnlyThemselves", "platform/win32", {"platform/win32/"}, {}, {}, true},
    {"PlatformIncludesNoLayerAbove",
     "platform",
     {},
     {"ras/", "settings/", "dialplan/", "ui/", "app/"},
     {},
     false},
    {"ServiceIncludesOnlyWin32KernelModemAndItself",
     "platform/rasman",
     {"platform/rasman/", "platform/win32/", "platform/kernel/", "platform/modem/"},
     {},
     {},
     true},
    {"ClientReachesTheServiceOnlyThroughTheWireLibrary",
     "platform/rasapi",
     {},
     {"platform/rasman/", "platform/rasdlg/", "platform/desktop/"},
     kWireLibrary,
     false},
    {"ObjectModelIncludesOnlyWin32KernelAndItself",
     "ras",
     {"ras/", "platform/win32/", "platform/kernel/"},
     {},
     {},
     true},
    {"SettingsIncludeNoLayerAbove",
     "settings",
     {},
     {"ras/", "dialplan/", "ui/", "app/"},
     {},
     false},
    {"DialPlanIncludesOnlyKernelWin32SettingsAndItself",
     "dialplan",
     {"dialplan/", "platform/kernel/", "platform/win32/", "settings/"},
     {},
     {},
     true},
    {"UserInterfaceIncludesNoProgramComposition", "ui", {}, {"app/"}, {}, false},
};

class LayerRules : public ::testing::TestWithParam<Rule> {};

TEST_P(LayerRules, Hold) {
    const Rule& rule = GetParam();
    const std::vector<Include> includes = includesBelow(rule.folder);
    ASSERT_FALSE(includes.empty()) << "no sources below " << rule.folder;
    for (const Include& inc : includes) {
        const auto listed = [](const std::vector<std::string>& list, const std::string& item) {
            return std::find(list.begin(), list.end(), item) != list.end();
        };
        if (listed(rule.exemptFiles, inc.file)) continue;
        const std::string where = inc.file + ":" + std::to_string(inc.line) + " " + inc.header;
        if (inc.system) {
            EXPECT_FALSE(rule.noQt && inc.header.front() == 'Q') << where;
            continue;
        }
        if (listed(rule.except, inc.header)) continue;
        EXPECT_TRUE(rule.allowed.empty() || startsWithAny(inc.header, rule.allowed)) << where;
        EXPECT_FALSE(startsWithAny(inc.header, rule.forbidden)) << where;
    }
}

INSTANTIATE_TEST_SUITE_P(Folders, LayerRules, ::testing::ValuesIn(kRules),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
