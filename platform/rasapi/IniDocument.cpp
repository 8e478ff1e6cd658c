/*
 * Holds an INI text as a list of lines, each with its raw text beside the kind, name and value
 * read from it, so an edit leaves the other lines' text, comments included, as it was. Lookups go
 * through an index from folded section name to header line, then scan the lines up to the next
 * header. The index stores positions in the list, so a change that adds a line or renames a header
 * must be followed by reindex().
 */
#include "platform/rasapi/IniDocument.h"

namespace rasapi {

std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

namespace {
// Folds A to Z alone, whatever the locale; other bytes pass unchanged. Key comparison and the
// section index both rest on it, so they agree on what counts as the same name.
char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
}  // namespace

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

std::string foldCase(std::string_view s) {
    std::string folded(s);
    for (char& c : folded) c = lower(c);
    return folded;
}

namespace {
std::string unquote(std::string_view v) {
    // The length test keeps a lone quote from matching itself. One matching pair goes, so "'a'" in
    // double quotes keeps its single ones.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return std::string(v);
}
}  // namespace

IniDocument::Parse IniDocument::parse(std::string_view text) {
    const Parse result = parseLines(text);
    // Runs after a damaged text too: the lines read before the damage stay in the list, and the
    // index must not point at those of the previous text.
    reindex();
    return result;
}

IniDocument::Parse IniDocument::parseLines(std::string_view text) {
    lines_.clear();
    if (text.find('\0') != std::string_view::npos) return Parse::Damaged;
    bool inSection = false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        std::size_t next;
        if (end == std::string_view::npos) {
            end = next = text.size();
        } else if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            // CR LF counts as one line end: in "a\r\nb" the line ends at 1 and the next starts at
            // 3. A lone CR or LF ends a line as well.
            next = end + 2;
        } else {
            next = end + 1;
        }
        Line line;
        line.raw = std::string(text.substr(pos, end - pos));
        pos = next;

        const std::string_view t = trimBlanks(line.raw);
        if (t.empty() || t.front() == ';') {
            line.kind = Line::Other;
        } else if (t.front() == '[') {
            const auto close = t.find(']');
            if (close == std::string_view::npos) return Parse::Damaged;
            // Text after the first closing bracket is left out of the name but stays in the raw
            // line: "[ Office ] x" is named "Office".
            line.name = std::string(trimBlanks(t.substr(1, close - 1)));
            if (line.name.empty()) return Parse::Damaged;
            line.kind = Line::Section;
            inSection = true;
        } else if (const auto eq = t.find('='); eq != std::string_view::npos) {
            if (!inSection) return Parse::Damaged;
            line.kind = Line::Key;
            line.name = std::string(trimBlanks(t.substr(0, eq)));
            // Blanks are trimmed before the quotes come off, so blanks inside the quotes survive
            // as part of the value.
            line.value = unquote(trimBlanks(t.substr(eq + 1)));
        }
        lines_.push_back(std::move(line));
    }
    return Parse::Ok;
}

std::string IniDocument::text() const {
    std::string out;
    for (const Line& l : lines_) {
        out += l.raw;
        // Line ends come out as a single LF whatever they were, and the last line gains one if it
        // had none.
        out += '\n';
    }
    return out;
}

void IniDocument::reindex() {
    sectionNames_.clear();
    firstHeader_.clear();
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Line::Section) continue;
        // emplace() refuses a name already present, so with headers "[A]" at 0 and "[a]" at 5 the
        // index keeps 0, and lookups do not reach the keys under the second.
        if (firstHeader_.emplace(foldCase(lines_[i].name), i).second) {
            sectionNames_.push_back(lines_[i].name);
        }
    }
}

long IniDocument::findSection(std::string_view section) const {
    const auto it = firstHeader_.find(foldCase(trimBlanks(section)));
    return it == firstHeader_.end() ? -1 : static_cast<long>(it->second);
}

std::size_t IniDocument::sectionEnd(std::size_t header) const {
    std::size_t i = header + 1;
    while (i < lines_.size() && lines_[i].kind != Line::Section) ++i;
    return i;
}

bool IniDocument::hasSection(std::string_view section) const { return findSection(section) >= 0; }

std::optional<std::string> IniDocument::sectionName(std::string_view section) const {
    const long h = findSection(section);
    if (h < 0) return std::nullopt;
    return lines_[static_cast<std::size_t>(h)].name;
}

std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    const long h = findSection(section);
    if (h < 0) return std::nullopt;
    const std::string_view k = trimBlanks(key);
    const std::size_t end = sectionEnd(static_cast<std::size_t>(h));
    for (std::size_t i = static_cast<std::size_t>(h) + 1; i < end; ++i) {
        if (lines_[i].kind == Line::Key && equalsNoCase(lines_[i].name, k)) return lines_[i].value;
    }
    return std::nullopt;
}

void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    long h = findSection(section);
    if (h < 0) {
        appendSection(section);
        // The new header was appended last, so its index is the line count less one.
        h = static_cast<long>(lines_.size()) - 1;
    }
    const std::string k(trimBlanks(key));
    Line line;
    line.kind = Line::Key;
    line.name = k;
    line.value = std::string(value);
    line.raw = k + "=" + std::string(value);
    const std::size_t end = sectionEnd(static_cast<std::size_t>(h));
    std::size_t lastKey = static_cast<std::size_t>(h);
    for (std::size_t i = static_cast<std::size_t>(h) + 1; i < end; ++i) {
        if (lines_[i].kind != Line::Key) continue;
        if (equalsNoCase(lines_[i].name, k)) {
            // Replacing in place moves no header, so the index stays valid without a rebuild.
            lines_[i] = std::move(line);
            return;
        }
        lastKey = i;
    }
    // New keys go below the section's last key, ahead of trailing blanks and comments: with the
    // header at 3, keys at 4 and 6 and a blank at 7, the line goes in at 7. A section without keys
    // gets it right under the header.
    lines_.insert(lines_.begin() + static_cast<long>(lastKey) + 1, std::move(line));
    reindex();
}

bool IniDocument::renameSection(std::string_view from, std::string_view to) {
    const long h = findSection(from);
    if (h < 0) return false;
    Line& l = lines_[static_cast<std::size_t>(h)];
    l.name = std::string(to);
    // The header is written anew, which drops blanks or text around the old brackets. Keys belong
    // to a section by position, so they follow without being touched.
    l.raw = "[" + l.name + "]";
    reindex();
    return true;
}

void IniDocument::appendSection(std::string_view section) {
    Line line;
    line.kind = Line::Section;
    line.name = std::string(trimBlanks(section));
    line.raw = "[" + line.name + "]";
    lines_.push_back(std::move(line));
    reindex();
}

}  // namespace rasapi
