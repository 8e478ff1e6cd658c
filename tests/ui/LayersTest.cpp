// SPDX-License-Identifier: GPL-3.0-or-later
// The arrows between the ui/ libraries, read from the sources: each folder includes only its
// own headers and those of the folders below it (common, then dialogs, then dial, then main).
// A static library would link an include that points up without a word, so this is where such
// an include shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Lowest first.
const std::vector<std::string> kLayers = {"common", "dialogs", "dial", "main"};

int levelOf(const std::string& folder) {
    for (std::size_t i = 0; i < kLayers.size(); ++i)
        if (kLayers[i] == folder) return static_cast<int>(i);
    return -1;
}

// The includes "ui/<folder>/..." of a file that name a folder above `level` (or none of the
// layers), as "file: line".
std::vector<std::string> includesPointingUp(const fs::path& file, int level) {
    static const std::regex include(R"(^\s*#\s*include\s*"ui/([^/"]+)/)");
    std::vector<std::string> faults;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, include)) continue;
        const int target = levelOf(m[1].str());
        if (target < 0 || target > level) faults.push_back(file.string() + ": " + line);
    }
    return faults;
}

TEST(UiLayers, NoFolderIncludesAFolderAboveIt) {
    const fs::path ui = fs::path(TELVANE_SOURCE_DIR) / "ui";
    for (std::size_t level = 0; level < kLayers.size(); ++level) {
        SCOPED_TRACE(kLayers[level]);
        int sources = 0;
        for (const auto& entry : fs::recursive_directory_iterator(ui / kLayers[level])) {
            const fs::path& p = entry.path();
            if (p.extension() != ".h" && p.extension() != ".cpp") continue;
            ++sources;
            for (const std::string& fault : includesPointingUp(p, static_cast<int>(level)))
                ADD_FAILURE() << "points up the layers: " << fault;
        }
        EXPECT_GT(sources, 0) << "no sources in " << (ui / kLayers[level]);
    }
}

}  // namespace
