// SPDX-License-Identifier: GPL-3.0-or-later
// INI text held in memory with every line kept as it was, so that a change rewrites only the
// line it touches: the one INI document of the stand-ins. The private-profile functions are
// built on it and the exchange rules are read through it (lenient: any bytes make a
// document); the phonebook and system.ini read it in the strict mode, which reports damage.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/kernel/CaseFold.h"

namespace kernel {

// Blanks are space and tab.
std::string_view trimBlanks(std::string_view text);
std::string_view trimTrailingBlanks(std::string_view text);
// Section and key names compare by the file layer's one case-folding rule (CaseFold.h).
inline bool iniNamesEqual(std::string_view a, std::string_view b) { return namesEqual(a, b); }
inline std::string iniFoldName(std::string_view name) { return foldName(name); }
// A value that starts and ends with the same quote (" or ') and is at least two characters
// long, without its quotes; any other value as it is.
std::string_view unquoteValue(std::string_view value);

class IniDocument {
public:
    enum class LineKind { Blank, Comment, Section, Key, Other };
    // Lenient never fails: any bytes (NULs, invalid UTF-8, lines of any length) make a
    // document, and a section name runs to the last ']' of its line. Strict, the phonebook's
    // reading, takes a section name to the first ']' and calls the text damaged for a NUL
    // byte, a line that starts with '[' but has no ']', an empty section name, or a key before
    // the first section; the document then holds the lines read up to the damage.
    enum class Mode { Lenient, Strict };

    IniDocument() = default;
    // Lines end in CR, LF or CRLF; the last line may have no ending.
    static IniDocument parse(std::string_view text, Mode mode = Mode::Lenient);
    // True when a strict parse met damage.
    bool damaged() const { return damaged_; }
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
    const std::vector<std::string>& sectionNames() const { return sectionNames_; }
    // The name of the first matching section as the file writes it; nullopt when missing.
    std::optional<std::string> sectionName(std::string_view section) const;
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
    // Adds the header of a new section at the end of the file (no blank line before it).
    void appendSection(std::string_view section);
    // Gives the header of the first matching section the name `to`; false when missing.
    bool renameSection(std::string_view from, std::string_view to);
    // Removes the first matching key line of the first matching section. False when missing.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes the first matching section: its header and every line up to the next header.
    bool removeSection(std::string_view section);

    // Line access, for the checks that an edit kept every other line (the fuzz targets).
    std::size_t lineCount() const { return lines_.size(); }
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

    static Line makeLine(std::string text, std::string ending, Mode mode = Mode::Lenient);
    // Sets the kind, name and value of a line from its text.
    static void classify(Line& line, Mode mode);
    void reindex();
    const Section* findSection(std::string_view name) const;
    std::optional<std::size_t> findKey(const Section& s, std::string_view key) const;
    std::string newLineEnding() const;

    void appendLine(std::string text);

    std::vector<Line> lines_;
    std::vector<Section> sections_;
    std::vector<std::string> sectionNames_;
    bool damaged_ = false;
    std::unordered_map<std::string, std::size_t> firstSection_;  // folded name -> sections_
    // Names this index of sections among all documents of the process (0: none yet), so that
    // a thread asking one document for the same section again skips the folding.
    std::uint64_t indexId_ = 0;
};

}  // namespace kernel
