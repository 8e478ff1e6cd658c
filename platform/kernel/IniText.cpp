// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/kernel/IniText.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace kernel {

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

// Returns a view into the caller's text, so that text must outlive it. Only spaces and tabs count
// as blanks.
std::string_view trimBlanks(std::string_view text) {
    std::size_t b = 0, e = text.size();
    while (b < e && isBlank(text[b])) ++b;
    while (e > b && isBlank(text[e - 1])) --e;
    return text.substr(b, e - b);
}

std::string_view trimTrailingBlanks(std::string_view text) {
    std::size_t e = text.size();
    while (e > 0 && isBlank(text[e - 1])) --e;
    return text.substr(0, e);
}

// Takes off one matching pair at most: ""a"" gives "a" with its quotes. A single quote character
// alone stays, since it cannot be both ends of a pair.
std::string_view unquoteValue(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        return value.substr(1, value.size() - 2);
    }
    return value;
}

IniDocument::Line IniDocument::makeLine(std::string text, std::string ending, Mode mode) {
    Line line;
    line.text = std::move(text);
    line.ending = std::move(ending);
    classify(line, mode);
    return line;
}

// Expects a fresh Line, since kinds other than Section and Key leave the name and value fields
// untouched. The order of tests matters: ";a=b" is a comment, and "[a=b]" is a header rather than
// a key.
void IniDocument::classify(Line& line, Mode mode) {
    const std::string_view t = trimBlanks(line.text);
    if (t.empty()) {
        line.kind = LineKind::Blank;
        return;
    }
    if (t.front() == ';') {
        line.kind = LineKind::Comment;
        return;
    }
    if (t.front() == '[') {
        // The name runs to the last ']' of the line (the first, read strictly); text after it
        // is ignored. Without a ']' the line is not a header and is read like any other line.
        const std::size_t close = mode == Mode::Strict ? t.find(']') : t.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = LineKind::Section;
            // "[a]b] x" is named "a]b", or "a" when read strictly.
            line.name = std::string(trimBlanks(t.substr(1, close - 1)));
            return;
        }
    }
    // The first '=' splits the line, so later ones belong to the value. "=x" becomes a key with an
    // empty name.
    const std::size_t eq = line.text.find('=');
    if (eq == std::string::npos) {
        line.kind = LineKind::Other;
        return;
    }
    line.kind = LineKind::Key;
    line.name = std::string(trimBlanks(std::string_view(line.text).substr(0, eq)));
    std::size_t b = eq + 1, e = line.text.size();
    while (b < e && isBlank(line.text[b])) ++b;
    while (e > b && isBlank(line.text[e - 1])) --e;
    // The value is kept as a range of line.text, not as a copy, so text and range must change
    // together. For "a = b " the range begins at 4 with length 1.
    line.valueBegin = b;
    line.valueLength = e - b;
    return;
}

// Splits the text into lines that keep their own endings, which lets text() give an undamaged
// document back byte for byte. A strict parse stops at the first bad line, keeps the lines before
// it and sets damaged_.
IniDocument IniDocument::parse(std::string_view text, Mode mode) {
    IniDocument doc;
    const bool strict = mode == Mode::Strict;
    if (strict && text.find('\0') != std::string_view::npos) {
        doc.damaged_ = true;
        return doc;
    }
    bool inSection = false;
    std::size_t start = 0;
    const std::size_t n = text.size();
    // Room for every line at once: a document of thousands of lines is not moved as it grows.
    // Without a CR anywhere (the common case) a line ends at the next LF, found by memchr.
    const bool anyCr = text.find('\r') != std::string_view::npos;
    // Counts by jumping from hit to hit with memchr; the loop's ++p steps past each one.
    const auto occurrences = [&](char c) {
        std::size_t count = 0;
        const char* end = text.data() + n;
        for (const char* p = text.data(); p < end; ++p, ++count) {
            p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
            if (!p) break;
        }
        return count;
    };
    // An upper bound, as each CR LF pair counts twice: "a\r\nb\r\n" reserves 5 places for 2 lines.
    // The extra one is for a last line without an ending.
    const std::size_t breaks = occurrences('\n') + (anyCr ? occurrences('\r') : 0);
    doc.lines_.reserve(breaks + 1);
    while (start < n) {
        std::size_t i = start;
        if (anyCr) {
            while (i < n && text[i] != '\n' && text[i] != '\r') ++i;
        } else {
            const void* lf = std::memchr(text.data() + start, '\n', n - start);
            i = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) : n;
        }
        Line& line = doc.lines_.emplace_back();
        line.text.assign(text.data() + start, i - start);
        std::size_t next = i;
        // Only a last line that runs to the end of the text is left with an empty ending. A text
        // that ends in a line break gets no empty line after it.
        if (i < n) {
            // CR LF is tested first so that it ends one line, not two. A lone CR or LF is an
            // ending of its own.
            if (text[i] == '\r' && i + 1 < n && text[i + 1] == '\n') {
                line.ending = "\r\n";
                next = i + 2;
            } else {
                line.ending.assign(1, text[i]);
                next = i + 1;
            }
        }
        classify(line, mode);
        if (strict) {
            const bool header = line.kind == LineKind::Section;
            // Strict reading refuses an opening '[' without a ']', a header with an empty name,
            // and a key above the first header. Comments, blank lines and lines without '=' are
            // accepted anywhere.
            if ((!header && trimBlanks(line.text).starts_with('[')) ||
                (header && line.name.empty()) || (line.kind == LineKind::Key && !inSection)) {
                doc.lines_.pop_back();
                doc.damaged_ = true;
                break;
            }
            inSection = inSection || header;
        }
        start = next;
    }
    doc.reindex();
    return doc;
}

std::string IniDocument::text() const {
    std::size_t total = 0;
    for (const Line& l : lines_) total += l.text.size() + l.ending.size();
    std::string out;
    out.reserve(total);
    for (const Line& l : lines_) {
        out += l.text;
        out += l.ending;
    }
    return out;
}

// Must run after every change that moves lines or alters a header, since sections are held as line
// numbers. The new id also makes the answers remembered by findSection, in whatever thread, stop
// matching.
void IniDocument::reindex() {
    static std::atomic<std::uint64_t> ids{0};
    indexId_ = ++ids;
    sections_.clear();
    sectionNames_.clear();
    firstSection_.clear();
    const auto headers = static_cast<std::size_t>(std::count_if(
        lines_.begin(), lines_.end(), [](const Line& l) { return l.kind == LineKind::Section; }));
    sections_.reserve(headers);
    sectionNames_.reserve(headers);
    firstSection_.reserve(headers);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != LineKind::Section) continue;
        if (!sections_.empty()) sections_.back().end = i;
        sections_.push_back(Section{i, lines_.size()});
        // The first of several sections with matching names wins. A later one still gets its
        // range, which ends the section before it, but no lookup by name reaches it.
        if (firstSection_.emplace(foldName(lines_[i].name), sections_.size() - 1).second) {
            sectionNames_.push_back(lines_[i].name);
        }
    }
}

// The pointer goes into sections_ and is good only until the next reindex.
const IniDocument::Section* IniDocument::findSection(std::string_view name) const {
    // A reader of one entry asks for its section once per key: the last answer of this
    // thread is kept, by the index it came from and the name as asked. Plain bytes only: a
    // thread-local object with a destructor would be registered through a lazily bound call
    // that saves the vector registers, and with them whatever secret they held, on the stack.
    struct Last {
        std::uint64_t indexId;
        std::size_t section;  // sections_.size() when missing
        std::size_t length;
        char name[112];
    };
    thread_local Last last{};
    // Compares the bytes exactly as asked, so another spelling of the same name takes the full
    // lookup below. A missing section is remembered too, as an index equal to sections_.size().
    if (indexId_ != 0 && last.indexId == indexId_ &&
        std::string_view(last.name, last.length) == name) {
        return last.section < sections_.size() ? &sections_[last.section] : nullptr;
    }
    const auto it = firstSection_.find(foldName(trimBlanks(name)));
    const std::size_t section = it == firstSection_.end() ? sections_.size() : it->second;
    // A name longer than the buffer is looked up in full each time, and the earlier answer stays
    // in place.
    if (name.size() <= sizeof last.name) {
        last.indexId = indexId_;
        last.section = section;
        last.length = name.size();
        std::memcpy(last.name, name.data(), name.size());
    }
    return section < sections_.size() ? &sections_[section] : nullptr;
}

// Walks the section's lines in order, so the first of several matching keys wins. An empty key
// finds nothing, not even a line such as "=x".
std::optional<std::size_t> IniDocument::findKey(const Section& s, std::string_view key) const {
    const std::string_view k = trimBlanks(key);
    if (k.empty()) return std::nullopt;
    for (std::size_t i = s.header + 1; i < s.end; ++i) {
        if (lines_[i].kind == LineKind::Key && namesEqual(lines_[i].name, k)) return i;
    }
    return std::nullopt;
}

bool IniDocument::hasSection(std::string_view section) const {
    return findSection(section) != nullptr;
}

std::optional<std::string> IniDocument::rawValue(std::string_view section,
                                                 std::string_view key) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    const auto k = findKey(*s, key);
    if (!k) return std::nullopt;
    const Line& l = lines_[*k];
    return l.text.substr(l.valueBegin, l.valueLength);
}

// Unquoting removes two characters or none, so an equal size means there were no quotes and the
// string already made can be returned.
std::optional<std::string> IniDocument::value(std::string_view section,
                                              std::string_view key) const {
    std::optional<std::string> raw = rawValue(section, key);
    if (!raw) return raw;
    const std::string_view unquoted = unquoteValue(*raw);
    if (unquoted.size() == raw->size()) return raw;
    return std::string(unquoted);
}

// Gives the name as the header spells it, whatever letter case the caller used.
std::optional<std::string> IniDocument::sectionName(std::string_view section) const {
    const Section* s = findSection(section);
    if (!s) return std::nullopt;
    return lines_[s->header].name;
}

// Keys come in file order and repeated ones are all listed, whereas value() sees only the first.
std::vector<std::pair<std::string, std::string>> IniDocument::entries(
    std::string_view section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const Section* s = findSection(section);
    if (!s) return out;
    for (std::size_t i = s->header + 1; i < s->end; ++i) {
        const Line& l = lines_[i];
        if (l.kind != LineKind::Key || l.name.empty()) continue;
        out.emplace_back(l.name, std::string(unquoteValue(std::string_view(l.text).substr(
                                     l.valueBegin, l.valueLength))));
    }
    return out;
}

// The first line that has an ending decides for the whole file, so added lines follow the style
// the file starts with.
std::string IniDocument::newLineEnding() const {
    for (const Line& l : lines_) {
        if (!l.ending.empty()) return l.ending;
    }
    return "\n";
}

// Changes the key in place, adds it to its section, or adds the section as well, in that order of
// preference. Blanks in front of the value are dropped.
void IniDocument::setValue(std::string_view section, std::string_view key, std::string_view value) {
    const std::string_view sec = trimBlanks(section);
    const std::string_view k = trimBlanks(key);
    std::string_view v = value;
    while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
    const std::string eol = newLineEnding();

    if (const Section* s = findSection(sec)) {
        if (const auto at = findKey(*s, k)) {
            Line& l = lines_[*at];
            // Keeps the file's spelling of the key and the line's own ending, but not the blanks
            // around '=': setting "foo" to 2 turns "Foo = 1" into "Foo=2". No line moves and no
            // header changes, so the index stays good.
            l = makeLine(l.name + "=" + std::string(v), l.ending);
            return;
        }
        // The new key goes below the section's last key, or right below the header when there is
        // none. Blank lines and comments that close the section thus stay beneath it.
        std::size_t after = s->header;
        for (std::size_t i = s->header + 1; i < s->end; ++i) {
            if (lines_[i].kind == LineKind::Key) after = i;
        }
        // A last line without an ending would otherwise run together with the new one in text().
        if (lines_[after].ending.empty()) lines_[after].ending = eol;
        lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(after) + 1,
                      makeLine(std::string(k) + "=" + std::string(v), eol));
        reindex();
        return;
    }
    // Sets the new section off with one blank line, unless the file already ends in one. Adding
    // y=2 in B to "[A]\nx=1" gives "[A]\nx=1\n\n[B]\ny=2\n".
    if (!lines_.empty()) {
        if (lines_.back().ending.empty()) lines_.back().ending = eol;
        if (lines_.back().kind != LineKind::Blank) lines_.push_back(makeLine("", eol));
    }
    lines_.push_back(makeLine("[" + std::string(sec) + "]", eol));
    lines_.push_back(makeLine(std::string(k) + "=" + std::string(v), eol));
    reindex();
}

// Leaves the section index as it was, so lookups do not take in the new line until a reindex runs,
// as in appendSection.
void IniDocument::appendLine(std::string text) {
    const std::string eol = newLineEnding();
    if (!lines_.empty() && lines_.back().ending.empty()) lines_.back().ending = eol;
    lines_.push_back(makeLine(std::move(text), eol));
}

// Does not look for an existing section of that name; if there is one, lookups keep finding the
// first.
void IniDocument::appendSection(std::string_view section) {
    appendLine("[" + std::string(trimBlanks(section)) + "]");
    reindex();
}

// Rewrites the whole header line, so text after its ']' goes. The keys stay where they are, but
// the folded name has changed and the index must be rebuilt.
bool IniDocument::renameSection(std::string_view from, std::string_view to) {
    const Section* s = findSection(from);
    if (!s) return false;
    Line& header = lines_[s->header];
    header = makeLine("[" + std::string(trimBlanks(to)) + "]", header.ending);
    reindex();
    return true;
}

// Removes the first match only; a repeated key further down then becomes the one that is found.
bool IniDocument::removeKey(std::string_view section, std::string_view key) {
    const Section* s = findSection(section);
    if (!s) return false;
    const auto at = findKey(*s, key);
    if (!at) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*at));
    reindex();
    return true;
}

// Takes everything up to the next header, blank lines and comments included. A later section of
// the same name becomes the one lookups find.
bool IniDocument::removeSection(std::string_view section) {
    const Section* s = findSection(section);
    if (!s) return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(s->header),
                 lines_.begin() + static_cast<std::ptrdiff_t>(s->end));
    reindex();
    return true;
}

}  // namespace kernel
