// SPDX-License-Identifier: GPL-3.0-or-later
// The layer table of cmake/layers.txt and the include check over a source tree: which folder
// (or part of a folder) a file belongs to, which layers a layer may include with the arrows
// composed, and every #include of a tree that the table refuses.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace layerstest {

class LayerTable {
public:
    // Reads the table's text; a line it cannot read is thrown as std::runtime_error naming it.
    static LayerTable parse(const std::string& text);
    static LayerTable read(const std::filesystem::path& file);

    // The layer of a source or header given relative to the tree ("platform/rasman/Protocol.h"
    // is "platform/rasman[wire]"): its folder or part, or the nearest folder above it that
    // points at "*"; "" when no line names it.
    std::string layerOf(const std::string& file) const;
    // Whether a file of `from` may include a file of `to`: the same layer, an arrow, or a chain
    // of arrows.
    bool mayInclude(const std::string& from, const std::string& to) const;
    bool noQt(const std::string& layer) const { return noQt_.count(layer) != 0; }
    // The folders the table names, parts as their folder.
    std::set<std::string> folders() const;
    // The layers the table names, with their direct arrows ("*" for the unrestricted ones).
    const std::map<std::string, std::set<std::string>>& arrows() const { return arrows_; }
    // The file names (without extension) of each part, by part.
    const std::map<std::string, std::set<std::string>>& parts() const { return parts_; }
    // The lines that are not comments, as written.
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::map<std::string, std::set<std::string>> arrows_;
    std::map<std::string, std::set<std::string>> parts_;
    std::set<std::string> noQt_;
    std::vector<std::string> lines_;
};

// Every include below `root` that the table refuses, as "file:line: header (why)": an include
// of a layer the file's layer does not reach, a Qt header in a "(no Qt)" layer, or any include
// of a file that lies in no layer. Folders holding a CMakeCache.txt (build trees) and hidden
// folders are not read.
std::vector<std::string> includeFaults(const std::filesystem::path& root, const LayerTable& table);

}  // namespace layerstest
