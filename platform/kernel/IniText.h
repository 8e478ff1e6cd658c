// INI text held in memory with every line kept as it was, so that a change rewrites only the
// line it touches. The private-profile functions are built on it, and the exchange rules are
// read through it. The phonebook keeps a stricter document of its own, which reports damage.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kernel {

// Blanks are space and tab.
std::string_view trimBlanks(std::string_view text);
std::string_view trimTrailingBlanks(std::string_view text);
// Section and key names compare with ASCII case folding only: bytes above 127 (UTF-8) must be
// equal, as the ANSI functions of an English Windows compare them.
bool iniNamesEqual(std::string_view a, std::string_view b);
std::string iniFoldName(std::string_view name);
// A value that starts and ends with the same quote (" or ') and is at least two characters
// long, without its quotes; any other value as it is.
std::string_view unquoteValue(std::string_view value);

class IniDocument {
public:
    enum class LineKind { Blank, Comment, Section, Key, Other };

    IniDocument() = default;
    // Never fails: any bytes (NULs, invalid UTF-8, lines of any length) make a document.
    // Lines end in CR, LF or CRLF; the last line may have no ending.
    static IniDocument parse(std::string_view text);
    // The text again: byte for byte what was parsed, plus the changes made since.
    std::string text() const;

    bool empty() const { return lines_.empty(); }
    bool hasSection(std::string_view section) const;
    // The value of the first matching key of the first matching section: blanks around it
    // removed, matching quotes removed. nullopt when the section or key is missing. Names
    // passed in are trimmed like the names in the file.
    std::optional<std::string> value(std::string_view section, std::string_view key) const;
    // The same without removing quotes.
    std::optional<std::string> rawValue(std::string_view section, std::string_view key) const;
    // Section names in file order as written (trimmed); a name that repeats (in any letter
    // case) is listed once, at its first place.
    std::vector<std::string> sectionNames() const;
    // The key lines of the first matching section in file order: (name as written, value
    // trimmed and unquoted). Duplicated keys are all listed, as the file has them.
    std::vector<std::pair<std::string, std::string>> entries(std::string_view section) const;

    // Replaces the value of the first matching key in place (the line keeps its key name and
    // line ending; leading blanks of the value are dropped), or adds `key=value` after the last
    // key line of the section (right after its header when it has none; so before any blank
    // lines, comments or other lines that follow that key), or adds the section at the end of
    // the file (after a blank line when the file does not already end in one) with the key.
    // New lines end like the first line of the document ("\n" when it has none).
    void setValue(std::string_view section, std::string_view key, std::string_view value);
    // Removes the first matching key line of the first matching section. False when missing.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes the first matching section: its header and every line up to the next header.
    bool removeSection(std::string_view section);

    // Line access, for stand-ins that need more than values.
    std::size_t lineCount() const { return lines_.size(); }
    LineKind lineKind(std::size_t i) const { return lines_[i].kind; }
    const std::string& lineText(std::size_t i) const { return lines_[i].text; }

private:
    struct Line {
        std::string text;    // the line without its ending
        std::string ending;  // "\n", "\r\n", "\r" or "" (last line without one)
        LineKind kind = LineKind::Other;
        std::string name;                             // trimmed section name or key name
        std::size_t valueBegin = 0, valueLength = 0;  // trimmed value in text (Key lines)
    };
    struct Section {
        std::size_t header;  // index of the header line
        std::size_t end;     // one past the last line of the section
    };

    static Line makeLine(std::string text, std::string ending);
    void reindex();
    const Section* findSection(std::string_view name) const;
    std::optional<std::size_t> findKey(const Section& s, std::string_view key) const;
    std::string newLineEnding() const;

    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::unordered_map<std::string, std::size_t> firstSection_;  // folded name -> sections_
};

}  // namespace kernel
