// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/layers/LayerTable.h"

#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace layerstest {

namespace fs = std::filesystem;

namespace {

// Reads the layer table into maps of arrows and parts, then checks a source tree against it.
// LayerTable::parse turns each line into a part definition or a chain of groups and stores only
// direct arrows; mayInclude follows them when asked. includeFaults collects the sources, gives
// each file and each included header a layer through layerOf, and reports the pairs that no path
// of arrows allows. A malformed table throws, while faults in the tree are returned as text.
std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// "a, b (no Qt)" -> {a, b} and the flag.
struct Group {
    std::vector<std::string> names;
    std::string flag;
};

// Takes the flag off the end first, then splits the rest at commas. An empty item between two
// commas matches no name and throws, as does a group without items. `line` serves only the error
// messages.
Group readGroup(std::string text, const std::string& line) {
    static const std::regex flagged(R"(^(.*?)\s*\((no Qt|no Qt Widgets)\)$)");
    static const std::regex name(R"(^([a-z0-9_]+(/[a-z0-9_]+)*(\[[a-z]+\])?|\*|nothing)$)");
    Group group;
    text = trimmed(text);
    std::smatch m;
    if (std::regex_match(text, m, flagged)) {
        // The match points into `text`, so the flag has to be copied before `text` is overwritten.
        group.flag = m[2];
        text = m[1];
    }
    std::stringstream items(text);
    for (std::string item; std::getline(items, item, ',');) {
        item = trimmed(item);
        if (!std::regex_match(item, name))
            throw std::runtime_error("layer table: '" + item + "' is no folder in: " + line);
        group.names.push_back(item);
    }
    if (group.names.empty()) throw std::runtime_error("layer table: empty group in: " + line);
    return group;
}

}  // namespace

// A line holding " = " lists the files of a part, as in "a/b[wire] = Protocol Frame"; any other
// line is a chain such as "a -> b, c -> nothing". Lines may repeat a layer: their arrows and files
// add up.
LayerTable LayerTable::parse(const std::string& text) {
    LayerTable table;
    std::stringstream in(text);
    for (std::string raw; std::getline(in, raw);) {
        const std::string line = trimmed(raw);
        if (line.empty() || line.front() == '#') continue;
        // Keeps the indentation and drops only trailing blanks. The line is known not to be empty,
        // so the search finds a character.
        table.lines_.push_back(raw.substr(0, raw.find_last_not_of(" \t\r") + 1));
        const auto equals = line.find(" = ");
        if (equals != std::string::npos) {
            const Group part = readGroup(line.substr(0, equals), line);
            if (part.names.size() != 1 || part.names[0].find('[') == std::string::npos)
                throw std::runtime_error("layer table: a part is one folder[part]: " + line);
            std::stringstream files(line.substr(equals + 3));
            // File names are split at blanks and must come without extension, because layerOf
            // looks them up by stem.
            for (std::string file; files >> file;) table.parts_[part.names[0]].insert(file);
            continue;
        }
        std::vector<Group> chain;
        for (std::size_t from = 0;;) {
            const auto arrow = line.find("->", from);
            // On the last group `arrow` is npos and the count becomes huge, which substr cuts at
            // the end of the line. A line ending in "->" leaves an empty group, and readGroup
            // throws.
            chain.push_back(readGroup(line.substr(from, arrow - from), line));
            if (arrow == std::string::npos) break;
            from = arrow + 2;
        }
        if (chain.size() < 2) throw std::runtime_error("layer table: no arrow in: " + line);
        // Each group points only at the next one: "a, b -> c -> nothing" gives a and b an arrow to
        // c, and c none. That a reaches what lies behind c is worked out in mayInclude.
        for (std::size_t i = 0; i < chain.size(); ++i) {
            for (const std::string& folder : chain[i].names) {
                if (folder == "nothing" || folder == "*") {
                    // "nothing" and "*" get no entry of their own, so neither can become a layer.
                    if (i + 1 == chain.size()) continue;
                    throw std::runtime_error("layer table: '" + folder + "' only ends a line: " + line);
                }
                // The lookup creates the entry even for a folder that ends the line, and so makes
                // it a layer that layerOf recognizes.
                auto& out = table.arrows_[folder];
                // Only "no Qt" is recorded; "no Qt Widgets" is accepted by readGroup but has no
                // effect on noQt.
                if (chain[i].flag == "no Qt") table.noQt_.insert(folder);
                if (i + 1 == chain.size()) continue;
                for (const std::string& to : chain[i + 1].names)
                    if (to != "nothing") out.insert(to);
            }
        }
    }
    return table;
}

LayerTable LayerTable::read(const fs::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// Parts go first, since a part's files lie in a folder that may be a layer itself; files no part
// lists fall to that folder. The path must be relative: the climb ends at an empty parent, and the
// parent of "/" is "/" again.
std::string LayerTable::layerOf(const std::string& file) const {
    const fs::path path(file);
    const std::string folder = path.parent_path().generic_string();
    const std::string name = path.stem().string();
    for (const auto& [part, names] : parts_) {
        if (part.substr(0, part.find('[')) == folder && names.count(name)) return part;
    }
    if (arrows_.count(folder)) return folder;
    for (fs::path above = path.parent_path(); !above.empty(); above = above.parent_path()) {
        const auto it = arrows_.find(above.generic_string());
        // A folder above without "*" doesn't cover its subfolders, so the climb passes over it.
        if (it != arrows_.end() && it->second.count("*")) return it->first;
    }
    return {};
}

// Walks the arrows from `from` with a stack; `seen` keeps a cycle from running forever. With a ->
// b and b -> c, a reaches c but c doesn't reach a. Reaching "*" allows everything. A folder and
// its part are different layers here and need an arrow between them.
bool LayerTable::mayInclude(const std::string& from, const std::string& to) const {
    std::set<std::string> seen;
    std::vector<std::string> open = {from};
    while (!open.empty()) {
        const std::string layer = open.back();
        open.pop_back();
        if (layer == to || layer == "*") return true;
        if (!seen.insert(layer).second) continue;
        const auto it = arrows_.find(layer);
        if (it != arrows_.end()) open.insert(open.end(), it->second.begin(), it->second.end());
    }
    return false;
}

// "platform/rasman[wire]" counts as "platform/rasman"; without a bracket find gives npos and the
// whole name stays. Parts named only in a " = " line aren't included.
std::set<std::string> LayerTable::folders() const {
    std::set<std::string> found;
    for (const auto& [layer, to] : arrows_) found.insert(layer.substr(0, layer.find('[')));
    return found;
}

namespace {

bool isSource(const fs::path& p) { return p.extension() == ".h" || p.extension() == ".cpp"; }

void collectSources(const fs::path& folder, std::vector<fs::path>& out) {
    if (fs::exists(folder / "CMakeCache.txt")) return;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.front() == '.') continue;
        // is_directory follows links, so the second test is what keeps the walk from looping or
        // leaving the tree.
        if (entry.is_directory() && !entry.is_symlink()) {
            collectSources(entry.path(), out);
        } else if (entry.is_regular_file() && isSource(entry.path())) {
            out.push_back(entry.path());
        }
    }
}

}  // namespace

std::vector<std::string> includeFaults(const fs::path& root, const LayerTable& table) {
    // Anchored at the line start, so an include behind "//" isn't matched. The first group tells
    // angle brackets from quotes.
    static const std::regex directive(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<fs::path> sources;
    collectSources(root, sources);
    std::vector<std::string> faults;
    for (const fs::path& source : sources) {
        const std::string file = fs::relative(source, root).generic_string();
        const std::string layer = table.layerOf(file);
        if (layer.empty()) {
            // One fault stands for the whole file; its includes aren't read, as there is no layer
            // to judge them by.
            faults.push_back(file + ": lies in no layer of the table");
            continue;
        }
        std::ifstream in(source);
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (!std::regex_search(text, m, directive)) continue;
            const bool system = m[1] == "<";
            std::string header = m[2];
            const std::string where = file + ":" + std::to_string(line) + ": " + header;
            if (system && table.noQt(layer) && header.front() == 'Q') {
                faults.push_back(where + " (" + layer + " includes no Qt)");
                continue;
            }
            // A bare quoted name is a file of the including folder.
            if (header.find('/') == std::string::npos) {
                // A bare name in angle brackets, such as <vector>, belongs to a library.
                if (system) continue;
                header = fs::path(file).parent_path().generic_string() + "/" + header;
            }
            // <sys/stat.h> gets this far because of its slash; with no layer and no folder "sys"
            // in the tree it passes as a library header.
            const std::string target = table.layerOf(header);
            if (target.empty()) {
                // A folder of the tree that no line names is a fault; anything else is a library's.
                if (fs::is_directory(root / fs::path(header).parent_path()))
                    faults.push_back(where + " (lies in no layer of the table)");
                continue;
            }
            if (!table.mayInclude(layer, target))
                faults.push_back(where + " (" + layer + " may not include " + target + ")");
        }
    }
    return faults;
}

}  // namespace layerstest
